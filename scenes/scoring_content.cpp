/*
 * Adds the stunt hoops with their on/off button, and the onlookers, to a gameplay scene, placing
 * them from the city's measured places. buildStunts makes one hidden hoop for each ramp, hands it
 * to the JumpMissions component and adds a button that switches the set through that component. It
 * needs the JumpMissions object and the HUD group to exist already, and raises an error if either
 * is missing. buildSpectators depends on neither and skips an area that the city does not have.
 */
#include "scenes/scoring_content.h"

#include <iterator>
#include <memory>
#include <string>

#include "companion/player_look.h"
#include "missions/jump_missions.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "scenes/city/city.h"
#include "scenes/scene_kit.h"
#include "state/tags_and_layers.h"

namespace scenes::scoring {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec3;
namespace kit = scenes::kit;

// Raises an error with the path in it, so a scene built in the wrong order fails here and not
// later on a null pointer.
GameObject& required(engine::Engine& e, const char* path) {
    GameObject* go = e.findAny(path);
    if (!go) engine::raise(std::string("the gameplay scene has no ") + path + " for the stunt hoops");
    return *go;
}

// A hoop 10 m past a kicker's take-off edge: two posts and a bar 7 m up, without colliders, so a
// car flies through it and the air test never meets it.
GameObject& hoop(engine::Engine& e, GameObject& parent, const citydrive::city::Place& ramp, int index) {
    GameObject& root = e.createObject("Hoop" + std::to_string(index), &parent.transform());
    // The ramp's rotation turned onto the forward axis gives the direction of flight, so the hoop
    // stands square across the car's path. Its height is then set to 0, because the posts are
    // measured from the ground and not from the ramp's edge.
    const Vec3 ahead = ramp.rotation * Vec3::forward();
    Vec3 at = ramp.position + ahead * 10.f;
    at.y = 0;
    root.transform().setPositionAndRotation(at, ramp.rotation);
    const auto material = std::make_shared<engine::Material>("StuntHoop", Color{1.f, 0.35f, 0.1f, 1.f});
    // Posts 7 m high centred at 3.5 stand on the ground. Their inner faces are at 4.3 m each side,
    // and the bar's underside is at 6.75 m, so the opening is 8.6 m by 6.75 m. The bar's 9.4 m
    // reaches the posts' outer faces at 4.7 m.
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
        go.setLayer(layers::kStunts);
    }
    root.setLayer(layers::kStunts);
    return root;
}

// One onlooker: a static capsule that a car meets like a lamp post, and inside it a figure of a
// few shapes (legs, body, arms, head with a cap) that turns to watch.
void spectator(engine::Engine& e, GameObject& parent, Vec3 at, float yaw, int index) {
    static const struct {
        Color shirt, trousers, skin, cap;
    } kLooks[] = {{{0.85f, 0.2f, 0.2f}, {0.2f, 0.22f, 0.3f}, {0.92f, 0.75f, 0.6f}, {0.1f, 0.1f, 0.1f}},
                  {{0.95f, 0.8f, 0.2f}, {0.3f, 0.25f, 0.2f}, {0.55f, 0.38f, 0.26f}, {0.2f, 0.4f, 0.85f}},
                  {{0.25f, 0.65f, 0.35f}, {0.15f, 0.15f, 0.18f}, {0.8f, 0.6f, 0.45f}, {0.95f, 0.95f, 0.95f}},
                  {{0.6f, 0.3f, 0.75f}, {0.35f, 0.35f, 0.4f}, {0.4f, 0.28f, 0.2f}, {0.9f, 0.45f, 0.1f}}};
    // The looks repeat after the last one: with four of them, index 5 wears look 1.
    const auto& look = kLooks[static_cast<std::size_t>(index) % std::size(kLooks)];
    auto paint = [](const char* name, Color c) -> engine::MaterialPtr {
        return std::make_shared<engine::Material>(name, c);
    };
    const auto shirt = paint("SpectatorShirt", look.shirt);
    const auto trousers = paint("SpectatorTrousers", look.trousers);
    const auto skin = paint("SpectatorSkin", look.skin);
    const auto cap = paint("SpectatorCap", look.cap);

    GameObject& root = e.createObject("Spectator" + std::to_string(index), &parent.transform());
    root.transform().setPositionAndRotation(at, engine::Quat::euler(0, yaw, 0));
    root.setLayer(layers::kSolidProps);
    // The capsule runs from the ground to 1.8 m, the height of the figure's cap, so the two must
    // change together.
    auto& capsule = root.addComponent<engine::CapsuleCollider>();
    capsule.radius = 0.4f;
    capsule.height = 1.8f;
    capsule.center = {0, 0.9f, 0};

    GameObject& figure = e.createObject("Figure", &root.transform());
    // Set before buildFigure, which copies this layer to the parts.
    figure.setLayer(layers::kSolidProps);
    kit::buildFigure(figure, {shirt, trousers, skin, cap});
    figure.addComponent<playerLook>();
}

}  // namespace

