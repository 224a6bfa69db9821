// The map of the city over the gameplay scene, drawn from what the scene shows (gameplay/city_map.h):
// a square minimap at the left of the screen, the player in its middle and the player's heading
// up, so a street ahead is a street up the map; and the full map of the city, north up, with a
// legend, opened and closed by M (or the pad's left shoulder). The streets, the player, the parked
// cars, the called car, the speed cameras, the cash and, during a jump mission, the ramps and the
// one to make for are marked; the target stays on the minimap's edge while it is beyond it.
//
// It only reads the scene. The minimap goes under the game's widgets (a pop-up covers it) and
// stands where no shown control is; the full map goes over everything.
#pragma once

#include <optional>
#include <string>

#include "gameplay/city_map.h"
#include "platform/core/math.h"
#include "render/ui_layout.h"
#include "render/ui_painter.h"

struct ImDrawList;

namespace citydrive::render {

// How a square of the screen shows the city: `half` pixels from the middle to each side show
// `metres` of the city, the world point `middle` is at `centre`, and the direction `heading`
// (degrees clockwise from north, +z) points up.
struct MapView {
    engine::Vec2 centre;
    float half = 80;
    float metres = 160;
    engine::Vec3 middle;
    float heading = 0;

    // Where a world point is drawn (window pixels, y down); off the square when it is farther.
    engine::Vec2 toScreen(engine::Vec3 world) const;
    bool inside(engine::Vec2 screen, float margin = 0) const;
};

// The colour each kind of marker is drawn in, and its line in the legend.
struct MarkerLook {
    unsigned colour;  // ImGui's packed RGBA
    const char* label;
};
MarkerLook markerLook(MapMarkerKind kind);

class Minimap {
  public:
    void toggleFull() { m_full = !m_full; }
    bool fullShown() const { return m_full && m_map.available(); }

    // Reads the scene for this frame (before the widgets are painted).
    void update(engine::Engine& engine) { m_map.update(engine); }
    // The minimap, where the layout leaves room for it (under the widgets).
    void drawCorner(ImDrawList& list, const UiLayout& layout, engine::Vec2 window, const UiFonts& fonts);
    // The full map with its legend (over everything), when it is open. Its title names the way to
    // close it on the device the player used last: M on the keyboard, the left shoulder on a pad.
    void drawFull(ImDrawList& list, engine::Vec2 window, const UiFonts& fonts, bool pad);

    const CityMap& map() const { return m_map; }
    // How the minimap showed the city in its last drawing; empty when it was not drawn.
    const std::optional<MapView>& cornerView() const { return m_corner; }
    const std::optional<MapView>& fullView() const { return m_fullView; }
    // The full map's title in its last drawing; empty when it was not drawn.
    const std::string& fullTitle() const { return m_fullTitle; }

    // The minimap's side and how much of the city it spans, in the canvases' 1280 × 720 reference
    // pixels and in metres from its middle to a side.
    static constexpr float kSide = 170;
    static constexpr float kMetres = 200;

  private:
    void drawMap(ImDrawList& list, const MapView& view, float uiScale) const;

    CityMap m_map;
    bool m_full = false;
    std::optional<MapView> m_corner, m_fullView;
    std::string m_fullTitle;
};

// Where the minimap stands: the first of its places at the left of the screen whose square
// covers no shown control (the mode buttons and the steering while driving, the stick on foot).
std::optional<engine::ScreenRect> minimapSpot(const UiLayout& layout, engine::Vec2 window);

}  // namespace citydrive::render
