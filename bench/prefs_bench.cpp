// What a preference write costs the frame that makes it.
//
// 1. PrefsStore::setInt against a bare SQLite upsert in the same run: the store's cache, its
//    facade-friendly API, its staging and its background writer should cost the writing thread
//    less than committing itself would (store_vs_bare >= 0.8).
// 2. The 99.9th percentile of 10,000 paced writes while the background writer commits and folds:
//    at most 20 us and at most 5 times the same percentile of a bare in-memory write (a map update
//    and a 32-byte copy into a ring, which no disk can stall) timed in the same loop, and the
//    slowest write never blocked (p999_us, bare_p999_us, p999_over_bare, slowest_blocked): the
//    reason SQLite left the frame path. The slowest write over the median is reported beside, not
//    held to: once the median write is a fifth of a microsecond, the slowest one measures the
//    machine's interrupts more than the store.
// 2b. The store's write against its own design written bare, a map and a ring of the same records
//    in the same loop (store_vs_ring >= 0.8).
// 3. to 5. The log's size in a burst, `dump`, and the checks and copies at open and close (below).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/runner/session.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path freshDir(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("citydrive-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> makeKeys(int n) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back("Car" + std::to_string(i));
    return keys;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The same table, pragmas and prepared upsert as the store, with nothing around it.
