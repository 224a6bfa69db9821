// Commands for the front end's paint: the player's drag on a colour picker, and the paint a car
// wears (in the showroom or in the city).
#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/color_picker.h"
#include "state/stored_car_color.h"

namespace citydrive::script {
namespace {

// The three numbers have been through unit, so the picker is given values from 0 to 1.
struct Pick {
    std::string path;
    float h, s, v;
};

// Reads one argument that must lie in 0..1, both ends included. A value such as 1.2 is a
// ParseError naming the argument, so it is refused and not clamped.
float unit(const Args& a, const char* name) {
    const double x = a.number(name);
    if (x < 0 || x > 1) throw ParseError(std::string(name) + " " + a.text(name) + " is outside 0..1");
    return static_cast<float>(x);
}

void addFrontendCommands(CommandTable& t) {
    t.add(command(
        "pick", "PATH H S V",
        "drags the ColorPicker at PATH to hue H on its strip, then to saturation S and value V in its square "
        "(each 0..1); each step reports its colour",
        [](const Args& a) {
            return Pick{a.path("PATH"), unit(a, "H"), unit(a, "S"), unit(a, "V")};
        },
        [](Session& s, const Pick& p) {
            engine::GameObject& go = s.shownObject(p.path);
            auto* picker = go.getComponent<engine::ColorPicker>();
            if (!picker) throw CommandError(p.path + " has no ColorPicker");
            // The order matters twice: the hue is set before the square is used, and the || stops
            // at a refused hue, so the second drag is not tried then. If only the second is
            // refused, the new hue has already been picked.
            if (!picker->pickHue(p.h) || !picker->pickSaturationValue(p.s, p.v))
                throw CommandError(p.path + ": the ColorPicker is hidden or not interactable");
        }));

    // hex is kept without a leading '#', the form in which it is compared later.
    struct Paint {
        std::string path;
        std::string hex;
    };
    t.add(command(
        "expect paint", "PATH HEX",
        "the car at PATH wears HEX (RRGGBBAA, the stored form) on its body's paint slot (slot 0 of its Body)",
        [](const Args& a) {
            const std::string hex = a.text("HEX");
            // Decode is used only as a test of the form; its colour is thrown away. The '#' is
            // added for it here, since the script's argument is written without one.
            if (!StoredCarColor::Decode("#" + hex))
                throw ParseError("'" + hex + "' is not an RRGGBBAA colour");
            return Paint{a.path("PATH"), hex};
        },
        [](Session& s, const Paint& p) {
            engine::GameObject& car = s.shownObject(p.path);
            engine::GameObject* body = car.find("Body");
            // A car without a Body and a Body without a renderer end in the same null. That is a
            // CommandError, not an ExpectFailure, because there is no paint to compare.
            auto* renderer = body ? body->getComponent<engine::MeshRenderer>() : nullptr;
            if (!renderer) throw CommandError(p.path + " has no Body with a mesh renderer");
            // The colour is read from the material the renderer draws with and turned into the
            // stored form. The check is then a comparison of text, at the precision of that form,
            // instead of one between floats.
            const std::string worn = StoredCarColor::Encode(renderer->drawnMaterial(0).color);
            if (worn != p.hex) throw ExpectFailure(p.path + " wears " + worn + ", not " + p.hex);
        }));
}

const Extension frontendCommands("frontend", &addFrontendCommands);

}  // namespace
}  // namespace citydrive::script
