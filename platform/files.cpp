/*
 * Reads outside files whole under a size limit, and writes private files by appending, creating or
 * replacing. Each operation opens a descriptor first and, where the kind of file or its owner
 * matters, checks that descriptor, so the file examined is the one then used; replacing also looks
 * at the name beforehand. Failures come back as short reasons for the caller to show, mostly the
 * system's own text. The writing paths share one loop that finishes partial writes.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace engine::files {

namespace {

constexpr mode_t kPrivateFile = 0600;

// Uses a larger unit only when it divides evenly, so the limit is never rounded: 16777216 gives
// "16 MB", 1536 gives "1536 bytes".
std::string sizeName(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return fmt::format("{} MB", bytes >> 20);
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return fmt::format("{} KB", bytes >> 10);
    return fmt::format("{} bytes", bytes);
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISFIFO(mode)) return "it is a pipe, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// write may take only part of the bytes, so the view shrinks until nothing is left. A result of 0
// counts as failure, which keeps the loop from spinning; empty input succeeds without a write.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

ReadResult readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    ReadResult r;
    // Without O_NONBLOCK the open of a pipe nobody writes to would wait for ever; the mode is
    // looked at before a byte is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        r.error = std::strerror(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = std::strerror(errno);
        ::close(fd);
        return r;
    }
    const std::string tooLarge = "it is larger than " + sizeName(maxBytes);
    if (!S_ISREG(st.st_mode)) {
        r.error = kindOf(st.st_mode);
    } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        // Refused by its stated size before any reading; a file of exactly maxBytes passes.
        r.error = tooLarge;
    } else {
        std::string text;
        text.reserve(static_cast<std::size_t>(st.st_size));
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.error = std::strerror(errno);
                break;
            }
            if (n == 0) {
                // The text is handed over only at the end of the file, so a read that fails midway
                // never yields a partial result.
                r.text = std::move(text);
                break;
            }
            // A file that grows while it is read is held to the same limit.
            if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
                // With a limit of 100, 90 bytes held and 20 more just read, the total of 110 is
                // refused.
                r.error = tooLarge;
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return r;
}

// The source is left at -1, so its destructor does not close the descriptor that moved here.
AppendFile::AppendFile(AppendFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    // Without this test a self-move would close the file and lose it.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::filesystem::path& path, std::string& error) {
    // Comes first, so a failed open leaves the object closed rather than on its former file.
    close();
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kPrivateFile);
    if (fd < 0) {
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link.
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        error = "it is not a regular file of this user";
        ::close(fd);
        return false;
    }
    // 077 covers group and others: 0644 leaves 044 and is narrowed to 0600, while 0600 leaves 0
    // and is not touched.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, kPrivateFile) != 0) {
        error = std::string("cannot make it private: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Stored only after every check has passed, so isOpen means the file was accepted.
    m_fd = fd;
    return true;
}

bool AppendFile::append(std::string_view bytes) { return m_fd >= 0 && writeAll(m_fd, bytes); }

void AppendFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    // Makes a second close harmless, such as the destructor's after an explicit one.
    m_fd = -1;
}

Created createPrivateFile(const std::filesystem::path& path, std::string_view contents, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (fd < 0) {
        // O_EXCL tests and creates in one step, so of two processes racing for the name only one
        // makes the file. `error` is left alone here.
        if (errno == EEXIST) return Created::AlreadyThere;
        error = std::strerror(errno);
        return Created::Failed;
    }
    const bool written = writeAll(fd, contents);
    // close can report a write error that came late, so its result counts too.
    const bool closed = ::close(fd) == 0;
    if (written && closed) return Created::Made;
    error = std::strerror(errno);
    ::unlink(path.c_str());
    return Created::Failed;
}

bool replacePrivateFile(const std::filesystem::path& path, std::string_view contents, std::string& error) {
    struct stat st {};
    // lstat looks at the link itself, not its target. When nothing stands at the path, the call
    // fails and the work goes on.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            error = "it is a symbolic link";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
            return false;
        }
    }
    // Beside the target, so the rename stays in one folder: "a.log" is written as "a.log.partial".
    const std::filesystem::path partial = path.string() + ".partial";
    ::unlink(partial.c_str());  // a leftover of a killed run, or a link: the name itself goes
    const int fd =
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The umask can take bits away from the mode given to open; fchmod sets exactly 0600.
    const bool written = ::fchmod(fd, kPrivateFile) == 0 && writeAll(fd, contents);
    // Saved now because close may change errno.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    // The rename is reached only after a full write and a good close, so until then the old file
    // stands untouched.
    if (!written || !closed || ::rename(partial.c_str(), path.c_str()) != 0) {
        error = std::strerror(written && closed ? errno : writeErrno);
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

std::optional<unsigned> permissionBits(const std::filesystem::path& path) {
    struct stat st {};
    // Follows links, so the bits are those of the target.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The mask drops the file type: 0100644 gives 0644.
    return static_cast<unsigned>(st.st_mode & 0777);
}

}  // namespace engine::files
