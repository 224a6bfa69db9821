/*
 * Shows the stored graphics level and player on their scene objects, and carries one volume
 * between the slider, the preferences and the playing sounds. Stored numbers pass through
 * storedIndex before they select an object, so a bad one picks a fallback. Volume takes two
 * separate steps: followVolume makes the sounds follow the slider without storing anything, and
 * storeVolume writes the value.
 */
#include "frontend/garage_settings.h"

#include "state/game_play_sound_manager.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

namespace frontend::garage {

namespace {
constexpr int kLevels = 3;
constexpr int kMediumLevel = 1;
}  // namespace

void showGraphics(const ObjectList& graphics, int level) {
    for (std::size_t i = 0; i < graphics.size(); ++i) refs::show(graphics[i], static_cast<int>(i) == level);
}

int storedGraphics(const ObjectList& graphics) {
    // An empty list is checked against all three levels, so a stored 2 comes back as 2; with two
    // indicators it becomes 1.
    const std::size_t levels = std::min<std::size_t>(graphics.size(), kLevels);
    return storedIndex(prefkeys::Graphics.name, prefkeys::Graphics.get(), levels == 0 ? kLevels : levels,
                       kMediumLevel);
}

void applyGraphics(const ObjectList& graphics, int level) {
    showGraphics(graphics, level);
    prefkeys::Graphics.set(level);
}

void showPlayer(const ObjectList& players) {
    refs::showAll(players, false);
    if (players.empty()) return;
    const int n = storedIndex(prefkeys::PlayerNo.name, prefkeys::PlayerNo.get(), players.size(), 0);
    refs::show(players[static_cast<std::size_t>(n)], true);
}

engine::Slider* slider(const ObjectRef& holder) {
    return holder ? holder->getComponent<engine::Slider>() : nullptr;
}

float storedVolume() { return prefkeys::BGM.exists() ? prefkeys::BGM.get() : prefkeys::Volume.get(); }

// Both keys are written because storedVolume prefers BGM: once that exists, Volume alone would go
// unread.
void storeVolume(float v) {
    prefkeys::Volume.set(v);
    prefkeys::BGM.set(v);
}

void applyVolume(float v) {
    auto* sound = Tessel::RacingGame::GamePlaySoundManager::instance.get();
    if (!sound) return;
    for (auto* source : {&sound->buttonClick, &sound->backgroundMusic, &sound->MobileRing,
                         &sound->MissionSuccess, &sound->PlayerMusic, &sound->MainMenuBG})
        if (*source) (*source)->volume = v;
}

void increaseVolume(const ObjectRef& holder) {
    if (auto* s = slider(holder)) s->setValue(s->value() + 0.1f);
}

void offVolume(const ObjectRef& holder) {
    if (auto* s = slider(holder)) s->setValue(0);
}

void followVolume(const ObjectRef& holder) {
    // Each call adds another listener, so bind a slider once.
    if (auto* s = slider(holder)) s->onValueChanged.addListener([](float v) { applyVolume(v); });
}

}  // namespace frontend::garage
