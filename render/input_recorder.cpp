#include "render/input_recorder.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <variant>

#include "platform/core/input.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/ui/button.h"
#include "platform/ui/color_picker.h"
#include "platform/ui/input_field.h"
#include "platform/ui/slider.h"

namespace citydrive::render {

namespace {

std::string pathOf(const engine::Component& c) { return scriptWord(c.gameObject().path()); }

// Numbers in their shortest form that reads back as the same float (or double).
std::string num(float v) { return fmt::format("{}", v); }
std::string num(double v) { return fmt::format("{}", v); }

std::string prefLine(const char* command, const engine::PrefsStore::Entry& e) {
    return std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, int>)
                return fmt::format("{} int {} {}", command, scriptWord(e.key), v);
            else if constexpr (std::is_same_v<V, float>)
                return fmt::format("{} float {} {}", command, scriptWord(e.key), num(v));
            else
                return fmt::format("{} string {} {}", command, scriptWord(e.key), scriptWord(v));
        },
        e.value);
}

}  // namespace

std::string scriptWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\r\n\"\\#") == std::string::npos) return word;
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

InputRecorder::InputRecorder(engine::Engine& engine, std::filesystem::path file, RecordingStart start)
    : m_engine(engine), m_file(std::move(file)), m_start(std::move(start)) {
    afterFrame();
}

double InputRecorder::frameLength(double measured) {
    // A whole count over the steps a second is the double nearest that decimal, which is the
    // double the replay reads back from its shortest form.
    // A script's numbers stay within a million; a longer stall than that is cut there.
    return std::clamp(std::round(measured * kStepsPerSecond), 1.0, 1e6 * kStepsPerSecond) / kStepsPerSecond;
}

double InputRecorder::nextFrameLength(double measured) {
    const double wanted = measured + m_carried;
    const double length = frameLength(wanted);
    // What a frame clamped at its shortest took too much, or a stall cut at its longest too
    // little, is not carried on: the next frames could not make up for it.
    m_carried = std::clamp(wanted - length, -0.5 / kStepsPerSecond, 0.5 / kStepsPerSecond);
    return length;
}

std::vector<std::string> InputRecorder::pendingLines() const {
    std::vector<std::string> out = m_slot;
    // What the window stored itself since the last frame (what the game stores in a frame, the
    // replay stores again by playing it).
    if (const engine::PrefsStore* store = engine::Prefs::current()) {
        const std::vector<engine::PrefsStore::Entry> now = store->entries();
        std::size_t i = 0, j = 0;  // both sorted by key
        while (i < m_prefs.size() || j < now.size()) {
            if (j == now.size() || (i < m_prefs.size() && m_prefs[i].key < now[j].key)) {
                out.push_back("pref delete " + scriptWord(m_prefs[i++].key));
            } else if (i == m_prefs.size() || now[j].key < m_prefs[i].key) {
                out.push_back(prefLine("pref", now[j++]));
            } else {
                if (!(m_prefs[i].value == now[j].value)) out.push_back(prefLine("pref", now[j]));
                ++i;
                ++j;
            }
        }
    }
    if (m_actionsInstalled) out.push_back("actions reload");
    // What the frame will take from the engine's Input: moves in a row come down to the last one,
    // and the drags of a frame add up into its "Mouse X" in any order.
    float drag = 0;
    bool dragged = false;
    const auto& queued = m_engine.input().queued();
    for (std::size_t k = 0; k < queued.size(); ++k) {
        const engine::Input::Ev& e = queued[k];
        switch (e.kind) {
            case engine::Input::EvKind::KeyDown:
                out.push_back("hold " + std::string(engine::keyName(e.key)));
                break;
            case engine::Input::EvKind::KeyUp:
                out.push_back("release " + std::string(engine::keyName(e.key)));
                break;
            case engine::Input::EvKind::Down:
                out.push_back("pointer down " + num(e.pos.x) + " " + num(e.pos.y));
                break;
            case engine::Input::EvKind::Up:
                out.push_back("pointer up " + num(e.pos.x) + " " + num(e.pos.y));
                break;
            case engine::Input::EvKind::Move:
                if (k + 1 < queued.size() && queued[k + 1].kind == engine::Input::EvKind::Move) break;
                out.push_back("pointer move " + num(e.pos.x) + " " + num(e.pos.y));
                break;
            case engine::Input::EvKind::Drag:
                drag += e.dx;
                dragged = true;
                break;
        }
    }
    if (dragged) out.push_back("drag " + num(drag));
    // A pad's sticks and triggers are not queued: they stand where the window last put them.
    static constexpr const char* kAxes[] = {"LeftX", "LeftY", "LeftTrigger", "RightTrigger"};
    for (std::size_t a = 0; a < m_padAxes.size(); ++a) {
        const float v = m_engine.input().padAxis(static_cast<engine::PadAxis>(a));
        if (v != m_padAxes[a]) out.push_back(std::string("pad ") + kAxes[a] + " " + num(v));
    }
    return out;
}

