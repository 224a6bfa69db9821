// Device facts, the local clock and the seeded random numbers: the parts of the engine that stand
// for the phone itself.
#include "platform/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/clock.h"
#include "platform/random.h"
#include "support/test_world.h"

using namespace engine;

// ---- device --------------------------------------------------------------------------------------

TEST(DeviceTest, MemoryOverrideStandsInForTheMachine) {
    const int machine = Device::systemMemoryMB();
    EXPECT_GT(machine, 0) << "/proc/meminfo gives the machine's memory";
    EXPECT_EQ(Device::memoryMB(), machine);
    // The override is kept outside any test object, so it lasts until it is cleared; zero clears
    // it and brings the machine's own figure back.
    Device::setMemoryMB(2200);
    EXPECT_EQ(Device::memoryMB(), 2200);
    Device::setMemoryMB(0);
    EXPECT_EQ(Device::memoryMB(), machine);
}

TEST(DeviceTest, QuitIdentifierAndApplicationPause) {
    EXPECT_FALSE(Application::quitRequested());
    Application::quit();
    EXPECT_TRUE(Application::quitRequested());
    // The request is static state that would outlive this test, so it is taken back here.
    Application::clearQuitRequest();

    EXPECT_EQ(Application::identifier(), "com.tessel.citydrive");
    Application::setIdentifier("com.example.other");
    EXPECT_EQ(Application::identifier(), "com.example.other");
    // An empty identifier is not stored as such: it brings the default back, which also leaves the
    // shared setting as it was found.
    Application::setIdentifier("");
    EXPECT_EQ(Application::identifier(), "com.tessel.citydrive");

    struct Listener : Component {
        // Keeps each notice in order of arrival, so both a repeated and a missing one would show
        // in the final comparison.
        std::vector<bool> heard;
        void OnApplicationPause(bool paused) override { heard.push_back(paused); }
    };
    TestWorld w;
    auto& l = w.make("L").addComponent<Listener>();
    // Each state is set twice: four calls must give two notices, true then false. Ending on false
    // also leaves the application running for later tests.
    Application::setPaused(true);
    Application::setPaused(true);
    EXPECT_TRUE(Application::isPaused());
    Application::setPaused(false);
    Application::setPaused(false);
    EXPECT_EQ(l.heard, (std::vector<bool>{true, false})) << "only changes are sent";
}

TEST(OpenURLTest, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://tessel.example/privacy", true},
        {"http://tessel.example", true},
        {"HTTPS://Tessel.Example/Privacy?x=1", true},
        {"https://a.example/?q=$(reboot);`id`&x='\"|", true},
        {"", false},
        {"tessel.example/privacy", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://tessel.example", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"https://tessel.example/a b", false},
        {"https://tessel.example/\nhttps://evil.example", false},
        {" https://tessel.example", false},
        {"-https://tessel.example", false},
    };
    TestWorld w;
    // The list of opened addresses is static, so entries from an earlier test would break the
    // exact comparison below.
    Application::clearOpenedURLs();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(Application::openURL(c.url), c.opened) << c.url;
        // Accepted addresses are expected in call order and in their original spelling, so the
        // upper-case one must not be normalised.
        if (c.opened) expected.push_back(c.url);
    }
    EXPECT_EQ(Application::openedURLs(), expected);
    EXPECT_TRUE(w.logged("refused to open 'file:///etc/passwd'"));
    EXPECT_TRUE(w.logged("open web page https://tessel.example/privacy"));
    // One refused address holds a line break, and refusals quote the address, so the break must
    // not reach the log text as it is.
    for (const auto& line : w.logLines()) {
        EXPECT_EQ(line.tag, "Device");
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << "a refused address cannot forge log lines";
    }
    Application::clearOpenedURLs();
}

