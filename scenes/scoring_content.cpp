#include "scenes/scoring_content.h"

#include <memory>
#include <string>

#include "missions/jump_missions.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/ui.h"
#include "scenes/city/city.h"
#include "scenes/scene_kit.h"

namespace scenes::scoring {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec3;
namespace kit = scenes::kit;

GameObject& required(engine::Engine& e, const char* path) {
    GameObject* go = e.findAny(path);
    if (!go) engine::raise(std::string("the gameplay scene has no ") + path + " for the stunt hoops");
    return *go;
}

// A hoop 10 m past a kicker's take-off edge: two posts and a bar 7 m up, without colliders, so a
// car flies through it and the air test never meets it.
GameObject& hoop(engine::Engine& e, GameObject& parent, const citydrive::city::Place& ramp, int index) {
    GameObject& root = e.createObject("Hoop" + std::to_string(index), &parent.transform());
    const Vec3 ahead = ramp.rotation * Vec3::forward();
    Vec3 at = ramp.position + ahead * 10.f;
    at.y = 0;
    root.transform().setPositionAndRotation(at, ramp.rotation);
    const auto material = std::make_shared<engine::Material>("StuntHoop", Color{1.f, 0.35f, 0.1f, 1.f});
    const struct {
        const char* name;
        Vec3 at, size;
    } parts[] = {{"PostLeft", {-4.5f, 3.5f, 0}, {0.4f, 7.f, 0.4f}},
                 {"PostRight", {4.5f, 3.5f, 0}, {0.4f, 7.f, 0.4f}},
                 {"Bar", {0, 7.f, 0}, {9.4f, 0.5f, 0.5f}}};
    for (const auto& p : parts) {
        GameObject& go = e.createObject(p.name, &root.transform());
        go.transform().setLocalPosition(p.at);
        auto& mesh = go.addComponent<engine::MeshRenderer>();
        mesh.mesh = engine::MeshKind::Box;
        mesh.size = p.size;
        mesh.setSharedMaterial(material);
        go.setLayer(citydrive::city::kStuntLayer);
    }
    root.setLayer(citydrive::city::kStuntLayer);
    return root;
}

}  // namespace

void buildStunts(engine::Engine& e, const citydrive::city::CityPlaces& places) {
    auto* jumps = required(e, "JumpMissions").getComponent<JumpMissions>();
    if (!jumps) engine::raise("the JumpMissions object has no JumpMissions for the stunt hoops");
    GameObject& stunts = e.createObject("Stunts");
    for (std::size_t i = 0; i < places.ramps.size(); ++i) {
        GameObject& h = hoop(e, stunts, places.ramps[i], static_cast<int>(i));
        h.setActive(false);
        jumps->Stunts.push_back(&h);
    }
    engine::Ref<JumpMissions> ref(jumps);
    kit::button(required(e, "HUD/CarData"), "Stunts", "Stunts", {340, 560},
                [ref] {
                    JumpMissions* j = ref.get();
                    if (!j || j->Stunts.empty()) return;
                    const GameObject* first = j->Stunts.front().get();
                    if (first && first->activeSelf())
                        j->StuntsOff();
                    else
                        j->StuntsOn();
                },
                {120, 60});
}

}  // namespace scenes::scoring
