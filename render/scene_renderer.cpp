#include "render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/graphics/camera.h"

namespace citydrive::render {

using engine::Camera;
using engine::Color;
using engine::MeshKind;
using engine::MeshRenderer;
using engine::Vec3;

namespace {

// Light reaching surfaces that face away from every lamp: enough that a scene lit by one sun
// still shows the shape of what stands in its shadow.
constexpr float kAmbient = 0.38f;
// A scene without a directional light gets this soft light from above and behind the viewer,
// so shapes still read.
constexpr float kFallbackSun = 0.55f;
constexpr int kMaxPointLights = 4;
// Objects fade into the background over the last share of their layer's draw distance, so a
// house that stops being drawn does not blink out.
constexpr float kFadeShare = 0.15f;
// A sphere, capsule or cylinder whose width on screen is at most this many pixels of the picture
// drawn is drawn with its coarse mesh.
constexpr float kCoarseBelowPixels = 48;
// Solid triangles sent to the software renderer's threads at a time for each 640 × 360 pixels of
// the picture (a city block is about 5,000): each part costs the threads a pass over the
// picture's tiles, so a larger picture takes larger parts.
constexpr int kFlushTriangles = 3000;
constexpr float kFlushPixels = 640.f * 360.f;
// Shadows are flat copies of a shape pressed onto the street along the sun, so they are cast only
// by what stands near: beyond this the patch is a few pixels a player would not miss.
constexpr float kShadowDistance = 60;
// A shape wider than this is a building or a block's merged props: its own dark sides already
// read as shade, and its flattened copy would lie across the roofs and yards around it.
constexpr float kShadowMaxRadius = 12;
// How much of the light a shadow takes away from the street under it.
constexpr float kShadowDarkness = 0.45f;
// The height shadows are laid at: the city's streets are flat, their asphalt, markings and
// pavements a few centimetres up, so a plane just over the highest of them shows on all.
constexpr float kShadowGroundY = 0.08f;
// A sun lower than this over the horizon would stretch a shadow across the city.
constexpr float kShadowLowestSun = 0.2f;

// The lit shapes. The ambient and the sun are lit at the vertices: every face of the boxes and
// triangle lists is flat, so a directional light is the same there as at each pixel, and shading
// the pixels (nearly all of a software renderer's frame) is left with the colour and the fog.
// Point lights are lit per pixel when the level asks for it (a lamp's pool on a two-triangle
// road), else at the vertices with the sun.
const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aShade;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform vec3 uCameraPosition;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec4 uColor;
uniform vec3 uEmission;
out vec3 vFromCamera;
// Lit at the vertices: the finished colour (material, vertex colour, shade, light, emission).
// Lit at the pixels: the vertex colour and its shade.
out vec4 vColor;
#if PIXEL_LIGHTS
out vec3 vLight;
out vec3 vNormal;
#else
uniform int uPointCount;
uniform vec4 uPointPositionRange[4];
uniform vec3 uPointColor[4];
#endif
#if VERTEX_FOG
uniform vec3 uFogColor;
uniform vec4 uFog;
#endif
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vFromCamera = world.xyz - uCameraPosition;
    vec3 n = normalize(uNormalMatrix * aNormal);
    // Light both faces: custom triangle lists come in either winding.
    if (dot(n, vFromCamera) > 0.0) n = -n;
    vec3 light = uAmbient + uSunColor * max(dot(n, -uSunDirection), 0.0);
#if PIXEL_LIGHTS
    vNormal = n;
    vLight = light;
    vColor = vec4(aColor.rgb * aShade, aColor.a);
#else
    for (int i = 0; i < uPointCount; ++i) {
        vec3 d = uPointPositionRange[i].xyz - world.xyz;
        float range = max(uPointPositionRange[i].w, 0.001);
        float falloff = clamp(1.0 - length(d) / range, 0.0, 1.0);
        light += uPointColor[i] * max(dot(n, normalize(d)), 0.0) * falloff * falloff;
    }
    vColor = vec4(uColor.rgb * aColor.rgb * aShade * light + uEmission, uColor.a * aColor.a);
#if VERTEX_FOG
    float distance = length(vFromCamera);
    float t = clamp(max(distance * uFog.x + uFog.y, distance * uFog.z + uFog.w), 0.0, 1.0);
    vColor.rgb = mix(vColor.rgb, uFogColor, t * t * (3.0 - 2.0 * t));
#endif
#endif
    gl_Position = uViewProjection * world;
}
)";

