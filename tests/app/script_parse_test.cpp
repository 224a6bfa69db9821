// Script text → steps: word splitting, the command table's patterns, and the rule that a script
// with any bad line reports every one of them (FILE:LINE: message) and runs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/runner/command_table.h"
#include "app/runner/script.h"
#include "app/runner/session.h"
#include "platform/log.h"
#include "support/played_session.h"

using citydrive::Session;
using citydrive::SessionConfig;
namespace script = citydrive::script;

namespace {

// One script line and the exact words it must split into. An empty list means the line holds
// nothing to run, as with a blank or comment-only line.
struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

class SplitLine : public testing::TestWithParam<SplitCase> {};

// Compares the whole vector, so a missing, extra or reordered word fails. The source line is
// streamed because the parameter's index alone would not show which case broke.
TEST_P(SplitLine, GivesTheWords) {
    EXPECT_EQ(script::splitLine(GetParam().line), GetParam().words) << GetParam().line;
}

// The pairs that look alike matter most. An empty line gives no words, while a quoted "" gives one
// empty word. A # opens a comment only where a word could begin, so "a#b" stays whole and a #
// inside quotes is plain text. The trailing \r case covers files with Windows line ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLine,
    testing::Values(SplitCase{"frames 10", {"frames", "10"}},
                    SplitCase{"  frames\t 10  \r", {"frames", "10"}}, SplitCase{"", {}},
                    SplitCase{"   # only a comment", {}}, SplitCase{"frames 3 # then more", {"frames", "3"}},
                    SplitCase{R"(expect text Canvas/Title "City Drive")",
                              {"expect", "text", "Canvas/Title", "City Drive"}},
                    SplitCase{R"(type Name "say \"hi\" \\ ok")", {"type", "Name", R"(say "hi" \ ok)"}},
                    SplitCase{R"(expect log "# not a comment")", {"expect", "log", "# not a comment"}},
                    SplitCase{R"(expect text A "")", {"expect", "text", "A", ""}},
                    SplitCase{"key a#b", {"key", "a#b"}}));

// Each bad script names its line and says what is wrong; `ran` must stay unset, because the
// first line of every script writes it and nothing may run when any line is bad.
struct BadCase {
    // Becomes the suffix of the generated test name through the lambda at the end of the table, so
    // it must be unique there and hold only letters, digits and underscores.
    const char* name;
    const char* source;
    // Counted from 1 within `source` alone; the test adds the two lines it puts in front.
    int line;
    const char* message;  // part of what the error says
};

class BadScript : public testing::TestWithParam<BadCase> {
  protected:
    // The log is reached through free functions rather than through a Session, so it is emptied
    // before each case to keep lines from an earlier one out.
    void SetUp() override { engine::log::clearLines(); }
};

// Checks the refusal twice: first in what parse() returns, then in what run() does when handed
// that same bad script. The session is booted first, so that the untouched preference and frame
// count come from the refusal and not from an engine that never started.
TEST_P(BadScript, IsRefusedWithItsLineAndRunsNothing) {
    const BadCase& c = GetParam();
    std::ostringstream out, err;
    SessionConfig cfg;
    cfg.out = &out;
    cfg.err = &err;
    Session s(cfg);
    ASSERT_TRUE(s.boot());
    // Both added lines are valid and leave a trace if they run: a preference and two frames. They
    // also shift the numbering, so the "unknown" case, whose bad line is 3, must be reported as
    // "bad.txt:5: ".
    const std::string source = std::string("pref int ran 1\nframes 2\n") + c.source;
    script::Script parsed = s.parse(source, "bad.txt");
    // Exactly one error, so a bad line must not be reported twice and the added lines must parse.
    // It is an ASSERT because errors[0] is read straight after.
    ASSERT_EQ(parsed.errors.size(), 1u) << c.name;
    const std::string expectedPrefix = "bad.txt:" + std::to_string(c.line + 2) + ": ";
    EXPECT_TRUE(parsed.errors[0].starts_with(expectedPrefix)) << parsed.errors[0];
    EXPECT_NE(parsed.errors[0].find(c.message), std::string::npos) << parsed.errors[0];

    // The caller does not have to look at the errors before running: run() itself refuses the
    // script, returns the bad-input code and writes the messages to the configured error stream.
    citydrive::RunResult r = s.run(parsed);
    EXPECT_EQ(r.exitCode, citydrive::kExitBadInput);
    EXPECT_EQ(r.stepsRun, 0);
    EXPECT_NE(err.str().find(expectedPrefix), std::string::npos) << err.str();
    // This and the frame count each watch one of the two added lines, so a run that stopped only
    // on reaching the bad line would be caught here.
    EXPECT_FALSE(s.prefs().hasKey("ran"));
    EXPECT_EQ(s.engine().time().frameCount, 0u);
    EXPECT_TRUE(out.str().empty());
}

// Every source holds one bad line, since the test demands a single error; blank, comment and good
// lines around it check the numbering. `message` is matched as a substring, so a case can pin just
// the part it cares about. Limits depend on the argument: 3000000000 is a fine number but exceeds
// 2147483647, the largest 32-bit int, and 1e30 is refused as a coordinate although a float can
// hold it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadScript,
    testing::Values(
        BadCase{"unknown", "\n# fine\nfly 10\n", 3, "unknown command 'fly'"},
        BadCase{"typo", "frmaes 10\n", 1, "did you mean 'frames'?"},
        BadCase{"family", "expect visible A\n", 1,
                "unknown command 'expect visible'; expect is followed by one of:"},
        BadCase{"bad_number", "frames ten\n", 1, "bad number 'ten' for N"},
        BadCase{"negative_count", "frames -1\n", 1, "bad number '-1' for N"},
        BadCase{"fraction_count", "frames 1.5\n", 1, "bad number '1.5' for N"},
        BadCase{"nan_seconds", "seconds nan\n", 1, "bad number 'nan' for S"},
        BadCase{"missing_argument", "frames\n", 1, "missing N (usage: frames N)"},
        BadCase{"missing_path", "expect shown\n", 1, "missing PATH"},
        BadCase{"extra_argument", "frames 1 2\n", 1, "unexpected '2' after the last argument"},
        BadCase{"wrong_keyword", "until Canvas/Play visible\n", 1, "expected 'shown' where 'visible' stands"},
        BadCase{"optional_missing_value", "until Canvas/Play shown max\n", 1, "missing S"},
        BadCase{"bad_choice", "pref double coins 1\n", 1, "'double' is not one of int|float|string"},
        BadCase{"int_pref_not_int", "pref int coins 1.5\n", 1, "bad number '1.5' for VALUE"},
        BadCase{"int_pref_too_big", "pref int coins 3000000000\n", 1, "a 32-bit whole number"},
        BadCase{"unterminated_quote", "\n\nexpect log \"never closed\n", 3, "unterminated quote"},
        BadCase{"glued_quote", "expect log \"a\"b\n", 1, "text right after a closing quote"},
        BadCase{"malformed_path_double_slash", "expect shown Canvas//Play\n", 1,
                "malformed path 'Canvas//Play'"},
        BadCase{"malformed_path_trailing", "down Canvas/\n", 1, "malformed path 'Canvas/'"},
        BadCase{"unknown_key", "key Hyper\n", 1, "unknown key 'Hyper'"},
        BadCase{"unknown_scene", "expect scene Lunch\n", 1, "no scene is named 'Lunch'"},
        BadCase{"timescale_range", "timescale 101\n", 1, "outside 0..100"},
        // Numbers at their limits: each would overflow the frame count, a float or the clock's
        // ticks when its line runs.
        BadCase{"seconds_beyond_a_frame_count", "frames 1\nseconds 1e12\n", 2, "bad number '1e12' for S"},
        BadCase{"until_max_beyond_a_frame_count", "until Canvas shown max 1e12\n", 1,
                "bad number '1e12' for S"},
        BadCase{"teleport_beyond_a_float", "teleport @car 1e30 0 0\n", 1, "bad number '1e30' for X"},
        BadCase{"clock_beyond_its_ticks", "clock +1e12\n", 1, "bad number '+1e12' for +HOURS"},
        BadCase{"float_pref_beyond_a_float", "pref float BGM 1e39\n", 1, "bad number '1e39' for VALUE"},
        BadCase{"velocity_beyond_a_float", "velocity @car 0 0 -1e300\n", 1, "bad number '-1e300' for Z"},
        // Arguments of a fixed range are refused before the first line runs, not when theirs does.
        BadCase{"mission_past_the_six", "mission offer 6\n", 1,
                "mission 6 is not one of the game's missions 0..5"},
        BadCase{"mission_negative", "mission offer -1\n", 1, "mission -1 is not one of"},
        BadCase{"mission_far_past", "mission offer 100\n", 1, "mission 100 is not one of"},
        BadCase{"gauge_reading_past_full", "expect gauge fuel 1.5\n", 1, "gauge reading 1.5 is outside 0..1"},
        BadCase{"gauge_reading_below_empty", "expect gauge nitro -0.1\n", 1, "gauge reading -0.1 is outside"},
        BadCase{"expected_timescale_past_its_range", "expect timescale 101\n", 1,
                "time scale 101 is outside 0..100"},
        BadCase{"expected_timescale_negative", "expect timescale -0.5\n", 1,
                "time scale -0.5 is outside 0..100"},
        BadCase{"gauge_margin_negative", "expect gauge condition 0.5 within -0.1\n", 1,
                "margin -0.1 for D is below 0"}),
    [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

// Messages quote the offending word, so without a cut a 100000-character word would flood the
// output. Parsing needs no boot(), here or in the other tests that only parse.
TEST(ScriptParse, AnOverLongWordIsCutInTheMessage) {
    Session s;
    const std::string word(100000, 'x');
    // Three routes to a message that quotes the word: a bad number, a malformed path (because of
    // the trailing slash) and an unknown command.
    for (const std::string& line : {"frames " + word, "expect shown " + word + "/", word}) {
        const script::Script parsed = s.parse(line + "\n", "long.txt");
        ASSERT_EQ(parsed.errors.size(), 1u);
        const std::string& e = parsed.errors[0];
        EXPECT_LT(e.size(), 400u) << e.substr(0, 400);
        // The cut word ends in "...' (" followed by a length. The search stops at "(10000" so that
        // it fits both 100000 and the path's 100001, which counts the slash.
        EXPECT_NE(e.find("...' (10000"), std::string::npos) << e.substr(0, 400);
    }
}

// A control byte in a script reaches the terminal only as an escape, as in the log: a bad line's
// message and a failed line's echo would otherwise let the script clear or recolour the screen.
bool holdsControlBytes(const std::string& text) {
    // The cast is needed because char may be signed: a UTF-8 byte such as 0xC3 would then be -61
    // and count as below 0x20. Newline is let through because messages span several lines; tab and
    // carriage return are not.
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\n') || c == 0x7f;
    });
}

