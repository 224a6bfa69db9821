#include "platform/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>
#include <thread>

#include "platform/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Value = PrefsStore::Value;

// A file that cannot be opened reads as an empty string, so callers that care about the difference
// check that it exists first.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. It does not create the folder, which has to be there already.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Filters by tag so that lines from other parts of the engine don't upset the counts. The log is
// shared by the whole process, and what comes back is all that was logged since the last
// clearLines().
std::vector<log::Line> prefsLines(log::Level level) {
    std::vector<log::Line> out;
    for (const log::Line& l : log::lines()) {
        if (l.tag == "Prefs" && l.level == level) out.push_back(l);
    }
    return out;
}

// Floats compare by bits, so -0.0 and 0.0 differ and NaN equals NaN.
bool sameValue(const Value& a, const Value& b) {
    // An int 0 and a float 0 are different values here. This check also protects
    // std::get<float>(b) below, which would throw if b held another type.
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

// For failure messages only. std::to_string prints six decimals, so a very small float shows as
// 0.000000 even when it is not zero.
std::string show(const Value& v) {
    if (const int* i = std::get_if<int>(&v)) return "int " + std::to_string(*i);
    if (const float* f = std::get_if<float>(&v)) return "float " + std::to_string(*f);
    return "string \"" + std::get<std::string>(v) + "\"";
}

// The getter follows the type of the expected value; no default means the getter's own.
Value read(const PrefsStore& s, const std::string& key, const Value& expected,
           const std::optional<Value>& def) {
    // The cases follow the order of the types in Value: int, float, then string. A default has to
    // hold the same type as the expected value, or std::get throws.
    switch (expected.index()) {
        case 0:
            return def ? s.getInt(key, std::get<int>(*def)) : s.getInt(key);
        case 1:
            return def ? s.getFloat(key, std::get<float>(*def)) : s.getFloat(key);
        default:
            return def ? s.getString(key, std::get<std::string>(*def)) : s.getString(key);
    }
}

// Runs `body` in a forked child and returns its exit status; the child never returns into the
// test runner. Fork before any store is open in this process, so the child inherits no threads.
template <class Body>
pid_t spawn(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 90;
        try {
            // An exception must not leave this block: it would unwind into the child's copy of the
            // test runner. It ends as code 91 instead, apart from the small numbers the bodies
            // return.
            code = body();
        } catch (...) {
            code = 91;
        }
        ::_exit(code);
    }
    return pid;
}

// Waits for the child to end and collects it. A child ended by a signal gives -1, so it can't be
// mistaken for one that returned 0.
int exitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrefsTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/') c = '-';
        }
        dir = fs::path(testing::TempDir()) / ("prefs-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        log::clearLines();
    }
    void TearDown() override {
        Prefs::setCurrent(nullptr);
        // A test that failed before it opened its folder again may have left a killed child's
        // staging ring outside the folder; an open commits it and the close removes it.
        if (fs::is_directory(dir)) PrefsStore::open(dir);
        fs::remove_all(dir);
    }

    // Uses EXPECT because an ASSERT can't be used in a function that returns a value. The test
    // goes on after a failure, so callers assert the pointer before using it.
    std::unique_ptr<PrefsStore> openOk() {
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        EXPECT_EQ(r.status, PrefsStore::Status::Ok) << r.message;
        return std::move(r.store);
    }

    fs::path file() const { return dir / "prefs.sqlite"; }
    // SQLite names the write-ahead log after the database file, with -wal added.
    fs::path withWal() const { return dir / "prefs.sqlite-wal"; }

    std::vector<fs::path> corruptFiles() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            // A damaged store's log and shared-memory file may be moved along with it. Leaving
            // them out makes the count one per damaged store.
            if (n.starts_with("prefs.sqlite.corrupt-") && !n.ends_with("-wal") && !n.ends_with("-shm")) {
                out.push_back(e.path());
            }
        }
        // The order in which a folder is listed is unspecified.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
};

// ---------------------------------------------------------------------------------------------
// What the game relies on, for the in-memory store and the file store; the file store must read
// the same after it is closed and opened again.

const std::string kNasty = "O'Brien\"; DROP TABLE prefs; --";
const std::string kUnicode = "Zoë fährt 🚗 東京";
// The length is given because a string built from the literal alone would end at the NUL and hold
// just "a".
const std::string kWithNul("a\0b", 3);
const std::string kQuotedKey = "it's \"quoted\"; DELETE FROM prefs; --";

// The order counts: Bucks is written twice and ends at 300, Changed goes from int to text, and
// Gone is set and then deleted. A key added here must also go into kKeysSorted, since
// checkScenario compares the full list.
void writeScenario(PrefsStore& s) {
    s.setInt("Bucks", 250);
    s.setInt("bucks", 7);
    s.setInt("Max", std::numeric_limits<int>::max());
    s.setInt("Min", std::numeric_limits<int>::min());
    s.setFloat("BGM", 0.1f);
    s.setFloat("Tiny", std::numeric_limits<float>::denorm_min());
    s.setFloat("Huge", std::numeric_limits<float>::max());
    s.setFloat("NegZero", -0.0f);
    s.setFloat("NaN", std::numeric_limits<float>::quiet_NaN());
    s.setString("PlayerName", kNasty);
    s.setString("Unicode", kUnicode);
    s.setString("Nul", kWithNul);
    s.setString("Empty", "");
    s.setInt(kQuotedKey, 3);
    s.setInt("Changed", 1);
    s.setString("Changed", "now text");
    s.setFloat("Gone", 1.5f);
    s.deleteKey("Gone");
    s.setInt("Bucks", 300);
}

// The type of `expected` picks the getter. Where `expected` equals `def` the case shows the
// fallback being used; where they differ it shows that the stored value wins.
struct ReadCase {
    const char* what;
    std::string key;
    Value expected;
    std::optional<Value> def;
};

// The literals' types matter: 0 asks getInt and 0.f asks getFloat. Values are never converted
// between types, so Bucks, stored as the int 300, read as a float with default 2.5 gives 2.5 and
// not 300.
const ReadCase kReads[] = {
    {"missing int", "Missing", 0, std::nullopt},
    {"missing int, caller default", "OwnCash", 100, Value(100)},
    {"missing float", "Missing", 0.f, std::nullopt},
    {"missing float, caller default", "Missing", 0.5f, Value(0.5f)},
    {"missing string", "Missing", std::string(), std::nullopt},
    {"missing string, caller default", "Missing", std::string("x"), Value(std::string("x"))},
    {"overwritten int", "Bucks", 300, std::nullopt},
    {"keys are case-sensitive", "bucks", 7, std::nullopt},
    {"keys are case-sensitive", "BUCKS", -1, Value(-1)},
    {"int read as float", "Bucks", 2.5f, Value(2.5f)},
    {"int read as string", "Bucks", std::string("d"), Value(std::string("d"))},
    {"float read as int", "BGM", 9, Value(9)},
    {"string read as float", "PlayerName", 0.f, std::nullopt},
    {"int32 max", "Max", std::numeric_limits<int>::max(), std::nullopt},
    {"int32 min", "Min", std::numeric_limits<int>::min(), Value(5)},
    {"float keeps single precision", "BGM", 0.1f, std::nullopt},
    {"smallest float", "Tiny", std::numeric_limits<float>::denorm_min(), std::nullopt},
    {"largest float", "Huge", std::numeric_limits<float>::max(), std::nullopt},
    {"negative zero", "NegZero", -0.0f, Value(7.f)},
    {"NaN", "NaN", std::numeric_limits<float>::quiet_NaN(), Value(7.f)},
    {"quotes and semicolons", "PlayerName", kNasty, std::nullopt},
    {"unicode", "Unicode", kUnicode, std::nullopt},
    {"embedded NUL", "Nul", kWithNul, std::nullopt},
    {"empty string is a value", "Empty", std::string(), Value(std::string("default"))},
    {"quoted key", kQuotedKey, 3, std::nullopt},
    {"set with another type replaces the type", "Changed", std::string("now text"), std::nullopt},
    {"set with another type hides the old one", "Changed", 5, Value(5)},
    {"deleted key", "Gone", 4.f, Value(4.f)},
};

// Sorted by bytes, not as a dictionary would: capitals come before small letters, so "bucks"
// stands after "Unicode", and the quoted key, which starts with "i", is last.
const std::vector<std::string> kKeysSorted = {"BGM",        "Bucks", "Changed", "Empty",   "Huge",
                                              "Max",        "Min",   "NaN",     "NegZero", "Nul",
                                              "PlayerName", "Tiny",  "Unicode", "bucks",   kQuotedKey};

