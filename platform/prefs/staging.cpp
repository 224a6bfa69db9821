#include "platform/prefs/detail/staging.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>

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
                                                               const FileIdentity& store,
                                                               std::uint64_t& dropped, std::string& error) {
    dropped = 0;
    // Not through a link, and only a file that is ours alone: in /dev/shm anyone may have
    // made the name first, to read the player's writes or to plant some.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    auto s = std::unique_ptr<Staging>(new Staging());
    s->m_fd = fd;
    s->m_file = file;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        error = "it is not a file of this user";
        return nullptr;
    }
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
        if (ring && h.folder == folder && h.store == store) {
            s->m_capacity = h.capacity;
            s->m_tail = h.tail;
            s->m_seenApplied = h.applied;
            if (h.tail != h.applied || h.capacity == capacity)
                return s->present(error) ? std::move(s) : nullptr;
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
    return s->present(error) ? std::move(s) : nullptr;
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
