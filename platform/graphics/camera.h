// Cameras, their per-layer draw distances and their screen effects, as the window reads them.
//
// Layer draw distances: 32 entries, one per layer; 0 means the camera's far clip plane. Low-memory
// phones shorten the far plane, and some layers (props, traffic) stop being drawn sooner still.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class CameraEffect;

class Camera : public Component {
  public:
    static constexpr int kLayerCount = 32;
    static constexpr std::string_view kMainCameraTag = "MainCamera";

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    // A sky: the background shades from backgroundColor at the horizon (where the fog meets it)
    // to this colour overhead. Alpha 0 keeps a plain background.
    Color skyColor = Color::clear();
    int cullingMask = ~0;  // the layers it draws
    float depth = 0;       // cameras are drawn in rising depth; the last one drawn is on top

    // A layer outside 0..31 raises an error.
    float layerCullDistance(int layer) const;
    void setLayerCullDistance(int layer, float distance);
    const std::array<float, kLayerCount>& layerCullDistances() const { return m_layerCull; }
    // The table must hold exactly 32 entries; any other size raises and leaves the old table.
    void setLayerCullDistances(std::span<const float> distances);
    // How far objects on the layer are drawn: the layer's distance when set (never past the far
    // plane), else the far plane. A layer outside 0..31 raises.
    float drawDistance(int layer) const;

    // The screen effects on this camera's object, enabled or not, in the order they were added.
    std::vector<CameraEffect*> effects() const;

    // The first enabled camera on a shown object tagged "MainCamera", in the order cameras were
    // enabled; nullptr when there is none.
    static Camera* main();

    void OnEnable() override;
    void OnDisable() override;

  private:
    std::array<float, kLayerCount> m_layerCull{};
};

enum class CameraEffectKind { WaterDistortion, ColorClamp };

// A screen effect the window applies after drawing the camera's view, while enabled.
class CameraEffect : public Component {
  public:
    virtual CameraEffectKind kind() const = 0;
    virtual std::string_view effectName() const = 0;
};

// Wobbles the picture as if seen through water.
class WaterDistortionEffect : public CameraEffect {
  public:
    float strength = 0.02f;  // displacement, as a share of the screen width
    float speed = 1;         // waves per second
    CameraEffectKind kind() const override { return CameraEffectKind::WaterDistortion; }
    std::string_view effectName() const override { return "WaterDistortion"; }
};

// Holds every colour channel of the picture between two colours.
class ColorClampEffect : public CameraEffect {
  public:
    Color low = Color::black();
    Color high{1.f, 0.35f, 0.35f, 1.f};
    CameraEffectKind kind() const override { return CameraEffectKind::ColorClamp; }
    std::string_view effectName() const override { return "ColorClamp"; }
};

}  // namespace engine
