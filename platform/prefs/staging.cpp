#include "platform/prefs/detail/staging.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/log.h"

namespace engine {

namespace prefs_detail {
namespace {

constexpr const char* kStagingName = "prefs.sqlite.staging";

bool onMemoryFileSystem(const std::filesystem::path& dir) {
    struct statfs fs {};
    return ::statfs(dir.c_str(), &fs) == 0 && (fs.f_type == static_cast<decltype(fs.f_type)>(TMPFS_MAGIC) ||
                                               fs.f_type == static_cast<decltype(fs.f_type)>(RAMFS_MAGIC));
}

}  // namespace

std::optional<FileIdentity> identify(const std::filesystem::path& p) {
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
    FileIdentity id;
    id.device = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        id.bornSec = sx.stx_btime.tv_sec;
        id.bornNsec = sx.stx_btime.tv_nsec;
    }
    return id;
}

// FNV-1a. Not std::hash: the ring's name must come out the same in the next run, whatever build
// of the standard library that run has.
std::uint64_t stableHash(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Where the ring lives decides whether a write can still wait for the disk. A page of a file on
// a disk file system that writeback has cleaned is read-only again, and the next store into it
// faults into the file system, which updates the file's time stamp through its journal: while
// another process wrote and synced heavily, a ring in the data folder on ext4 had one write in a
// thousand take 15-26 us and its slowest wait 0.2-2.6 ms in that fault, where a ring on tmpfs
// stayed at the machine's own noise (2-11 us, 36 us at worst). A memory file system has no
// writeback and no journal, so a page made present at open stays writable. What it costs is what
// the unsynced log already costs: a power cut loses the last writes; a killed process loses none.
std::vector<std::filesystem::path> ringFolders(const PrefsStore::Options& options) {
    if (!options.stagingDir.empty()) return {options.stagingDir};
    std::vector<std::filesystem::path> out;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && onMemoryFileSystem(runtime)) out.emplace_back(runtime);
    std::error_code ec;
    if (onMemoryFileSystem("/dev/shm") &&
        (out.empty() || !std::filesystem::equivalent(out[0], "/dev/shm", ec)))
        out.emplace_back("/dev/shm");
    return out;
}

std::filesystem::path stagingFolder(const PrefsStore::Options& options,
                                    const std::filesystem::path& dataDir) {
    if (!options.stagingDir.empty()) return options.stagingDir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && onMemoryFileSystem(runtime)) return runtime;
    if (onMemoryFileSystem("/dev/shm")) return "/dev/shm";
    return dataDir;
}

// Outside the data folder the name tells data folders and users apart: the data folder's lock
// guards the ring only when each folder has its own.
std::filesystem::path stagingName(const std::filesystem::path& folder, const std::filesystem::path& dataDir,
                                  std::uint64_t folderHash) {
    std::error_code ec;
    if (std::filesystem::equivalent(folder, dataDir, ec)) return folder / kStagingName;
    return folder / fmt::format("citydrive-prefs-{}-{:016x}.ring", ::geteuid(), folderHash);
}

}  // namespace prefs_detail

using namespace prefs_detail;

