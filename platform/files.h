// Files the game reads from outside (a script, a configuration) and files it writes into its data
// folder (the log, the analytics and attribution records, the folder's mark).
//
// What comes from outside is read whole, so it is read only from a regular file and only up to a
// limit: a name such as /dev/zero or a pipe would otherwise be read for ever. What the game writes
// holds the player's records: readable by the owner only, whatever the umask, and never reached
// through a symbolic link planted in its place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::files {

struct ReadResult {
    std::optional<std::string> text;  // empty: refused, and `error` says why
    std::string error;                // "it is a folder", "it is larger than 16 MB", ...
};

// The bytes of the regular file at `path`, at most `maxBytes` of them: a folder, a device, a pipe
// or a socket, and a file larger than the limit, are refused without reading on.
ReadResult readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// A file of the data folder that the game appends to: made 0600 when it is new, made private
// when it is found wider, and refused when the name is a link, not a regular file, or another
// user's.
class AppendFile {
  public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    ~AppendFile();

    // False, with the reason, when the file cannot be had; a file already open is closed first.
    bool open(const std::filesystem::path& path, std::string& error);
    bool isOpen() const { return m_fd >= 0; }
    // Writes all of `bytes` at the end of the file; false when the disk took less.
    bool append(std::string_view bytes);
    void close();

  private:
    int m_fd = -1;
};

enum class Created { Made, AlreadyThere, Failed };

// Makes the file at `path`, private, with `contents`, unless something already stands there
// (a file or a link: nothing is followed or overwritten). Failed, with the reason, when it could
// be neither found nor made and written whole; a file made but not written whole is removed.
Created createPrivateFile(const std::filesystem::path& path, std::string_view contents, std::string& error);

// Writes `contents` as the whole of the file at `path`, private, in one step: into a new file
// beside it, which then takes its name, so a reader never finds half of it. A link or anything but
// a regular file standing at `path` is refused, not followed or replaced. False, with the reason.
bool replacePrivateFile(const std::filesystem::path& path, std::string_view contents, std::string& error);

// The permission bits of `path` (rwx of owner, group and others); empty when it cannot be looked at.
std::optional<unsigned> permissionBits(const std::filesystem::path& path);

}  // namespace engine::files