void checkScenario(const PrefsStore& s, const char* when) {
    SCOPED_TRACE(when);
    for (const ReadCase& c : kReads) {
        const Value got = read(s, c.key, c.expected, c.def);
        EXPECT_TRUE(sameValue(got, c.expected)) << c.what << " (" << c.key << "): got " << show(got);
    }
    for (const char* present : {"Bucks", "bucks", "Empty", "Changed", "NaN"})
        EXPECT_TRUE(s.hasKey(present)) << present;
    // Asking for the empty key is allowed and finds nothing.
    for (const char* absent : {"BUCKS", "Gone", "Missing", ""}) EXPECT_FALSE(s.hasKey(absent)) << absent;

    const std::vector<PrefsStore::Entry> entries = s.entries();
    std::vector<std::string> keys;
    for (const auto& e : entries) keys.push_back(e.key);
    EXPECT_EQ(keys, kKeysSorted);
    // Has to stop here on a mismatch, because the next lines index into the entries. By the sorted
    // list, 1 is Bucks and 2 is Changed.
    ASSERT_EQ(entries.size(), kKeysSorted.size());
    EXPECT_TRUE(sameValue(entries[1].value, Value(300)));
    EXPECT_TRUE(sameValue(entries[2].value, Value(std::string("now text"))));
}

TEST_F(PrefsTest, InMemoryStoreFollowsTheRules) {
    auto s = PrefsStore::openInMemory();
    writeScenario(*s);
    checkScenario(*s, "in memory");
    // An empty path is how a store tells that it has no file behind it.
    EXPECT_TRUE(s->file().empty());
    EXPECT_TRUE(prefsLines(log::Level::Error).empty());
}

TEST_F(PrefsTest, FileStoreFollowsTheRulesAndKeepsThemAcrossReopen) {
    {
        // The inner block closes this store at its end. Without that the second open below would
        // be refused as locked.
        auto s = openOk();
        ASSERT_TRUE(s);
        writeScenario(*s);
        checkScenario(*s, "before closing");
        EXPECT_TRUE(s->checkpoint());
        EXPECT_EQ(fs::file_size(withWal()), 0u) << "checkpoint() leaves an empty log";
        // Puts something into the log again after it was emptied, so that closing the store has
        // work to do.
        s->setInt("AfterCheckpoint", 1);
    }
    // A clean close folds the log into the file and removes it.
    EXPECT_FALSE(fs::exists(withWal()));
    auto s = openOk();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getInt("AfterCheckpoint"), 1);
    // The scenario check compares the complete list of keys, so the extra one has to go first.
    s->deleteKey("AfterCheckpoint");
    checkScenario(*s, "after reopening");
    EXPECT_TRUE(prefsLines(log::Level::Error).empty());
    EXPECT_TRUE(prefsLines(log::Level::Warning).empty());
}

TEST_F(PrefsTest, DeleteAllEmptiesTheStoreForGood) {
    {
        auto s = openOk();
        ASSERT_TRUE(s);
        writeScenario(*s);
        s->deleteAll();
        EXPECT_TRUE(s->entries().empty());
        EXPECT_FALSE(s->hasKey("Bucks"));
        EXPECT_EQ(s->getInt("Bucks", -3), -3);
        // Written after the wipe: the reopened store must hold this key alone, so the old ones
        // stay gone and the store is still writable.
        s->setInt("Fresh", 1);
    }
    auto s = openOk();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->entries().size(), 1u);
    EXPECT_EQ(s->entries()[0].key, "Fresh");
    EXPECT_EQ(s->getInt("Fresh"), 1);
}

// ---------------------------------------------------------------------------------------------
// A write that returned is on disk, however the process ends.

TEST_F(PrefsTest, WritesSurviveTheProcessDyingWithoutClosing) {
    struct Death {
        const char* how;
        bool sigkill;
    };
    for (const Death death : {Death{"SIGKILL while running", true}, Death{"_exit without closing", false}}) {
        SCOPED_TRACE(death.how);
        fs::remove_all(dir);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = spawn([&] {
            ::close(ready[0]);
            PrefsStore::OpenResult r = PrefsStore::open(dir);
            if (r.status != PrefsStore::Status::Ok) return 2;
            // Enough writes to wake the background checkpoint, so the kill can land while it works.
            for (int i = 1; i <= 2000; ++i) r.store->setInt("Counter", i);
            r.store->setString("PlayerName", kUnicode);
            r.store->setFloat("BGM", 0.25f);
            if (::write(ready[1], "x", 1) != 1) return 3;
            if (death.sigkill) {
                // Keeps the child alive until the kill. pause() returns when a signal has been
                // handled, hence the loop.
                for (;;) ::pause();
            }
            return 0;
        });
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child has finished its writes. The parent closed its own writing end
        // first, so if the child dies early this read returns 0 and does not wait forever.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child never got to write";
        ::close(ready[0]);
        if (death.sigkill) {
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status));
        } else {
            ASSERT_EQ(exitCode(child), 0);
        }

        auto s = openOk();  // Ok: neither Locked (the lock died with the child) nor Recovered
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getInt("Counter"), 2000);
        EXPECT_EQ(s->getString("PlayerName"), kUnicode);
        EXPECT_EQ(s->getFloat("BGM"), 0.25f);
    }
}

