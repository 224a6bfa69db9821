// Small helpers the front end's components share: the "if ads" test, events logged only while the
// game-state object exists, and the checks that keep a stored number from indexing past a
// designer's array. Objects are shown and hidden through state/scene_refs.h, as in the rest of
// the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace frontend {

using ObjectRef = engine::Ref<engine::GameObject>;
using ObjectList = std::vector<ObjectRef>;

// GameData exists and has an advert handler attached.
bool adsAttached();
// GameData::LogEvent, only while the game-state object exists.
void logEvent(const std::string& name);
// The medium rectangle, banner and interstitial requests of GameData, each only with ads.
void showMediumBanner();
void hideMediumBanner();
void showTopBanners();
void showInterstitial();

// A stored number used as an index: `value` when it lies in 0..size-1, otherwise `fallback`, with
// one warning naming the key (the stored value is left alone until the player chooses again).
int storedIndex(std::string_view key, int value, std::size_t size, int fallback);

// The common length of a scene's parallel arrays; a mismatch is logged once, naming `what`, and
// the shortest length is used so no array is read past its end.
std::size_t commonLength(std::string_view what, std::initializer_list<std::size_t> lengths);

}  // namespace frontend