// `line` holds raw control bytes, while `message` holds their visible spelling, so "\\x1b" there
// is four ordinary characters.
struct ControlCase {
    const char* line;
    const char* message;  // as it is printed
};

class ControlBytes : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlBytes, AreEscapedInTheBadLinesMessage) {
    Session s;
    const script::Script parsed = s.parse(std::string(GetParam().line) + "\n", "ctl.txt");
    ASSERT_EQ(parsed.errors.size(), 1u);
    // The failure text is escaped as well, so that a failing test does not send the raw bytes to
    // the terminal.
    EXPECT_FALSE(holdsControlBytes(parsed.errors[0])) << engine::log::escaped(parsed.errors[0]);
    EXPECT_NE(parsed.errors[0].find(GetParam().message), std::string::npos) << parsed.errors[0];
}

// A C++ \x escape swallows every hex digit after it, so each one here is followed by a character
// that is not one, such as '[' or 'T'. In a new case, "\x07ab" would not mean byte 7 followed by
// "ab". A carriage return is expected as \r and not in hex form.
INSTANTIATE_TEST_SUITE_P(Cases, ControlBytes,
                         testing::Values(ControlCase{"frob\x1b[2Jnicate",
                                                     "unknown command 'frob\\x1b[2Jnicate'"},
                                         ControlCase{"frames \x1b[31m1", "bad number '\\x1b[31m1' for N"},
                                         ControlCase{"key \x07Tab", "unknown key '\\x07Tab'"},
                                         ControlCase{"expect scene \"Main\rMenu\"", "'Main\\rMenu'"},
                                         ControlCase{"\"\x1b]0;title\x07\"", "\\x1b]0;title\\x07"}));

