#include "app/runner/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "platform/analytics_service.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/log.h"
#include "scenes/scene_list.h"

namespace citydrive {

Session::Session(SessionConfig config)
    : m_commands(config.commands ? config.commands : &script::CommandTable::standard()),
      m_out(config.out ? config.out : &std::cout),
      m_err(config.err ? config.err : &std::cerr),
      m_frameTime(config.frameTime),
      m_seed(config.seed) {
    setFrameTime(config.frameTime);
    // The store comes first: scene builders and Awake read preferences.
    if (config.prefs) {
        m_prefs = config.prefs;
    } else {
        m_ownPrefs = engine::PrefsStore::openInMemory();
        m_prefs = m_ownPrefs.get();
    }
    m_startingPrefs = m_prefs->entries();
    m_previousPrefs = engine::Prefs::current();
    engine::Prefs::setCurrent(m_prefs);
    engine::Random::setSeed(config.seed);
    // The device facts are process-wide: a run in the same process as an earlier one (tests)
    // starts from the same place.
    engine::Device::setMemoryMB(config.deviceMemoryMB);
    engine::Application::setHeadless(config.headless);
    engine::Application::clearQuitRequest();
    engine::Application::clearOpenedURLs();

    m_engine = std::make_unique<engine::Engine>();
    engine::Config::current().handToServices(*m_engine);
    m_engine->onSceneLoaded = [this](const std::string& name) {
        m_scenesVisited.push_back(name);
        // A scene change is the one moment a run can spend a few milliseconds on the disk.
        m_prefs->checkpoint();
    };
    if (!config.clock.empty()) {
        std::string why = m_engine->service<engine::DeviceClock>().set(config.clock);
        if (!why.empty()) throw std::invalid_argument("clock '" + config.clock + "': " + why);
    }
    if (config.registerScenes) {
        config.registerScenes(*m_engine);
    } else {
        scenes::registerGameScenes(*m_engine);
    }
}

Session::~Session() {
    // Components may still write preferences from OnDestroy, so the engine goes first.
    m_engine.reset();
    m_prefs->checkpoint();
    engine::Prefs::setCurrent(m_previousPrefs);
}

bool Session::boot(const std::string& sceneName) {
    m_firstScene = sceneName;
    if (sceneName.empty()) {
        if (m_engine->sceneList().empty()) {
            engine::log::error("Scene", "the scene list is empty: nothing to boot");
            return false;
        }
        m_firstScene = m_engine->sceneList().front().name;
    }
    return m_engine->loadSceneNow(m_firstScene);
}

void Session::setFrameTime(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds))
        throw std::invalid_argument("the frame time must be a positive number of seconds");
    m_frameTime = seconds;
}

script::ParseContext Session::parseContext() const {
    script::ParseContext c;
    for (const engine::SceneInfo& s : m_engine->sceneList()) c.sceneNames.push_back(s.name);
    return c;
}

script::Script Session::parse(std::string_view source, std::string fileName) const {
    return script::parse(source, std::move(fileName), *m_commands, parseContext());
}

script::Script Session::parseLines(const std::vector<std::string>& lines, std::string fileName) const {
    return script::parseLines(lines, std::move(fileName), *m_commands, parseContext());
}

namespace {

// A failure's explanation may run over several lines of its own; within each, the words of the
// script and of the game are escaped as log lines are, so that no control byte reaches the
// terminal.
std::string escapedLines(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        out += engine::log::escaped(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (nl == std::string_view::npos) return out;
        out += '\n';
        start = nl + 1;
    }
}

}  // namespace