// The fog is two ramps over the distance from the camera (the far plane's and the layer's fade),
// each a straight line in the distance, taken at the larger and smoothed once: the same as the
// larger of two smoothsteps, for a few operations a pixel.
const char* kLitFragment = R"(
in vec3 vFromCamera;
in vec4 vColor;
uniform vec3 uFogColor;
uniform vec4 uFog;  // the two ramps, each as slope and offset over metres from the camera
#if PIXEL_LIGHTS
in vec3 vLight;
in vec3 vNormal;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uCameraPosition;
uniform int uPointCount;
uniform vec4 uPointPositionRange[4];
uniform vec3 uPointColor[4];
#endif
out vec4 fragColor;
void main() {
#if PIXEL_LIGHTS
    vec3 world = uCameraPosition + vFromCamera;
    vec3 light = vLight;
    vec3 n = normalize(vNormal);
    for (int i = 0; i < uPointCount; ++i) {
        vec3 d = uPointPositionRange[i].xyz - world;
        float range = max(uPointPositionRange[i].w, 0.001);
        float falloff = clamp(1.0 - length(d) / range, 0.0, 1.0);
        light += uPointColor[i] * max(dot(n, normalize(d)), 0.0) * falloff * falloff;
    }
    vec4 colour = vec4(uColor.rgb * vColor.rgb * light + uEmission, uColor.a * vColor.a);
#else
    vec4 colour = vColor;
#endif
#if VERTEX_FOG
    fragColor = colour;
#else
    float distance = length(vFromCamera);
    float t = clamp(max(distance * uFog.x + uFog.y, distance * uFog.z + uFog.w), 0.0, 1.0);
    float fog = t * t * (3.0 - 2.0 * t);
    fragColor = vec4(mix(colour.rgb, uFogColor, fog), colour.a);
#endif
}
)";

// A shape pressed flat onto the street along the sun: every vertex slides down the sun's direction
// to the ground's height; a vertex already under it is lifted straight up to it.
const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform vec3 uSunDirection;  // pointing down, away from the sun
uniform float uGroundY;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    float above = max(world.y - uGroundY, 0.0);
    vec3 ground = world.xyz + uSunDirection * (above / -uSunDirection.y);
    ground.y = uGroundY;
    gl_Position = uViewProjection * vec4(ground, 1.0);
}
)";

const char* kShadowFragment = R"(#version 330 core
uniform float uDarkness;
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 0.0, 0.0, uDarkness); }
)";

// The sky: a grid over the screen on the far plane, each vertex shaded by how far above the
// horizon it looks, the pixels only blending their corners' colours (the gradient is smooth, so a
// grid of a few dozen rows shows it as the same). It is drawn after the solid shapes, where the
// depth buffer is still clear, so only the pixels that show sky pay for it.
constexpr int kSkyColumns = 8;
constexpr int kSkyRows = 32;
const char* kSkyVertex = R"(#version 330 core
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uForward;
uniform vec2 uHalfExtent;  // tan of half the field of view, across and up
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform ivec2 uCells;
out vec3 vColor;
void main() {
    // Six corners a cell, two triangles, cells row by row.
    int cell = gl_VertexID / 6, corner = gl_VertexID % 6;
    int dx = (corner == 1 || corner == 2 || corner == 4) ? 1 : 0;
    int dy = (corner == 2 || corner == 4 || corner == 5) ? 1 : 0;
    vec2 p = vec2(cell % uCells.x + dx, cell / uCells.x + dy) / vec2(uCells) * 2.0 - 1.0;
    vec3 ray = normalize(uForward + uRight * p.x * uHalfExtent.x + uUp * p.y * uHalfExtent.y);
    vColor = mix(uHorizon, uZenith, smoothstep(0.0, 0.55, ray.y));
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aCentre;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in float aSize;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vec3 p = aCentre + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * aSize;
    vCorner = aCorner;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(p, 1.0);
}
)";

const char* kParticleFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float d = length(vCorner) * 2.0;
    float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, d));
    if (a <= 0.002) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

const char* kPostVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    // One triangle that covers the screen.
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kPostFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform int uWater;
uniform float uStrength;
uniform float uPhase;
uniform int uClamp;
uniform vec3 uLow;
uniform vec3 uHigh;
out vec4 fragColor;
void main() {
    vec2 uv = vUv;
    vec3 tint = vec3(1.0);
    if (uWater == 1) {
        uv.x += sin(uv.y * 23.0 + uPhase) * uStrength;
        uv.y += cos(uv.x * 17.0 + uPhase * 0.8) * uStrength * 0.5;
        uv = clamp(uv, vec2(0.001), vec2(0.999));
        tint = vec3(0.82, 0.95, 1.08);
    }
    vec3 c = texture(uScene, uv).rgb * tint;
    if (uClamp == 1) c = clamp(c, uLow, uHigh);
    fragColor = vec4(c, 1.0);
}
)";

Vec3 rgb(Color c) { return {c.r, c.g, c.b}; }

bool isLive(const engine::Component& c) { return c.isActiveAndEnabled() && !c.destroyPending(); }

