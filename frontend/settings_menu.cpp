/*
 * Shows the stored settings and writes each new choice back to the preferences. OnEnable rebuilds
 * the size and cap lists and places the sliders; from then on a slider's position is an index into
 * those lists, so lists and sliders must change together. Each handler stores its value and calls
 * showToggles, which Update also runs every frame to pick up changes made elsewhere. Volume is
 * only displayed here, not stored.
 */
#include "frontend/settings_menu.h"

#include <algorithm>
#include <cmath>

#include "platform/device.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "state/pref_keys.h"
#include "state/remap_request.h"
#include "state/scene_refs.h"

namespace {

constexpr int kLevels = 3;

// Sizes a desktop player picks from: the common screen sizes up to 1440p, and 800 × 600 for an
// old monitor or a small window beside other work.
const std::vector<SettingsMenu::WindowSize> kSizes{{800, 600},  {1024, 576},  {1280, 720}, {1366, 768},
                                                   {1600, 900}, {1920, 1080}, {2560, 1440}};
// Caps a player picks from; 0 lets the frames run as fast as vertical sync (or the machine) does.
const std::vector<int> kCaps{0, 30, 60, 90, 120, 144, 240};

// Falls back without a log line, unlike frontend::storedIndex, because it runs every frame and
// would repeat the warning each time.
int storedLevel() {
    const int v = prefkeys::Graphics.get();
    return v >= 0 && v < kLevels ? v : prefkeys::Graphics.def;
}

// The limits are set before the value, so the index is measured against the new range. Setting it
// without notifying keeps a refresh from running the change handlers, which would store a value
// while the screen is still being filled.
void setSlider(const engine::Ref<engine::Slider>& s, std::size_t count, std::size_t index) {
    if (!s) return;
    s->minValue = 0;
    // count is unsigned, so 0 - 1 would wrap to a huge maximum.
    s->maxValue = static_cast<float>(count > 0 ? count - 1 : 0);
    s->wholeNumbers = true;
    s->setValueWithoutNotify(static_cast<float>(index));
}

// Rounds and clamps the position to a valid index: with seven entries, 6.4 and 9 both give 6. An
// empty list also returns 0, which is no valid index there, so callers compare the result with the
// list's size.
std::size_t sliderIndex(const engine::Ref<engine::Slider>& s, std::size_t count) {
    if (!s || count == 0) return 0;
    const float v = std::round(s->value());
    return static_cast<std::size_t>(std::clamp(v, 0.f, static_cast<float>(count - 1)));
}

const char* onOff(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

// Levels outside the range are clamped, so -1 reads as low and 7 as high.
std::string SettingsMenu::graphicsNote(int level) {
    // Kept to what the window's graphics levels really draw (a test holds the two together).
    switch (std::clamp(level, 0, kLevels - 1)) {
        case 0:
            return "Low: 3D view at 50 %, stretched; no shadows, no particles or effects; 1 lamp";
        case 1:
            return "Medium: 3D view at 70 %, smoothed; particles and effects, 2 lamps; no shadows";
        default:
            return "High: 3D view at 100 %; shadows, particles and effects, 4 lamps lit per pixel";
    }
}

std::string SettingsMenu::capText(int cap) { return cap <= 0 ? "NO CAP" : std::to_string(cap) + " FPS"; }

void SettingsMenu::OnEnable() { showStored(); }

void SettingsMenu::Update() { showToggles(); }

void SettingsMenu::showStored() {
    // A size or cap set elsewhere (by hand in the store, or an older choice) stays on offer, so
    // opening the screen never changes it.
    m_sizes = kSizes;
    const WindowSize stored{prefkeys::WindowWidth.get(), prefkeys::WindowHeight.get()};
    auto same = [&](const WindowSize& s) { return s.width == stored.width && s.height == stored.height; };
    if (std::none_of(m_sizes.begin(), m_sizes.end(), same)) {
        m_sizes.push_back(stored);
        // Ordered by area: a stored 1440 x 900 (1,296,000 pixels) lands between 1366 x 768
        // (1,049,088) and 1600 x 900 (1,440,000), at index 4. The stable sort keeps a stored size
        // behind a standard one of equal area.
        std::stable_sort(m_sizes.begin(), m_sizes.end(), [](const WindowSize& a, const WindowSize& b) {
            return a.width * a.height < b.width * b.height;
        });
    }
    // Searched after the sort, since sorting may have moved the stored size from the end.
    const auto sizeAt = std::find_if(m_sizes.begin(), m_sizes.end(), same);
    setSlider(WindowSizeSlider, m_sizes.size(), static_cast<std::size_t>(sizeAt - m_sizes.begin()));

    m_caps = kCaps;
    // A negative cap counts as 0, no cap, and so adds no entry. A stored 75 is added and sorted in
    // between 60 and 90, at index 3.
    const int cap = std::max(0, prefkeys::FrameRateCap.get());
    if (std::find(m_caps.begin(), m_caps.end(), cap) == m_caps.end()) {
        m_caps.push_back(cap);
        std::sort(m_caps.begin(), m_caps.end());
    }
    setSlider(FrameRateCapSlider, m_caps.size(),
              static_cast<std::size_t>(std::find(m_caps.begin(), m_caps.end(), cap) - m_caps.begin()));

    // With no stored volume the slider stays where it is, and the per cent text describes that
    // position.
    if (VolumeSlider && prefkeys::BGM.exists()) VolumeSlider->setValueWithoutNotify(prefkeys::BGM.get());
    refs::show(TiltChoice, engine::Device::hasTiltSensor());
    showToggles();
}

void SettingsMenu::showToggles() {
    const int level = storedLevel();
    for (std::size_t i = 0; i < GraphicsMarks.size(); ++i)
        refs::show(GraphicsMarks[i], static_cast<int>(i) == level);
    refs::setText(GraphicsNote, graphicsNote(level));
    // Size and cap texts come from the slider positions, not from the preferences, so they match
    // what the player sees on the slider.
    const std::size_t size = sliderIndex(WindowSizeSlider, m_sizes.size());
    if (size < m_sizes.size())
        refs::setText(WindowSizeValue,
                      std::to_string(m_sizes[size].width) + " x " + std::to_string(m_sizes[size].height));
    refs::setText(FullscreenValue, onOff(prefkeys::WindowFullscreen.get() != 0));
    refs::setText(VerticalSyncValue, onOff(prefkeys::VerticalSync.get() != 0));
    const std::size_t cap = sliderIndex(FrameRateCapSlider, m_caps.size());
    if (cap < m_caps.size()) refs::setText(FrameRateCapValue, capText(m_caps[cap]));
    refs::setText(FrameTimeValue, onOff(prefkeys::ShowFrameTime.get() != 0));
    refs::setText(RumbleValue, onOff(prefkeys::Rumble.get() != 0));
    // A stored choice none of the three reads as auto, the default.
    const int touch = prefkeys::OnScreenControls.get();
    for (std::size_t i = 0; i < OnScreenMarks.size(); ++i)
        refs::show(OnScreenMarks[i], static_cast<int>(i) == (touch >= 0 && touch <= 2 ? touch : 0));
    // Uses the position within the slider's range, rounded to the nearest whole: 0.456 shows as 46
    // %.
    if (VolumeSlider)
        refs::setText(
            VolumeValue,
            std::to_string(static_cast<int>(std::lround(VolumeSlider->normalizedValue() * 100))) + " %");
}

void SettingsMenu::SetGraphics(int level) {
    if (level < 0 || level >= kLevels) return;
    prefkeys::Graphics.set(level);
    showToggles();
}

void SettingsMenu::OnWindowSizeChanged() {
    const std::size_t i = sliderIndex(WindowSizeSlider, m_sizes.size());
    if (i >= m_sizes.size()) return;
    // Width and height come from the same entry, so the stored pair is always one that was
    // offered: index 2 of the standard list stores 1280 and 720.
    prefkeys::WindowWidth.set(m_sizes[i].width);
    prefkeys::WindowHeight.set(m_sizes[i].height);
    showToggles();
}

void SettingsMenu::ToggleFullscreen() {
    // Any value other than 0 counts as on, so the first toggle turns it to 0; the other toggles
    // work alike.
    prefkeys::WindowFullscreen.set(prefkeys::WindowFullscreen.get() != 0 ? 0 : 1);
    showToggles();
}

void SettingsMenu::ToggleVerticalSync() {
    prefkeys::VerticalSync.set(prefkeys::VerticalSync.get() != 0 ? 0 : 1);
    showToggles();
}

void SettingsMenu::OnFrameRateCapChanged() {
    const std::size_t i = sliderIndex(FrameRateCapSlider, m_caps.size());
    if (i >= m_caps.size()) return;
    prefkeys::FrameRateCap.set(m_caps[i]);
    showToggles();
}

void SettingsMenu::ToggleFrameTime() {
    prefkeys::ShowFrameTime.set(prefkeys::ShowFrameTime.get() != 0 ? 0 : 1);
    showToggles();
}

void SettingsMenu::ToggleRumble() {
    prefkeys::Rumble.set(prefkeys::Rumble.get() != 0 ? 0 : 1);
    showToggles();
}

void SettingsMenu::SetOnScreenControls(int choice) {
    // An unknown choice is dropped and the stored one stays in force.
    if (choice < 0 || choice > 2) return;
    prefkeys::OnScreenControls.set(choice);
    showToggles();
}

void SettingsMenu::OpenControls() { remaprequest::ask(); }