RunResult Session::run(const script::Script& s) {
    RunResult r;
    if (!s.ok()) {
        r.exitCode = kExitBadInput;
        for (const std::string& e : s.errors) r.message += (r.message.empty() ? "" : "\n") + e;
        *m_err << r.message << std::endl;
        return r;
    }
    for (const script::Step& step : s.steps) {
        const std::string where = engine::log::escaped(s.file + ":" + std::to_string(step.line) + ": ");
        const std::string line = engine::log::escaped(step.text);
        try {
            step.action(*this);
            ++r.stepsRun;
        } catch (const script::ExpectFailure& e) {
            r.exitCode = kExitExpectFailed;
            r.message = where + "expect failed: " + line + "\n  " + escapedLines(e.what());
        } catch (const std::exception& e) {
            // CommandError, and an EngineError from game code that a command called directly.
            r.exitCode = kExitCommandFailed;
            r.message = where + line + "\n  " + escapedLines(e.what());
        }
        if (r.exitCode != kExitOk) {
            *m_err << r.message << std::endl;
            break;
        }
    }
    return r;
}

int Session::framesFor(double seconds) const {
    // The small tolerance keeps 1 s at 1/60 s a frame from becoming 61 frames to rounding.
    const double frames = std::ceil(seconds / m_frameTime - 1e-9);
    // At a tiny --frame-time even a parsed number of seconds can be more frames than an int.
    if (!(frames <= std::numeric_limits<int>::max()))
        throw script::CommandError(
            fmt::format("{} s at {} s a frame are more frames than a run can count", seconds, m_frameTime));
    return std::max(0, static_cast<int>(frames));
}

void Session::runFrames(int n) {
    if (m_quit && n > 0)
        throw script::CommandError("the game quit at frame " + std::to_string(m_engine->time().frameCount) +
                                   "; no more frames run");
    for (int i = 0; i < n; ++i) {
        if (!m_frameDriver) {
            m_engine->frame(m_frameTime);
        } else if (!m_frameDriver(m_frameTime)) {
            m_quit = true;
            m_afterNextFrame.clear();
            throw script::CommandError("the window was closed at frame " +
                                       std::to_string(m_engine->time().frameCount));
        }
        // The analytics dependency check runs on a worker thread; waiting for it here keeps every
        // run of a script the same run.
        if (auto* analytics = m_engine->findService<engine::AnalyticsService>()) analytics->waitForChecks();
        ++m_framesRun;
        if (engine::Application::quitRequested()) {
            m_quit = true;
            m_afterNextFrame.clear();
            return;
        }
        if (m_afterNextFrame.empty()) continue;
        std::vector<std::function<void()>> due;
        due.swap(m_afterNextFrame);
        for (auto& f : due) f();
    }
}

void Session::afterNextFrame(std::function<void()> f) { m_afterNextFrame.push_back(std::move(f)); }

std::vector<std::string> Session::unexpectedErrors() const {
    std::vector<std::string> out;
    for (const engine::log::Line& l : engine::log::lines()) {
        if (l.level != engine::log::Level::Error) continue;
        std::string f = engine::log::format(l);
        bool allowed = false;
        for (const std::string& a : m_allowedErrors) allowed = allowed || f.find(a) != std::string::npos;
        if (!allowed) out.push_back(std::move(f));
    }
    return out;
}

namespace {
// The first object from the root down whose own active flag is off: the one that hides `go`.
engine::GameObject* hider(engine::GameObject& go) {
    std::vector<engine::GameObject*> chain;
    for (engine::Transform* t = &go.transform(); t; t = t->parent()) chain.push_back(&t->gameObject());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!(*it)->activeSelf()) return *it;
    return nullptr;
}
}  // namespace

std::string Session::describe(const std::string& path) const {
    if (m_engine->find(path)) return "shown";
    engine::GameObject* any = m_engine->findAny(path);
    if (!any) return "absent (no object at " + path + ")";
    engine::GameObject* h = hider(*any);
    if (!h || h == any) return "hidden (it is inactive)";
    return "hidden (" + h->path() + " is inactive)";
}

engine::GameObject& Session::shownObject(const std::string& path) const {
    if (engine::GameObject* go = m_engine->find(path)) return *go;
    throw script::CommandError(path + " is not shown: " + describe(path));
}

}  // namespace citydrive
