/*
 * Finds the button that pauses the game by walking the scene depth first and taking the first
 * active object with a known name or tag and a clickable Button.
 */
#include "render/pause_control.h"

#include <string_view>

namespace citydrive::render {

namespace {
bool pauseName(const engine::GameObject& go) {
    const std::string_view n = go.name;
    return n == "Pause" || n == "PauseButton" || n == "PauseBtn" || go.tag == "PauseButton";
}

engine::Button* search(const engine::Transform& t) {
    const engine::GameObject& go = t.gameObject();
    // An inactive object rules out its whole branch; a match without a clickable button does not.
    if (!go.activeInHierarchy()) return nullptr;
    if (pauseName(go))
        if (engine::Button* b = go.getComponent<engine::Button>(); b && b->clickable()) return b;
    for (const engine::Transform* c : t.children())
        if (engine::Button* b = search(*c)) return b;
    return nullptr;
}
}  // namespace

engine::Button* findPauseControl(engine::Engine& engine) {
    for (engine::GameObject* root : engine.roots())
        if (engine::Button* b = search(root->transform())) return b;
    return nullptr;
}

}  // namespace citydrive::render
