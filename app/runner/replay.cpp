// The commands a recorded window run is written in, beside the ordinary ones: the head of the
// replay, the frames' measured lengths, a pad's sticks and triggers, the pointer where no widget
// caught it, and the held controls let go as the window does when it loses focus.
#include "app/runner/replay.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "app/runner/command_table.h"
#include "app/runner/options.h"
#include "app/runner/session.h"
#include "platform/clock.h"
#include "platform/core/input.h"
#include "platform/ui/pointer_control.h"
#include "state/action_table.h"

namespace citydrive::script {
namespace {

// The values of one `replay seed` line, carried from parseHead to the command's action. `clock`
// stays the text of the script, already known to parse.
struct Head {
    std::uint32_t seed;
    std::string clock;
    std::string scene;
    int memoryMB;
};

// Shared by the command's parser and replaySetup, so both read a seed by the same rule. The whole
// word must be digits: `12x` stops before the end, `-1` and an empty word don't start a number,
// and 4294967296 overflows; each throws ParseError.
std::uint32_t seedWord(const std::string& word) {
    std::uint32_t v = 0;
    const char* end = word.data() + word.size();
    const auto [p, ec] = std::from_chars(word.data(), end, v);
    if (ec != std::errc() || p != end)
        throw ParseError("seed " + word + ": a whole number from 0 to 4294967295");
    return v;
}

// Reads the values by the placeholder names in the command's usage text, so a name changed there
// must be changed here too.
Head parseHead(const Args& a) {
    Head h;
    h.seed = seedWord(a.text("N"));
    h.clock = a.text("TIME");
    std::string why;
    if (!engine::DateTime::parse(h.clock, &why)) throw ParseError("clock '" + h.clock + "': " + why);
    h.scene = a.scene("NAME");
    h.memoryMB = a.count("MB");
    if (h.memoryMB <= 0) throw ParseError("memory " + a.text("MB") + ": a positive number of megabytes");
    return h;
}

// Also used from replaySetup: the entry the store starts with and the one the command later looks
// for are built alike, and so compare equal.
engine::PrefsStore::Entry parsePref(const Args& a) {
    return {a.text("KEY"), a.prefValue("int|float|string", "VALUE")};
}

// Window pixels with the origin at the top left. `kind` is Down, Up or Move here.
struct PointerAt {
    engine::Input::EvKind kind;
    engine::Vec2 at;
};

}  // namespace

// Reads the head ahead of the run, since the seed, clock, scene and stored preferences are needed
// before the first scene loads. An empty result has two meanings: with `error` untouched the
// script simply has no replay head, with `error` set the head is wrong. The script must have
// passed the command table first, because the words are taken here without most of those checks.
std::optional<ReplaySetup> replaySetup(const Script& script, std::string& error) {
    std::optional<ReplaySetup> setup;
    // Goes true at the first step that is not a replay line and never back, so a replay line after
    // it is an error.
    bool headOver = false;
    const ParseContext context;  // the table has checked the scene names already
    for (const Step& step : script.steps) {
        const std::vector<std::string> w = splitLine(step.text);
        const bool replayLine = !w.empty() && w[0] == "replay";
        if (!replayLine) {
            headOver = true;
            continue;
        }
        const std::string where = script.file + ":" + std::to_string(step.line) + ": ";
        if (headOver) {
            error = where + "a replay line belongs to the script's head, before every other command";
            return std::nullopt;
        }
        // Nine words, with the values at the even places: in `replay seed 7 clock TIME scene NAME
        // memory 512`, w[2] is 7 and w[8] is 512.
        if (w.size() == 9 && w[1] == "seed") {
            if (setup) {
                error = where + "a second replay seed line";
                return std::nullopt;
            }
            setup.emplace();
            setup->seed = seedWord(w[2]);
            setup->clock = w[4];
            setup->scene = w[6];
            // std::stoi throws on a word that is no number; the command's parser has already read
            // this one as a positive count.
            setup->memoryMB = std::stoi(w[8]);
        } else if (w.size() == 5 && w[1] == "pref") {
            if (!setup) {
                error = where + "the replay seed line comes first in a replay's head";
                return std::nullopt;
            }
            // The arguments are put together by hand under the names parsePref asks for: `replay
            // pref int coins 5` gives the type `int`, the key `coins` and the value `5`.
            const Args a({{"int|float|string", w[2]}, {"KEY", w[3]}, {"VALUE", w[4]}}, context);
            setup->prefs.push_back(parsePref(a));
        }
    }
    return setup;
}

// Each command is a usage text, a help text, a parser and an action, and what the parser returns
// is what the action receives. The parsers look values up by the placeholders in the usage text,
// so the two must change together. Bad words throw ParseError; a run that doesn't fit the script
// throws CommandError.
static void addReplayCommands(CommandTable& t) {
    // Changes nothing when it runs: replaySetup has read the same line earlier, and the action
    // only compares the seed and first scene with those of the run.
    t.add(command(
        "replay seed", "N clock TIME scene NAME memory MB",
        "the head of a replay: the run starts from this seed, device clock, first scene and memory size "
        "(read before the first scene loads)",
        parseHead, [](Session& s, const Head& h) {
            // The runner has started the run from these; a session started otherwise is not the
            // recorded run, and nothing after this line would mean what it meant there.
            if (s.seed() != h.seed || s.firstScene() != h.scene)
                throw CommandError(fmt::format(
                    "this replay starts with seed {} in {}, and the run began with seed {} in {}: play it "
                    "with citydrive --script, which starts the run from its head",
                    h.seed, h.scene, s.seed(), s.firstScene()));
        }));

    t.add(command(
        "replay pref", "int|float|string KEY VALUE",
        "the head of a replay: a preference the recorded run found stored (the replay's store starts with "
        "these alone)",
        parsePref, [](Session& s, const engine::PrefsStore::Entry& e) {
            const auto& start = s.startingPrefs();
            // The value's type counts as well as its number, so a stored int 1 does not match a
            // float 1. The comparison is with the preferences the run started from.
            const bool found = std::any_of(
                start.begin(), start.end(),
                [&](const engine::PrefsStore::Entry& x) { return x.key == e.key && x.value == e.value; });
            if (!found)
                throw CommandError("the run did not start with the stored " + e.key +
                                   " of this replay's head: play it with citydrive --script");
        }));

    t.add(command(
        "frametime", "S [then T] [and U] [frames N]",
        "makes every frame from here on S seconds long (the window's measured frames), then runs N frames; "
        "with T (and U) the N frames take the lengths in turn, and the frames after the last one's",
        [](const Args& a) {
            // No upper bound but the script's own: a frame the window stalled over (the machine
            // asleep, the process stopped) moved the device clock on by all of it, and the replay's
            // must move as far.
            std::vector<double> lengths;
            // The lengths are gathered in the order they are used. S is required, so the list has
            // at least one entry, and the action's lengths.front() relies on that.
            for (const char* name : {"S", "T", "U"}) {
                if (!a.has(name)) break;
                const double s = a.seconds(name);
                if (s < kShortestFrameTime)
                    throw ParseError(fmt::format("frame time {}: a number of seconds of at least {}",
                                                 a.text(name), kShortestFrameTime));
                lengths.push_back(s);
            }
            // Without `frames N` the count is 0: the frame length changes and no frame runs.
            return std::pair{lengths, a.has("N") ? a.count("N") : 0};
        },
        [](Session& s, const std::pair<std::vector<double>, int>& f) {
            const auto& [lengths, frames] = f;
            s.setFrameTime(lengths.front());
            if (lengths.size() == 1) {
                s.runFrames(frames);
                return;
            }
            // With lengths 0.016 and 0.017 and 5 frames, the run takes 0.016, 0.017, 0.016, 0.017,
            // 0.016, and later frames stay at 0.016. With 0 frames the first length, set above,
            // stays in force.
            for (int i = 0; i < frames; ++i) {
                s.setFrameTime(lengths[static_cast<std::size_t>(i) % lengths.size()]);
                s.runFrames(1);
            }
        }));

    t.add(command(
        "pad", "LeftX|LeftY|LeftTrigger|RightTrigger V",
        "sets a game controller's stick (-1..1, y down) or trigger (0..1) as it stands from the next frame "
        "on",
        [](const Args& a) {
            const std::string& axis = a.text("LeftX|LeftY|LeftTrigger|RightTrigger");
            const double v = a.number("V");
            // A trigger has no negative side: -0.5 is accepted for LeftX and refused for
            // LeftTrigger.
            const bool trigger = axis == "LeftTrigger" || axis == "RightTrigger";
            if (v < (trigger ? 0 : -1) || v > 1)
                throw ParseError(axis + " " + a.text("V") + " is outside " + (trigger ? "0..1" : "-1..1"));
            // The last arm takes whatever is left, so an axis added to the usage text needs an arm
            // of its own or it would move RightTrigger.
            const auto which = axis == "LeftX"         ? engine::PadAxis::LeftX
                               : axis == "LeftY"       ? engine::PadAxis::LeftY
                               : axis == "LeftTrigger" ? engine::PadAxis::LeftTrigger
                                                       : engine::PadAxis::RightTrigger;
            return std::pair{which, static_cast<float>(v)};
        },
        [](Session& s, const std::pair<engine::PadAxis, float>& p) {
            s.engine().input().setPadAxis(p.first, p.second);
        }));

    t.add(command(
        "pointer", "down|up|move X Y",
        "the pointer goes down, up or moves at X Y (window pixels, origin top left) where no widget takes it",
        [](const Args& a) {
            const std::string& phase = a.text("down|up|move");
            // Move is likewise the fallback, here and in the action's last branch.
            const auto kind = phase == "down" ? engine::Input::EvKind::Down
                              : phase == "up" ? engine::Input::EvKind::Up
                                              : engine::Input::EvKind::Move;
            return PointerAt{kind, {static_cast<float>(a.number("X")), static_cast<float>(a.number("Y"))}};
        },
        [](Session& s, const PointerAt& p) {
            engine::Input& in = s.engine().input();
            if (p.kind == engine::Input::EvKind::Down)
                in.queuePointerDown(p.at);
            else if (p.kind == engine::Input::EvKind::Up)
                in.queuePointerUp(p.at);
            else
                in.queuePointerMove(p.at);
        }));

    // No arguments, so the parser returns nothing and the action takes the session alone. The
    // table is loaded afresh and installed whole on the engine's input.
    t.add(command(
        "actions reload", "",
        "puts the stored key and pad bindings in force, as the window does when the player remaps a key",
        [](const Args&) {},
        [](Session& s) { gameactions::ActionTable::load().install(s.engine().input()); }));

    // Works on the engine's controls directly and needs no position, unlike `pointer up`, which
    // queues an event at a point.
    t.add(command(
        "cancel held", "",
        "every held on-screen control lets go without acting, as when the window loses focus",
        [](const Args&) {}, [](Session& s) { engine::releaseHeldControls(s.engine()); }));
}

// Hands addReplayCommands over under the name `replay` when this object is constructed during
// static initialisation; nothing else here refers to that function.
const Extension replayCommands("replay", &addReplayCommands);

}  // namespace citydrive::script
