/*
 * Supplies the car menus with their data and models: a list of offers joining each car model's
 * name to its price, and templates that build a car or colour picker when instantiated. The car
 * index ties everything together, as the same number selects the model, the price row and the
 * template.
 */
#include "scenes/showroom_cars.h"

#include <memory>

#include "frontend/get_material_color.h"
#include "platform/core/error.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/rect_transform.h"
#include "scenes/cars/car_models.h"

namespace scenes::showroom {

using engine::GameObject;

namespace {

// Prices and advert requirements per car id; names come from the car models.
struct Price {
    int coins;
    int adverts;
};
// Rows are matched to the car models by position, so reordering the models without reordering
// these would swap prices.
const Price kPrices[] = {{0, 0},    {1500, 2}, {4000, 3}, {6000, 4}, {2000, 2},
                         {2500, 3}, {3500, 3}, {3000, 3}, {5000, 4}, {9000, 5}};

// Makes one offer per model, so the list's size can serve as the limit for a car index. A model
// beyond the ten rows, such as index 10, gets 10000 coins and 5 adverts instead of a read past the
// table.
std::vector<CarOffer> makeOffers() {
    std::vector<CarOffer> out;
    const auto& models = citydrive::cars::carModels();
    for (std::size_t i = 0; i < models.size(); ++i) {
        const Price p = i < std::size(kPrices) ? kPrices[i] : Price{10000, 5};
        out.push_back({models[i].displayName, p.coins, p.adverts});
    }
    return out;
}

}  // namespace

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
const std::vector<CarOffer>& offers() {
    static const std::vector<CarOffer> kOffers = makeOffers();
    return kOffers;
}

engine::TemplatePtr displayCar(int id) {
    return citydrive::cars::carTemplate(id, citydrive::cars::CarBuild::Showroom);
}

engine::TemplatePtr showroomCar(int id, engine::TemplatePtr pickerTemplate) {
    const citydrive::cars::CarModel& model = citydrive::cars::carModel(id);
    return std::make_shared<const engine::Template>(
        engine::Template{model.objectName, [id, pickerTemplate](GameObject& root) {
                             // The car is built first because the Body looked up next is one of
                             // its parts. This runs at instantiation, after showroomCar has
                             // returned, which is why the id and picker template are captured by
                             // value.
                             citydrive::cars::buildCarInto(root, id, citydrive::cars::CarBuild::Showroom);
                             GameObject* body = root.find("Body");
                             ENGINE_CHECK(body, "the showroom car " + root.name + " has no Body");
                             auto& paint = root.addComponent<GetMaterialColor>();
                             paint.ColorPickerTemplate = pickerTemplate;
                             paint.getStartingColorFromMaterial = true;
                             paint.CarBody = body->getComponent<engine::MeshRenderer>();
                             paint.LightMaterialNumber = citydrive::cars::carModel(id).paintSlot;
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
