#include "scenes/showroom_cars.h"

#include <memory>

#include "frontend/get_material_color.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/rect_transform.h"
#include "state/stored_car_color.h"

namespace scenes::showroom {

using engine::Color;
using engine::GameObject;
using engine::Vec3;

namespace {

struct Look {
    const char* objectName;
    Color paint;
    float length, width, height, cabin;
};

// Object names carry the model words the stored colour's extra slots look for.
const Look kLooks[] = {
    {"Car0_Hatch", {0.85f, 0.85f, 0.88f, 1}, 3.9f, 1.8f, 0.62f, 0.55f},
    {"Car1_Mazda_Roadster", {0.80f, 0.10f, 0.12f, 1}, 4.0f, 1.75f, 0.52f, 0.40f},
    {"Car2_Huracan", {0.95f, 0.72f, 0.10f, 1}, 4.5f, 1.95f, 0.48f, 0.36f},
    {"Car3_Centenario", {0.15f, 0.55f, 0.25f, 1}, 4.7f, 2.0f, 0.46f, 0.34f},
    {"Car4_Sedan", {0.20f, 0.35f, 0.75f, 1}, 4.6f, 1.85f, 0.60f, 0.52f},
    {"Car5_Coupe", {0.55f, 0.20f, 0.65f, 1}, 4.3f, 1.85f, 0.54f, 0.42f},
    {"Car6_Muscle", {0.95f, 0.45f, 0.10f, 1}, 4.8f, 1.95f, 0.62f, 0.46f},
    {"Car7_Rally", {0.10f, 0.60f, 0.85f, 1}, 4.2f, 1.85f, 0.64f, 0.50f},
    {"Car8_GT", {0.25f, 0.25f, 0.28f, 1}, 4.6f, 1.95f, 0.50f, 0.38f},
    {"Car9_Hyper", {0.92f, 0.92f, 0.95f, 1}, 4.7f, 2.0f, 0.44f, 0.32f},
};

const std::vector<CarOffer> kOffers = {
    {"City Hatch", 0, 0},      {"Roadster MX", 1500, 2}, {"Huracan Strada", 4000, 3}, {"Centenario", 6000, 4},
    {"Metro Sedan", 2000, 2},  {"Coupe S", 2500, 3},     {"V8 Muscle", 3500, 3},      {"Rally Four", 3000, 3},
    {"Grand Tourer", 5000, 4}, {"Hyper One", 9000, 5},
};

engine::MaterialPtr mat(const char* name, Color c) {
    return std::make_shared<const engine::Material>(name, c);
}

engine::MeshRenderer& part(GameObject& parent, const char* name, engine::MeshKind kind, Vec3 pos, Vec3 size,
                           std::vector<engine::MaterialPtr> materials) {
    GameObject& go = parent.engine().createObject(name, &parent.transform());
    go.transform().setLocalPosition(pos);
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.mesh = kind;
    r.size = size;
    r.setSharedMaterials(std::move(materials));
    return r;
}

// A low-poly car: a painted body (six paint slots, the rear face in brake red), a trim piece as the
// body's first child, a dark cabin and four wheels.
engine::MeshRenderer& buildLook(GameObject& root, int id) {
    const Look& l = kLooks[static_cast<std::size_t>(id) % std::size(kLooks)];
    const auto paint = mat("Paint", l.paint);
    const auto rear = mat("Rear", {0.55f, 0.05f, 0.05f, 1});
    auto& body = part(root, "Body", engine::MeshKind::Box, {0, 0.35f + l.height * 0.5f, 0},
                      {l.width, l.height, l.length}, {paint, rear, paint, paint, paint, paint});
    part(body.gameObject(), "Trim", engine::MeshKind::Box, {0, l.height * 0.5f + 0.05f, -l.length * 0.42f},
         {l.width * 0.9f, 0.08f, 0.35f}, {paint});
    part(root, "Cabin", engine::MeshKind::Box, {0, 0.35f + l.height + l.cabin * 0.5f, -l.length * 0.06f},
         {l.width * 0.82f, l.cabin, l.length * 0.48f}, {mat("Glass", {0.08f, 0.10f, 0.14f, 1})});
    const auto tyre = mat("Tyre", {0.06f, 0.06f, 0.07f, 1});
    const float x = l.width * 0.5f - 0.12f, z = l.length * 0.32f;
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    const Vec3 at[] = {{-x, 0.36f, z}, {x, 0.36f, z}, {-x, 0.36f, -z}, {x, 0.36f, -z}};
    for (int i = 0; i < 4; ++i)
        part(root, names[i], engine::MeshKind::Wheel, at[i], {0.72f, 0.3f, 0.72f}, {tyre});
    part(root, "HeadLights", engine::MeshKind::Box, {0, 0.35f + l.height * 0.6f, l.length * 0.5f},
         {l.width * 0.8f, 0.1f, 0.04f}, {mat("Lamp", {1, 0.97f, 0.85f, 1})});
    return body;
}

}  // namespace

const std::vector<CarOffer>& offers() { return kOffers; }

engine::TemplatePtr displayCar(int id) {
    const std::string name = kLooks[static_cast<std::size_t>(id) % std::size(kLooks)].objectName;
    return std::make_shared<const engine::Template>(engine::Template{name, [id](GameObject& root) {
                                                                         root.name = kLooks[id].objectName;
                                                                         buildLook(root, id);
                                                                     }});
}

engine::TemplatePtr showroomCar(int id, engine::TemplatePtr pickerTemplate) {
    const std::string name = kLooks[static_cast<std::size_t>(id) % std::size(kLooks)].objectName;
    return std::make_shared<const engine::Template>(
        engine::Template{name, [id, pickerTemplate](GameObject& root) {
                             root.name = kLooks[id].objectName;
                             engine::MeshRenderer& body = buildLook(root, id);
                             auto& paint = root.addComponent<GetMaterialColor>();
                             paint.ColorPickerTemplate = pickerTemplate;
                             paint.getStartingColorFromMaterial = true;
                             paint.CarBody = &body;
                             paint.LightMaterialNumber = 0;
                         }});
}

engine::TemplatePtr colorPickerTemplate() {
    return std::make_shared<const engine::Template>(
        engine::Template{"ColorPicker", [](GameObject& root) {
                             auto& rt = root.addComponent<engine::RectTransform>();
                             rt.size = {440, 330};
                             root.addComponent<ShowroomColorPicker>();
                         }});
}

}  // namespace scenes::showroom
