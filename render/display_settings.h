// What a desktop player sets about the window, kept in the preference store (state/pref_keys.h):
// full screen, window size, vertical sync, a frame-rate cap, the frame-time counter, and the
// graphics level (the garage's "Graphics" key, shared with its graphics choice).
#pragma once

#include <string_view>

namespace citydrive::render {

// What each graphics level draws (docs/window.md has the table).
struct GraphicsLevel {
    int index = 1;                // 0 low, 1 medium, 2 high
    std::string_view name;        // "low", "medium", "high"
    float drawDistance = 1.f;     // share of the camera's far plane and layer distances
    float resolutionScale = 1.f;  // share of the window's pixels the 3D view is drawn at
    bool shadows = true;          // objects cast shadows (where the scene renderer draws them)
    bool effects = true;          // particles and the camera's screen effects
    int pointLights = 4;          // nearest point lights lit
    bool pixelLights = true;      // point lights lit at each pixel (else at the vertices)
    // A reduced 3D view is stretched smoothly (bilinear); else each of its pixels is repeated, which
    // costs a software renderer much less for a picture twice as small each way.
    bool smoothUpscale = true;
    // The fog is worked out at the shapes' vertices rather than at each pixel (the far edge of a
    // large face fogs a little differently).
    bool vertexFog = false;
    // The widgets are smoothed: their edges (Dear ImGui's anti-aliased fills and lines, a fringe of
    // thin triangles around every shape, a sixth of the widgets' drawing under a software
    // renderer) and their texts and icons (read bilinearly from the font atlas, a quarter more).
    bool smoothWidgets = true;
};

constexpr int kGraphicsLevels = 3;
// The level of an index, clamped into 0..2 (a stored value out of range reads as the nearest).
const GraphicsLevel& graphicsLevel(int index);
// The stored level ("Graphics"), or medium when the stored number is none of the three; the garage
// and the window write it.
int storedGraphicsLevel();
bool graphicsLevelStored();
void storeGraphicsLevel(int index);
// The first start's choice from a measured frame time (milliseconds for a plain frame of the
// first scene at the high level): the heavier scenes later cost several times that.
int graphicsLevelForFrameTime(double milliseconds);

struct DisplaySettings {
    bool fullscreen = false;
    int width = 1280;
    int height = 720;
    bool vsync = true;
    int frameRateCap = 0;  // frames a second; 0: none
    bool frameCounter = false;

    // The stored settings, each clamped to what a window can be (a size from 640×360 to 7680×4320,
    // a cap of 0 or 20..1000).
    static DisplaySettings load();
    void save() const;
};

}  // namespace citydrive::render
