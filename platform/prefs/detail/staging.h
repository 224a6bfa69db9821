// Private to platform/prefs: the staging ring, and where its file goes.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs/detail/common.h"

namespace engine {

namespace prefs_detail {

// prefs.sqlite's identity, or nothing (with errno) when it cannot be read.
std::optional<FileIdentity> identify(const std::filesystem::path& p);
// FNV-1a. Not std::hash: the ring's name must come out the same in the next run, whatever build
// of the standard library that run has.
std::uint64_t stableHash(std::string_view s);
// The folder the ring goes in: the options' own, else a memory file system, else the data folder.
std::filesystem::path stagingFolder(const PrefsStore::Options& options, const std::filesystem::path& dataDir);
// The memory folders where rings of this user may be: the options' own folder, or else those
// stagingFolder() picks from.
std::vector<std::filesystem::path> ringFolders(const PrefsStore::Options& options);
// Outside the data folder the name tells data folders and users apart: the data folder's lock
// guards the ring only when each folder has its own.
std::filesystem::path stagingName(const std::filesystem::path& folder, const std::filesystem::path& dataDir,
                                  std::uint64_t folderHash);

}  // namespace prefs_detail

// The staging ring: one producer (the game's thread) and one consumer (the writer, or the game's
// thread itself when it commits a change the ring cannot take), in a file mapped MAP_SHARED.
//
// The file is a header page and then the ring. The header says whose ring it is (the data
// folder's hash and prefs.sqlite's identity) and holds two counters of bytes ever written:
// `tail`, what the game has published, and `applied`, what is committed to SQLite. The game
// copies a record in past the tail and then publishes it with a release store of the tail, so a
// record the kill interrupted before that store is simply not there. The next open commits what
// lies between `applied` and `tail`, in order; committing one again that was already committed
// (killed between the commit and the store of `applied`) writes the same row again.
class PrefsStore::Staging {
  public:
    // A record read back: the change, and the strings it points at.
    struct Record {
        Change change;
        std::string key;
        std::string text;
    };

    // Maps the ring at `file`. One that holds this store's ring is kept with what is staged in
    // it; anything else is made fresh (`dropped` tells how many staged bytes of another store
    // went). Null, with the reason, when no ring can be had.
    // `dataFolder` is the canonical data folder, whose hash `folder` is. While the ring is open,
    // its file is locked (flock): a ring that is not locked belongs to no running game.
    // What was staged for `replaced` (a damaged store this one took the place of) is kept too.
    static std::unique_ptr<Staging> open(const std::filesystem::path& file, std::uint64_t capacity,
                                         std::uint64_t folder, const std::filesystem::path& dataFolder,
                                         const prefs_detail::FileIdentity& store,
                                         const std::optional<prefs_detail::FileIdentity>& replaced,
                                         std::uint64_t& dropped, std::string& error);

    // Removes the rings in `folder` that killed runs left and no open will ever take again: those
    // whose data folder is gone, and those whose data folder was opened since with another ring
    // (a ring in another folder, after $XDG_RUNTIME_DIR came or went). A ring in use, or whose
    // data folder is being opened, or that still waits for its folder's next open, stays.
    // `ours` is this store's ring and `dataFolder` its canonical data folder, whose lock the
    // caller holds.
    static void removeStale(const std::filesystem::path& folder, const std::filesystem::path& ours,
                            const std::filesystem::path& dataFolder);

    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    static std::uint64_t recordBytes(const Change& c) {
        return (sizeof(RecordHead) + c.key.size() + c.text.size() + 7) & ~std::uint64_t{7};
    }

    // The game's end of the ring as it stands: what the store keeps beside its cache. Its
    // `writer` is the store's to set; without one the end takes no record.
    RingEnd end() const {
        RingEnd e;
        e.data = m_data;
        e.tail = &m_head->tail;
        e.capacity = m_capacity;
        // A change too large for the ring (more than a small share of it: a few such records
        // would leave no room for the game's other writes) is committed at once instead.
        e.maxRecord = m_capacity / 16;
        e.half = m_capacity / 2;
        e.published = m_head->tail;
        e.seenApplied = m_head->applied;
        return e;
    }

    // The game's side: false when the ring has no room for the record now, or the record is one
    // it never takes.
    static bool push(RingEnd& r, const Change& c) {
        const std::uint64_t bytes = recordBytes(c);
        if (bytes > r.maxRecord) return false;
        if (bytes > r.capacity - (r.published - r.seenApplied)) {
            r.seenApplied = appliedOf(r);
            if (bytes > r.capacity - (r.published - r.seenApplied)) return false;
        }
        const RecordHead head{
            static_cast<std::uint32_t>(bytes),        static_cast<std::uint8_t>(c.op),           {},
            static_cast<std::uint32_t>(c.key.size()), static_cast<std::uint32_t>(c.text.size()), c.number};
        const std::size_t at = static_cast<std::size_t>(r.published & (r.capacity - 1));
        if (at + bytes <= r.capacity) [[likely]] {
            // The record does not wrap: its pieces go one after the other.
            char* p = r.data + at;
            std::memcpy(p, &head, sizeof head);
            // deleteAll's key is empty, and memcpy's source may not be null even for no bytes.
            if (!c.key.empty()) std::memcpy(p + sizeof head, c.key.data(), c.key.size());
            if (!c.text.empty()) std::memcpy(p + sizeof head + c.key.size(), c.text.data(), c.text.size());
        } else {
            copyIn(r.data, r.capacity, r.published, &head, sizeof head);
            copyIn(r.data, r.capacity, r.published + sizeof head, c.key.data(), c.key.size());
            copyIn(r.data, r.capacity, r.published + sizeof head + c.key.size(), c.text.data(),
                   c.text.size());
        }
        r.published += bytes;
        std::atomic_ref(*r.tail).store(r.published, std::memory_order_release);
        return true;
    }

