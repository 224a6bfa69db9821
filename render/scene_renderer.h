// Draws the 3D part of a frame from the drawing model: the view of Camera::main() (its transform,
// field of view, clip planes, culling mask and per-layer draw distances), every shown, enabled
// MeshRenderer lit by the scene's lights, the particle systems as soft billboards, then the
// camera's enabled screen effects. It only reads the scene.
//
// Called by the game window in the drawing phase of the frame, with a current GL 3.3 context.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/engine.h"
#include "platform/graphics/graphics_model.h"
#include "render/gl_program.h"
#include "render/mesh_builder.h"
#include "render/view_math.h"

namespace citydrive::render {

// The camera a frame is seen from: Camera::main(), else the enabled camera of the highest depth
// (a scene without the "MainCamera" tag still shows something); nullptr when there is none.
engine::Camera* viewCamera(const engine::GraphicsModel* model);

// What a drawn shape fills in the world: a box of `halfSize` about `centre`, along the axes of
// its object (`rotation`), its scale applied.
struct WorldBounds {
    engine::Vec3 centre;
    engine::Quat rotation = engine::Quat::identity();
    engine::Vec3 halfSize;
    // Metres from `p` to the nearest point of the box; 0 inside it.
    float distanceFrom(engine::Vec3 p) const;
    // The bounds of the local box `min`..`max` of a shape placed at `position`, turned by
    // `rotation` and scaled by `scale`.
    static WorldBounds of(engine::Vec3 min, engine::Vec3 max, engine::Vec3 position, engine::Quat rotation,
                          engine::Vec3 scale);
};

// Whether `camera` draws `renderer`, whose shape fills `bounds`: its layer is in the culling mask
// and some part of its bounds lies within that layer's draw distance of the camera (the far plane
// when the layer has none), times `share` (the graphics level's draw distance). A city block's
// merged buildings have their origin at the block's middle, far from the street the camera is in:
// the edge beside the camera is what counts.
bool withinDrawDistance(const engine::Camera& camera, const engine::MeshRenderer& renderer,
                        const WorldBounds& bounds, float share = 1.f);

class SceneRenderer {
  public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool init(std::string& error);

    // The graphics level's knobs: the share of every draw distance (the fog closes in with it),
    // whether particles and the water's wobble are drawn, how many point lights are lit, and
    // whether shadows are cast, and whether point lights are lit at each pixel (else at the
    // vertices: cheaper, but a lamp's pool on a large face fades to its corners).
    struct Quality {
        float drawDistance = 1.f;
        bool effects = true;
        int pointLights = 4;
        bool shadows = true;
        bool pixelLights = true;
        // The fog is worked out at the vertices of the shapes lit there (else at each pixel): the
        // pixels then only blend their corners' colours, a tenth of the low level's 3D view.
        bool vertexFog = false;
    };
    void setQuality(const Quality& q) { m_quality = q; }
    const Quality& quality() const { return m_quality; }
    // Clears to the camera's background colour and draws the scene into the current framebuffer.
    // The solid shapes are flushed to the GL in parts of a few thousand triangles (more for a
    // larger picture), so a software renderer's threads shade each part while the next is sent.
    void draw(engine::Engine& engine, int width, int height);

    struct Stats {
        bool camera = false;
        int drawn = 0;
        int beyondDrawDistance = 0;  // culling mask or layer distance
        int outsideView = 0;
        int particles = 0;
        int effects = 0;
        int meshUploads = 0;   // shared meshes uploaded this frame (each is uploaded once)
        int sharedMeshes = 0;  // shared meshes held on the GPU
        int coarse = 0;        // round shapes small on screen, drawn with their coarse mesh
        int shadows = 0;       // shapes whose shadow was laid on the ground
        int triangles = 0;     // of the shapes drawn (shadows, sky and particles left out)
    };
    const Stats& stats() const { return m_stats; }

  private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        engine::Vec3 boundsMin, boundsMax;  // of the untransformed shape, for culling
    };
    struct CustomMesh {
        GpuMesh mesh;
        std::size_t size = 0;
        std::uint64_t hash = 0;
        std::uint64_t lastFrame = 0;
    };
    struct AssetMesh {
        GpuMesh mesh;
        std::weak_ptr<const engine::MeshAsset> asset;
    };
    struct DrawItem {
        const engine::MeshRenderer* renderer;
        const GpuMesh* mesh;
        Mat4 model;
        std::array<float, 9> normal;
        float distance;  // from the camera to its origin
        float nearest;   // from the camera to its bounds
        float fadeEnd;
        engine::Vec3 centre;
        float radius;           // of its bounding sphere
        bool pixelLit = false;  // a point light reaches it and the level lights those per pixel
    };

    GpuMesh upload(const MeshData& data);
    void release(GpuMesh& m);
    const GpuMesh& primitive(engine::MeshKind kind, float capsuleHeight, bool coarse = false);
    const GpuMesh* custom(const engine::MeshRenderer& r);
    const GpuMesh* asset(const engine::MeshRenderer& r);
    void drawSky(const engine::Camera& camera, float aspect);
    void drawItem(const DrawItem& item);
    void drawShadows(const Mat4& viewProj, engine::Vec3 sunDir);
    void drawParticles(const engine::GraphicsModel& model, const engine::Camera& camera,
                       const Mat4& viewProj);
    void applyEffects(engine::Engine& engine, const engine::Camera& camera, int width, int height);
    // Draws nothing with every program in every state a frame may use, once per framebuffer: a
    // software renderer builds its code for a program and state on their first draw, so the first
    // nitro burst, the first shadow or the first wreck would otherwise take a frame several times
    // longer than the others.
    void warmUp();

    // The lit shapes' program, built twice: point lights at the vertices, and at the pixels.
    struct LitProgram {
        GlProgram program;
        GLint model = -1, normal = -1, color = -1, emission = -1, fog = -1;
        bool build(bool pixelLights, bool vertexFog, std::string& error);
    };
    LitProgram m_litVertex, m_litPixel, m_litVertexFog;
    const LitProgram* m_lit = &m_litVertex;  // the one in use
    GlProgram m_particle, m_post, m_sky, m_shadow;
    std::map<std::tuple<int, int, bool>, GpuMesh> m_primitives;  // kind, capsule height in quarters, coarse
    std::map<std::uint64_t, CustomMesh> m_custom;                // by renderer instance
    std::map<std::uint64_t, AssetMesh> m_assets;                 // by asset id
    GLuint m_particleVao = 0, m_particleVbo = 0;
    GLuint m_postVao = 0, m_sceneCopy = 0;
    int m_copyWidth = 0, m_copyHeight = 0;
    std::vector<DrawItem> m_opaque, m_transparent;
    std::vector<float> m_particleVertices;
    std::uint64_t m_frame = 0;
    std::vector<GLint> m_warmed;  // the framebuffers drawn into with every program and state
    Stats m_stats;
    Quality m_quality;
};

}  // namespace citydrive::render
