// The `dump` line: what a scripted session can see of the game, as one JSON object.
#include <algorithm>
#include <charconv>
#include <variant>

#include "app/runner/session.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/ui/text.h"

namespace citydrive {
namespace {

// A float as its shortest decimal form (0.3, not 0.30000001192092896), so dumps read as the values
// that were set.
double shortest(float f) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    std::from_chars(buf, end, d);
    return d;
}

void collectShown(engine::GameObject& go, std::vector<engine::GameObject*>& out) {
    if (!go.activeInHierarchy() || go.destroyPending() || !go.isAlive()) return;
    out.push_back(&go);
    for (engine::Transform* ch : go.transform().children()) collectShown(ch->gameObject(), out);
}

}  // namespace

nlohmann::ordered_json Session::dump() {
    engine::Engine& e = *m_engine;
    const engine::TimeState& t = e.time();
    nlohmann::ordered_json j;
    j["frame"] = t.frameCount;
    j["time"] = t.time;
    j["unscaledTime"] = t.unscaledTime;
    j["timeScale"] = shortest(t.timeScale);
    j["scene"] = e.activeSceneName();
    j["sceneIndex"] = e.activeSceneIndex();

    // The entries come sorted and unique. An ordered object's operator[] looks each key up by
    // walking the keys before it, which made a dump quadratic in the number of preferences
    // (100,000 keys: 12 s); appending to its list is linear.
    const std::vector<engine::PrefsStore::Entry> entries = m_prefs->entries();
    nlohmann::ordered_json::object_t prefs;
    prefs.reserve(entries.size());
    for (const engine::PrefsStore::Entry& entry : entries) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, float>) {
                    prefs.emplace_back(entry.key, shortest(v));
                } else {
                    prefs.emplace_back(entry.key, v);
                }
            },
            entry.value);
    }
    j["prefs"] = nlohmann::ordered_json(std::move(prefs));

    std::vector<engine::GameObject*> shown;
    for (engine::GameObject* root : e.roots()) collectShown(*root, shown);
    // Sibling order can change (a child moved to another parent); the instance id is creation order.
    std::sort(shown.begin(), shown.end(), [](const engine::GameObject* a, const engine::GameObject* b) {
        return a->instanceId() < b->instanceId();
    });
    nlohmann::ordered_json paths = nlohmann::ordered_json::array();
    for (engine::GameObject* go : shown) paths.push_back(go->path());
    j["shown"] = std::move(paths);

    nlohmann::ordered_json texts = nlohmann::ordered_json::object();
    for (engine::GameObject* go : shown)
        if (const engine::Text* text = go->getComponent<engine::Text>(); text && text->shown())
            texts[go->path()] = text->text;
    j["texts"] = std::move(texts);

    if (const auto* clock = e.findService<engine::DeviceClock>()) j["clock"] = clock->now().toRoundTrip();
    j["quit"] = m_quit;
    j["urls"] = engine::Application::openedURLs();

    nlohmann::ordered_json log = nlohmann::ordered_json::array();
    for (const engine::log::Line& line : engine::log::lines()) log.push_back(engine::log::format(line));
    j["log"] = std::move(log);

    for (const auto& [key, section] : m_commands->dumpSections()) {
        if (j.contains(key)) throw std::logic_error("dump section '" + key + "' hides a built-in key");
        try {
            j[key] = section(*this);
        } catch (const std::exception& ex) {
            throw script::CommandError("the dump section '" + key + "' failed: " + ex.what());
        }
    }
    return j;
}

}  // namespace citydrive