    // The game's side, after a push: more than half the ring waits for the writer.
    static bool pressing(RingEnd& r) {
        if (r.published - r.seenApplied <= r.half) [[likely]]
            return false;
        r.seenApplied = appliedOf(r);
        return r.published - r.seenApplied > r.half;
    }

    std::uint64_t published() const { return std::atomic_ref(m_head->tail).load(std::memory_order_acquire); }
    std::uint64_t applied() const { return std::atomic_ref(m_head->applied).load(std::memory_order_acquire); }
    void markApplied(std::uint64_t upTo) {
        std::atomic_ref(m_head->applied).store(upTo, std::memory_order_release);
    }

    // Reads the record at `pos`, which must end by `end`, and says where the next one starts.
    // False when the bytes there are not a whole record of ours.
    bool read(std::uint64_t pos, std::uint64_t end, Record& out, std::uint64_t& next) const;

    const std::filesystem::path& file() const { return m_file; }
    void removeFile() const { ::unlink(m_file.c_str()); }

  private:
    static constexpr char kMagic[8] = {'c', 'd', 'p', 'r', 'e', 'f', 's', '\n'};
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint64_t kHeaderBytes = 4096;
    static constexpr std::uint64_t kMinCapacity = 4096;
    static constexpr std::uint64_t kPathAt = 512;

    struct Header {
        char magic[8];
        std::uint32_t version;
        std::uint32_t reserved;
        std::uint64_t capacity;
        std::uint64_t folder;
        prefs_detail::FileIdentity store;
        // Each on its own cache line: the game writes the one, the writer the other.
        alignas(64) std::uint64_t tail;
        alignas(64) std::uint64_t applied;
        // When and by which process a store last took the ring, and the length of its data
        // folder's path, which is stored at kPathAt: what removeStale() reads. Zero in a ring of
        // an older build.
        std::int64_t takenSec;
        std::uint32_t takenNsec;
        std::uint32_t pathBytes;
        std::int32_t takenBy;
        std::uint32_t reserved2;
    };
    static_assert(sizeof(Header) <= kPathAt);

    struct RecordHead {
        std::uint32_t size;  // the whole record, padded to 8 bytes
        std::uint8_t op;
        std::uint8_t reserved[3];
        std::uint32_t keyBytes;
        std::uint32_t textBytes;
        std::int64_t number;
    };
    static_assert(sizeof(RecordHead) == 24);

    Staging() = default;

    // What makes the header not one of a whole ring, or empty when it is one.
    static std::string damageOf(const Header& h, std::uint64_t size);
    // Notes that this store takes the ring now, for the data folder at `dataFolder`.
    void take(const std::filesystem::path& dataFolder);

    bool map(std::uint64_t bytes);
    void unmap();
    // A write must never fault: every page gets its memory now (on a full memory file system a
    // store into a page that has none would kill the game with SIGBUS), is made present by a store
    // (a read would leave a page of a disk file read-only) and is locked in when the limits allow.
    bool present(std::string& error);

    // `applied`, seen from the game's end: the header lies one page before the ring.
    static std::uint64_t appliedOf(const RingEnd& r) {
        return std::atomic_ref(reinterpret_cast<Header*>(r.data - kHeaderBytes)->applied)
            .load(std::memory_order_acquire);
    }

    static void copyIn(char* data, std::uint64_t capacity, std::uint64_t pos, const void* src,
                       std::size_t n) {
        if (n == 0) return;
        const std::size_t at = static_cast<std::size_t>(pos & (capacity - 1));
        const std::size_t first = std::min<std::size_t>(n, capacity - at);
        std::memcpy(data + at, src, first);
        if (first < n) std::memcpy(data, static_cast<const char*>(src) + first, n - first);
    }

    void copyOut(std::uint64_t pos, void* dst, std::size_t n) const {
        if (n == 0) return;
        const std::size_t at = static_cast<std::size_t>(pos & (m_capacity - 1));
        const std::size_t first = std::min<std::size_t>(n, m_capacity - at);
        std::memcpy(dst, m_data + at, first);
        if (first < n) std::memcpy(static_cast<char*>(dst) + first, m_data, n - first);
    }

    // What the writer's thread reads; the game writes through the store's RingEnd.
    char* m_data = nullptr;
    Header* m_head = nullptr;
    std::uint64_t m_capacity = 0;

    int m_fd = -1;
    std::filesystem::path m_file;
    char* m_map = nullptr;
    std::uint64_t m_mapBytes = 0;
};
}  // namespace engine