// The kill lands in the middle of paced writes, while the background checkpoint keeps catching
// up and the log keeps starting over from its first frame (whose header the writer no longer
// syncs): every write the child was told is done must be there, each under its own key.
TEST_F(PrefsTest, EveryAcknowledgedWriteSurvivesAKillAmidCheckpoints) {
    // The first two kills come before the 2000 keys have all been used, and the last one after
    // they have been gone through twice, when old values are being overwritten.
    for (const int killAfter : {300, 1700, 4100}) {
        SCOPED_TRACE("kill after " + std::to_string(killAfter) + " acknowledged writes");
        fs::remove_all(dir);
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const pid_t child = spawn([&] {
            ::close(acks[0]);
            PrefsStore::OpenResult r = PrefsStore::open(dir);
            if (r.status != PrefsStore::Status::Ok) return 2;
            for (int i = 0;; ++i) {
                // Keys repeat after 2000 writes while the value goes on counting: write 4100 goes
                // to Key100, over the 2100 that was there. A lost write therefore shows as a
                // smaller number.
                if (!r.store->setInt("Key" + std::to_string(i % 2000), i)) return 4;
                // Sent only after setInt has returned true. An int is far below the size up to
                // which a pipe write is atomic, so the parent never reads half a number.
                if (::write(acks[1], &i, sizeof i) != sizeof i) return 3;
                // A short rest after each eighth write leaves the background thread room to catch
                // up with the log.
                if (i % 8 == 7) std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        ::close(acks[1]);
        int last = -1;
        int got = 0;
        while (got < killAfter && ::read(acks[0], &last, sizeof last) == sizeof last) ++got;
        ::kill(child, SIGKILL);
        // Writes acknowledged between our last read and the kill count too.
        int more = 0;
        while (::read(acks[0], &more, sizeof more) == sizeof more) last = more;
        ::close(acks[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);
        // Acknowledgements count from 0, so 300 of them end with number 299.
        ASSERT_GE(last, killAfter - 1);

        auto s = openOk();
        ASSERT_TRUE(s);
        int missing = 0;
        // Looks at the newest 2000 at most, since older values have been overwritten. With last =
        // 4150 the loop runs from 2151 to 4150 and meets each key once.
        for (int i = std::max(0, last - 1999); i <= last; ++i) {
            const int value = s->getInt("Key" + std::to_string(i % 2000), -1);
            // A larger value is no loss: the child may have stored its next write without getting
            // to acknowledge it. With last = 4150, Key151 should hold 2151 but may already hold
            // 4151.
            if (value < i) ++missing;
        }
        EXPECT_EQ(missing, 0) << "of the last " << std::min(last + 1, 2000) << " acknowledged writes";
    }
}

// ---------------------------------------------------------------------------------------------
// A write goes into the staging ring and the background writer commits it later. Holding the
// writer back leaves the writes staged only, which is where a kill can find them.

void sqliteExec(const fs::path& file, const char* sql);

// The keys in prefs.sqlite itself, read through a connection of our own: what is committed.
std::vector<std::string> committedKeys(const fs::path& file) {
    std::vector<std::string> keys;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key FROM prefs ORDER BY key", -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return keys;
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Nine characters each, so every filler takes the same room in the ring.
std::string fillerKey(int i) {
    std::string digits = std::to_string(i);
    return "Filler" + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
}

// Writes that only ever reach the ring, then a kill: the next open commits them in the order they
// were made. In the small ring the fillers and then a write too large for it (which commits them)
// leave the ring empty some way before its end; with each count of fillers the end falls in
// another of the writes after them, which then wraps round to the ring's beginning.
TEST_F(PrefsTest, StagedWritesSurviveAKillAndAreCommittedInOrderAtTheNextOpen) {
    struct Ring {
        std::string what;
        std::size_t bytes;
        int fillers;
    };
    std::vector<Ring> rings = {{"the default ring", PrefsStore::Options{}.stagingBytes, 0}};
    for (int fillers = 84; fillers <= 101; ++fillers)
        rings.push_back({"a 4 KiB ring after " + std::to_string(fillers) + " fillers", 4096, fillers});
    for (const Ring& ring : rings) {
        SCOPED_TRACE(ring.what);
        fs::remove_all(dir);
        PrefsStore::Options options;
        options.stagingBytes = ring.bytes;
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const pid_t child = spawn([&] {
            ::close(acks[0]);
            PrefsStore::OpenResult r = PrefsStore::open(dir, options);
            if (r.status != PrefsStore::Status::Ok || r.store->stagingFile().empty()) return 2;
            PrefsStore& s = *r.store;
            bool ok = s.setInt("Committed", 1) && s.setInt("Kept", 5) && s.checkpoint();
            s.holdWriter(true);
            for (int i = 0; i < ring.fillers; ++i) ok = ok && s.setInt(fillerKey(i), i);
            if (ring.fillers > 0) ok = ok && s.setString("Big", std::string(ring.bytes / 8, 'b'));
            ok = ok && s.deleteAll() && s.setInt("Kept", 6);
            for (int coins = 1; coins <= 3; ++coins) ok = ok && s.setInt("Coins", coins);
            ok = ok && s.setString("Name", "Zoë") && s.deleteKey("Name") && s.deleteKey("Never");
            ok = ok && s.setFloat("BGM", 0.5f) && s.setString("BGM", "loud") && s.setFloat("Volume", -0.0f);
            ok = ok && s.setString("Colour", std::string(200, 'c')) && s.setString("Empty", "");
            if (!ok) return 4;
            if (::write(acks[1], "x", 1) != 1) return 3;
            for (;;) ::pause();
        });
        ::close(acks[1]);
        char byte = 0;
        ASSERT_EQ(::read(acks[0], &byte, 1), 1) << "the child stopped with " << exitCode(child);
        ::close(acks[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::vector<std::string> before = committedKeys(file());
        EXPECT_TRUE(contains(before, "Committed")) << "the held writer committed the deleteAll";
        EXPECT_FALSE(contains(before, "Coins")) << "the held writer committed a write";
        EXPECT_EQ(contains(before, fillerKey(0)), ring.fillers > 0)
            << "a write too large for the ring commits what was staged before it";

        auto s = openOk();
        ASSERT_TRUE(s);
        std::vector<std::string> keys;
        for (const auto& e : s->entries()) keys.push_back(e.key);
        EXPECT_EQ(keys, (std::vector<std::string>{"BGM", "Coins", "Colour", "Empty", "Kept", "Volume"}));
        EXPECT_EQ(s->getInt("Coins"), 3);
        EXPECT_EQ(s->getInt("Kept"), 6);
        EXPECT_EQ(s->getString("BGM"), "loud");
        EXPECT_EQ(s->getFloat("BGM", 2.f), 2.f);
        EXPECT_TRUE(std::signbit(s->getFloat("Volume", 1.f)));
        EXPECT_EQ(s->getString("Colour"), std::string(200, 'c'));
        EXPECT_TRUE(s->hasKey("Empty"));
        EXPECT_EQ(committedKeys(file()), keys) << "the open committed them, not only cached them";
        EXPECT_TRUE(prefsLines(log::Level::Error).empty());
    }
}

// The ring belongs to one prefs.sqlite: what a killed run staged is not poured into another file
// that took its place (the player deleted the folder and started afresh).
TEST_F(PrefsTest, WritesStagedForAnEarlierStoreAreDroppedWithAWarning) {
    const pid_t child = spawn([&] {
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        if (r.status != PrefsStore::Status::Ok) return 2;
        r.store->holdWriter(true);
        if (!r.store->setInt("Coins", 500)) return 4;
        ::raise(SIGKILL);
        return 3;
    });
    exitCode(child);
    for (const char* f : {"prefs.sqlite", "prefs.sqlite-wal", "prefs.sqlite-shm"}) fs::remove(dir / f);
    // A new store made before the old ring is opened again, as a fresh start of the game would.
    sqliteExec(file(),
               "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) "
               "WITHOUT ROWID");
    auto s = openOk();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->hasKey("Coins"));
    EXPECT_TRUE(committedKeys(file()).empty());
    bool warned = false;
    for (const log::Line& l : prefsLines(log::Level::Warning))
        warned |= l.text.find("dropped") != std::string::npos;
    EXPECT_TRUE(warned);
}

// A run that staged "Coins" 500 and was killed before its writer committed it. Returns its ring.
fs::path killedRunWithAStagedWrite(const fs::path& dir, const PrefsStore::Options& options) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    const pid_t child = spawn([&] {
        ::close(report[0]);
        PrefsStore::OpenResult r = PrefsStore::open(dir, options);
        if (r.status != PrefsStore::Status::Ok || r.store->stagingFile().empty()) return 2;
        r.store->holdWriter(true);
        if (!r.store->setInt("Coins", 500)) return 4;
        const std::string ring = r.store->stagingFile().string();
        if (::write(report[1], ring.data(), ring.size()) != static_cast<ssize_t>(ring.size())) return 5;
        ::raise(SIGKILL);
        return 3;
    });
    ::close(report[1]);
    std::string ring;
    char c;
    while (::read(report[0], &c, 1) == 1) ring += c;
    ::close(report[0]);
    EXPECT_EQ(exitCode(child), -1) << "the child did not die by its kill";
    return ring;
}

struct RingDamage {
    const char* what;
    std::size_t at;     // where `bytes` go in the ring's header
    std::string bytes;  // empty: the file is cut to `at` bytes instead
};

const RingDamage kRingDamages[] = {
    {"its mark", 0, "garbage!"},
    {"its version", 8, std::string("\x07\0\0\0", 4)},
    {"its capacity", 16, std::string("\x01\x10\0\0\0\0\0\0", 8)},
    {"more committed than written", 128, std::string("\xff\xff\xff\x7f\0\0\0\0", 8)},
    {"cut short", 100, ""},
};

// A ring whose header is not a whole ring's loses what it held, which the log says, once.
TEST_F(PrefsTest, ARingWithADamagedHeaderIsDroppedWithOneWarningNamingIt) {
    for (const RingDamage& damage : kRingDamages) {
        SCOPED_TRACE(damage.what);
        fs::remove_all(dir);
        PrefsStore::Options options;
        options.stagingDir = dir / "rings";
        fs::create_directories(options.stagingDir);
        const fs::path ring = killedRunWithAStagedWrite(dir, options);
        ASSERT_TRUE(fs::exists(ring));
        if (damage.bytes.empty()) {
            fs::resize_file(ring, damage.at);
        } else {
            std::fstream io(ring, std::ios::binary | std::ios::in | std::ios::out);
            io.seekp(static_cast<std::streamoff>(damage.at));
            io << damage.bytes;
        }
        log::clearLines();

        PrefsStore::OpenResult r = PrefsStore::open(dir, options);
        ASSERT_EQ(r.status, PrefsStore::Status::Ok) << r.message;
        EXPECT_FALSE(r.store->hasKey("Coins"));
        const std::vector<log::Line> warnings = prefsLines(log::Level::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find(ring.string()), std::string::npos) << warnings[0].text;
        EXPECT_NE(warnings[0].text.find("damaged"), std::string::npos) << warnings[0].text;
        EXPECT_EQ(r.store->stagingFile(), ring) << "the ring is made again in its place";
        ASSERT_TRUE(r.store->setInt("Bucks", 3));
        r.store.reset();
        EXPECT_EQ(PrefsStore::open(dir, options).store->getInt("Bucks"), 3);
    }
}

// Rings of killed runs hold a MiB of memory each until their folder's next open. One that no open
// will ever take goes at the start of any game; one in use, or waiting for its folder, stays.
TEST_F(PrefsTest, RingsOfKilledRunsThatNoOpenWillTakeAreRemovedAtStart) {
    PrefsStore::Options options;
    options.stagingDir = dir / "rings";
    fs::create_directories(options.stagingDir);
    PrefsStore::Options elsewhere;
    elsewhere.stagingDir = dir / "other-rings";
    fs::create_directories(elsewhere.stagingDir);

    // Each killed run stages in a folder of its own (every start cleans the folder it stages in),
    // and its ring is then moved among the others.
    auto killedRun = [&](const std::string& name) {
        PrefsStore::Options own;
        own.stagingDir = dir / ("rings-of-" + name);
        fs::create_directories(own.stagingDir);
        const fs::path ring = killedRunWithAStagedWrite(dir / name, own);
        fs::rename(ring, options.stagingDir / ring.filename());
        return options.stagingDir / ring.filename();
    };
    const fs::path gone = killedRun("gone");
    fs::remove_all(dir / "gone");
    // Opened since with a ring of another folder, as when $XDG_RUNTIME_DIR came or went.
    const fs::path passed = killedRun("passed");
    PrefsStore::open(dir / "passed", elsewhere);
    const fs::path waiting = killedRun("waiting");
    for (const fs::path& ring : {gone, passed, waiting}) ASSERT_TRUE(fs::exists(ring));
    log::clearLines();

    PrefsStore::OpenResult live = PrefsStore::open(dir / "live", options);
    ASSERT_EQ(live.status, PrefsStore::Status::Ok) << live.message;
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(passed));
    EXPECT_TRUE(fs::exists(waiting)) << "its writes wait for its folder's next open";
    std::vector<std::string> said;
    for (const log::Line& l : prefsLines(log::Level::Warning)) said.push_back(l.text);
    ASSERT_EQ(said.size(), 2u);
    // The rings are named by a hash of their folder, so the order they are met in says nothing.
    auto saidOf = [&](const fs::path& ring) {
        for (const std::string& s : said)
            if (s.find(ring.string()) != std::string::npos) return s;
        return std::string();
    };
    EXPECT_NE(saidOf(gone).find("is gone"), std::string::npos) << said[0] << "\n" << said[1];
    EXPECT_NE(saidOf(passed).find("opened since"), std::string::npos) << said[0] << "\n" << said[1];

    PrefsStore::OpenResult other = PrefsStore::open(dir / "other", options);
    ASSERT_EQ(other.status, PrefsStore::Status::Ok) << other.message;
    EXPECT_TRUE(fs::exists(live.store->stagingFile())) << "a running store's ring stays";
    EXPECT_TRUE(fs::exists(waiting));
    EXPECT_TRUE(live.store->setInt("Bucks", 4));
    live.store.reset();
    other.store.reset();
    EXPECT_EQ(PrefsStore::open(dir / "waiting", options).store->getInt("Coins"), 500);
    EXPECT_EQ(PrefsStore::open(dir / "live", options).store->getInt("Bucks"), 4);
}

// A write the ring cannot take is committed at once, after everything staged before it, so a
// later write of a key always wins over an earlier one, whichever way each went.
TEST_F(PrefsTest, AWriteTheRingCannotTakeIsCommittedAfterWhatWasStaged) {
    PrefsStore::Options small;
    small.stagingBytes = 4096;
    PrefsStore::OpenResult r = PrefsStore::open(dir, small);
    ASSERT_EQ(r.status, PrefsStore::Status::Ok) << r.message;
    PrefsStore& s = *r.store;
    s.holdWriter(true);

    // Too large for a ring of this size: it goes at once, and the staged Coins before it.
    ASSERT_TRUE(s.setInt("Coins", 1));
    EXPECT_FALSE(contains(committedKeys(file()), "Coins"));
    const std::string big(2000, 'b');
    ASSERT_TRUE(s.setString("Coins", big));
    EXPECT_TRUE(contains(committedKeys(file()), "Coins"));

    // A full ring: the write that finds no room commits everything staged, and itself.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(s.setInt(fillerKey(i), i));
    const std::vector<std::string> committed = committedKeys(file());
    int prefix = 0;
    while (prefix < 300 && contains(committed, fillerKey(prefix))) ++prefix;
    EXPECT_GT(prefix, 0) << "the ring never filled";
    EXPECT_LT(prefix, 300) << "nothing is staged any more";
    for (int i = prefix; i < 300; ++i)
        EXPECT_FALSE(contains(committed, fillerKey(i)))
            << fillerKey(i) << " was committed before an earlier write";

    s.holdWriter(false);
    r.store.reset();
    auto again = openOk();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getString("Coins"), big);
    EXPECT_EQ(again->getInt(fillerKey(299)), 299);
    EXPECT_EQ(again->entries().size(), 301u);
}

// The writer cannot commit (the log may not grow, as on a full disk): the writes stay staged, the
// failure is logged once however often the writer tries again, and once the disk takes writes
// again the writer commits them.
TEST_F(PrefsTest, TheWriterKeepsWhatItCannotCommitAndCommitsItOnceItCan) {
    const pid_t child = spawn([&] {
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        if (r.status != PrefsStore::Status::Ok) return 2;
        PrefsStore& s = *r.store;
        if (!s.setInt("Before", 1) || !s.checkpoint()) return 3;
        log::clearLines();

        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit saved = limit;
        limit.rlim_cur = 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
        for (int coins = 1; coins <= 9; ++coins) {
            if (!s.setInt("Coins", coins)) return 5;
        }
        auto said = [](log::Level level, const char* words) {
            for (const log::Line& l : prefsLines(level)) {
                if (l.text.find(words) != std::string::npos) return true;
            }
            return false;
        };
        auto waitFor = [&](log::Level level, const char* words) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!said(level, words) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return said(level, words);
        };
        if (!waitFor(log::Level::Error, "could not commit the staged writes")) return 6;
        // Long enough for the writer to try again more than once.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        if (prefsLines(log::Level::Error).size() != 1) return 7;
        if (contains(committedKeys(file()), "Coins")) return 8;

        ::setrlimit(RLIMIT_FSIZE, &saved);
        if (!waitFor(log::Level::Info, "committed the staged writes")) return 9;
        if (!contains(committedKeys(file()), "Coins")) return 10;
        return 0;
    });
    ASSERT_EQ(exitCode(child), 0) << "see the numbered checks in the child";
    auto s = openOk();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getInt("Coins"), 9);
    EXPECT_EQ(s->getInt("Before"), 1);
}

// ---------------------------------------------------------------------------------------------
// A damaged file is moved aside under a time-stamped name, never deleted, and its last good copy
// takes its place; with no good copy the game starts with an empty store, saying so.

using FileMaker = void (*)(const fs::path& file);

// Goes to SQLite directly, to build databases the store itself would not write. A failed ASSERT
// leaves this helper, not the test that called it.
void sqliteExec(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The first answer of a pragma, through a connection of our own.
std::string pragmaAnswer(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string answer;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return answer;
}

// Keys C100..C199, then the one "C111" in the file changed to `to`: every page stays whole, so
// SQLite's quick check passes, but the rows are out of order (its full check says so), and a
// write of the changed key would add a second row under it that no later read finds.
void keysWithOneChangedInPlace(const fs::path& f, const std::string& to) {
    {
        auto r = PrefsStore::open(f.parent_path());
        for (int i = 100; i < 200; ++i) r.store->setInt("C" + std::to_string(i), i);
    }
    std::string bytes = readBytes(f);
    const std::size_t at = bytes.find("C111");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find("C111", at + 1), std::string::npos);
    bytes.replace(at, 4, to);
    writeBytes(f, bytes);
    ASSERT_EQ(pragmaAnswer(f, "PRAGMA quick_check"), "ok");
    ASSERT_NE(pragmaAnswer(f, "PRAGMA integrity_check"), "ok");
}

struct Damage {
    const char* what;
    // Called with an existing, empty folder around `file`.
    FileMaker make;
};

const Damage kDamages[] = {
    {"not a database",
     [](const fs::path& f) {
         std::string note;
         for (int i = 0; i < 100; ++i) note += "the player's notes, not a database\n";
         writeBytes(f, note);
         // There to see that a log lying beside the damaged file is moved together with it.
         writeBytes(fs::path(f.string() + "-wal"), "a stray log");
     }},
    {"a database header with garbage after it",
     [](const fs::path& f) {
         // The explicit length 16 keeps the closing NUL, which belongs to SQLite's header string.
         // The file so looks like a database at first sight and fails on what follows.
         writeBytes(f, std::string("SQLite format 3\0", 16) + std::string(4000, '\x7f'));
     }},
    {"prefs table of the wrong shape",
     [](const fs::path& f) {
         // A healthy database with a table of the right name but other columns, so neither SQLite
         // nor the name alone gives it away.
         sqliteExec(f, "CREATE TABLE prefs (name TEXT, data BLOB); INSERT INTO prefs VALUES ('a', 1)");
     }},
    {"someone else's database",
     [](const fs::path& f) { sqliteExec(f, "CREATE TABLE scores (who TEXT, points INT)"); }},
    {"damaged pages",
     [](const fs::path& f) {
         {
             // The block closes the store before the file is damaged, so that the pages are in the
             // file itself and the log can't stand in for them.
             auto r = PrefsStore::open(f.parent_path());
             for (int i = 0; i < 400; ++i)
                 r.store->setString("Key" + std::to_string(i), std::string(200, 'v'));
         }
         std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
         // Pages count from 0 here, so the first one, with the database header, stays intact. Page
         // 1 is hit at byte 1 * 4096 + 8 = 4104. The 400 values of 200 bytes make 80,000 bytes,
         // enough for the file to reach this far.
         for (std::streamoff page = 1; page < 20; page += 2) {
             io.seekp(page * 4096 + 8);
             io << std::string(64, '\xa5');
         }
     }},
    {"a key changed past its neighbours", [](const fs::path& f) { keysWithOneChangedInPlace(f, "C911"); }},
    {"a key changed into its neighbour's", [](const fs::path& f) { keysWithOneChangedInPlace(f, "C112"); }},
};

// Gives nothing when the name has another shape. The optional number at the end is for a name that
// was already taken.
std::optional<std::time_t> stampTime(const std::string& name) {
    std::smatch m;
    static const std::regex pattern(
        R"(^prefs\.sqlite\.corrupt-(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})(-\d+)?$)");
    if (!std::regex_match(name, m, pattern)) return std::nullopt;
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 03 becomes 2.
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    // Lets mktime find out whether daylight saving applies; a fixed 0 would be an hour off in
    // summer. mktime reads the fields as local time.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

fs::path copyFile(const fs::path& dir, int n) { return dir / ("prefs.sqlite.backup-" + std::to_string(n)); }

TEST_F(PrefsTest, DamagedFileWithNoCopyIsMovedAsideAndAnEmptyStoreStarts) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        damage.make(file());
        for (int n = 1; n <= 3; ++n) fs::remove(copyFile(dir, n));
        const std::string bytes = readBytes(file());
        const bool hadWal = fs::exists(withWal());
        const std::string walBytes = hadWal ? readBytes(withWal()) : std::string();
        log::clearLines();

        PrefsStore::OpenResult r = PrefsStore::open(dir);
        ASSERT_EQ(r.status, PrefsStore::Status::Recovered) << r.message;
        ASSERT_TRUE(r.store);

        const std::vector<fs::path> moved = corruptFiles();
        ASSERT_EQ(moved.size(), 1u);
        const std::optional<std::time_t> when = stampTime(moved[0].filename().string());
        ASSERT_TRUE(when) << moved[0];
        EXPECT_LE(std::abs(std::difftime(std::time(nullptr), *when)), 5.0)
            << "the name carries the local time";
        EXPECT_EQ(readBytes(moved[0]), bytes) << "the damaged file keeps its bytes";
        if (hadWal) {
            EXPECT_EQ(readBytes(moved[0].string() + "-wal"), walBytes) << "its log moves with it";
        }

        const std::vector<log::Line> errors = prefsLines(log::Level::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].text.find(file().string()), std::string::npos) << errors[0].text;
        EXPECT_NE(errors[0].text.find(moved[0].string()), std::string::npos) << errors[0].text;
        EXPECT_EQ(r.message, errors[0].text);
        EXPECT_NE(r.message.find("no good copy"), std::string::npos) << r.message;

        EXPECT_TRUE(r.store->entries().empty());
        r.store->setInt("Bucks", 42);
        r.store.reset();
        auto again = openOk();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->getInt("Bucks"), 42);
        EXPECT_EQ(corruptFiles().size(), 1u);
    }
}

