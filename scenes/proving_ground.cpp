// The proving ground (the scene "TestGround"): see proving_ground.h for the layout.
#include "scenes/proving_ground.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/character/third_person_camera.h"
#include "platform/character/touch_stick.h"
#include "platform/character/walking_character.h"
#include "platform/graphics/graphics_model.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_car.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/dashboard.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/steering_wheel_control.h"
#include "platform/vehicle/world_bounds.h"
#include "scenes/scene_kit.h"
#include "state/tags_and_layers.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

// Each call makes a new material, even for the same name and colour. Parts that should share one
// have to keep the returned pointer, as the wheels do with `rubber` and the road strips with
// `asphalt`.
engine::MaterialPtr material(const char* name, Color c) {
    return std::make_shared<const engine::Material>(name, c);
}

// Adds the look only: no collider comes with it, so anything solid needs its own. The size goes to
// the renderer and leaves the transform's scale alone, so children of `go` are not stretched by
// it.
engine::MeshRenderer& shape(GameObject& go, engine::MeshKind kind, Vec3 size, engine::MaterialPtr mat) {
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.mesh = kind;
    r.size = size;
    r.setSharedMaterial(std::move(mat));
    return r;
}

// A flat quad of static ground, `half` metres from the centre to each edge.
void groundQuad(GameObject& go, float half) {
    // The corners run round the square from (-half, -half), and the two triangles share the
    // diagonal 0-2. With the order 0, 2, 1 the cross product of the first two edges points up
    // (+y), as it does for 0, 3, 2; swapping two indices would turn that face downwards.
    auto& mesh = go.addComponent<engine::MeshCollider>();
    mesh.vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    mesh.indices = {0, 2, 1, 0, 3, 2};
}

// `centre` is the middle of the box, so a block stands on the ground when its y is half its
// height: the wall is 3 m high and sits at y 1.5. The collider is always made, but a null material
// leaves out the renderer, which is how the checkpoints and the water volume stay invisible. Pass
// `trigger` as true for a volume that cars pass through.
GameObject& block(engine::Engine& e, const std::string& name, Vec3 centre, Vec3 size, engine::MaterialPtr mat,
                  bool trigger = false) {
    GameObject& go = e.createObject(name);
    go.transform().setPosition(centre);
    auto& box = go.addComponent<engine::BoxCollider>();
    box.size = size;
    box.isTrigger = trigger;
    if (mat) shape(go, engine::MeshKind::Box, size, std::move(mat));
    return go;
}

// The ramp: a wedge whose top rises from the ground to `height` over its length, ending in a drop.
void ramp(engine::Engine& e, float x, float width, float z0, float z1, float height) {
    // `x` is the middle of the width, `z0` the low edge and `z1` the high one. Points 0 and 1 are
    // the foot of the slope, 2 and 3 its top edge, 4 and 5 the ground right below that edge. The
    // triangles are wound as in groundQuad, with each face pointing out of the wedge.
    GameObject& go = e.createObject("Ramp");
    const float l = x - width / 2, r = x + width / 2;
    const std::vector<Vec3> v{{l, 0, z0},      {r, 0, z0}, {l, height, z1},
                              {r, height, z1}, {l, 0, z1}, {r, 0, z1}};
    const std::vector<int> tris{0, 2, 3, 0, 3, 1,   // the slope
                                4, 5, 3, 4, 3, 2,   // the drop at the far end
                                0, 4, 2, 1, 3, 5,   // the sides
                                0, 1, 5, 0, 5, 4};  // underneath
    auto& mesh = go.addComponent<engine::MeshCollider>();
    mesh.vertices = v;
    mesh.indices = tris;
    auto& look = go.addComponent<engine::MeshRenderer>();
    look.mesh = engine::MeshKind::Custom;
    // The custom mesh takes its points written out three to a triangle, not indexed: the 8
    // triangles become 24 points. Collider and look are both filled from `v` and `tris`, so a
    // change to the shape reaches what is driven on and what is seen.
    for (int i : tris) look.triangles.push_back(v[static_cast<std::size_t>(i)]);
    look.setSharedMaterial(material("Concrete", {0.62f, 0.6f, 0.56f}));
}