TEST(OpenURLTest, TheAddressReachesTheOpenerAsOneArgumentWithoutAShell) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("citydrive-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto opener = dir / "opener";
    const auto args = dir / "args.txt";
    const auto marker = dir / "pwned";
    {
        // The inner scope closes the stream before the script is started. That flushes its text,
        // and Linux will not execute a file that is still open for writing.
        std::ofstream f(opener);
        f << "#!/bin/sh\n{ printf '%s\\n' \"$#\"; printf '%s' \"$1\"; } > '" << args.string() << "'\n";
    }
    ::chmod(opener.c_str(), 0755);
    // Every piece of this would run a command if a shell ever read the address.
    // (Addresses carry no spaces; ${IFS} is the shell's way round that.)
    const std::string touch = "touch${IFS}" + marker.string();
    // Mixes command substitution in both forms, a separator, a pipe, unbalanced quotes and a
    // variable, so that any shell reading would either create the marker file or change the text
    // received.
    const std::string url =
        "https://tessel.example/?a=$(" + touch + ")&b=`" + touch + "`;" + touch + "|x'\"&c=$HOME";

    TestWorld w;
    // With headless mode on, the opener would not be run, so it is switched off for this test and
    // back on below.
    Application::setHeadless(false);
    Application::setURLOpener(opener.string());
    EXPECT_TRUE(Application::openURL(url));
    // The opener is a separate process, so its output file may be read only after it has finished.
    EXPECT_TRUE(Application::waitForOpeners(10));

    Application::setURLOpener("/nonexistent/citydrive-opener");
    // The result says that the address was accepted, not that a program started. A failed start
    // shows only in the log, and it is there as soon as the call returns.
    EXPECT_TRUE(Application::openURL("https://tessel.example/"));
    EXPECT_TRUE(w.logged("could not start '/nonexistent/citydrive-opener'"));
    // These settings are static too. Without the reset, later tests would start real programs; an
    // empty opener name selects the default again.
    Application::setHeadless(true);
    Application::setURLOpener("");
    EXPECT_EQ(Application::urlOpener(), "xdg-open");
    Application::clearOpenedURLs();

    std::ifstream in(args);
    std::stringstream got;
    got << in.rdbuf();
    // The count of 1 and the unchanged text show that nothing was split or expanded: $HOME is
    // still spelled out.
    EXPECT_EQ(got.str(), "1\n" + url);
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove_all(dir);
}

// ---- clock ---------------------------------------------------------------------------------------