// The write the quick check alone let through: reported done, and the next run read the old row.
TEST_F(PrefsTest, AWriteOfAQuietlyDamagedKeyIsKept) {
    fs::create_directories(dir);
    keysWithOneChangedInPlace(file(), "C911");
    {
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        ASSERT_TRUE(r.store) << r.message;
        EXPECT_EQ(r.status, PrefsStore::Status::Recovered) << r.message;
        EXPECT_NE(r.message.find("integrity_check"), std::string::npos) << r.message;
        ASSERT_TRUE(r.store->setInt("C911", 7));
    }
    auto s = openOk();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getInt("C911"), 7);
    EXPECT_EQ(pragmaAnswer(file(), "PRAGMA integrity_check"), "ok");
}

// Two sessions that closed cleanly: the newest copy holds the second's values, the next the first's.
void twoCleanSessions(const fs::path& dir) {
    {
        auto r = PrefsStore::open(dir);
        ASSERT_TRUE(r.store) << r.message;
        r.store->setInt("Bucks", 4321);
        r.store->setString("PlayerName", kUnicode);
        for (int i = 100; i < 200; ++i) r.store->setInt("C" + std::to_string(i), i);
    }
    auto r = PrefsStore::open(dir);
    ASSERT_EQ(r.status, PrefsStore::Status::Ok) << r.message;
    r.store->setInt("Bucks", 5000);
}