std::uint64_t hashTriangles(const std::vector<Vec3>& t) {
    std::uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
    for (std::size_t i = 0; i < t.size() * sizeof(Vec3); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

float hash01(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return static_cast<float>(x & 0xffffff) / static_cast<float>(0x1000000);
}

}  // namespace

engine::Camera* viewCamera(const engine::GraphicsModel* model) {
    if (!model) return nullptr;
    if (Camera* c = Camera::main()) return c;
    Camera* best = nullptr;
    for (Camera* c : model->cameras())
        if (c && isLive(*c) && (!best || c->depth >= best->depth)) best = c;
    return best;
}

float WorldBounds::distanceFrom(Vec3 p) const {
    const Vec3 local = rotation.inverse() * (p - centre);
    const Vec3 out{std::max(std::fabs(local.x) - halfSize.x, 0.f),
                   std::max(std::fabs(local.y) - halfSize.y, 0.f),
                   std::max(std::fabs(local.z) - halfSize.z, 0.f)};
    return out.magnitude();
}

WorldBounds WorldBounds::of(Vec3 min, Vec3 max, Vec3 position, engine::Quat rotation, Vec3 scale) {
    const Vec3 mid = Vec3::scale((min + max) * 0.5f, scale);
    const Vec3 half = Vec3::scale((max - min) * 0.5f, scale);
    return {position + rotation * mid, rotation, {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)}};
}

bool withinDrawDistance(const Camera& camera, const MeshRenderer& renderer, const WorldBounds& bounds,
                        float share) {
    const int layer = renderer.gameObject().layer();
    if ((camera.cullingMask & (1 << layer)) == 0) return false;
    return bounds.distanceFrom(camera.transform().position()) <= camera.drawDistance(layer) * share;
}

SceneRenderer::~SceneRenderer() {
    for (auto& [k, m] : m_primitives) release(m);
    for (auto& [k, m] : m_custom) release(m.mesh);
    for (auto& [k, m] : m_assets) release(m.mesh);
    if (m_particleVbo) glDeleteBuffers(1, &m_particleVbo);
    if (m_particleVao) glDeleteVertexArrays(1, &m_particleVao);
    if (m_postVao) glDeleteVertexArrays(1, &m_postVao);
    if (m_sceneCopy) glDeleteTextures(1, &m_sceneCopy);
}

bool SceneRenderer::init(std::string& error) {
    if (!m_litVertex.build(false, false, error) || !m_litPixel.build(true, false, error) ||
        !m_litVertexFog.build(false, true, error))
        return false;
    if (!m_particle.build(kParticleVertex, kParticleFragment, error)) return false;
    if (!m_post.build(kPostVertex, kPostFragment, error)) return false;
    if (!m_sky.build(kSkyVertex, kSkyFragment, error)) return false;
    if (!m_shadow.build(kShadowVertex, kShadowFragment, error)) return false;

    glGenVertexArrays(1, &m_particleVao);
    glGenBuffers(1, &m_particleVbo);
    glBindVertexArray(m_particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
    const GLsizei stride = 10 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);

    glGenVertexArrays(1, &m_postVao);
    return true;
}

bool SceneRenderer::LitProgram::build(bool pixelLights, bool vertexFog, std::string& error) {
    const std::string header = std::string("#version 330 core\n#define PIXEL_LIGHTS ") +
                               (pixelLights ? "1" : "0") + "\n#define VERTEX_FOG " +
                               (vertexFog && !pixelLights ? "1" : "0") + "\n";
    if (!program.build((header + kLitVertex).c_str(), (header + kLitFragment).c_str(), error)) return false;
    model = program.uniform("uModel");
    normal = program.uniform("uNormalMatrix");
    color = program.uniform("uColor");
    emission = program.uniform("uEmission");
    fog = program.uniform("uFog");
    return true;
}

SceneRenderer::GpuMesh SceneRenderer::upload(const MeshData& data) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)), data.indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, shade)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, color)));
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(data.indices.size());
    if (!data.vertices.empty()) m.boundsMin = m.boundsMax = data.vertices.front().position;
    for (const MeshVertex& v : data.vertices) {
        const Vec3 q = v.position;
        m.boundsMin = {std::min(m.boundsMin.x, q.x), std::min(m.boundsMin.y, q.y),
                       std::min(m.boundsMin.z, q.z)};
        m.boundsMax = {std::max(m.boundsMax.x, q.x), std::max(m.boundsMax.y, q.y),
                       std::max(m.boundsMax.z, q.z)};
    }
    return m;
}

void SceneRenderer::release(GpuMesh& m) {
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = {};
}

const SceneRenderer::GpuMesh& SceneRenderer::primitive(MeshKind kind, float capsuleHeight, bool coarse) {
    const int quarters = kind == MeshKind::Capsule ? static_cast<int>(std::lround(capsuleHeight * 4)) : 0;
    const auto key = std::make_tuple(static_cast<int>(kind), quarters, coarse);
    auto it = m_primitives.find(key);
    if (it == m_primitives.end())
        it = m_primitives.emplace(key, upload(primitiveMesh(kind, capsuleHeight, coarse))).first;
    return it->second;
}