// Maps the ring at `file`. One that holds this store's ring is kept with what is staged in
// it; anything else is made fresh (`dropped` tells how many staged bytes of another store
// went). Null, with the reason, when no ring can be had.
std::unique_ptr<PrefsStore::Staging> PrefsStore::Staging::open(const std::filesystem::path& file,
                                                               std::uint64_t capacity, std::uint64_t folder,
                                                               const std::filesystem::path& dataFolder,
                                                               const FileIdentity& store,
                                                               const std::optional<FileIdentity>& replaced,
                                                               std::uint64_t& dropped, std::string& error) {
    dropped = 0;
    auto s = std::unique_ptr<Staging>(new Staging());
    s->m_file = file;
    struct stat st {};
    for (int attempt = 0;; ++attempt) {
        // Not through a link, and only a file that is ours alone: in /dev/shm anyone may have
        // made the name first, to read the player's writes or to plant some.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
        if (fd < 0) {
            error = std::strerror(errno);
            return nullptr;
        }
        s->m_fd = fd;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            error = "it is not a file of this user";
            return nullptr;
        }
        // The lock says "in use" to the start of another game, which removes stale rings. One that
        // took the lock first may have removed this file meanwhile: then the name is made again.
        if (const int err = lockSoon(fd, anyHolder); err != 0) {
            error = std::string("cannot lock it: ") + std::strerror(err);
            return nullptr;
        }
        struct stat named {};
        if (::lstat(file.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            break;
        ::close(fd);
        s->m_fd = -1;
        if (attempt == 3) {
            error = "it keeps being removed";
            return nullptr;
        }
    }
    const int fd = s->m_fd;
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, kPrivateFile) != 0) {
        error = std::string("cannot make it private: ") + std::strerror(errno);
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // An empty file is a ring just made; anything else that is not a whole ring is damage, which
    // loses what it held, and the player may want to know why those writes are gone.
    std::string damage;
    if (size > 0 && size <= kHeaderBytes) damage = fmt::format("{} bytes, shorter than its header", size);
    if (size > kHeaderBytes && s->map(size)) {
        const Header& h = *s->m_head;
        damage = damageOf(h, size);
        const bool ring = damage.empty();
        if (ring && h.folder == folder && (h.store == store || (replaced && h.store == *replaced))) {
            // From now on the ring is this store's, should a kill come before its replay.
            s->m_head->store = store;
            s->m_capacity = h.capacity;
            if (h.tail != h.applied || h.capacity == capacity) {
                if (!s->present(error)) return nullptr;
                s->take(dataFolder);
                return s;
            }
        } else if (ring) {
            dropped = h.tail - h.applied;
        }
        s->unmap();
    }
    if (!damage.empty()) {
        log::warningf(kTag, "the staging ring {} has a damaged header ({}): whatever it held is dropped",
                      file.string(), damage);
    }
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(kHeaderBytes + capacity)) != 0 ||
        !s->map(kHeaderBytes + capacity)) {
        error = std::strerror(errno);
        return nullptr;
    }
    Header& h = *s->m_head;
    std::memcpy(h.magic, kMagic, sizeof h.magic);
    h.version = kVersion;
    h.capacity = capacity;
    h.folder = folder;
    h.store = store;
    s->m_capacity = capacity;
    if (!s->present(error)) return nullptr;
    s->take(dataFolder);
    return s;
}

void PrefsStore::Staging::take(const std::filesystem::path& dataFolder) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    m_head->takenSec = now.tv_sec;
    m_head->takenNsec = static_cast<std::uint32_t>(now.tv_nsec);
    m_head->takenBy = static_cast<std::int32_t>(::getpid());
    const std::string& path = dataFolder.native();
    // A path too long for the header page is not kept: such a ring is never taken for stale.
    const bool fits = !path.empty() && path.size() <= kHeaderBytes - kPathAt;
    if (fits) std::memcpy(m_map + kPathAt, path.data(), path.size());
    m_head->pathBytes = fits ? static_cast<std::uint32_t>(path.size()) : 0;
}

