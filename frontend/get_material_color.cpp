/*
 * Carries a colour between the picker, the car's materials, the showroom light and the
 * preferences. Start builds the picker and settles the car's first colour before it listens; after
 * that OnChangeColor handles each report.
 */
#include "frontend/get_material_color.h"

#include "frontend/car_selection.h"
#include "frontend/main_menu.h"
#include "platform/graphics/material.h"
#include "platform/ui/rect_transform.h"
#include "state/pref_keys.h"
#include "state/stored_car_color.h"

using Tessel::RacingGame::CarSelection;
using Tessel::RacingGame::MainMenu;

namespace {

void lightUp(engine::MeshRenderer& light, engine::Color colour) {
    engine::Material& m = light.material(0);
    m.emissionColor = colour;
    m.enableKeyword(engine::Material::kEmissionKeyword);
}

}  // namespace

void ShowroomColorPicker::Awake() {
    // The canvas has to be in place before the base Awake runs.
    if (CarSelection::Instance && CarSelection::Instance->UICanvas) canvas = CarSelection::Instance->UICanvas;
    ColorPicker::Awake();
}

void ShowroomColorPicker::OnEnable() {
    if (CarSelection::Instance) startingColor = CarSelection::Instance->LastColor;
    ColorPicker::OnEnable();
    // Reports the opening colour even if it has not changed, so listeners paint with it.
    onColorChanged.invoke(startingColor);
}

engine::Material& GetMaterialColor::material() const { return CarBody->material(LightMaterialNumber); }

void GetMaterialColor::Start() {
    CarSelection& showroom = *CarSelection::Instance;
    MainMenu& menu = *MainMenu::Instance;
    ColorPickerParent = menu.ColorChangePanel;

    engine::GameObject& pickerObject =
        engine().instantiate(ColorPickerTemplate, {}, engine::Quat{}, &ColorPickerParent->transform());
    // The true makes the search include inactive children.
    fcp = pickerObject.getComponentInChildren<engine::ColorPicker>(true);
    if (auto* rt = pickerObject.getComponent<engine::RectTransform>()) rt->anchoredPosition = {40, 0};
    pickerObject.transform().setLocalRotation(engine::Quat{});
    pickerObject.transform().setLocalScale(engine::Vec3::one());
    menu.ColorPicker = &pickerObject;

    if (prefkeys::SavedColor.exists(showroom.currentActive)) {
        // Colours are stored without the leading #, so it is put back for decoding. If decoding
        // fails, the material keeps its own colour.
        const std::string stored(prefkeys::SavedColor.get(showroom.currentActive));
        if (auto parsed = StoredCarColor::Decode("#" + stored)) material().color = *parsed;
    }
    // Read back from the material, so a restored colour and the model's own take the same path
    // from here.
    const engine::Color c = material().color;
    showroom.LastColor = c;
    StoredCarColor::PaintExtraSlots(gameObject(), *CarBody, c);
    if (showroom.LightColorBody) lightUp(*showroom.LightColorBody, c);
    if (getStartingColorFromMaterial) fcp->setColor(material().color);
    // Bound after setColor, so setting the first colour is not taken for a player's choice and
    // stored. The Ref is tested at each call, since the picker may report after this component has
    // gone.
    fcp->onColorChanged.addListener([ref = engine::Ref<GetMaterialColor>(this)](engine::Color colour) {
        if (ref) ref->OnChangeColor(colour);
    });
}

void GetMaterialColor::OnChangeColor(engine::Color colour) {
    material().color = colour;
    StoredCarColor::PaintExtraSlots(gameObject(), *CarBody, colour);
    CarSelection& showroom = *CarSelection::Instance;
    if (showroom.LightColorBody) lightUp(*showroom.LightColorBody, colour);
    showroom.LastColor = colour;
    prefkeys::SavedColor.set(showroom.currentActive, StoredCarColor::Encode(colour));
}