const SceneRenderer::GpuMesh* SceneRenderer::custom(const MeshRenderer& r) {
    if (r.triangles.size() < 3) return nullptr;
    CustomMesh& c = m_custom[r.instanceId()];
    const std::uint64_t h = hashTriangles(r.triangles);
    if (!c.mesh.vao || c.size != r.triangles.size() || c.hash != h) {
        release(c.mesh);
        c.mesh = upload(triangleMesh(r.triangles));
        c.size = r.triangles.size();
        c.hash = h;
    }
    c.lastFrame = m_frame;
    return &c.mesh;
}

const SceneRenderer::GpuMesh* SceneRenderer::asset(const MeshRenderer& r) {
    if (!r.meshAsset || r.meshAsset->indices().empty()) return nullptr;
    auto it = m_assets.find(r.meshAsset->id());
    if (it == m_assets.end()) {
        it = m_assets.emplace(r.meshAsset->id(), AssetMesh{upload(assetMesh(*r.meshAsset)), r.meshAsset})
                 .first;
        ++m_stats.meshUploads;
    }
    return &it->second.mesh;
}

void SceneRenderer::drawSky(const Camera& camera, float aspect) {
    const engine::Transform& t = camera.transform();
    const float halfUp = std::tan(camera.fieldOfView * 0.5f * engine::kPi / 180.f);
    const Vec3 r = t.right(), u = t.up(), f = t.forward();
    const Color h = camera.backgroundColor, z = camera.skyColor;
    m_sky.use();
    glUniform3f(m_sky.uniform("uRight"), r.x, r.y, r.z);
    glUniform3f(m_sky.uniform("uUp"), u.x, u.y, u.z);
    glUniform3f(m_sky.uniform("uForward"), f.x, f.y, f.z);
    glUniform2f(m_sky.uniform("uHalfExtent"), halfUp * aspect, halfUp);
    glUniform3f(m_sky.uniform("uHorizon"), h.r, h.g, h.b);
    glUniform3f(m_sky.uniform("uZenith"), z.r, z.g, z.b);
    glUniform2i(m_sky.uniform("uCells"), kSkyColumns, kSkyRows);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glBindVertexArray(m_postVao);
    glDrawArrays(GL_TRIANGLES, 0, kSkyColumns * kSkyRows * 6);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

void SceneRenderer::warmUp() {
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (std::find(m_warmed.begin(), m_warmed.end(), target) != m_warmed.end()) return;
    m_warmed.push_back(target);
    // Drawn before the frame's clear, so none of it stays: a box in the middle of the picture
    // with each program and state the frame uses, the sky, a shadow, particles and the effects.
    const Mat4 identity = Mat4::identity();
    const std::array<float, 9> normal = normalMatrix(engine::Quat::identity(), Vec3::one());
    const GpuMesh& box = primitive(MeshKind::Box, 2);
    auto solid = [] {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    };
    auto blended = [] {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    };
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    for (const LitProgram* lit : {&m_litVertex, &m_litPixel, &m_litVertexFog}) {
        lit->program.use();
        glUniformMatrix4fv(lit->program.uniform("uViewProjection"), 1, GL_FALSE, identity.m.data());
        glUniformMatrix4fv(lit->model, 1, GL_FALSE, identity.m.data());
        glUniformMatrix3fv(lit->normal, 1, GL_FALSE, normal.data());
        glBindVertexArray(box.vao);
        solid();
        glDrawElements(GL_TRIANGLES, box.count, GL_UNSIGNED_INT, nullptr);
        blended();
        glDrawElements(GL_TRIANGLES, box.count, GL_UNSIGNED_INT, nullptr);
    }
    // The sky, as drawSky leaves the state.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    m_sky.use();
    glUniform2i(m_sky.uniform("uCells"), 1, 1);
    glBindVertexArray(m_postVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // A shadow, with its stencil, nudge and blend.
    m_shadow.use();
    glUniformMatrix4fv(m_shadow.uniform("uViewProjection"), 1, GL_FALSE, identity.m.data());
    glUniformMatrix4fv(m_shadow.uniform("uModel"), 1, GL_FALSE, identity.m.data());
    glUniform3f(m_shadow.uniform("uSunDirection"), 0, -1, 0);
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.f, -2.f);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glBindVertexArray(box.vao);
    glDrawElements(GL_TRIANGLES, box.count, GL_UNSIGNED_INT, nullptr);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // A particle in the middle.
    blended();
    m_particle.use();
    glUniformMatrix4fv(m_particle.uniform("uViewProjection"), 1, GL_FALSE, identity.m.data());
    glUniform3f(m_particle.uniform("uCameraRight"), 1, 0, 0);
    glUniform3f(m_particle.uniform("uCameraUp"), 0, 1, 0);
    std::array<float, 60> quad{};
    static constexpr float kCorners[6][2] = {{-.5f, -.5f}, {.5f, -.5f}, {.5f, .5f},
                                             {-.5f, -.5f}, {.5f, .5f},  {-.5f, .5f}};
    for (std::size_t i = 0; i < 6; ++i) {
        float* v = quad.data() + i * 10;
        v[3] = kCorners[i][0];
        v[4] = kCorners[i][1];
        v[5] = 0.5f;
        v[6] = v[7] = v[8] = v[9] = 1;
    }
    glBindVertexArray(m_particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // The screen effects' pass over a copy of the picture.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (!m_sceneCopy) glGenTextures(1, &m_sceneCopy);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_sceneCopy);
    if (m_copyWidth == 0) {
        const std::uint32_t texel = 0;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_copyWidth = m_copyHeight = 1;
    }
    m_post.use();
    glUniform1i(m_post.uniform("uScene"), 0);
    glBindVertexArray(m_postVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void SceneRenderer::draw(engine::Engine& engine, int width, int height) {
    ++m_frame;
    m_stats = {};
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    warmUp();

    const engine::GraphicsModel* model = engine.findService<engine::GraphicsModel>();
    Camera* camera = viewCamera(model);
    const Color bg = camera ? camera->backgroundColor : Color::black();
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!camera) return;
    m_stats.camera = true;

    const engine::Transform& ct = camera->transform();
    const Vec3 camPos = ct.position();
    const engine::Quat camRot = ct.rotation();
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.f;
    const Mat4 viewProj =
        perspective(camera->fieldOfView, aspect, camera->nearClipPlane, camera->farClipPlane) *
        viewMatrix(camPos, camRot);
    const Frustum frustum(viewProj);
    // Pixels of the picture's height that a metre spans one metre ahead.
    const float pixelsPerMetreAtOne =
        static_cast<float>(height) / (2.f * std::tan(camera->fieldOfView * 0.5f * engine::kPi / 180.f));

    // ---- what is drawn --------------------------------------------------------------------------
    m_opaque.clear();
    m_transparent.clear();
    for (const MeshRenderer* r : model->renderers()) {
        if (!r || !isLive(*r)) continue;
        if ((camera->cullingMask & (1 << r->gameObject().layer())) == 0) {
            ++m_stats.beyondDrawDistance;
            continue;
        }
        const engine::Transform& t = r->transform();
        float capsule = 2;
        const GpuMesh* mesh = nullptr;
        if (r->mesh == MeshKind::Custom) {
            mesh = custom(*r);
        } else if (r->mesh == MeshKind::Asset) {
            // A shared mesh is uploaded as soon as its renderer is in the scene, seen or not: a
            // city block's mesh uploaded as it came into view made that frame a slow one.
            mesh = asset(*r);
        } else {
            if (r->mesh == MeshKind::Capsule) capsule = capsuleHeightFor(r->size);
            mesh = &primitive(r->mesh, capsule);
        }
        if (!mesh || mesh->count == 0) continue;
        const Vec3 boundsMin = mesh->boundsMin, boundsMax = mesh->boundsMax;
        const Vec3 scale = Vec3::scale(t.lossyScale(), meshScale(r->mesh, r->size, capsule));
        const Vec3 pos = t.position();
        const engine::Quat rot = t.rotation();
        const WorldBounds bounds = WorldBounds::of(boundsMin, boundsMax, pos, rot, scale);
        if (!withinDrawDistance(*camera, *r, bounds, m_quality.drawDistance)) {
            ++m_stats.beyondDrawDistance;
            continue;
        }
        const float radius = bounds.halfSize.magnitude();
        if (!frustum.intersectsSphere(bounds.centre, radius)) {
            ++m_stats.outsideView;
            continue;
        }
        // A round shape whose outline spans few pixels looks the same with a quarter of the
        // triangles, and under a software renderer every small triangle costs.
        const float distance = Vec3::distance(pos, camPos);
        const float nearest = bounds.distanceFrom(camPos);
        if (r->mesh == MeshKind::Sphere || r->mesh == MeshKind::Capsule || r->mesh == MeshKind::Cylinder) {
            const float across = std::max(std::fabs(scale.x), std::fabs(scale.z));
            if (across * pixelsPerMetreAtOne <=
                kCoarseBelowPixels * std::max(nearest, camera->nearClipPlane)) {
                mesh = &primitive(r->mesh, capsule, true);
                ++m_stats.coarse;
            }
        }
        DrawItem item{r,
                      mesh,
                      worldMatrix(pos, rot, scale),
                      normalMatrix(rot, scale),
                      distance,
                      nearest,
                      camera->drawDistance(r->gameObject().layer()) * m_quality.drawDistance,
                      bounds.centre,
                      radius};
        const float alpha = r->materialCount() > 0 ? r->drawnMaterial(0).color.a : 1.f;
        (alpha < 0.999f ? m_transparent : m_opaque).push_back(item);
    }
    // Solid shapes nearest first, so the depth test spares the shading of what they hide (a city
    // block stands behind every car and lamp post).
    std::sort(m_opaque.begin(), m_opaque.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.nearest < b.nearest; });
    std::sort(m_transparent.begin(), m_transparent.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });

    // ---- lights ---------------------------------------------------------------------------------
    Vec3 sunDir = (camRot * Vec3{0.35f, -1.f, 0.6f}).normalized();
    Vec3 sunColor{kFallbackSun, kFallbackSun, kFallbackSun};
    struct Point {
        Vec3 pos;
        float range;
        Vec3 color;
        float distance;
    };
    std::vector<Point> points;
    bool haveSun = false;
    for (const engine::Light* l : model->lights()) {
        if (!l || !isLive(*l)) continue;
        const Vec3 c = rgb(l->color) * std::max(l->intensity, 0.f);
        if (l->type == engine::LightType::Directional) {
            if (haveSun) continue;
            haveSun = true;
            sunDir = l->transform().forward().normalized();
            sunColor = c;
        } else {
            const Vec3 p = l->transform().position();
            points.push_back({p, l->range, c, Vec3::distance(p, camPos)});
        }
    }
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.distance < b.distance; });
    const std::size_t lit = static_cast<std::size_t>(std::clamp(m_quality.pointLights, 0, kMaxPointLights));
    if (points.size() > lit) points.resize(lit);

    // Lighting a shape's pixels pays only where a lamp reaches it: the rest, a city's whole
    // daytime street, looks the same lit at the vertices.
    if (m_quality.pixelLights && !points.empty()) {
        auto reached = [&](DrawItem& it) {
            for (const Point& p : points)
                if (Vec3::distance(it.centre, p.pos) < std::max(p.range, 0.f) + it.radius) it.pixelLit = true;
        };
        std::for_each(m_opaque.begin(), m_opaque.end(), reached);
        std::for_each(m_transparent.begin(), m_transparent.end(), reached);
    }
    const LitProgram* vertexLit = m_quality.vertexFog ? &m_litVertexFog : &m_litVertex;
    for (const LitProgram* program : {static_cast<const LitProgram*>(&m_litPixel), vertexLit}) {
        const GlProgram& shapes = program->program;
        shapes.use();
        glUniformMatrix4fv(shapes.uniform("uViewProjection"), 1, GL_FALSE, viewProj.m.data());
        glUniform3f(shapes.uniform("uCameraPosition"), camPos.x, camPos.y, camPos.z);
        glUniform3f(shapes.uniform("uSunDirection"), sunDir.x, sunDir.y, sunDir.z);
        glUniform3f(shapes.uniform("uSunColor"), sunColor.x, sunColor.y, sunColor.z);
        glUniform3f(shapes.uniform("uAmbient"), kAmbient, kAmbient, kAmbient);
        glUniform3f(shapes.uniform("uFogColor"), bg.r, bg.g, bg.b);
        glUniform1i(shapes.uniform("uPointCount"), static_cast<GLint>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            std::string idx = "[";
            idx.append(std::to_string(i)).append("]");
            glUniform4f(shapes.uniform(("uPointPositionRange" + idx).c_str()), points[i].pos.x,
                        points[i].pos.y, points[i].pos.z, points[i].range);
            glUniform3f(shapes.uniform(("uPointColor" + idx).c_str()), points[i].color.x, points[i].color.y,
                        points[i].color.z);
        }
    }
    m_lit = vertexLit;
    auto useFor = [&](const DrawItem& it) {
        const LitProgram* want = it.pixelLit ? &m_litPixel : vertexLit;
        if (want != m_lit) {
            m_lit = want;
            m_lit->program.use();
        }
    };

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    const float far = camera->farClipPlane * m_quality.drawDistance;
    // A ramp from 0 at `start` to 1 at `end`, as slope and offset.
    auto ramp = [](float start, float end) {
        const float slope = 1.f / std::max(end - start, 1e-4f);
        return std::make_pair(slope, -start * slope);
    };
    auto setFog = [&](float fadeEnd) {
        const auto [fogSlope, fogOffset] = ramp(far * 0.55f, far * 1.001f);
        const auto [fadeSlope, fadeOffset] = ramp(fadeEnd * (1 - kFadeShare), fadeEnd * 1.001f);
        glUniform4f(m_lit->fog, fogSlope, fogOffset, fadeSlope, fadeOffset);
    };
    // A software renderer shades what was drawn only once it is flushed to its threads; handing
    // them the solid shapes in parts lets them shade one part while this thread transforms the
    // next, instead of waiting for the whole view.
    const int part = kFlushTriangles *
                     std::max(1, static_cast<int>(std::lround(static_cast<float>(width) *
                                                              static_cast<float>(height) / kFlushPixels)));
    int sinceFlush = 0;
    for (const DrawItem& it : m_opaque) {
        useFor(it);
        setFog(it.fadeEnd);
        drawItem(it);
        sinceFlush += it.mesh->count / 3;
        if (sinceFlush >= part) {
            glFlush();
            sinceFlush = 0;
        }
    }
    if (camera->skyColor.a > 0) {
        drawSky(*camera, aspect);
        m_lit->program.use();
    }
    if (m_quality.shadows) {
        drawShadows(viewProj, sunDir);
        m_lit->program.use();
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const DrawItem& it : m_transparent) {
        useFor(it);
        setFog(it.fadeEnd);
        drawItem(it);
    }
    m_stats.drawn = static_cast<int>(m_opaque.size() + m_transparent.size());
    for (const std::vector<DrawItem>* items : {&m_opaque, &m_transparent})
        for (const DrawItem& it : *items) m_stats.triangles += it.mesh->count / 3;

    if (m_quality.effects) drawParticles(*model, *camera, viewProj);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    applyEffects(engine, *camera, width, height);

    // A shared mesh's buffers go with the last renderer that held it.
    for (auto it = m_assets.begin(); it != m_assets.end();) {
        if (it->second.asset.expired()) {
            release(it->second.mesh);
            it = m_assets.erase(it);
        } else {
            ++it;
        }
    }
    m_stats.sharedMeshes = static_cast<int>(m_assets.size());

    // Triangle lists of renderers that are gone are let go after a few seconds unseen.
    for (auto it = m_custom.begin(); it != m_custom.end();) {
        if (m_frame - it->second.lastFrame > 300) {
            release(it->second.mesh);
            it = m_custom.erase(it);
        } else {
            ++it;
        }
    }
}