TEST(DateTimeTest, ParsesTheStrictForm) {
    struct Case {
        const char* text;
        DateTime want;
    };
    // The last two numbers are the fraction in ticks of 100 ns and the offset in minutes. So ".5"
    // is 5'000'000 ticks, since digits are read as if padded to seven, and "-03:30" is -(3 * 60 +
    // 30) = -210. Z and a missing fraction both give 0.
    const Case cases[] = {
        {"2026-12-23T09:00:00+01:00", {2026, 12, 23, 9, 0, 0, 0, 60}},
        {"2024-05-01T10:00:00.0000000+02:00", {2024, 5, 1, 10, 0, 0, 0, 120}},
        {"2024-02-29T23:59:59Z", {2024, 2, 29, 23, 59, 59, 0, 0}},
        {"2024-05-01T10:00:00.5-03:30", {2024, 5, 1, 10, 0, 0, 5'000'000, -210}},
        {"0001-01-01T00:00:00.1234567+14:00", {1, 1, 1, 0, 0, 0, 1'234'567, 840}},
        {"9999-12-31T23:59:59.9999999-14:00", {9999, 12, 31, 23, 59, 59, 9'999'999, -840}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto got = DateTime::parse(c.text, &error);
        // Stops the test on a failed parse, because the next line reads the value out of the
        // result.
        ASSERT_TRUE(got) << c.text << ": " << error;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(DateTimeTest, RefusesAnythingElseWithAReason) {
    // Each text breaks the form or a range in one place. Days are checked against the month and
    // leap year, so 29 February 2023 fails. An offset may reach 14:00 but not 14:01, and a
    // fraction needs one to seven digits. Nothing is trimmed, and only ASCII digits count.
    const char* bad[] = {
        "",
        "2026-12-23",
        "2026-12-23 09:00:00+01:00",
        "2026-12-23t09:00:00+01:00",
        "2026-12-23T09:00:00",
        "2026-12-23T09:00+01:00",
        "26-12-23T09:00:00Z",
        "2026-1-23T09:00:00Z",
        "0000-01-01T00:00:00Z",
        "2026-13-01T00:00:00Z",
        "2026-00-01T00:00:00Z",
        "2023-02-29T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-12-23T24:00:00Z",
        "2026-12-23T09:60:00Z",
        "2026-12-23T09:00:60Z",
        "2026-12-23T09:00:00+15:00",
        "2026-12-23T09:00:00+14:01",
        "2026-12-23T09:00:00+01:60",
        "2026-12-23T09:00:00+0100",
        "2026-12-23T09:00:00.+01:00",
        "2026-12-23T09:00:00.12345678Z",
        " 2026-12-23T09:00:00Z",
        "2026-12-23T09:00:00Z ",
        "2026-12-23T09:00:00+01:00x",
        "２026-12-23T09:00:00Z",
    };
    for (const char* text : bad) {
        // A new string for each text, so that a message left from the previous one cannot satisfy
        // the check.
        std::string error;
        EXPECT_FALSE(DateTime::parse(text, &error)) << text;
        // The reason has to quote the whole input, even when that is empty and only the two quotes
        // remain.
        EXPECT_NE(error.find(std::string("'") + text + "'"), std::string::npos) << error;
    }
}

TEST(DateTimeTest, RoundTripFormAndArithmetic) {
    const DateTime claim{2024, 5, 1, 10, 0, 0, 0, 120};
    EXPECT_EQ(claim.toRoundTrip(), "2024-05-01T10:00:00.0000000+02:00");
    // 1'000 ticks are 0.0001 s, written ".0001000" because the output has seven fraction digits;
    // -330 minutes become "-05:30".
    const DateTime odd{1999, 12, 31, 23, 59, 59, 1'000, -330};
    EXPECT_EQ(odd.toRoundTrip(), "1999-12-31T23:59:59.0001000-05:30");
    for (const DateTime& d : {claim, odd, DateTime{2024, 2, 29, 0, 0, 0, 9'999'999, 0}})
        EXPECT_EQ(DateTime::parse(d.toRoundTrip()), d) << d.toRoundTrip();

    // Arithmetic moves the local fields and keeps the offset. The cases cross a day, a year and
    // the end of February in a leap year. A zero offset is written "+00:00", not Z.
    EXPECT_EQ((claim + TimeSpan::fromHours(24)).toRoundTrip(), "2024-05-02T10:00:00.0000000+02:00");
    EXPECT_EQ((odd + TimeSpan::fromSeconds(1)).toRoundTrip(), "2000-01-01T00:00:00.0001000-05:30");
    EXPECT_EQ((DateTime{2024, 3, 1, 0, 30, 0, 0, 0} - TimeSpan::fromHours(1)).toRoundTrip(),
              "2024-02-29T23:30:00.0000000+00:00");
    // The same instant seen from two offsets.
    EXPECT_EQ(hoursBetween(claim, DateTime{2024, 5, 1, 9, 0, 0, 0, 60}), 0.0);
    // From 08:00 UTC on 1 May to 09:30 UTC on 3 May is 49.5 hours; the sign is positive when the
    // second time is the later one.
    EXPECT_DOUBLE_EQ(hoursBetween(claim, *DateTime::parse("2024-05-03T09:30:00Z")), 49.5);
    EXPECT_DOUBLE_EQ(hoursBetween(*DateTime::parse("2024-05-03T09:30:00Z"), claim), -49.5);
}

TEST(DeviceClockTest, StartsAtTheGivenTimeAndAdvancesWithRealTime) {
    TestWorld w(0.02);
    DeviceClock& clock = w.engine().service<DeviceClock>();
    // set returns the reason for a refusal, quoting the text, and an empty string on success.
    EXPECT_NE(clock.set("2026-12-23 09:00").find("'2026-12-23 09:00'"), std::string::npos);
    ASSERT_EQ(clock.set("2026-12-31T23:59:00+01:00"), "");
    // 50 frames of 0.02 s are one second.
    w.frames(50);
    EXPECT_EQ(Clock::now().toRoundTrip(), "2026-12-31T23:59:01.0000000+01:00");
    Time::setTimeScale(0);
    w.frames(50);
    EXPECT_EQ(Clock::now().toRoundTrip(), "2026-12-31T23:59:02.0000000+01:00")
        << "the clock ignores the time scale";

    // Shifts are in hours and add up: 25 hours from 23:59:02 on 31 December give 00:59:02 on 2
    // January, and -0.5 then takes half an hour back.
    Clock::shift(25);
    EXPECT_EQ(Clock::now().toRoundTrip(), "2027-01-02T00:59:02.0000000+01:00");
    Clock::shift(-0.5);
    EXPECT_EQ(Clock::now().toRoundTrip(), "2027-01-02T00:29:02.0000000+01:00");
    EXPECT_NE(clock.set("not a date"), "");
    EXPECT_EQ(Clock::now().toRoundTrip(), "2027-01-02T00:29:02.0000000+01:00")
        << "a refused text changes nothing";

    // Were the shift of 24.5 hours kept, the time would read 10:30 on the next day.
    Clock::set(DateTime{2024, 5, 1, 10, 0, 0, 0, 120});
    EXPECT_EQ(Clock::now().toRoundTrip(), "2024-05-01T10:00:00.0000000+02:00")
        << "a new start drops the shift";
}

TEST(DeviceClockTest, DefaultsToTheMachineClockThenFollowsTheFrames) {
    const DateTime before = DateTime::systemNow();
    TestWorld w(1.0 / 60.0);
    const DateTime start = Clock::now();
    const DateTime after = DateTime::systemNow();
    // Read from the machine between the two readings around it, in the machine's offset.
    EXPECT_LE(before.utcTicks(), start.utcTicks());
    EXPECT_LE(start.utcTicks(), after.utcTicks());
    EXPECT_LT((after - before).totalSeconds(), 5.0) << "the bracket is tight enough to mean something";
    EXPECT_EQ(start.utcOffsetMinutes, before.utcOffsetMinutes);
    // From then on it is the engine's clock: still between frames, and a second for 60 frames
    // of 1/60 s however little wall time they take.
    EXPECT_EQ(Clock::now(), start);
    w.frames(60);
    // 1/60 has no exact binary form, so the sum of 60 frames is allowed a tiny error.
    EXPECT_NEAR((Clock::now() - start).totalSeconds(), 1.0, 1e-6);
    EXPECT_EQ(Clock::now().utcOffsetMinutes, start.utcOffsetMinutes);
}

// ---- random --------------------------------------------------------------------------------------

TEST(RandomTest, IntegerRangesAreHalfOpen) {
    struct Case {
        int min, max;
    };
    Random::setSeed(1);
    // {3, 4} holds a single value, and the last case is wider than an int can express, so a width
    // computed in int would overflow.
    for (const Case c : {Case{0, 10}, Case{-5, 5}, Case{3, 4}, Case{0, 2}, Case{INT_MIN, INT_MAX}}) {
        std::set<int> seen;
        // With at most ten values in the narrow ranges, 20000 draws leave practically no chance of
        // missing one, and the fixed seed makes the outcome repeatable.
        for (int i = 0; i < 20000; ++i) {
            const int v = Random::range(c.min, c.max);
            ASSERT_GE(v, c.min) << c.min << ".." << c.max;
            ASSERT_LT(v, c.max) << c.min << ".." << c.max;
            seen.insert(v);
        }
        // The width is taken in long long because INT_MAX - INT_MIN overflows int. Only ranges of
        // up to 10 values are expected to be seen in full.
        if (static_cast<long long>(c.max) - c.min <= 10) {
            EXPECT_EQ(static_cast<long long>(seen.size()), static_cast<long long>(c.max) - c.min)
                << "every value comes up";
        }
    }
    // An empty or reversed range gives its first argument instead of failing.
    EXPECT_EQ(Random::range(7, 7), 7);
    EXPECT_EQ(Random::range(9, 3), 9);
}

TEST(RandomTest, FloatRangesIncludeBothEnds) {
    struct Case {
        float a, b;
    };
    Random::setSeed(2);
    // Unlike the integer form, a reversed pair such as {3, -3} still spans the whole range. Near
    // 100 floats lie about 0.0000076 apart, so the narrow case shows whether rounding can push a
    // result past its end.
    for (const Case c : {Case{0, 1}, Case{-2.5f, 2.5f}, Case{100, 100.001f}, Case{3, -3}, Case{5, 5}}) {
        const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        for (int i = 0; i < 20000; ++i) {
            const float v = Random::range(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const float v = Random::value();
        ASSERT_GE(v, 0.f);
        ASSERT_LE(v, 1.f);
    }
}

TEST(RandomTest, TheSameSeedGivesTheSameRunEverywhere) {
    // The standard fixes mt19937's output: these are its first draws for seed 5489 taken modulo
    // 10, and its 10000th draw.
    Random::setSeed(5489);
    std::vector<int> first;
    // The generator's first draw for this seed is 3499211612, whose last digit is the expected 2.
    // The match also shows that each call uses up exactly one draw.
    for (int i = 0; i < 5; ++i) first.push_back(Random::range(0, 10));
    EXPECT_EQ(first, (std::vector<int>{2, 2, 4, 5, 4}));
    // Seeding again rewinds the sequence, so 9999 discarded draws leave the 10000th as the next
    // one.
    Random::setSeed(5489);
    for (int i = 0; i < 9999; ++i) Random::next();
    EXPECT_EQ(Random::next(), 4123659995u);

    // Alternates integers and floats, because both kinds draw from the same sequence and must stay
    // in step when it is repeated.
    auto run = [](std::uint32_t seed) {
        Random::setSeed(seed);
        std::vector<float> out;
        for (int i = 0; i < 50; ++i)
            out.push_back(i % 2 ? Random::range(-1.f, 1.f) : static_cast<float>(Random::range(0, 1000)));
        return out;
    };
    const std::vector<float> a = run(99);
    const std::vector<float> b = run(99);
    // Runs last on purpose: the seed read below is the one set most recently.
    const std::vector<float> c = run(100);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(Random::seed(), 100u);
    // The generator is shared by the whole process, so the default seed is put back for later
    // tests.
    Random::setSeed(Random::kDefaultSeed);
}