namespace {

// An open file, closed on every way out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool sameFile(int fd, const std::filesystem::path& p) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::lstat(p.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

void PrefsStore::Staging::removeStale(const std::filesystem::path& folder, const std::filesystem::path& ours,
                                      const std::filesystem::path& dataFolder) {
    const std::string prefix = fmt::format("citydrive-prefs-{}-", ::geteuid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::filesystem::path& p = entry.path();
        const std::string name = p.filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".ring") || p == ours) continue;
        Fd ring{::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)};
        struct stat st {};
        if (ring.fd < 0 || ::fstat(ring.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Locked: a running game has it.
        if (::flock(ring.fd, LOCK_EX | LOCK_NB) != 0) continue;
        char page[kHeaderBytes];
        if (::pread(ring.fd, page, sizeof page, 0) != static_cast<ssize_t>(sizeof page)) continue;
        Header h{};
        std::memcpy(&h, page, sizeof h);
        // A damaged ring is left to its folder's next open, which says so; a ring of an older
        // build does not say whose it is.
        if (!damageOf(h, static_cast<std::uint64_t>(st.st_size)).empty() || h.pathBytes == 0 ||
            h.pathBytes > kHeaderBytes - kPathAt)
            continue;
        const std::filesystem::path owner(std::string(page + kPathAt, h.pathBytes));
        std::string why;
        Fd lock;
        if (!std::filesystem::is_directory(owner, ec)) {
            why = "its data folder " + owner.string() + " is gone";
        } else {
            // Its folder's lock, unless that is ours already: a game holding it may be about to
            // take this very ring, and the lock's time says when the folder was last opened.
            if (owner != dataFolder) {
                lock.fd = ::open((owner / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (lock.fd < 0 || ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) continue;
            }
            // Every open writes its process into the lock file: another one than the ring's taker
            // opened the folder since (a time stamp alone could not tell two opens in one tick of
            // the file system's clock apart; the time covers a process number used again).
            const std::filesystem::path lockFile = owner / kLockName;
            Fd reader{::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
            char pid[16] = {};
            struct statx sx {};
            if (reader.fd < 0 || ::pread(reader.fd, pid, sizeof pid - 1, 0) < 0 ||
                ::statx(reader.fd, "", AT_EMPTY_PATH, STATX_MTIME, &sx) != 0)
                continue;
            const bool openedSince =
                std::atoi(pid) != h.takenBy || sx.stx_mtime.tv_sec > h.takenSec ||
                (sx.stx_mtime.tv_sec == h.takenSec && sx.stx_mtime.tv_nsec > h.takenNsec);
            if (!openedSince) continue;
            why = "its data folder " + owner.string() + " was opened since with another ring";
        }
        if (!sameFile(ring.fd, p) || ::unlink(p.c_str()) != 0) continue;
        const std::uint64_t staged = h.tail - h.applied;
        if (staged > 0) {
            log::warningf(kTag,
                          "removed the staging ring {} of a killed run ({}), with {} staged bytes no open "
                          "would take",
                          p.string(), why, staged);
        } else {
            log::infof(kTag, "removed the staging ring {} of a killed run ({})", p.string(), why);
        }
    }
}

std::string PrefsStore::Staging::damageOf(const Header& h, std::uint64_t size) {
    if (std::memcmp(h.magic, kMagic, sizeof h.magic) != 0) return "not a staging ring of this game";
    if (h.version != kVersion) return fmt::format("version {}", h.version);
    if (!std::has_single_bit(h.capacity) || h.capacity < kMinCapacity || size != kHeaderBytes + h.capacity)
        return fmt::format("a capacity of {} bytes in a file of {}", h.capacity, size);
    if (h.applied > h.tail || h.tail - h.applied > h.capacity)
        return fmt::format("{} bytes committed of {} written", h.applied, h.tail);
    return {};
}

PrefsStore::Staging::~Staging() {
    unmap();
    if (m_fd >= 0) ::close(m_fd);
}

// Reads the record at `pos`, which must end by `end`, and says where the next one starts.
// False when the bytes there are not a whole record of ours.
bool PrefsStore::Staging::read(std::uint64_t pos, std::uint64_t end, Record& out, std::uint64_t& next) const {
    RecordHead head{};
    if (end - pos < sizeof head) return false;
    copyOut(pos, &head, sizeof head);
    const std::uint64_t strings = std::uint64_t{head.keyBytes} + head.textBytes;
    if (head.op < static_cast<std::uint8_t>(Change::Op::SetInt) ||
        head.op > static_cast<std::uint8_t>(Change::Op::DeleteAll) || head.size > end - pos ||
        head.size != ((sizeof head + strings + 7) & ~std::uint64_t{7}) ||
        (head.textBytes != 0 && head.op != static_cast<std::uint8_t>(Change::Op::SetString))) {
        return false;
    }
    out.key.resize(head.keyBytes);
    out.text.resize(head.textBytes);
    copyOut(pos + sizeof head, out.key.data(), head.keyBytes);
    copyOut(pos + sizeof head + head.keyBytes, out.text.data(), head.textBytes);
    out.change = {static_cast<Change::Op>(head.op), out.key, head.number, out.text};
    next = pos + head.size;
    return true;
}

bool PrefsStore::Staging::map(std::uint64_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED) return false;
    m_map = static_cast<char*>(p);
    m_mapBytes = bytes;
    m_head = reinterpret_cast<Header*>(m_map);
    m_data = m_map + kHeaderBytes;
    return true;
}

void PrefsStore::Staging::unmap() {
    if (m_map) ::munmap(m_map, m_mapBytes);
    m_map = nullptr;
    m_head = nullptr;
}

// A write must never fault: every page gets its memory now (on a full memory file system a
// store into a page that has none would kill the game with SIGBUS), is made present by a store
// (a read would leave a page of a disk file read-only) and is locked in when the limits allow.
bool PrefsStore::Staging::present(std::string& error) {
    if (const int rc = ::posix_fallocate(m_fd, 0, static_cast<off_t>(m_mapBytes)); rc != 0) {
        error = std::string("cannot reserve its memory: ") + std::strerror(rc);
        return false;
    }
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    for (std::uint64_t at = 0; at < m_mapBytes; at += page) {
        volatile char* p = m_map + at;
        *p = *p;
    }
    ::mlock(m_map, m_mapBytes);
    return true;
}
}  // namespace engine
