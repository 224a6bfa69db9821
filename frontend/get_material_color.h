// Car paint. Each showroom car model carries a GetMaterialColor: when the showroom places the car
// on its pedestal, it creates the car's own colour picker inside the main menu's paint panel,
// restores the stored colour, and from then on paints the body (and the model's extra paint
// slots), mirrors the colour on the showroom light and stores it under "SavedColor" + the car
// index at every colour the picker reports. Browsing destroys the picker with the car.
//
// ShowroomColorPicker is the picker control with the game's two hooks: it draws in the showroom's
// canvas, and each time it is enabled it opens at the showroom's LastColor and reports it. The
// paint keeps LastColor equal to the car's latest colour, so reopening the panel shows (and
// re-stores) the colour the car wears, not the one it had when it was placed.
#pragma once

#include "frontend/menu_support.h"
#include "platform/core/engine.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/color_picker.h"

class ShowroomColorPicker : public engine::ColorPicker {
  public:
    void Awake() override;
    void OnEnable() override;
};

class GetMaterialColor : public engine::Component {
  public:
    engine::TemplatePtr ColorPickerTemplate;
    bool getStartingColorFromMaterial = true;
    engine::Ref<engine::ColorPicker> fcp;
    engine::Ref<engine::MeshRenderer> CarBody;
    int LightMaterialNumber = 0;
    frontend::ObjectRef ColorPickerParent;
    engine::Ref<engine::MeshRenderer> LightBody;

    // The body's paint material: slot LightMaterialNumber of CarBody.
    engine::Material& material() const;

    void Start() override;

  private:
    void OnChangeColor(engine::Color colour);
};
