// GraphicsModel is the engine service that knows every component of the drawing model that is
// enabled on a shown object (the window walks these lists instead of the whole scene) and steps
// the animations and particle systems once a frame on scaled time, in the tween phase, after
// every Update and the waiting routines and before LateUpdate, as a phone engine poses its
// animations. The components register here from their OnEnable / OnDisable; this header names
// them only, so that their files do not include one another through it.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/core/engine.h"

namespace engine {

class Animation;
class Camera;
class Light;
class MeshRenderer;
class ParticleSystem;

class GraphicsModel : public Subsystem {
  public:
    explicit GraphicsModel(Engine& engine);

    // Enabled on shown objects, in the order they were enabled.
    const std::vector<MeshRenderer*>& renderers() const { return m_renderers.items; }
    const std::vector<Camera*>& cameras() const { return m_cameras.items; }
    const std::vector<Light*>& lights() const { return m_lights.items; }
    const std::vector<Animation*>& animations() const { return m_animations.items; }
    const std::vector<ParticleSystem*>& particleSystems() const { return m_particles.items; }

    // Steps animations and particles with the scaled frame time.
    void tweens(float dt, float unscaledDt) override;

    // Internal: the components' OnEnable / OnDisable.
    void add(MeshRenderer& c) { m_renderers.add(&c); }
    void remove(MeshRenderer& c) { m_renderers.remove(&c); }
    void add(Camera& c) { m_cameras.add(&c); }
    void remove(Camera& c) { m_cameras.remove(&c); }
    void add(Light& c) { m_lights.add(&c); }
    void remove(Light& c) { m_lights.remove(&c); }
    void add(Animation& c) { m_animations.add(&c); }
    void remove(Animation& c) { m_animations.remove(&c); }
    void add(ParticleSystem& c) { m_particles.add(&c); }
    void remove(ParticleSystem& c) { m_particles.remove(&c); }

  private:
    // A list that may lose members while it is being stepped: an animation's end can hide other
    // animated objects. Removed entries are blanked during a step and dropped after it; entries
    // added during a step wait for the next one.
    template <class T>
    struct LiveList {
        std::vector<T*> items;
        int depth = 0;
        bool blanked = false;

        void add(T* p) {
            if (std::find(items.begin(), items.end(), p) == items.end()) items.push_back(p);
        }
        void remove(T* p) {
            auto it = std::find(items.begin(), items.end(), p);
            if (it == items.end()) return;
            if (depth > 0) {
                *it = nullptr;
                blanked = true;
            } else {
                items.erase(it);
            }
        }
        template <class F>
        void each(F&& f) {
            ++depth;
            const std::size_t n = items.size();
            for (std::size_t i = 0; i < n; ++i)
                if (T* p = items[i]) f(*p);
            if (--depth == 0 && blanked) {
                std::erase(items, nullptr);
                blanked = false;
            }
        }
    };

    LiveList<MeshRenderer> m_renderers;
    LiveList<Camera> m_cameras;
    LiveList<Light> m_lights;
    LiveList<Animation> m_animations;
    LiveList<ParticleSystem> m_particles;
};

}  // namespace engine