// Covers the run-time route: the path is well formed despite its escape byte, so parsing accepts
// it, and the line fails only when it runs and finds nothing shown under that name.
TEST(ScriptRunMessages, AFailedLineIsEchoedWithItsControlBytesEscaped) {
    std::ostringstream out, err;
    SessionConfig cfg;
    cfg.out = &out;
    cfg.err = &err;
    Session s(cfg);
    ASSERT_TRUE(s.boot());
    const script::Script parsed = s.parse("press \"Canvas/Go\x1b[2Jne\"\n", "ctl.txt");
    // The streamed errors[0] is evaluated only if the assertion fails, so the empty list of a good
    // script is not indexed.
    ASSERT_TRUE(parsed.ok()) << parsed.errors[0];
    const citydrive::RunResult r = s.run(parsed);
    EXPECT_EQ(r.exitCode, citydrive::kExitCommandFailed);
    EXPECT_FALSE(holdsControlBytes(err.str())) << engine::log::escaped(err.str());
    // The bytes must be escaped in both places they appear: the echoed line and the reason
    // indented below it.
    EXPECT_NE(err.str().find("ctl.txt:1: press \"Canvas/Go\\x1b[2Jne\"\n  Canvas/Go\\x1b[2Jne is not shown"),
              std::string::npos)
        << err.str();
}