//
// The baseline keeps wal_autocheckpoint=0 like the store; SQLite's default autocheckpoint would
// put exactly the stalls the store exists to avoid into the baseline. It does not run without
// checkpoints either: a log that only grows makes every commit extend the file, which measured
// slower than the store here and would flatter it. Instead it checkpoints on its own connection
// between its timed batches, untimed, so its log stays as short as the store's while nothing else
// runs during its timed writes. The ratio then charges the store for its cache, API and staging
// and for whatever its background writer takes away from the writing thread.
class BareUpsert {
  public:
    explicit BareUpsert(const fs::path& file) {
        sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_exec(
            m_db,
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;"
            "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
            "value) WITHOUT ROWID",
            nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(m_db,
                           "INSERT INTO prefs (key, kind, value) VALUES (?1, 0, ?2) "
                           "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, SQLITE_PREPARE_PERSISTENT, &m_upsert, nullptr);
    }
    ~BareUpsert() {
        sqlite3_finalize(m_upsert);
        sqlite3_close(m_db);
    }
    bool ok() const { return m_upsert != nullptr; }
    void checkpoint() {
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    bool setInt(const std::string& key, int value) {
        sqlite3_bind_text(m_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(m_upsert, 2, value);
        const int rc = sqlite3_step(m_upsert);
        sqlite3_reset(m_upsert);
        return rc == SQLITE_DONE;
    }

  private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
};

// The WAL index (-shm) starts with two copies of a 48-byte header, whose mxFrame (frames in the
// log) is at byte 16, followed by the checkpoint record, whose nBackfill (frames already copied
// into the database) is at byte 96. Both are in native byte order. Reading them shows that the
// background checkpoint really ran during the measured writes.
struct WalIndex {
    std::uint32_t frames = 0;
    std::uint32_t backfilled = 0;
};

WalIndex readWalIndex(const fs::path& shm) {
    WalIndex w;
    std::ifstream in(shm, std::ios::binary);
    in.seekg(16);
    in.read(reinterpret_cast<char*>(&w.frames), sizeof w.frames);
    in.seekg(96);
    in.read(reinterpret_cast<char*>(&w.backfilled), sizeof w.backfilled);
    return w;
}

// The store's background fold must not run while the baseline is timed, or the baseline pays for
// the store's disk work. A fold is pending while 4,096 or more frames are not yet copied (the
// writer's fold size); wait, untimed, until it has caught up.
void waitForStoreCheckpoint(const fs::path& shm) {
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (WalIndex w = readWalIndex(shm); w.frames >= w.backfilled + 4096 && Clock::now() < deadline;
         w = readWalIndex(shm)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_SetIntStoreVsBare(benchmark::State& state) {
    const fs::path dir = freshDir("store-vs-bare");
    engine::PrefsStore::OpenResult opened = engine::PrefsStore::open(dir / "store");
    fs::create_directories(dir / "bare");
    BareUpsert bare(dir / "bare" / "prefs.sqlite");
    if (!opened.store || !bare.ok()) {
        state.SkipWithError("cannot open the stores");
        return;
    }
    engine::PrefsStore& store = *opened.store;
    const fs::path storeShm = dir / "store" / "prefs.sqlite-shm";
    const std::vector<std::string> keys = makeKeys(64);
    // The store's writer folds its log every 4,096 frames; checkpointing the baseline after each
    // batch of 4,096 writes keeps its log at most as long.
    constexpr int kBatch = 4096;

    Clock::duration storeTime{};
    Clock::duration bareTime{};
    std::int64_t writes = 0;
    bool failed = false;
    auto storeBatch = [&](int base) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) failed |= !store.setInt(keys[(base + i) % keys.size()], base + i);
        storeTime += Clock::now() - t0;
    };
    auto bareBatch = [&](int base) {
        waitForStoreCheckpoint(storeShm);
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) failed |= !bare.setInt(keys[(base + i) % keys.size()], base + i);
        bareTime += Clock::now() - t0;
        bare.checkpoint();
    };
    for (auto _ : state) {
        // Alternating which goes first keeps either from always getting the warmer caches.
        const int base = static_cast<int>(writes);
        if ((writes / kBatch) % 2 == 0) {
            storeBatch(base);
            bareBatch(base);
        } else {
            bareBatch(base);
            storeBatch(base);
        }
        writes += kBatch;
    }
    if (failed) state.SkipWithError("a write failed");
    const double storeRate = static_cast<double>(writes) / seconds(storeTime);
    const double bareRate = static_cast<double>(writes) / seconds(bareTime);
    state.counters["store_writes_per_s"] = storeRate;
    state.counters["bare_writes_per_s"] = bareRate;
    state.counters["store_vs_bare"] = storeRate / bareRate;
    state.SetItemsProcessed(writes * 2);
    opened.store.reset();
    fs::remove_all(dir);
}
// 102,400 writes each. The machines are shared,
// so each figure is repeated and the median repetition is the one to read.
BENCHMARK(BM_SetIntStoreVsBare)->Iterations(25)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The least an in-memory write can do: the cache's map update and a record copied into a ring,
// published with a release store.
class BareWrite {
  public:
    explicit BareWrite(const std::vector<std::string>& keys) : m_ring(std::size_t{1} << 20) {
        for (const std::string& k : keys) m_map[k] = 0;
    }
    void setInt(const std::string& key, int value) {
        m_map.insert_or_assign(key, value);
        char record[32] = {};
        std::memcpy(record, key.data(), std::min(key.size(), sizeof record - sizeof value));
        std::memcpy(record + sizeof record - sizeof value, &value, sizeof value);
        std::memcpy(m_ring.data() + (m_tail & (m_ring.size() - 1)), record, sizeof record);
        m_tail += sizeof record;
        m_published.store(m_tail, std::memory_order_release);
    }

  private:
    std::unordered_map<std::string, int> m_map;
    std::vector<char> m_ring;
    std::uint64_t m_tail = 0;
    std::atomic<std::uint64_t> m_published{0};
};

struct Spread {
    double median = 0;
    double p99 = 0;
    double p999 = 0;
    double max = 0;
};

Spread spread(std::vector<double> ns) {
    std::sort(ns.begin(), ns.end());
    return {ns[ns.size() / 2], ns[ns.size() * 99 / 100], ns[ns.size() * 999 / 1000], ns.back()};
}

// Arg 0: back-to-back writes, the writer chasing a ring that fills faster than it commits.
// Arg 1: a few writes per frame with about a millisecond between frames, as the game writes, with
//        the staging ring where the store puts it (a memory file system).
// Arg 2: the same with the ring in the data folder, on the disk: a page of it that writeback has
//        cleaned faults into the file system at the next write.
// Arg 3: as Arg 1 while the writer also copies the store as often as it can (each time it finds a
//        commit since its last copy): the copies must not show in the writing thread's figures.
void BM_SetIntSlowestOverMedian(benchmark::State& state) {
    const bool paced = state.range(0) >= 1;
    const bool ringOnDisk = state.range(0) == 2;
    const bool copying = state.range(0) == 3;
    const fs::path dir = freshDir(!paced       ? "jitter-tight"
                                  : ringOnDisk ? "jitter-disk-ring"
                                  : copying    ? "jitter-copying"
                                               : "jitter-paced");
    engine::PrefsStore::Options options;
    if (ringOnDisk) options.stagingDir = dir;
    if (copying) options.copyEvery = std::chrono::milliseconds(0);
    engine::PrefsStore::OpenResult opened = engine::PrefsStore::open(dir, options);
    if (!opened.store) {
        state.SkipWithError(opened.message.c_str());
        return;
    }
    engine::PrefsStore& store = *opened.store;
    const fs::path shm = dir / "prefs.sqlite-shm";
    const std::vector<std::string> keys = makeKeys(1000);
    // Setting up the 1,000 keys leaves a 1,050-frame log; the engine folds it at the next scene
    // change, so the measured writes start, like gameplay does, right after a checkpoint().
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) store.setInt(keys[i], i);
    store.checkpoint();

    constexpr int kWrites = 10000;
    constexpr int kPerFrame = 8;
    constexpr int kSample = 100;
    std::vector<double> ns(kWrites);
    std::vector<double> bareNs(kWrites);
    BareWrite bare(keys);
    int advances = 0;
    std::uint32_t maxBacklog = 0;
    double worst = 0;
    long worstBlocked = 0;
    long worstPreempted = 0;
    int copies = 0;
    ino_t lastCopy = 0;
    for (auto _ : state) {
        WalIndex last = readWalIndex(shm);
        for (int i = 0; i < kWrites; ++i) {
            rusage r0{};
            ::getrusage(RUSAGE_THREAD, &r0);
            const auto t0 = Clock::now();
            store.setInt(keys[static_cast<std::size_t>(i) % keys.size()], i);
            ns[static_cast<std::size_t>(i)] =
                std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            rusage r1{};
            ::getrusage(RUSAGE_THREAD, &r1);
            const auto b0 = Clock::now();
            bare.setInt(keys[static_cast<std::size_t>(i) % keys.size()], i);
            bareNs[static_cast<std::size_t>(i)] =
                std::chrono::duration<double, std::nano>(Clock::now() - b0).count();
            if (ns[static_cast<std::size_t>(i)] > worst) {
                worst = ns[static_cast<std::size_t>(i)];
                worstBlocked = r1.ru_nvcsw - r0.ru_nvcsw;
                worstPreempted = r1.ru_nivcsw - r0.ru_nivcsw;
            }
            if (i % kSample == 0) {
                if (copying) {
                    // Each copy is a new file renamed to backup-1: a new inode.
                    struct stat st {};
                    if (::stat((dir / "prefs.sqlite.backup-1").c_str(), &st) == 0 && st.st_ino != lastCopy) {
                        ++copies;
                        lastCopy = st.st_ino;
                    }
                }
                const WalIndex now = readWalIndex(shm);
                advances += now.backfilled != last.backfilled;
                maxBacklog = std::max(maxBacklog, now.frames - std::min(now.frames, now.backfilled));
                last = now;
            }
            if (paced && i % kPerFrame == kPerFrame - 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    const Spread staged = spread(ns);
    state.counters["median_us"] = staged.median / 1000.0;
    state.counters["p99_us"] = staged.p99 / 1000.0;
    state.counters["p999_us"] = staged.p999 / 1000.0;
    state.counters["max_us"] = staged.max / 1000.0;
    state.counters["max_over_median"] = staged.max / staged.median;
    const Spread floor = spread(bareNs);
    state.counters["bare_median_us"] = floor.median / 1000.0;
    state.counters["bare_p999_us"] = floor.p999 / 1000.0;
    state.counters["bare_max_us"] = floor.max / 1000.0;
    state.counters["bare_max_over_median"] = floor.max / floor.median;
    state.counters["p999_over_bare"] = staged.p999 / floor.p999;
    // How often a fold had copied more frames between two samples, and the most frames it was
    // ever behind.
    state.counters["checkpoint_advances"] = advances;
    state.counters["max_backlog_frames"] = maxBacklog;
    // Whether the slowest write waited for something (blocked) or lost its core (preempted).
    state.counters["slowest_blocked"] = static_cast<double>(worstBlocked);
    state.counters["slowest_preempted"] = static_cast<double>(worstPreempted);
    // The copies seen made during the writes (sampled, so at least this many).
    if (copying) state.counters["copies"] = copies;
    opened.store.reset();
    fs::remove_all(dir);
}
// A maximum is at the mercy of anything else the machine does (another build's fsync, the
// scheduler), hence five runs of 10,000 writes and their median.
BENCHMARK(BM_SetIntSlowestOverMedian)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The store's own design written bare: the same map of key to value, and the same records (a
// 24-byte head, the key, padded to 8 bytes) copied into a ring and published with a release store
// of a tail, after a check for room against what a consumer has taken. Its ring is as durable as
// the store's: a file on the same memory file system mapped MAP_SHARED, every page present and
// locked, the tail and the consumer's count in the file's first page, so a record outlives a
// killed process. (A ring in plain memory, as this baseline once had, would do less than the
// store must; it measured the same within the noise.) Like the store it is an object of its own on
// the heap, not in the timing loop's frame. What it lacks is only what the store adds around that:
// the choice of the ring or a commit on the caller's thread, the writer's nudge, and a consumer on
// another thread (this one's drain() runs in the loop, untimed, so its lines never move between
// cores).
class BareRing {
  public:
    BareRing(const std::vector<std::string>& keys, const fs::path& folder)
        : m_file(folder / ("citydrive-bench-ring-" + std::to_string(::getpid()))) {
        for (const std::string& k : keys) m_cache[k] = 0;
        const int fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        void* map = MAP_FAILED;
        if (::posix_fallocate(fd, 0, kMapBytes) == 0)
            map = ::mmap(nullptr, kMapBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) return;
        m_map = static_cast<char*>(map);
        // Present by a store, as the store makes its ring's pages present at open.
        for (std::size_t at = 0; at < kMapBytes; at += kPage) m_map[at] = 0;
        ::mlock(m_map, kMapBytes);
        m_ring = m_map + kPage;
        m_published = reinterpret_cast<std::uint64_t*>(m_map + 64);
        m_taken = reinterpret_cast<std::uint64_t*>(m_map + 128);
    }
    ~BareRing() {
        if (m_map) ::munmap(m_map, kMapBytes);
        ::unlink(m_file.c_str());
    }
    BareRing(const BareRing&) = delete;
    BareRing& operator=(const BareRing&) = delete;
    bool ok() const { return m_map != nullptr; }

    bool setInt(const std::string& key, int value) {
        m_cache.insert_or_assign(key, value);
        const std::uint64_t bytes = (sizeof(Head) + key.size() + 7) & ~std::uint64_t{7};
        if (bytes > kCapacity - (m_tail - m_seenTaken)) {
            m_seenTaken = std::atomic_ref(*m_taken).load(std::memory_order_acquire);
            if (bytes > kCapacity - (m_tail - m_seenTaken)) return false;
        }
        const Head head{static_cast<std::uint32_t>(bytes),      1, {},
                        static_cast<std::uint32_t>(key.size()), 0, value};
        const std::size_t at = static_cast<std::size_t>(m_tail & (kCapacity - 1));
        if (at + bytes <= kCapacity) {
            std::memcpy(m_ring + at, &head, sizeof head);
            std::memcpy(m_ring + at + sizeof head, key.data(), key.size());
        } else {
            copyWrapped(at, &head, sizeof head);
            copyWrapped((at + sizeof head) & (kCapacity - 1), key.data(), key.size());
        }
        m_tail += bytes;
        std::atomic_ref(*m_published).store(m_tail, std::memory_order_release);
        return true;
    }
    // The consumer's side, untimed: it has taken everything.
    void drain() {
        std::atomic_ref(*m_taken).store(std::atomic_ref(*m_published).load(std::memory_order_acquire),
                                        std::memory_order_release);
    }

  private:
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;
    static constexpr std::size_t kPage = 4096;
    static constexpr std::size_t kMapBytes = kPage + kCapacity;
    struct Head {
        std::uint32_t size;
        std::uint8_t op;
        std::uint8_t reserved[3];
        std::uint32_t keyBytes;
        std::uint32_t textBytes;
        std::int64_t number;
    };
    static_assert(sizeof(Head) == 24);
    void copyWrapped(std::size_t at, const void* src, std::size_t n) {
        const std::size_t first = std::min(n, kCapacity - at);
        std::memcpy(m_ring + at, src, first);
        std::memcpy(m_ring, static_cast<const char*>(src) + first, n - first);
    }

    std::unordered_map<std::string, engine::PrefsStore::Value> m_cache;
    char* m_ring = nullptr;
    std::uint64_t* m_published = nullptr;
    std::uint64_t* m_taken = nullptr;
    std::uint64_t m_tail = 0;
    std::uint64_t m_seenTaken = 0;
    fs::path m_file;
    char* m_map = nullptr;
};

// 2b. The store's write against its design written bare (store_vs_ring >= 0.8), as the game writes:
//     eight writes a frame, about a millisecond between frames, each side's eight timed together
//     (a clock read per write would weigh as much as the write), the side that goes first
//     alternating from frame to frame. Arg 1: the writer also copies the store as often as it can
//     (a copy every time it finds a commit since the last), which must cost the writing thread
//     nothing. Arg 2, not held to the goal: the frames back to back, with no pause, so every cache
//     stays warm; beside Arg 0 it tells what the pause's cold caches cost either side.
void BM_SetIntStoreVsRing(benchmark::State& state) {
    const bool copying = state.range(0) == 1;
    const bool paced = state.range(0) != 2;
    const fs::path dir = freshDir(copying ? "vs-ring-copying" : paced ? "vs-ring" : "vs-ring-back-to-back");
    engine::PrefsStore::Options options;
    if (copying) options.copyEvery = std::chrono::milliseconds(0);
    engine::PrefsStore::OpenResult opened = engine::PrefsStore::open(dir, options);
    if (!opened.store || opened.store->stagingFile().empty()) {
        state.SkipWithError("cannot open the store with a staging ring");
        return;
    }
    engine::PrefsStore& store = *opened.store;
    const std::vector<std::string> keys = makeKeys(1000);
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) store.setInt(keys[i], i);
    store.checkpoint();
    const auto bare = std::make_unique<BareRing>(keys, store.stagingFile().parent_path());
    if (!bare->ok()) {
        state.SkipWithError("cannot map the bare ring");
        opened.store.reset();
        fs::remove_all(dir);
        return;
    }
    BareRing& ring = *bare;

    constexpr int kFrames = 1250;
    constexpr int kPerFrame = 8;
    Clock::duration storeTime{};
    Clock::duration ringTime{};
    std::int64_t writes = 0;
    bool failed = false;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            const int base = frame * kPerFrame;
            auto storeFrame = [&] {
                const auto t0 = Clock::now();
                for (int i = base; i < base + kPerFrame; ++i)
                    failed |= !store.setInt(keys[static_cast<std::size_t>(i) % keys.size()], i);
                storeTime += Clock::now() - t0;
            };
            auto ringFrame = [&] {
                const auto t0 = Clock::now();
                for (int i = base; i < base + kPerFrame; ++i)
                    failed |= !ring.setInt(keys[static_cast<std::size_t>(i) % keys.size()], i);
                ringTime += Clock::now() - t0;
            };
            if (frame % 2 == 0) {
                storeFrame();
                ringFrame();
            } else {
                ringFrame();
                storeFrame();
            }
            ring.drain();
            writes += kPerFrame;
            if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (failed) state.SkipWithError("a write failed");
    const double storeNs =
        std::chrono::duration<double, std::nano>(storeTime).count() / static_cast<double>(writes);
    const double ringNs =
        std::chrono::duration<double, std::nano>(ringTime).count() / static_cast<double>(writes);
    state.counters["store_ns"] = storeNs;
    state.counters["ring_ns"] = ringNs;
    state.counters["store_vs_ring"] = ringNs / storeNs;
    opened.store.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_SetIntStoreVsRing)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// 3. A burst of 100,000 back-to-back writes: how large the log grows (max_log_mb), and what the
//    burst's slowest write costs. The writer folds the log between its commits whenever it holds
//    4,096 frames, so the log stays near 16 MiB. Writes that never pause fill the ring faster than
//    the writer empties it; a write that finds it full commits everything staged itself, which is
//    the burst's slowest write (tens of milliseconds when it has to wait for the writer's fold on
//    a busy disk). Paced writes (2. above) never fill the ring.
void BM_BurstLogSize(benchmark::State& state) {
    const fs::path dir = freshDir("burst");
    engine::PrefsStore::OpenResult opened = engine::PrefsStore::open(dir);
    if (!opened.store) {
        state.SkipWithError(opened.message.c_str());
        return;
    }
    engine::PrefsStore& store = *opened.store;
    const fs::path wal = dir / "prefs.sqlite-wal";
    const std::vector<std::string> keys = makeKeys(1000);
    constexpr int kWrites = 100000;
    std::uintmax_t maxLog = 0;
    double slowest = 0;
    for (auto _ : state) {
        for (int i = 0; i < kWrites; ++i) {
            const auto t0 = Clock::now();
            store.setInt(keys[static_cast<std::size_t>(i) % keys.size()], i);
            slowest = std::max(slowest, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            if (i % 1000 == 0) {
                std::error_code ec;
                maxLog = std::max(maxLog, fs::file_size(wal, ec));
            }
        }
    }
    state.counters["max_log_mb"] = static_cast<double>(maxLog) / (1024.0 * 1024.0);
    state.counters["slowest_write_us"] = slowest;
    opened.store.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_BurstLogSize)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// 5. What the store's checks and copies cost at start and at exit, against the number of keys:
//    opening (which runs SQLite's full integrity check on the file before anything else) and a
//    clean close (which copies the store and runs the full check on the copy), beside the bare
//    quick and full checks of the same file on a connection of their own. Not a frame's cost: the
//    game opens the store once, before its first scene, and closes it at exit.
void BM_OpenAndClose(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path dir = freshDir("open-" + std::to_string(n));
    {
        engine::PrefsStore::OpenResult r = engine::PrefsStore::open(dir);
        if (!r.store) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        for (int i = 0; i < n; ++i) r.store->setString("SavedColor" + std::to_string(i), "FF8800FF");
    }
    const fs::path file = dir / "prefs.sqlite";
    auto pragmaMs = [&](const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        const auto t0 = Clock::now();
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        const double ms = seconds(Clock::now() - t0) * 1e3;
        sqlite3_close(db);
        return ms;
    };
    double openMs = 0;
    double closeMs = 0;
    double quickMs = 0;
    double fullMs = 0;
    int runs = 0;
    for (auto _ : state) {
        quickMs += pragmaMs("PRAGMA quick_check");
        fullMs += pragmaMs("PRAGMA integrity_check");
        const auto t0 = Clock::now();
        engine::PrefsStore::OpenResult r = engine::PrefsStore::open(dir);
        const auto t1 = Clock::now();
        // A change, so the close makes a copy.
        r.store->setInt("Bucks", runs);
        const auto t2 = Clock::now();
        r.store.reset();
        const auto t3 = Clock::now();
        openMs += seconds(t1 - t0) * 1e3;
        closeMs += seconds(t3 - t2) * 1e3;
        ++runs;
    }
    state.counters["open_ms"] = openMs / runs;
    state.counters["close_ms"] = closeMs / runs;
    state.counters["quick_check_ms"] = quickMs / runs;
    state.counters["integrity_check_ms"] = fullMs / runs;
    fs::remove_all(dir);
}
BENCHMARK(BM_OpenAndClose)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// 4. `dump` against the number of preferences: its time per key must not grow with the number of
//    keys (us_per_key at 100,000 keys about as at 1,000).
void BM_DumpPrefs(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto store = engine::PrefsStore::openInMemory();
    for (int i = 0; i < n; ++i) store->setInt("Key" + std::to_string(i), i);
    citydrive::SessionConfig config;
    config.prefs = store.get();
    config.registerScenes = [](engine::Engine&) {};
    citydrive::Session session(config);
    Clock::duration total{};
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(session.dump());
        total += Clock::now() - t0;
        ++runs;
    }
    state.counters["us_per_key"] = seconds(total) * 1e6 / static_cast<double>(runs) / n;
}
BENCHMARK(BM_DumpPrefs)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