void SceneRenderer::drawShadows(const Mat4& viewProj, Vec3 sunDir) {
    if (sunDir.y > -kShadowLowestSun) return;
    bool begun = false;
    for (const DrawItem& it : m_opaque) {
        if (!it.renderer->castShadows || it.distance > kShadowDistance || it.radius > kShadowMaxRadius)
            continue;
        if (it.centre.y + it.radius < kShadowGroundY) continue;
        if (!begun) {
            begun = true;
            m_shadow.use();
            glUniformMatrix4fv(m_shadow.uniform("uViewProjection"), 1, GL_FALSE, viewProj.m.data());
            glUniform3f(m_shadow.uniform("uSunDirection"), sunDir.x, sunDir.y, sunDir.z);
            glUniform1f(m_shadow.uniform("uDarkness"), kShadowDarkness);
            glUniform1f(m_shadow.uniform("uGroundY"), kShadowGroundY);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            glDepthMask(GL_FALSE);
            // Drawn over the street's own depth, nudged towards the camera so it does not flicker
            // against it; each pixel darkens once however many shapes (or faces of one shape)
            // fall on it.
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1.f, -2.f);
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_EQUAL, 0, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        }
        glUniformMatrix4fv(m_shadow.uniform("uModel"), 1, GL_FALSE, it.model.m.data());
        glBindVertexArray(it.mesh->vao);
        glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
        ++m_stats.shadows;
    }
    if (!begun) return;
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::drawItem(const DrawItem& item) {
    const MeshRenderer& r = *item.renderer;
    auto setMaterial = [&](const engine::Material& mat) {
        const Vec3 emission =
            mat.isKeywordEnabled(engine::Material::kEmissionKeyword) ? rgb(mat.emissionColor) : Vec3{};
        glUniform4f(m_lit->color, mat.color.r, mat.color.g, mat.color.b, std::clamp(mat.color.a, 0.f, 1.f));
        glUniform3f(m_lit->emission, emission.x, emission.y, emission.z);
    };
    const engine::Material white;
    glUniformMatrix4fv(m_lit->model, 1, GL_FALSE, item.model.m.data());
    glUniformMatrix3fv(m_lit->normal, 1, GL_FALSE, item.normal.data());
    glBindVertexArray(item.mesh->vao);
    if (r.mesh == MeshKind::Asset) {
        for (const engine::MeshAsset::Range& range : r.meshAsset->ranges()) {
            setMaterial(range.slot < r.materialCount() ? r.drawnMaterial(range.slot) : white);
            glDrawElements(
                GL_TRIANGLES, range.indexCount, GL_UNSIGNED_INT,
                reinterpret_cast<void*>(static_cast<std::size_t>(range.firstIndex) * sizeof(std::uint32_t)));
        }
        return;
    }
    setMaterial(r.materialCount() > 0 ? r.drawnMaterial(0) : white);
    if (r.mesh == MeshKind::Box && r.materialCount() >= 2) {
        // A box stands in for a model with parts: its rear face (the last one built) wears the
        // second slot, so a car made of a box shows its brake lights.
        glDrawElements(GL_TRIANGLES, kBoxRearFirstIndex, GL_UNSIGNED_INT, nullptr);
        setMaterial(r.drawnMaterial(1));
        glDrawElements(GL_TRIANGLES, item.mesh->count - kBoxRearFirstIndex, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(kBoxRearFirstIndex * sizeof(std::uint32_t)));
        return;
    }
    glDrawElements(GL_TRIANGLES, item.mesh->count, GL_UNSIGNED_INT, nullptr);
}

