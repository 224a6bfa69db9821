// The cars of the showroom and the menus: for each car index, its showroom model (the city's car
// models, looks only),
// display name, coin price and the number of rewarded adverts that unlock it.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace scenes::showroom {

struct CarOffer {
    std::string displayName;
    int price = 0;
    int adverts = 0;
};

// One entry per car index, 0 the free car.
const std::vector<CarOffer>& offers();

// The showroom model of car `id`, carrying its GetMaterialColor (the paint), whose picker comes
// from `pickerTemplate`.
engine::TemplatePtr showroomCar(int id, engine::TemplatePtr pickerTemplate);
// The same model without paint component, for display only (pedestals, the garage).
engine::TemplatePtr displayCar(int id);

// The colour-picker template: a ShowroomColorPicker sized for the paint panel.
engine::TemplatePtr colorPickerTemplate();

}  // namespace scenes::showroom