void overwrite(const fs::path& f, std::size_t at, const std::string& bytes) {
    std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(at));
    io << bytes;
}

struct CopyCase {
    const char* what;
    void (*damage)(const fs::path& dir);
    int restored;  // the copy expected back, 0 for none
};

const CopyCase kCopyCases[] = {
    {"garbage", [](const fs::path& d) { writeBytes(d / "prefs.sqlite", std::string(8192, 'g')); }, 1},
    {"its header", [](const fs::path& d) { overwrite(d / "prefs.sqlite", 0, std::string(100, '\x5a')); }, 1},
    {"a page of zeroes",
     [](const fs::path& d) { overwrite(d / "prefs.sqlite", 4096, std::string(4096, '\0')); }, 1},
    {"a key changed in place, which the quick check misses",
     [](const fs::path& d) {
         std::string bytes = readBytes(d / "prefs.sqlite");
         bytes.replace(bytes.find("C111"), 4, "C911");
         writeBytes(d / "prefs.sqlite", bytes);
     },
     1},
    {"the file cut short", [](const fs::path& d) { fs::resize_file(d / "prefs.sqlite", 5000); }, 1},
    {"the newest copy damaged too",
     [](const fs::path& d) {
         writeBytes(d / "prefs.sqlite", std::string(8192, 'g'));
         overwrite(copyFile(d, 1), 4096, std::string(4096, '\0'));
     },
     2},
    {"every copy damaged",
     [](const fs::path& d) {
         writeBytes(d / "prefs.sqlite", std::string(8192, 'g'));
         for (int n = 1; n <= 3; ++n) {
             if (fs::exists(copyFile(d, n))) writeBytes(copyFile(d, n), std::string(8192, 'x'));
         }
     },
     0},
};

TEST_F(PrefsTest, ADamagedStoreIsRestoredFromItsNewestGoodCopy) {
    for (const CopyCase& c : kCopyCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        twoCleanSessions(dir);
        ASSERT_EQ(pragmaAnswer(copyFile(dir, 1), "PRAGMA integrity_check"), "ok");
        ASSERT_TRUE(fs::exists(copyFile(dir, 2)));
        c.damage(dir);
        const std::string damaged = readBytes(file());
        log::clearLines();

        PrefsStore::OpenResult r = PrefsStore::open(dir);
        ASSERT_EQ(r.status, PrefsStore::Status::Recovered) << r.message;
        const std::vector<fs::path> moved = corruptFiles();
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(readBytes(moved[0]), damaged) << "the damaged file is kept aside";
        const std::vector<log::Line> errors = prefsLines(log::Level::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, r.message);
        if (c.restored == 0) {
            EXPECT_NE(r.message.find("no good copy"), std::string::npos) << r.message;
            EXPECT_TRUE(r.store->entries().empty());
            continue;
        }
        const std::string from = "prefs.sqlite.backup-" + std::to_string(c.restored);
        EXPECT_NE(r.message.find("restored its last good copy, " + from), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("is lost"), std::string::npos) << r.message;
        EXPECT_EQ(r.store->getInt("Bucks"), c.restored == 1 ? 5000 : 4321);
        EXPECT_EQ(r.store->getString("PlayerName"), kUnicode);
        EXPECT_EQ(r.store->getInt("C111"), 111);
        EXPECT_FALSE(r.store->hasKey("C911"));
        r.store->setInt("C911", 7);
        r.store.reset();
        auto again = openOk();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->getInt("C911"), 7);
        EXPECT_EQ(again->getInt("Bucks"), c.restored == 1 ? 5000 : 4321);
        EXPECT_EQ(pragmaAnswer(file(), "PRAGMA integrity_check"), "ok");
    }
}