// `name` does three jobs: it names the object, completes the sprite key ("Gas" gives "ui/Gas") and
// is the label the player reads. Renaming a button therefore changes all three.
engine::DriveButton& driveButton(GameObject& canvas, const char* name, Vec2 pos, Vec2 size) {
    GameObject& go = kit::widgetObject(canvas, name, pos, size);
    auto& img = go.addComponent<engine::Image>();
    img.color = {0.1f, 0.1f, 0.12f, 0.75f};  // its white label reads over the sky
    img.sprite = std::string("ui/") + name;
    auto& b = go.addComponent<engine::DriveButton>();
    b.image = &img;
    engine::Image& lit = kit::image(go, "Pressed", {1, 0.8f, 0.2f, 0.5f}, {size.x / 2, size.y / 2}, size);
    // Starts hidden; the button receives this object as its pressed indicator. It has the button's
    // full size and is centred on it, so it tints the whole face.
    lit.gameObject().setActive(false);
    b.pressedIndicator = &lit.gameObject();
    kit::text(go, "Label", name, {size.x / 2, size.y / 2}, size, 24);
    return b;
}

}  // namespace

// The template is made on the first call and the same pointer is returned from then on. The
// `build` function only runs when a car is made from the template, and it creates fresh objects
// under the root it is given.
engine::TemplatePtr testCarTemplate() {
    static const engine::TemplatePtr t = [] {
        auto tmpl = std::make_shared<engine::Template>();
        tmpl->name = "TestCar";
        tmpl->build = [](GameObject& root) {
            engine::Engine& e = root.engine();
            // The walking character has this tag too, so the tag alone does not tell the car from
            // the walker. The layer set at the end of this function does.
            root.tag = tags::kPlayer;
            auto& rb = root.addComponent<engine::Rigidbody>();
            rb.mass = 1200;
            rb.drag = 0.01f;
            // The origin is the middle of the body, 0.85 m above the road at rest: rays cast down
            // from the car's position start inside it, above the road.
            rb.centerOfMass = {0, -0.45f, 0};
            // Centred on the origin, the hull reaches 0.45 m down, so at the resting height of
            // 0.85 m its underside is 0.4 m above the road. The drawn body repeats these
            // measurements; change both together.
            auto& hull = root.addComponent<engine::BoxCollider>();
            hull.size = {1.8f, 0.9f, 4.2f};
            auto& car = root.addComponent<engine::CarController>();

            GameObject& body = e.createObject("Body", &root.transform());
            auto& look = body.addComponent<engine::MeshRenderer>();
            look.mesh = engine::MeshKind::Box;
            look.size = {1.8f, 0.9f, 4.2f};
            // Slot 0 the paint, slot 1 the brake lights (switched by "_EMISSION").
            auto lights = std::make_shared<engine::Material>("Lights", Color{0.5f, 0.05f, 0.05f});
            // The glow is set while the material is still held as non-const. The material() helper
            // returns a const one, which could not be changed like this.
            lights->emissionColor = {1, 0.1f, 0.1f};
            look.setSharedMaterials({material("Paint", {0.85f, 0.2f, 0.15f}), lights});

            // Positions are relative to the car's origin: x of 0.8 either way gives a track of 1.6
            // m, and z of 1.3 either way a wheelbase of 2.6 m. Only the front pair has tags of its
            // own.
            const struct {
                const char* name;
                std::string_view tag;
                Vec3 at;
                bool front;
            } wheels[] = {{"WheelFrontLeft", tags::kLeftWheel, {-0.8f, -0.6f, 1.3f}, true},
                          {"WheelFrontRight", tags::kRightWheel, {0.8f, -0.6f, 1.3f}, true},
                          {"WheelRearLeft", "Untagged", {-0.8f, -0.6f, -1.3f}, false},
                          {"WheelRearRight", "Untagged", {0.8f, -0.6f, -1.3f}, false}};
            const engine::MaterialPtr rubber = material("Rubber", {0.08f, 0.08f, 0.08f});
            for (const auto& w : wheels) {
                GameObject& go = e.createObject(w.name, &root.transform());
                go.tag = w.tag;
                go.transform().setLocalPosition(w.at);
                auto& wheel = go.addComponent<engine::CarWheel>();
                wheel.front = w.front;
                // Rear-wheel drive: the two wheels that are not at the front are the powered ones.
                wheel.powered = !w.front;
                shape(go, engine::MeshKind::Wheel, {0.68f, 0.24f, 0.68f}, rubber);
            }

            // Comes before the layers are set, so that any object it hangs on the root is covered
            // by the loop below, along with the body and the wheels.
            kit::carSounds(root, car);

            // Every object of the car on its own layer, where the game looks for the driven car.
            root.setLayer(layers::kDrivenCar);
            for (engine::Transform* ch : root.transform().children())
                ch->gameObject().setLayer(layers::kDrivenCar);
        };
        return tmpl;
    }();
    return t;
}

