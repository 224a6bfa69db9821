/*
 * Puts the front end's shared guards in one place: advert and event calls do nothing while their
 * target is absent, and stored numbers and array lengths are checked before they are used for
 * indexing.
 */
#include "frontend/menu_support.h"

#include <algorithm>

#include "platform/log.h"
#include "state/game_data.h"

namespace frontend {

bool adsAttached() { return GameData::Instance && GameData::Instance->Ads; }

void logEvent(const std::string& name) {
    if (GameData::Instance) GameData::LogEvent(name);
}

void showMediumBanner() {
    if (adsAttached()) GameData::Instance->ShowMediumBanner();
}
void hideMediumBanner() {
    if (adsAttached()) GameData::Instance->HideMediumBanner();
}
void showTopBanners() {
    if (adsAttached()) GameData::Instance->ShowTopBanners();
}
void showInterstitial() {
    if (adsAttached()) GameData::Instance->ShowInterstetial();
}

int storedIndex(std::string_view key, int value, std::size_t size, int fallback) {
    // With size 3, a value of 2 passes and 3 gives the fallback. Size 0 accepts no value. The
    // fallback is returned unchecked, so callers may pass -1 to mean none.
    if (value >= 0 && static_cast<std::size_t>(value) < size) return value;
    engine::log::warningf("Menu", "stored \"{}\" = {} is outside 0..{}; using {} for this visit", key, value,
                          static_cast<int>(size) - 1, fallback);
    return fallback;
}

std::size_t commonLength(std::string_view what, std::initializer_list<std::size_t> lengths) {
    // An empty list has no smallest element to read below.
    if (lengths.size() == 0) return 0;
    const auto [lo, hi] = std::minmax_element(lengths.begin(), lengths.end());
    if (*lo != *hi)
        engine::log::errorf("Menu", "{}: the arrays differ in length ({} to {}); using the first {}", what,
                            *lo, *hi, *lo);
    return *lo;
}

}  // namespace frontend