void SceneRenderer::drawParticles(const engine::GraphicsModel& model, const Camera& camera,
                                  const Mat4& viewProj) {
    m_particleVertices.clear();
    const double now = engine::Engine::current().time().time;
    const engine::Transform& ct = camera.transform();
    const Vec3 camPos = ct.position();
    std::unordered_map<std::int64_t, int> sameBirth;
    for (const engine::ParticleSystem* ps : model.particleSystems()) {
        if (!ps || !isLive(*ps) || !ps->isAlive()) continue;
        const engine::GameObject& go = ps->gameObject();
        if ((camera.cullingMask & (1 << go.layer())) == 0) continue;
        const engine::Transform& t = go.transform();
        const Vec3 origin = t.position();
        if (Vec3::distance(origin, camPos) > camera.drawDistance(go.layer())) continue;
        const Vec3 fwd = t.forward(), right = t.right(), up = t.up();
        const float life = std::max(ps->startLifetime, 1e-3f);
        sameBirth.clear();
        for (float age : ps->particleAges()) {
            // A particle keeps its direction for its whole life: it is seeded by when it was born
            // (and its rank among those born in the same frame), not by its place in the list.
            const auto birth = static_cast<std::int64_t>(std::llround((now - age) * 1000.0));
            const int rank = sameBirth[birth]++;
            const std::uint64_t seed = (ps->instanceId() * 0x9E3779B97F4A7C15ull) ^
                                       (static_cast<std::uint64_t>(birth) << 8) ^
                                       static_cast<std::uint64_t>(rank);
            // Out along the object's forward, in a cone of about 25 degrees.
            const float a = hash01(seed) * 2 * engine::kPi;
            const float spread = std::sqrt(hash01(seed + 1)) * 0.45f;
            const Vec3 dir = (fwd + (right * std::cos(a) + up * std::sin(a)) * spread).normalized();
            const float k = std::clamp(age / life, 0.f, 1.f);
            const Vec3 c = origin + dir * (ps->startSpeed * age);
            const float size = ps->startSize * (1.f + 0.6f * k);
            const Color col = ps->startColor;
            const float alpha = std::clamp(col.a, 0.f, 1.f) * (1.f - k);
            static constexpr float kCorners[6][2] = {{-.5f, -.5f}, {.5f, -.5f}, {.5f, .5f},
                                                     {-.5f, -.5f}, {.5f, .5f},  {-.5f, .5f}};
            for (const auto& corner : kCorners)
                m_particleVertices.insert(m_particleVertices.end(), {c.x, c.y, c.z, corner[0], corner[1],
                                                                     size, col.r, col.g, col.b, alpha});
            ++m_stats.particles;
        }
    }
    if (m_particleVertices.empty()) return;
    m_particle.use();
    glUniformMatrix4fv(m_particle.uniform("uViewProjection"), 1, GL_FALSE, viewProj.m.data());
    const Vec3 r = ct.right(), u = ct.up();
    glUniform3f(m_particle.uniform("uCameraRight"), r.x, r.y, r.z);
    glUniform3f(m_particle.uniform("uCameraUp"), u.x, u.y, u.z);
    glBindVertexArray(m_particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_particleVertices.size() * sizeof(float)),
                 m_particleVertices.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_particleVertices.size() / 10));
}