// `report` prints its text on standard output, where a terminal would act on an escape in it.
TEST(ScriptRunMessages, AReportPrintsItsTextWithControlBytesEscaped) {
    PlayedSession p;
    ASSERT_TRUE(p.boot());
    // Capture starts after boot(), so only what play() prints is examined. The check for control
    // bytes covers all of that output, including whatever the lead-in script prints, not just the
    // report's own line.
    testing::internal::CaptureStdout();
    p.play(std::string(PlayedSession::kIntoTheCity) + "report \"lap\x1b[2J one\"\n", "ctl.txt");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(holdsControlBytes(printed)) << engine::log::escaped(printed);
    EXPECT_NE(printed.find("lap\\x1b[2J one: "), std::string::npos) << engine::log::escaped(printed);
}

TEST(ScriptParse, ReportsEveryBadLineInOrder) {
    Session s;
    script::Script parsed = s.parse("frames x\nframes 1\nfly\n\nseconds -2\n", "many.txt");
    ASSERT_EQ(parsed.errors.size(), 3u);
    EXPECT_TRUE(parsed.errors[0].starts_with("many.txt:1: "));
    EXPECT_TRUE(parsed.errors[1].starts_with("many.txt:3: "));
    EXPECT_TRUE(parsed.errors[2].starts_with("many.txt:5: "));
}

TEST(ScriptParse, KeepsLineNumbersAndTextOfGoodLines) {
    Session s;
    script::Script parsed = s.parse("# start\n\nframes 1   \nuntil A/B shown max 2.5 # wait\r\n", "ok.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.errors[0];
    ASSERT_EQ(parsed.steps.size(), 2u);
    EXPECT_EQ(parsed.steps[0].line, 3);
    EXPECT_EQ(parsed.steps[0].text, "frames 1");
    EXPECT_EQ(parsed.steps[1].line, 4);
}

// The table itself: what a file that registers commands relies on.
TEST(CommandTable, PatternsGiveTheirWordsToTheParseFunction) {
    script::CommandTable t;
    std::vector<std::string> seen;
    // Upper-case words in a pattern are values looked up by that name, lower-case ones are literal
    // keywords, and brackets make a group optional. The parse function records what it was given;
    // the run function stays empty because nothing here is run.
    t.add(script::command(
        "honk", "TIMES [loud] [for S]", "test",
        [&](const script::Args& a) {
            seen.push_back(std::to_string(a.count("TIMES")) + (a.has("loud") ? " loud" : "") +
                           (a.has("S") ? " for " + a.text("S") : ""));
        },
        [](Session&) {}));
    script::ParseContext ctx;
    t.parse({"honk", "2"}, ctx);
    t.parse({"honk", "3", "loud"}, ctx);
    t.parse({"honk", "4", "for", "1.5"}, ctx);
    t.parse({"honk", "5", "loud", "for", "2"}, ctx);
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "3 loud", "4 for 1.5", "5 loud for 2"}));
    // Optional groups are matched in pattern order. Once "for 2" is taken, the place for "loud"
    // has passed, so it is left over and refused.
    EXPECT_THROW(t.parse({"honk", "5", "for", "2", "loud"}, ctx), script::ParseError);
}

