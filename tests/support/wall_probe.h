// What the wall tests watch on a body, and the flat ground they stand it on.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/physics/physics.h"
#include "support/test_world.h"

namespace wall_probe {

// Before each physics step: how deep the body went into a static collider at the last one, and
// the impacts it heard of.
class WallProbe : public engine::Component {
  public:
    float deepest = 0;
    std::vector<float> impacts;
    void FixedUpdate() override {
        engine::Physics::contactsOf(*getComponent<engine::Rigidbody>(), contacts);
        for (const engine::BodyContact& c : contacts)
            if (!c.otherRigidbody) deepest = std::max(deepest, -c.contact.separation);
    }
    void OnCollisionEnter(const engine::Collision& c) override {
        if (!c.rigidbody) impacts.push_back(c.relativeVelocity.magnitude());
    }

  private:
    std::vector<engine::BodyContact> contacts;
};

// A square of ground mesh at y = 0, `half` metres each way from the centre.
inline void groundMesh(TestWorld& world, float half) {
    auto& mesh = world.make("Ground").addComponent<engine::MeshCollider>();
    mesh.vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    mesh.indices = {0, 2, 1, 0, 3, 2};
}

}  // namespace wall_probe