// The writes a killed run left staged are not lost with its damaged store: they are replayed over
// the restored copy.
TEST_F(PrefsTest, WhatTheRingHeldIsReplayedOverTheRestoredCopy) {
    twoCleanSessions(dir);
    const pid_t child = spawn([&] {
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        if (r.status != PrefsStore::Status::Ok) return 2;
        r.store->holdWriter(true);
        if (!r.store->setInt("Bucks", 6000) || !r.store->setString("PlayerName", "Ann")) return 4;
        ::raise(SIGKILL);
        return 3;
    });
    ASSERT_EQ(exitCode(child), -1);
    writeBytes(file(), std::string(8192, 'g'));
    fs::remove(withWal());
    log::clearLines();

    PrefsStore::OpenResult r = PrefsStore::open(dir);
    ASSERT_EQ(r.status, PrefsStore::Status::Recovered) << r.message;
    EXPECT_EQ(r.store->getInt("Bucks"), 6000);
    EXPECT_EQ(r.store->getString("PlayerName"), "Ann");
    EXPECT_EQ(r.store->getInt("C150"), 150) << "from the copy";
    bool replayed = false;
    for (const log::Line& l : prefsLines(log::Level::Info))
        replayed |= l.text.find("replayed") != std::string::npos;
    EXPECT_TRUE(replayed);
    r.store.reset();
    EXPECT_EQ(openOk()->getInt("Bucks"), 6000);
}

// Keys enough that a copy takes some milliseconds, so a kill can land in the middle of one.
constexpr int kManyKeys = 20000;

void manyKeys(PrefsStore& s) {
    for (int i = 0; i < kManyKeys; ++i) s.setString("Key" + std::to_string(i), std::string(80, 'k'));
}