TEST(CommandTable, PositionalOptionalWordsAreTakenInOrderWhileWordsAreLeft) {
    script::CommandTable t;
    std::vector<std::string> seen;
    // These optional groups hold a value and no keyword, so only position tells them apart. To
    // give BOOST a script must also give BRAKE and HANDBRAKE, as in "drive 1 0 0 0 1".
    t.add(script::command(
        "drive", "THROTTLE STEER [BRAKE] [HANDBRAKE] [BOOST]", "test",
        [&](const script::Args& a) {
            std::string s = a.text("THROTTLE") + " " + a.text("STEER");
            // A "-" marks an argument that was not given, which keeps an absent BRAKE distinct
            // from one given as 0.
            for (const char* k : {"BRAKE", "HANDBRAKE", "BOOST"}) s += a.has(k) ? " " + a.text(k) : " -";
            seen.push_back(s);
        },
        [](Session&) {}));
    script::ParseContext ctx;
    t.parse({"drive", "1", "0"}, ctx);
    t.parse({"drive", "1", "0", "0.5"}, ctx);
    t.parse({"drive", "0", "0", "0", "1"}, ctx);
    t.parse({"drive", "1", "0", "0", "0", "1"}, ctx);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 0 - - -", "1 0 0.5 - -", "0 0 0 1 -", "1 0 0 0 1"}));
    // Six words for five places, then one word where two are required: both ends of the allowed
    // range are refused.
    EXPECT_THROW(t.parse({"drive", "1", "0", "0", "0", "1", "9"}, ctx), script::ParseError);
    EXPECT_THROW(t.parse({"drive", "1"}, ctx), script::ParseError);
}

TEST(CommandTable, TheLongestNameWins) {
    script::CommandTable t;
    std::string which;
    // The shorter name is registered first, so a table that took the first match would choose
    // "pref" for "pref delete coins", read "delete" as KEY and be left with "coins".
    t.add(script::command(
        "pref", "KEY", "", [&](const script::Args&) { which = "pref"; }, [](Session&) {}));
    t.add(script::command(
        "pref delete", "KEY", "", [&](const script::Args&) { which = "pref delete"; }, [](Session&) {}));
    script::ParseContext ctx;
    t.parse({"pref", "delete", "coins"}, ctx);
    EXPECT_EQ(which, "pref delete");
    // With no "delete" after it, the same first word must fall back to the one-word command.
    t.parse({"pref", "coins"}, ctx);
    EXPECT_EQ(which, "pref");
}

TEST(CommandTable, RefusesDuplicatesAndBrokenPatterns) {
    // Mistakes in registering commands raise std::logic_error at registration, before any script
    // is parsed, whereas a bad script line raises ParseError.
    script::CommandTable t;
    auto noop = [](const script::Args&) {};
    auto run = [](Session&) {};
    t.add(script::command("a", "N", "", noop, run));
    EXPECT_THROW(t.add(script::command("a", "N", "", noop, run)), std::logic_error);
    EXPECT_THROW(t.add(script::command("b", "[int|float S]", "", noop, run)),
                 std::logic_error);  // no start word
    EXPECT_THROW(t.add(script::command("c", "[max S", "", noop, run)), std::logic_error);
    // Values are fetched by name, so two arguments called N could not be told apart.
    EXPECT_THROW(t.add(script::command("d", "N N", "", noop, run)), std::logic_error);
    // Dump sections are keyed by name too; the first "car" must be accepted for the second to
    // count as a duplicate.
    t.addDumpSection("car", [](Session&) { return nlohmann::json{}; });
    EXPECT_THROW(t.addDumpSection("car", [](Session&) { return nlohmann::json{}; }), std::logic_error);
}

}  // namespace