void buildSpectators(engine::Engine& e, const citydrive::city::CityPlaces& places) {
    GameObject& group = e.createObject("Spectators");
    // The count runs on through both groups, so the names stay unique; without a platform the
    // drift ground's people start at 0.
    int index = 0;
    // Beside the foot of the platform's ramp (the first ramp), clear of its sides, looking up it.
    if (places.platformHeight > 0) {
        const Vec3 top = places.platformTop.position;
        // Two people on each side, 12 m out from the ramp's middle line and 52 m and 49 m south of
        // the platform's centre. A yaw of 0 faces them north.
        for (const float side : {-1.f, 1.f})
            for (const float along : {0.f, 3.f})
                spectator(e, group, {top.x + side * 12.f, 0, top.z - 52.f + along}, 0, index++);
    }
    // Along the drift ground's far (north) side, just off its asphalt, looking across it.
    const Vec3 c = places.driftCentre;
    const Vec3 half = places.driftHalfSize;
    // A half-size of 0 means no drift ground. The fractions keep the four within its width: for a
    // half-size of 50 they stand at -30, -10, 10 and 30 from the centre, 3 m beyond the north edge
    // and turned 180 degrees to face south.
    if (half.x > 0)
        for (const float f : {-0.6f, -0.2f, 0.2f, 0.6f})
            spectator(e, group, {c.x + f * half.x, 0, c.z + half.z + 3.f}, 180, index++);
}

void buildStunts(engine::Engine& e, const citydrive::city::CityPlaces& places) {
    auto* jumps = required(e, "JumpMissions").getComponent<JumpMissions>();
    if (!jumps) engine::raise("the JumpMissions object has no JumpMissions for the stunt hoops");
    GameObject& stunts = e.createObject("Stunts");
    // Hoop i belongs to ramp i, and the list keeps that order. Each hoop starts inactive, which
    // the button reads as switched off.
    for (std::size_t i = 0; i < places.ramps.size(); ++i) {
        GameObject& h = hoop(e, stunts, places.ramps[i], static_cast<int>(i));
        h.setActive(false);
        jumps->Stunts.push_back(&h);
    }
    // The button may be pressed long after this function returns, so it holds a Ref and looks the
    // component up at each press, doing nothing if that is gone or has no hoops. Whether to switch
    // on or off is read from the first hoop and not remembered in the button, so it stays right
    // when other code switches the whole set.
    engine::Ref<JumpMissions> ref(jumps);
    kit::button(
        required(e, "HUD/CarData"), "Stunts", "Stunts", {340, 560},
        [ref] {
            JumpMissions* j = ref.get();
            if (!j || j->Stunts.empty()) return;
            const GameObject* first = j->Stunts.front().get();
            if (first && first->activeSelf())
                j->StuntsOff();
            else
                j->StuntsOn();
        },
        {120, 60}, "icon/Stunts");
}

}  // namespace scenes::scoring