void InputRecorder::beforeFrame(double seconds) {
    m_frames.push_back({seconds, pendingLines()});
    m_slot.clear();
    m_actionsInstalled = false;
    for (std::size_t a = 0; a < m_padAxes.size(); ++a)
        m_padAxes[a] = m_engine.input().padAxis(static_cast<engine::PadAxis>(a));
}

void InputRecorder::afterFrame() {
    const engine::PrefsStore* store = engine::Prefs::current();
    m_prefs = store ? store->entries() : std::vector<engine::PrefsStore::Entry>{};
}

void InputRecorder::pressed(const engine::Button& b) { line("press " + pathOf(b)); }
void InputRecorder::slid(const engine::Slider& s) { line("slider " + pathOf(s) + " " + num(s.value())); }
void InputRecorder::edited(const engine::InputField& f) {
    line("type " + pathOf(f) + " " + scriptWord(f.text()));
}
void InputRecorder::picked(const engine::ColorPicker& p) {
    const engine::Hsv c = p.hsv();
    line("pick " + pathOf(p) + " " + num(c.h) + " " + num(c.s) + " " + num(c.v));
}
void InputRecorder::controlDown(const engine::Component& c) { line("down " + pathOf(c)); }
void InputRecorder::controlUp(const engine::Component& c) { line("up " + pathOf(c)); }
void InputRecorder::heldCancelled() { line("cancel held"); }
void InputRecorder::applicationPaused(bool paused) { line(paused ? "app pause" : "app resume"); }

void InputRecorder::storedInFrame(const std::string& key) {
    const engine::PrefsStore* store = engine::Prefs::current();
    if (!store) return;
    for (const engine::PrefsStore::Entry& e : store->entries())
        if (e.key == key) line(prefLine("pref", e));
}

std::string InputRecorder::text() const {
    std::string out;
    auto add = [&](const std::string& l) {
        if (l.find_first_of("\r\n") != std::string::npos) {
            // A script line cannot hold a line break; the line is named and left out, so that
            // the rest still plays (to an end that may differ where that text mattered).
            std::string named = l.substr(0, l.find('"'));
            while (!named.empty() && named.back() == ' ') named.pop_back();
            out += "# left out, its text holds a line break: " + named + '\n';
            return;
        }
        out += l;
        out += '\n';
    };
    add("# A citydrive run recorded in the window: citydrive --headless --script FILE plays it again.");
    add("# It starts from the seed, clock, scene and stored preferences below, on a store of its own.");
    for (const std::string& n : m_start.notes) add("# " + n);
    add(fmt::format("replay seed {} clock {} scene {} memory {}", m_start.seed, m_start.clock,
                    scriptWord(m_start.scene), m_start.memoryMB));
    for (const engine::PrefsStore::Entry& e : m_start.prefs) add(prefLine("replay pref", e));
    // Frames with nothing between them are written as runs: of one length, or of a cycle of two
    // or three lengths (a steady display's frames with the rounding carried on: 17, 17, 16 ms),
    // whichever covers the most frames from where the last run ended.
    double current = -1;  // the length the replay's frames have now
    auto runs = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            std::size_t period = 1, covered = 0;
            for (std::size_t p = 1; p <= 3 && from + p <= to; ++p) {
                std::size_t n = p;
                while (from + n < to && m_frames[from + n].seconds == m_frames[from + n - p].seconds) ++n;
                // A cycle is worth its line only when it comes round more than once.
                if ((p == 1 || n >= 2 * p) && n > covered) {
                    period = p;
                    covered = n;
                }
            }
            if (period == 1 && m_frames[from].seconds == current) {
                add(fmt::format("frames {}", covered));
            } else {
                std::string lengths = num(m_frames[from].seconds);
                for (std::size_t k = 1; k < period; ++k)
                    lengths += (k == 1 ? " then " : " and ") + num(m_frames[from + k].seconds);
                add(fmt::format("frametime {} frames {}", lengths, covered));
            }
            from += covered;
            current = m_frames[from - 1].seconds;
        }
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        if (m_frames[i].before.empty()) continue;
        runs(start, i);
        for (const std::string& l : m_frames[i].before) add(l);
        start = i;
    }
    runs(start, m_frames.size());
    for (const std::string& l : pendingLines()) add(l);
    add("dump");
    return out;
}

bool InputRecorder::save(std::string& error) {
    // The data folder's replays/ is made at the first save, as private as the folder.
    const std::filesystem::path folder = m_file.parent_path();
    if (!folder.empty() && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!engine::files::replacePrivateFile(m_file, text(), error)) return false;
    engine::log::infof("Replay", "the run's {} frames are in {}", m_frames.size(), m_file.string());
    if (onSaved) onSaved();
    return true;
}

}  // namespace citydrive::render