void SceneRenderer::applyEffects(engine::Engine& engine, const Camera& camera, int width, int height) {
    const engine::WaterDistortionEffect* water = nullptr;
    const engine::ColorClampEffect* clampFx = nullptr;
    for (const engine::CameraEffect* fx : camera.effects()) {
        if (!fx || !isLive(*fx)) continue;
        if (fx->kind() == engine::CameraEffectKind::WaterDistortion && !water)
            water = static_cast<const engine::WaterDistortionEffect*>(fx);
        if (fx->kind() == engine::CameraEffectKind::ColorClamp && !clampFx)
            clampFx = static_cast<const engine::ColorClampEffect*>(fx);
    }
    if (!water && !clampFx) return;
    m_stats.effects = (water ? 1 : 0) + (clampFx ? 1 : 0);

    if (!m_sceneCopy) glGenTextures(1, &m_sceneCopy);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_sceneCopy);
    if (m_copyWidth != width || m_copyHeight != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_copyWidth = width;
        m_copyHeight = height;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);

    m_post.use();
    glUniform1i(m_post.uniform("uScene"), 0);
    glUniform1i(m_post.uniform("uWater"), water ? 1 : 0);
    if (water) {
        const double t = engine.time().time;
        // Without effects the water keeps its tint but not its wobble: the player still sees where
        // the car is.
        glUniform1f(m_post.uniform("uStrength"), m_quality.effects ? water->strength : 0.f);
        glUniform1f(m_post.uniform("uPhase"),
                    static_cast<float>(std::fmod(t * water->speed, 1000.0) * 2.0 * engine::kPi));
    }
    glUniform1i(m_post.uniform("uClamp"), clampFx ? 1 : 0);
    if (clampFx) {
        glUniform3f(m_post.uniform("uLow"), clampFx->low.r, clampFx->low.g, clampFx->low.b);
        glUniform3f(m_post.uniform("uHigh"), clampFx->high.r, clampFx->high.g, clampFx->high.b);
    }
    glBindVertexArray(m_postVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace citydrive::render