// A copy is whole and a store's: it passes the full check and holds every key.
void expectGoodCopy(const fs::path& copy) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(pragmaAnswer(copy, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(pragmaAnswer(copy, "SELECT count(*) FROM prefs WHERE key LIKE 'Key%'"),
              std::to_string(kManyKeys));
}

// Stops the child, and leaves it stopped when it is in the middle of a copy (its unfinished file
// is beside the others); otherwise lets it go on for a moment and looks again. Gives up after
// `looks` looks. A kill that should land in a copy is aimed this way, not by a guess at how long
// a copy takes, which a loaded machine stretches and squeezes as it likes.
bool stopInTheMiddleOfACopy(pid_t child, const fs::path& dir, int looks) {
    for (int look = 0; look < looks; ++look) {
        if (::kill(child, SIGSTOP) != 0) return false;
        int status = 0;
        if (::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) return false;
        if (fs::exists(dir / "prefs.sqlite.backup-new")) return true;
        ::kill(child, SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The writer copies as often as it can while the child keeps committing; each kill lands in the
// middle of a copy (its unfinished file beside the others), at some point after the copies began,
// and the copies already made are whole every time.
TEST_F(PrefsTest, AKillDuringACopyLeavesTheOlderCopiesGood) {
    for (const int delayMs : {1, 4, 9, 13, 19, 26}) {
        SCOPED_TRACE("killed in the first copy after " + std::to_string(delayMs) + " ms of copies");
        fs::remove_all(dir);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = spawn([&] {
            ::close(ready[0]);
            {
                PrefsStore::OpenResult first = PrefsStore::open(dir);
                if (first.status != PrefsStore::Status::Ok) return 2;
                manyKeys(*first.store);
            }
            PrefsStore::Options options;
            options.copyEvery = std::chrono::milliseconds(0);
            PrefsStore::OpenResult r = PrefsStore::open(dir, options);
            if (r.status != PrefsStore::Status::Ok) return 2;
            bool told = false;
            for (int i = 0;; ++i) {
                r.store->setInt("Tick", i);
                if (!told && fs::exists(copyFile(dir, 2))) {
                    if (::write(ready[1], "x", 1) != 1) return 3;
                    told = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child made no two copies: " << exitCode(child);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const bool midCopy = stopInTheMiddleOfACopy(child, dir, 20000);
        ::kill(child, SIGKILL);
        ASSERT_EQ(exitCode(child), -1);
        EXPECT_TRUE(midCopy) << "the child was never found in the middle of a copy";

        for (int n = 1; n <= 3; ++n) {
            if (fs::exists(copyFile(dir, n))) expectGoodCopy(copyFile(dir, n));
        }
        // The unfinished copy is never restored: the newest finished one is.
        writeBytes(file(), std::string(8192, 'g'));
        fs::remove(withWal());
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        ASSERT_EQ(r.status, PrefsStore::Status::Recovered) << r.message;
        EXPECT_NE(r.message.find("prefs.sqlite.backup-1"), std::string::npos) << r.message;
        EXPECT_EQ(r.store->getString("Key" + std::to_string(kManyKeys - 1)), std::string(80, 'k'));
        EXPECT_TRUE(r.store->hasKey("Tick"));
    }
}

// A disk that takes no more bytes (a file size limit here) fails the copy, which is removed; the
// older copies keep their bytes and a later damage still finds them.
TEST_F(PrefsTest, AFullDiskDuringACopyKeepsTheOlderCopies) {
    {
        auto r = PrefsStore::open(dir);
        ASSERT_TRUE(r.store) << r.message;
        manyKeys(*r.store);
        r.store->setInt("Bucks", 1);
    }
    ASSERT_TRUE(fs::exists(copyFile(dir, 1)));
    const std::string before = readBytes(copyFile(dir, 1));
    const pid_t child = spawn([&] {
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        if (r.status != PrefsStore::Status::Ok) return 2;
        log::clearLines();
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 256 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        if (!r.store->setInt("Bucks", 2)) return 4;
        r.store.reset();
        for (const log::Line& l : prefsLines(log::Level::Warning)) {
            if (l.text.find("could not keep a copy") != std::string::npos) return 0;
        }
        return 5;
    });
    ASSERT_EQ(exitCode(child), 0) << "see the numbered checks in the child";
    EXPECT_EQ(readBytes(copyFile(dir, 1)), before);
    EXPECT_FALSE(fs::exists(copyFile(dir, 2))) << "the failed copy took no place";
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite.backup-new"));
    expectGoodCopy(copyFile(dir, 1));
}

// The copies are the player's progress too: private, and never written through a planted link.
TEST_F(PrefsTest, CopiesArePrivateAndNeverFollowALink) {
    fs::create_directories(dir);
    const fs::path victim = dir / "notes.txt";
    writeBytes(victim, "the player's notes");
    fs::create_symlink(victim, dir / "prefs.sqlite.backup-new");
    fs::create_symlink(victim, copyFile(dir, 1));
    {
        auto s = openOk();
        ASSERT_TRUE(s);
        s->setInt("Bucks", 9);
    }
    EXPECT_EQ(readBytes(victim), "the player's notes");
    ASSERT_FALSE(fs::is_symlink(copyFile(dir, 1)));
    EXPECT_EQ(fs::status(copyFile(dir, 1)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(pragmaAnswer(copyFile(dir, 1), "SELECT value FROM prefs WHERE key = 'Bucks'"), "9");
}

TEST_F(PrefsTest, SecondDamageInTheSameSecondDoesNotOverwriteTheFirst) {
    fs::create_directories(dir);
    writeBytes(file(), std::string(2048, 'A'));
    // The result is a temporary, so the fresh store is closed again at the end of this line, and
    // the next write can replace its file.
    ASSERT_EQ(PrefsStore::open(dir).status, PrefsStore::Status::Recovered);
    writeBytes(file(), std::string(2048, 'B'));
    ASSERT_EQ(PrefsStore::open(dir).status, PrefsStore::Status::Recovered);

    const std::vector<fs::path> moved = corruptFiles();
    ASSERT_EQ(moved.size(), 2u);
    // Compared by content because the names don't have to say which came first. If the clock moves
    // on between the two opens the names simply differ, and the test still holds.
    std::vector<std::string> contents = {readBytes(moved[0]), readBytes(moved[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{std::string(2048, 'A'), std::string(2048, 'B')}));
}

// ---------------------------------------------------------------------------------------------
// Only damage moves a store aside. A store that cannot be opened for any other reason is left as
// it is, and the open fails with the file and the reason, so the game does not start on empty
// progress. The cases that need a permission to be missing run in a child that gives up root.

struct Obstacle {
    const char* what;
    bool asNobody;                      // run the open as an unprivileged user
    void (*make)(const fs::path& dir);  // lays out dir/prefs.sqlite (existing, with a value)
    const char* reason;                 // a piece of the message
};

// Serves as both the user and the group id.
constexpr uid_t kNobody = 65534;

void storeWithBucks(const fs::path& dir) {
    auto r = PrefsStore::open(dir);
    ASSERT_TRUE(r.store) << r.message;
    r.store->setInt("Bucks", 77);
    // Brings the value into the main file. The store then closes on return, so the obstacle is
    // laid around a complete file that nobody has open.
    r.store->checkpoint();
}

const Obstacle kObstacles[] = {
    {"the file is not readable by the player", true,
     [](const fs::path& dir) {
         storeWithBucks(dir);
         // The lock file was made by the present user. Without it, and with the folder handed
         // over, the child can make its own lock and gets as far as the store file, which is the
         // one it may not read.
         fs::remove(dir / "prefs.sqlite.lock");
         ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
         fs::permissions(dir / "prefs.sqlite", fs::perms::owner_read | fs::perms::owner_write);
     },
     "cannot open the preference store"},
    {"the folder is read-only for the player", true,
     [](const fs::path& dir) {
         storeWithBucks(dir);
         // Others may list and enter the folder but create nothing in it, such as the log SQLite
         // needs beside the database.
         fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
         fs::permissions(dir / "prefs.sqlite", fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read);
         // The player may take the lock; only the store itself is out of reach for writing.
         ASSERT_EQ(::chown((dir / "prefs.sqlite.lock").c_str(), kNobody, kNobody), 0);
     },
     "cannot open the preference store"},
    {"the store's name is taken by a folder", false,
     [](const fs::path& dir) { fs::create_directories(dir / "prefs.sqlite" / "inside"); },
     "cannot open the preference store"},
};

TEST_F(PrefsTest, AStoreThatCannotBeOpenedIsLeftAloneAndTheOpenFails) {
    for (const Obstacle& o : kObstacles) {
        SCOPED_TRACE(o.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        o.make(dir);
        // False for the case where a folder has the store's name: there are no bytes to compare
        // then, and no value to find again.
        const bool isFile = fs::is_regular_file(file());
        const std::string before = isFile ? readBytes(file()) : std::string();

        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        // An exit code is too small for the message, so the child sends the status number, a space
        // and the text through the pipe.
        const pid_t child = spawn([&] {
            ::close(report[0]);
            // The group goes first: once the user id is given up, the process may no longer change
            // its group.
            if (o.asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 77;
            PrefsStore::OpenResult r = PrefsStore::open(dir);
            const std::string line = std::to_string(static_cast<int>(r.status)) + " " + r.message;
            if (::write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
            return 0;
        });
        ::close(report[1]);
        // Reads until the child closes its end, and only then waits for it. The other way round, a
        // message larger than the pipe would leave both waiting.
        std::string line;
        char c;
        while (::read(report[0], &c, 1) == 1) line += c;
        ::close(report[0]);
        const int code = exitCode(child);
        if (code == 77) GTEST_SKIP() << "cannot give up root here";
        ASSERT_EQ(code, 0);

        // The first two characters are the status digit and the space, which works while the
        // status numbers have one digit.
        EXPECT_EQ(line.substr(0, 2), std::to_string(static_cast<int>(PrefsStore::Status::Failed)) + " ")
            << line;
        EXPECT_NE(line.find(file().string()), std::string::npos) << "names the file: " << line;
        EXPECT_NE(line.find(o.reason), std::string::npos) << "says why: " << line;
        EXPECT_TRUE(corruptFiles().empty()) << "nothing was moved aside";
        if (isFile) {
            EXPECT_EQ(readBytes(file()), before) << "the store is untouched";
            auto s = openOk();  // as root again: the progress is all there
            ASSERT_TRUE(s);
            EXPECT_EQ(s->getInt("Bucks"), 77);
        }
    }
}

TEST_F(PrefsTest, AnEmptyStoreFileIsANewStore) {
    fs::create_directories(dir);
    writeBytes(file(), "");
    PrefsStore::OpenResult r = PrefsStore::open(dir);
    ASSERT_EQ(r.status, PrefsStore::Status::Ok) << r.message;
    EXPECT_TRUE(corruptFiles().empty());
    bool said = false;
    // Other info lines may have been logged as well, so one exact match among them is enough.
    for (const log::Line& l : prefsLines(log::Level::Info))
        said |= l.text == file().string() + " is empty: a new store";
    EXPECT_TRUE(said);
    r.store->setInt("Bucks", 5);
    r.store.reset();
    EXPECT_EQ(openOk()->getInt("Bucks"), 5);
}

// The lock file is never reached through a link (that would truncate the link's target), and
// the store's folder and files are for their owner's eyes only.
TEST_F(PrefsTest, TheLockFileIsNotFollowedThroughALinkAndTheFilesArePrivate) {
    fs::create_directories(dir);
    const fs::path victim = dir / "notes.txt";
    writeBytes(victim, "the player's notes");
    fs::create_symlink(victim, dir / "prefs.sqlite.lock");
    PrefsStore::OpenResult r = PrefsStore::open(dir);
    EXPECT_EQ(r.status, PrefsStore::Status::Failed);
    EXPECT_NE(r.message.find("prefs.sqlite.lock"), std::string::npos) << r.message;
    EXPECT_EQ(readBytes(victim), "the player's notes");

    fs::remove_all(dir);
    auto s = openOk();
    ASSERT_TRUE(s);
    s->setInt("Bucks", 1);
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(dir), fs::perms::owner_all);
    for (const fs::path& f : {dir / "prefs.sqlite", dir / "prefs.sqlite-wal", dir / "prefs.sqlite-shm",
                              dir / "prefs.sqlite.lock", s->stagingFile()}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(fs::exists(f));
        EXPECT_EQ(mode(f), fs::perms::owner_read | fs::perms::owner_write);
    }

    // Each data folder stages in a ring of its own, and a store that closes removes its ring.
    const fs::path ring = s->stagingFile();
    {
        PrefsStore::OpenResult other = PrefsStore::open(dir / "other");
        ASSERT_TRUE(other.store) << other.message;
        EXPECT_NE(other.store->stagingFile(), ring);
    }
    s.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(ring)));

    // A link planted where the ring goes is not followed: the store commits every write itself.
    writeBytes(victim, "the player's notes");
    fs::create_symlink(victim, ring);
    log::clearLines();
    s = openOk();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->stagingFile().empty());
    EXPECT_FALSE(prefsLines(log::Level::Warning).empty());
    EXPECT_TRUE(s->setInt("Bucks", 2));
    EXPECT_TRUE(contains(committedKeys(file()), "Bucks"));
    s.reset();
    fs::remove(ring);
    EXPECT_EQ(readBytes(victim), "the player's notes");
    EXPECT_EQ(openOk()->getInt("Bucks"), 2);
}

// ---------------------------------------------------------------------------------------------
// Never two writers on one data folder.

TEST_F(PrefsTest, SecondGameOnTheSameFolderIsToldItIsLocked) {
    // `go` carries one byte for each attempt and `report` one line for each answer, so parent and
    // child take turns without sleeping.
    int go[2];
    int report[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(report), 0);
    // The child tries to open once per byte it gets and reports the status it saw.
    const pid_t child = spawn([&] {
        ::close(go[1]);
        ::close(report[0]);
        char byte;
        // Ends when the parent closes its end of `go`, and the child then exits with 0.
        while (::read(go[0], &byte, 1) == 1) {
            // Lives for one pass of the loop, so a store opened successfully is closed again
            // before the next request.
            PrefsStore::OpenResult r = PrefsStore::open(dir);
            const char status = static_cast<char>('0' + static_cast<int>(r.status));
            // The line break marks the end of an answer. The digit in front is the status.
            const std::string line = std::string(1, status) + r.message + "\n";
            if (::write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
        }
        return 0;
    });
    ::close(go[0]);
    ::close(report[1]);
    auto askChild = [&] {
        EXPECT_EQ(::write(go[1], "x", 1), 1);
        std::string line;
        char c;
        while (::read(report[0], &c, 1) == 1 && c != '\n') line += c;
        return line;
    };

    auto first = openOk();
    ASSERT_TRUE(first);
    first->setInt("Bucks", 10);

    const std::string whileOpen = askChild();
    ASSERT_FALSE(whileOpen.empty());
    EXPECT_EQ(whileOpen[0], '0' + static_cast<int>(PrefsStore::Status::Locked)) << whileOpen;
    EXPECT_NE(whileOpen.find("another citydrive is already running"), std::string::npos) << whileOpen;
    EXPECT_NE(whileOpen.find(dir.string()), std::string::npos) << whileOpen;

    // The same holds for a second open inside this process.
    PrefsStore::OpenResult same = PrefsStore::open(dir);
    EXPECT_EQ(same.status, PrefsStore::Status::Locked);
    EXPECT_FALSE(same.store);
    EXPECT_EQ(first->getInt("Bucks"), 10) << "the refused open leaves the first store alone";

    // Closing the store is what frees the folder; the child, which was refused before, now gets
    // in.
    first.reset();
    const std::string afterClose = askChild();
    // The answer is the digit alone: a normal open comes with no message.
    EXPECT_EQ(afterClose, std::string(1, '0' + static_cast<int>(PrefsStore::Status::Ok)));
    ::close(go[1]);
    ::close(report[0]);
    EXPECT_EQ(exitCode(child), 0);
    EXPECT_TRUE(corruptFiles().empty());
}

// The start of another game holds this folder's lock for a moment while it looks for stale rings:
// that is no game running here, and the open waits it out.
TEST_F(PrefsTest, ALockHeldForAMomentIsWaitedOut) {
    fs::create_directories(dir);
    const int fd = ::open((dir / "prefs.sqlite.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(fd);
    });
    PrefsStore::OpenResult r = PrefsStore::open(dir);
    release.join();
    EXPECT_EQ(r.status, PrefsStore::Status::Ok) << r.message;
}

// A look for stale rings stopped in the middle (a loaded machine does that) holds a folder's lock
// for longer than a moment; while the lock file names a killed game, not a living one, the open
// waits for it. A lock file that names a living process is a game running, held however briefly.
TEST_F(PrefsTest, ALockHeldByNoLivingGameIsWaitedOutAndOneHeldByAGameIsNot) {
    const pid_t killed = spawn([&] {
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        if (r.status != PrefsStore::Status::Ok) return 2;
        ::raise(SIGKILL);
        return 3;
    });
    ASSERT_EQ(exitCode(killed), -1);
    ASSERT_EQ(readBytes(dir / "prefs.sqlite.lock"), std::to_string(killed));
    {
        const int fd = ::open((dir / "prefs.sqlite.lock").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        // Three times the moment that any holder is given.
        std::thread release([fd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::close(fd);
        });
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        release.join();
        EXPECT_EQ(r.status, PrefsStore::Status::Ok) << r.message;
    }
    // The open above wrote this process into the lock file; held now by another descriptor of it,
    // the lock is a game running, and is never given up.
    const int fd = ::open((dir / "prefs.sqlite.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    PrefsStore::OpenResult r = PrefsStore::open(dir);
    ::close(fd);
    EXPECT_EQ(r.status, PrefsStore::Status::Locked) << r.message;
    EXPECT_NE(r.message.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << r.message;
}

// ---------------------------------------------------------------------------------------------
// When the disk refuses a write the game goes on with the value in memory.

TEST_F(PrefsTest, FailedWriteIsLoggedAndTheValueStaysInMemory) {
    // More than three times the 64 KiB allowed below, so this value can't fit whatever the log
    // already holds.
    const std::string big(200000, 'z');
    const pid_t child = spawn([&] {
        PrefsStore::OpenResult r = PrefsStore::open(dir);
        if (r.status != PrefsStore::Status::Ok) return 2;
        Prefs::setCurrent(r.store.get());
        // Written before the limit is set, so this is the value that must be found on disk at the
        // end.
        Prefs::setString("PlayerName", "small");
        log::clearLines();

        // A file size limit makes the log file refuse to grow, as a full disk would.
        ::signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored, a write past the limit returns an error; by default it would
        // end the process.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit saved = limit;
        // Lowers just the soft limit, which a process may raise again up to the hard one without
        // special rights. The limit holds for the whole process, hence the child.
        limit.rlim_cur = 64 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        // The store reports the refusal through its return value. The facade on the next line
        // returns nothing, so there the log line and the value read back are the evidence.
        if (r.store->setString("PlayerName", big)) return 4;
        Prefs::setString("PlayerName", big);
        if (Prefs::getString("PlayerName") != big) return 5;
        // Two refused writes, one straight to the store and one through the facade, make two
        // errors.
        if (prefsLines(log::Level::Error).size() != 2) return 6;
        if (prefsLines(log::Level::Error)[0].text.find("PlayerName") == std::string::npos) return 7;

        ::setrlimit(RLIMIT_FSIZE, &saved);
        // With the old limit back, the same open store must take writes again.
        if (!r.store->setInt("Bucks", 77)) return 8;
        return 0;
    });
    ASSERT_EQ(exitCode(child), 0) << "see the numbered checks in the child";
    auto s = openOk();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getString("PlayerName"), "small") << "the refused write never reached the file";
    EXPECT_EQ(s->getInt("Bucks"), 77) << "the store kept working after the refusal";
}

// ---------------------------------------------------------------------------------------------

TEST_F(PrefsTest, FacadeWithoutAStoreReadsDefaultsAndDropsWrites) {
    Prefs::setCurrent(nullptr);
    EXPECT_EQ(Prefs::getInt("OwnCash", 100), 100);
    EXPECT_EQ(Prefs::getInt("Bucks"), 0);
    EXPECT_EQ(Prefs::getFloat("BGM"), 0.f);
    EXPECT_EQ(Prefs::getString("SceneName", "MainMenu"), "MainMenu");
    EXPECT_FALSE(Prefs::hasKey("Bucks"));

    Prefs::setInt("Bucks", 1);
    Prefs::setFloat("BGM", 1.f);
    Prefs::setString("SceneName", "Garage");
    Prefs::deleteKey("Bucks");
    Prefs::deleteAll();
    const std::vector<log::Line> warnings = prefsLines(log::Level::Warning);
    // Three sets, deleteKey and deleteAll make five. The reads above must add nothing, since a
    // default is a proper answer.
    ASSERT_EQ(warnings.size(), 5u) << "one line per dropped write";
    EXPECT_NE(warnings[0].text.find("Bucks"), std::string::npos) << warnings[0].text;
    EXPECT_FALSE(Prefs::hasKey("Bucks"));
}

TEST_F(PrefsTest, FacadeGoesToTheCurrentStore) {
    auto s = PrefsStore::openInMemory();
    // Hands over a plain pointer; the test goes on owning the store.
    Prefs::setCurrent(s.get());
    EXPECT_EQ(Prefs::current(), s.get());
    Prefs::setInt("Bucks", 5);
    Prefs::setFloat("BGM", 0.75f);
    Prefs::setString("SceneName", "Garage");
    EXPECT_EQ(s->getInt("Bucks"), 5);
    EXPECT_EQ(Prefs::getFloat("BGM"), 0.75f);
    EXPECT_EQ(Prefs::getString("SceneName"), "Garage");
    // The facade keeps the store's rule on types: SceneName holds text, so asking for an int gives
    // the default.
    EXPECT_EQ(Prefs::getInt("SceneName", 3), 3);
    Prefs::deleteKey("Bucks");
    EXPECT_FALSE(Prefs::hasKey("Bucks"));
    EXPECT_TRUE(Prefs::hasKey("BGM"));
    Prefs::deleteAll();
    EXPECT_TRUE(s->entries().empty());
    EXPECT_TRUE(prefsLines(log::Level::Warning).empty());

    // Destroying the store must clear the global pointer. The read after it would otherwise go
    // through a dangling one; as it is, it returns the default.
    s.reset();
    EXPECT_EQ(Prefs::current(), nullptr) << "a destroyed store is no longer current";
    EXPECT_EQ(Prefs::getInt("Bucks", 9), 9);
}

// ---------------------------------------------------------------------------------------------
// The log is folded into prefs.sqlite by the background thread while the store is open: in WAL
// mode the file itself only grows when a checkpoint copies pages into it.

TEST_F(PrefsTest, BackgroundCheckpointFoldsTheLogWhileOpen) {
    auto s = openOk();
    ASSERT_TRUE(s);
    // Waits until the file is larger than `size`, or gives up after ten seconds.
    auto grownPast = [&](std::uintmax_t size) {
        // A steady clock, so a change of the system time can't shorten or stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fs::file_size(file()) <= size && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Looks once more, so growth during the last sleep still counts.
        return fs::file_size(file()) > size;
    };

    // A single write: the idle checkpoint picks it up.
    const std::uintmax_t atOpen = fs::file_size(file());
    s->setInt("Bucks", 1);
    EXPECT_TRUE(grownPast(atOpen));

    // A burst that grows the log past the wake-up size: all of it reaches the file.
    const std::uintmax_t beforeBurst = fs::file_size(file());
    for (int i = 0; i < 5000; ++i) s->setString("SavedColor" + std::to_string(i), std::string(300, 'f'));
    // The values alone take 5000 * 300 = 1,500,000 bytes. Growth beyond that means the whole burst
    // got there, not just the part that first woke the thread.
    EXPECT_TRUE(grownPast(beforeBurst + 5000u * 300u)) << fs::file_size(file());
}

// The engine calls checkpoint() at a scene change, often right after a burst of writes, when the
// background checkpoint is likely to be running: it must still fold and empty the log.
TEST_F(PrefsTest, CheckpointRightAfterABurstEmptiesTheLog) {
    auto s = openOk();
    ASSERT_TRUE(s);
    // Whether the background thread is busy at the moment of the call is a matter of timing, so
    // several rounds give it more chances to be.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 1000; ++i) s->setInt("Car" + std::to_string(i), round);
        EXPECT_TRUE(s->checkpoint()) << "round " << round;
        // Zero bytes means the log was cut off and not merely marked as free to reuse.
        EXPECT_EQ(fs::file_size(withWal()), 0u) << "round " << round;
    }
    EXPECT_TRUE(prefsLines(log::Level::Warning).empty());
}

}  // namespace
}  // namespace engine
