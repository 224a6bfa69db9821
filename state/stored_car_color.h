// The one stored form of a car's paint, and the rules that put it on a car model.
//
// Stored under "SavedColor" + car index as eight uppercase hex digits, red, green, blue, alpha,
// without '#' (opaque pure red: FF0000FF). Each byte is the channel × 255 to the nearest integer,
// a half going to the even neighbour (0.5 → 127.5 → 128 → "80"), then held to 0..255. Readers put
// '#' in front and parse "#RRGGBBAA", digits in either case. No key: the car was never painted and
// keeps its model's colour.
//
// Every model carries its paint on one main slot of its body's renderer (the index is set on the
// car); three models carry it on extra slots too, recognised by a word in the car object's name.
// Used by the paint screen (encode, decode, extra slots) and by the gameplay cars when they start
// (the repaint).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/graphics/mesh_renderer.h"

struct StoredCarColor {
    // "SavedColor" + index.
    static std::string key(int carIndex);

    static std::string Encode(engine::Color colour);
    // "#" + the stored text; no colour when it does not parse.
    static std::optional<engine::Color> Decode(std::string_view hashText);

    // The extra slots of the model, by the car object's name (the three tests are independent):
    //   "Mazda"       the first material of the renderer on the first child of the body's object
    //   "Huracan"     the body's slot 2
    //   "Centenario"  the body's slot 5
    static void PaintExtraSlots(const engine::GameObject& car, engine::MeshRenderer& body,
                                engine::Color colour);

    // A gameplay car when it starts: the stored colour of car `id` on the main slot and the extra
    // slots. Nothing without a key; a stored text that does not parse leaves every slot as the
    // model has it. Writes nothing.
    static void RepaintGameplayCar(const engine::GameObject& car, int id, engine::MeshRenderer& CarBody,
                                   int ColorMaterialNumber);
    // The same for a car component with the fields `id`, `CarBody` and `ColorMaterialNumber`.
    template <class Car>
    static void RepaintGameplayCar(Car& car) {
        RepaintGameplayCar(car.gameObject(), car.id, *car.CarBody, car.ColorMaterialNumber);
    }
};