// Built once and shared, like testCarTemplate, but with its origin at road level instead of
// mid-body. The 1.4 m hull is centred at 0.75 m and so spans 0.05 to 1.45 m. The collider gets
// that offset through `center` and the drawn body through its local position, so the two have to
// stay equal.
engine::TemplatePtr trafficSaloonTemplate() {
    static const engine::TemplatePtr t = [] {
        auto tmpl = std::make_shared<engine::Template>();
        tmpl->name = "TrafficSaloon";
        tmpl->build = [](GameObject& root) {
            auto& rb = root.addComponent<engine::Rigidbody>();
            rb.mass = 1400;
            auto& hull = root.addComponent<engine::BoxCollider>();
            hull.size = {1.8f, 1.4f, 4.4f};
            hull.center = {0, 0.75f, 0};
            GameObject& body = root.engine().createObject("Body", &root.transform());
            body.transform().setLocalPosition({0, 0.75f, 0});
            shape(body, engine::MeshKind::Box, {1.8f, 1.4f, 4.4f},
                  material("TrafficPaint", {0.2f, 0.35f, 0.75f}));
            root.addComponent<engine::TrafficCar>().maxSpeed = 50;
        };
        return tmpl;
    }();
    return t;
}

void buildTestGround(engine::Engine& e) {
    GameObject& sun = e.createObject("Sun");
    sun.transform().setRotation(engine::Quat::euler(50, -30, 0));
    sun.addComponent<engine::Light>().intensity = 1.1f;

    GameObject& ground = e.createObject("Ground");
    groundQuad(ground, 400);
    // The drawn plane takes full widths while groundQuad takes the half: 800 here matches 400
    // there. The world's edges below use the same 400.
    shape(ground, engine::MeshKind::Plane, {800, 0, 800}, material("Grass", {0.35f, 0.55f, 0.3f}));

    // The world's edges: walls round the ground, and a car that falls through anyway is put back on
    // the road round the square (or where it started).
    auto& edges = e.createObject("WorldEdges").addComponent<engine::WorldBounds>();
    edges.min = {-400, -30, -400};
    edges.max = {400, 1000, 400};
    // Each entry is a position and a heading in degrees. The first is where the car is spawned at
    // the end of this function; the others lie on the centre line of each road strip and face the
    // way the inner lane runs, for example heading 0 (+z) on the west side.
    edges.resetPoints = {{{0, 0.9f, 0}, 0},
                         {{-82, 0.9f, 0}, 0},
                         {{82, 0.9f, 0}, 180},
                         {{0, 0.9f, 82}, 90},
                         {{0, 0.9f, -82}, 270}};

    block(e, "Wall", {40, 1.5f, 30}, {1, 3, 24}, material("Brick", {0.6f, 0.3f, 0.25f}));
    // Rises 6.5 m over the 30 m from z 10 to z 40, a slope of about 12 degrees, and spans x from
    // -44 to -36.
    ramp(e, -40, 8, 10, 40, 6.5f);

    // An invisible trigger from the ground up to 1.5 m. The water tag is on this volume, not on
    // the surface drawn inside it.
    GameObject& water = block(e, "Water", {0, 0.75f, -50}, {20, 1.5f, 20}, nullptr, true);
    water.tag = tags::kWater;
    GameObject& surface = e.createObject("Surface", &water.transform());
    // Relative to the volume's middle at 0.75 m, this puts the surface at 0.02 m, just clear of
    // the grass so the two planes do not coincide.
    surface.transform().setLocalPosition({0, -0.73f, 0});
    shape(surface, engine::MeshKind::Plane, {20, 0, 20}, material("Water", {0.15f, 0.35f, 0.7f, 0.8f}));

    block(e, "Checkpoint1", {20, 1.5f, 0}, {6, 3, 6}, nullptr, true);
    block(e, "Checkpoint2", {0, 1.5f, 60}, {6, 3, 6}, nullptr, true);
    block(e, "Checkpoint3", {-20, 1.5f, -20}, {6, 3, 6}, nullptr, true);

    // The road: a lane each way round the square, driving on the right.
    GameObject& roadsGo = e.createObject("Roads");
    auto& roads = roadsGo.addComponent<engine::RoadNetwork>();
    // The two loops run in opposite directions, 2 m either side of the centre line at 82. On the
    // west side this inner one heads towards +z, whose right-hand side is +x, hence x = -80; the
    // outer one comes back along x = -84. Reversing the points of either loop would put its
    // traffic on the left.
    roads.addLoop({{-80, 0, -80}, {-80, 0, 80}, {80, 0, 80}, {80, 0, -80}}, 50);
    roads.addLoop({{-84, 0, -84}, {84, 0, -84}, {84, 0, 84}, {-84, 0, 84}}, 50);
    const engine::MaterialPtr asphalt = material("Asphalt", {0.18f, 0.18f, 0.2f});
    // Looks only, raised 1 cm above the grass; cars drive on the ground's collider. Each strip is
    // 9 m wide, from 77.5 to 86.5 m out, and its 175 m length reaches 87.5 m either way, so the
    // strips overlap and fill the corners.
    const struct {
        const char* name;
        Vec3 at, size;
    } strips[] = {{"RoadWest", {-82, 0.01f, 0}, {9, 0, 175}},
                  {"RoadEast", {82, 0.01f, 0}, {9, 0, 175}},
                  {"RoadNorth", {0, 0.01f, 82}, {175, 0, 9}},
                  {"RoadSouth", {0, 0.01f, -82}, {175, 0, 9}}};
    for (const auto& s : strips) {
        GameObject& go = e.createObject(s.name, &roadsGo.transform());
        go.transform().setPosition(s.at);
        shape(go, engine::MeshKind::Plane, s.size, asphalt);
    }

    GameObject& camGo = e.createObject("VehicleCamera");
    camGo.tag = std::string(engine::Camera::kMainCameraTag);
    auto& cam = camGo.addComponent<engine::Camera>();
    cam.farClipPlane = 400;
    auto& chase = camGo.addComponent<engine::ChaseCamera>();
    chase.distance = 6;
    chase.height = 2;
    chase.pitchAngle = 5.2f;

    GameObject& trafficGo = e.createObject("TrafficSpawner");
    auto& traffic = trafficGo.addComponent<engine::TrafficSpawner>();
    traffic.maxActiveVehicles = 6;
    traffic.spawnRadius = 150;
    // The spawner is given the addresses of the camera and road network made above, so both have
    // to be created before it.
    traffic.mainCamera = &cam;
    traffic.roads = &roads;
    traffic.vehicles = {trafficSaloonTemplate()};
    traffic.vehicleLayer = layers::kTraffic;

    // The walking character and its camera. The keys drive the car here, so the character walks
    // by its stick and by scripts.
    GameObject& camRig = e.createObject("CharacterCamera");
    // Starts switched off, which leaves the view to the vehicle camera while both exist in the
    // scene.
    camRig.addComponent<engine::Camera>().setEnabled(false);
    auto& follow = camRig.addComponent<engine::ThirdPersonCamera>();

    GameObject& walker = e.createObject("Character");
    walker.tag = tags::kPlayer;
    // The character's origin is at the feet: the 1.8 m capsule is centred 0.9 m up, and the drawn
    // model has the same offset and a width of twice the 0.35 m radius. It starts 2 cm above the
    // ground.
    walker.transform().setPosition({-12, 0.02f, -12});
    auto& walkerBody = walker.addComponent<engine::Rigidbody>();
    walkerBody.mass = 70;
    auto& capsule = walker.addComponent<engine::CapsuleCollider>();
    capsule.radius = 0.35f;
    capsule.height = 1.8f;
    capsule.center = {0, 0.9f, 0};
    auto& walking = walker.addComponent<engine::WalkingCharacter>();
    walking.useKeyboard = false;
    walking.viewFrom = &camRig;
    GameObject& model = e.createObject("Model", &walker.transform());
    model.transform().setLocalPosition({0, 0.9f, 0});
    shape(model, engine::MeshKind::Capsule, {0.7f, 1.8f, 0.7f}, material("Clothes", {0.25f, 0.3f, 0.5f}));
    model.addComponent<engine::Animator>().controller = "Walker";
    // The rig and the walker refer to each other, so this half of the link waits until the walker
    // exists.
    follow.target = &walker;

    // The player's controls.
    GameObject& canvas = kit::canvas(e, "Canvas");
    driveButton(canvas, "Left", {90, 110}, {130, 130});
    driveButton(canvas, "Right", {250, 110}, {130, 130});
    driveButton(canvas, "Brake", {1010, 110}, {130, 130});
    // Taller than the brake, so its centre is higher: both have their lower edge at 45 (130 - 85
    // and 110 - 65). Its upper edge at 215 leaves a gap of 30 below Nitro, which starts at 245.
    driveButton(canvas, "Gas", {1170, 130}, {130, 170});
    driveButton(canvas, "Handbrake", {1010, 260}, {130, 110});
    driveButton(canvas, "Nitro", {1170, 300}, {130, 110});
    GameObject& wheelGo = kit::widgetObject(canvas, "SteeringWheel", {170, 330}, {200, 200});
    wheelGo.addComponent<engine::Image>().sprite = "ui/SteeringWheel";
    engine::Sprites::define(
        "ui/SteeringWheel",
        {engine::SpriteShape::Ring, {0.85f, 0.85f, 0.9f, 0.75f}, engine::Color::clear(), 0.22f, true});
    wheelGo.addComponent<engine::SteeringWheelControl>();
    GameObject& stickGo = kit::widgetObject(canvas, "Joystick", {170, 560}, {180, 180});
    stickGo.addComponent<engine::Image>().sprite = "ui/Joystick";
    engine::Sprites::define("ui/Joystick",
                            {engine::SpriteShape::Ring, {1, 1, 1, 0.45f}, engine::Color::clear(), 0.12f});
    // With the keyboard turned off for the walker, this stick is the player's way to move it.
    walking.stick = &stickGo.addComponent<engine::TouchStick>();

    GameObject& dashGo = kit::widgetObject(canvas, "Dashboard", {640, 660}, {300, 90});
    auto& dashBack = dashGo.addComponent<engine::Image>();
    dashBack.color = {0.04f, 0.05f, 0.07f, 0.85f};
    // The panel is for reading only and lets touches through.
    dashBack.raycastTarget = false;
    auto& dash = dashGo.addComponent<engine::Dashboard>();
    dash.speedText = &kit::text(dashGo, "Speed", "0", {110, 45}, {180, 80}, 56);
    dash.gearText = &kit::text(dashGo, "Gear", "1", {250, 45}, {80, 80}, 40);

    // The package's settings outlive scenes: the ground drives on the Balanced preset whatever a
    // visit to the city (which starts on Drift) left behind.
    engine::Vehicles::settings().behaviorIndex = 0;
    // The height is 5 cm above the car's resting height, so it settles onto its wheels instead of
    // starting pressed into the road.
    engine::Vehicles::spawn(testCarTemplate(), {0, 0.9f, 0}, engine::Quat::identity(), true, true, true);
}

}  // namespace scenes
