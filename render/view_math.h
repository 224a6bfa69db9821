// The matrices the window draws with. The engine's frame is left-handed (X right, Y up, Z
// forward), and so is OpenGL's clip space once the projection keeps +Z pointing into the screen:
// the perspective below maps view-space z in [near, far] to depth -1..1 without the sign flip a
// right-handed projection carries, so +X stays on the right of the picture with no mirroring.
#pragma once

#include <array>

#include "platform/core/math.h"

namespace citydrive::render {

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Column-major, as OpenGL takes it: m[column * 4 + row].
struct Mat4 {
    std::array<float, 16> m{};

    static Mat4 identity();
    float& at(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
    float at(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(Vec4 v) const;
    engine::Vec3 transformPoint(engine::Vec3 p) const;
};

// Translation × rotation × scale.
Mat4 worldMatrix(engine::Vec3 position, engine::Quat rotation, engine::Vec3 scale);
// From world space to the camera's space: x right, y up, z along the camera's forward.
Mat4 viewMatrix(engine::Vec3 cameraPosition, engine::Quat cameraRotation);
// Vertical field of view in degrees; aspect = width / height.
Mat4 perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);

// The 3×3 matrix that carries normals of an object placed with `rotation` and `scale`
// (rotation × scale⁻¹), column-major. A zero scale axis is treated as 1 so no NaN reaches the shader.
std::array<float, 9> normalMatrix(engine::Quat rotation, engine::Vec3 scale);

// Where a world point lands in a window of `size` pixels (origin top left, y down), and whether
// it lies in front of the camera within the clip planes.
struct ScreenPoint {
    engine::Vec2 pixel;
    bool visible = false;
};
ScreenPoint projectToWindow(const Mat4& viewProjection, engine::Vec3 world, engine::Vec2 size);

// The six planes of the view volume, for dropping objects that cannot be seen.
class Frustum {
  public:
    explicit Frustum(const Mat4& viewProjection);
    bool intersectsSphere(engine::Vec3 centre, float radius) const;

  private:
    std::array<Vec4, 6> m_planes;
};

}  // namespace citydrive::render
