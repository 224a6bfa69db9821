#include "render/display_settings.h"

#include <algorithm>
#include <array>

#include "state/pref_keys.h"

namespace citydrive::render {

namespace {
// Every level draws the whole city to each layer's distance: a software renderer's time goes on
// pixels, not on the objects, and a low level that cut the distance showed a plain where the
// city stands. Low draws it at half the width and height without shadows or effects; medium
// keeps the effects at half the pixels (at 85 % of the width and height, and its smoothed
// stretch, it cost as much as high under a software renderer); both light the lamps at the
// vertices; high draws everything. Low also fogs at the vertices and draws the widgets unsmoothed.
constexpr std::array<GraphicsLevel, kGraphicsLevels> kLevels{{
    {0, "low", 1.f, 0.5f, false, false, 1, false, false, true, false},
    {1, "medium", 1.f, 0.7f, false, true, 2, false, true, false, true},
    {2, "high", 1.f, 1.f, true, true, 4, true, true, false, true},
}};
}  // namespace

const GraphicsLevel& graphicsLevel(int index) {
    return kLevels[static_cast<std::size_t>(std::clamp(index, 0, kGraphicsLevels - 1))];
}

// A stored level out of range reads as the default (medium), as the garage shows it, so the level
// drawn is the level shown; the key is left alone until the next choice.
int storedGraphicsLevel() {
    const int stored = prefkeys::Graphics.get();
    return stored >= 0 && stored < kGraphicsLevels ? stored : prefkeys::Graphics.def;
}
bool graphicsLevelStored() { return prefkeys::Graphics.exists(); }
void storeGraphicsLevel(int index) { prefkeys::Graphics.set(std::clamp(index, 0, kGraphicsLevels - 1)); }

int graphicsLevelForFrameTime(double milliseconds) {
    if (milliseconds <= 4.0) return 2;
    if (milliseconds <= 9.0) return 1;
    return 0;
}

DisplaySettings DisplaySettings::load() {
    DisplaySettings d;
    d.fullscreen = prefkeys::WindowFullscreen.get() != 0;
    d.width = std::clamp(prefkeys::WindowWidth.get(), 640, 7680);
    d.height = std::clamp(prefkeys::WindowHeight.get(), 360, 4320);
    d.vsync = prefkeys::VerticalSync.get() != 0;
    const int cap = prefkeys::FrameRateCap.get();
    d.frameRateCap = cap <= 0 ? 0 : std::clamp(cap, 20, 1000);
    d.frameCounter = prefkeys::ShowFrameTime.get() != 0;
    return d;
}

void DisplaySettings::save() const {
    prefkeys::WindowFullscreen.set(fullscreen ? 1 : 0);
    prefkeys::WindowWidth.set(width);
    prefkeys::WindowHeight.set(height);
    prefkeys::VerticalSync.set(vsync ? 1 : 0);
    prefkeys::FrameRateCap.set(frameRateCap);
    prefkeys::ShowFrameTime.set(frameCounter ? 1 : 0);
}

}  // namespace citydrive::render
