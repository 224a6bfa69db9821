/*
 * Turns a paint colour into its stored text and back, and puts a stored colour on a car's
 * materials. Encode yields the bare digits, while Decode wants '#' in front, so RepaintGameplayCar
 * adds it between reading the store and decoding. Only a text that decodes reaches the materials,
 * the main slot first and then the slots chosen by name.
 */
#include "state/stored_car_color.h"

#include <cmath>

#include "platform/core/error.h"
#include "state/pref_keys.h"

namespace {

// The clamp follows the rounding, so the result fits two hex digits: 1.2 gives 306, held to 255,
// and -0.2 gives -51, held to 0.
int channelByte(float channel) {
    if (std::isnan(channel)) return 0;
    // nearbyint under the default rounding mode: a half goes to the even neighbour.
    const float b = std::nearbyint(channel * 255.f);
    return static_cast<int>(std::fmin(std::fmax(b, 0.f), 255.f));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string StoredCarColor::key(int carIndex) { return prefkeys::SavedColor.key(carIndex); }

std::string StoredCarColor::Encode(engine::Color colour) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(8);
    for (float channel : {colour.r, colour.g, colour.b, colour.a}) {
        const int b = channelByte(channel);
        // High half first: 128 is 8 * 16 + 0 and becomes "80".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::optional<engine::Color> StoredCarColor::Decode(std::string_view hashText) {
    // An empty stored text arrives here as "#" alone and is refused by its length.
    if (hashText.size() != 9 || hashText[0] != '#') return std::nullopt;
    float channels[4];
    for (int i = 0; i < 4; ++i) {
        // Channel i has its digits at 1 + 2i and 2 + 2i, so alpha (i = 3) takes positions 7 and 8,
        // the last of the nine.
        const int hi = hexDigit(hashText[1 + 2 * i]);
        const int lo = hexDigit(hashText[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    return engine::Color{channels[0], channels[1], channels[2], channels[3]};
}

void StoredCarColor::PaintExtraSlots(const engine::GameObject& car, engine::MeshRenderer& body,
                                     engine::Color colour) {
    const std::string& name = car.name;
    if (name.find("Mazda") != std::string::npos) {
        engine::GameObject& first = body.transform().child(0).gameObject();
        engine::MeshRenderer* trim = first.getComponent<engine::MeshRenderer>();
        ENGINE_CHECK(trim,
                     "the Mazda body's first child '" + first.path() + "' has no mesh renderer to paint");
        trim->material(0).color = colour;
    }
    if (name.find("Huracan") != std::string::npos) body.material(2).color = colour;
    if (name.find("Centenario") != std::string::npos) body.material(5).color = colour;
}

void StoredCarColor::RepaintGameplayCar(const engine::GameObject& car, int id, engine::MeshRenderer& CarBody,
                                        int ColorMaterialNumber) {
    if (!prefkeys::SavedColor.exists(id)) return;
    std::string hashText = "#";
    hashText += prefkeys::SavedColor.get(id);
    const std::optional<engine::Color> colour = Decode(hashText);
    if (!colour) return;
    CarBody.material(ColorMaterialNumber).color = *colour;
    PaintExtraSlots(car, CarBody, *colour);
}
