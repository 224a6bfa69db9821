// Commands for the front end's colour picker: the player's drag to a colour.
#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/ui/color_picker.h"

namespace citydrive::script {
namespace {

struct Pick {
    std::string path;
    float h, s, v;
};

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
            if (!picker->pickHue(p.h) || !picker->pickSaturationValue(p.s, p.v))
                throw CommandError(p.path + ": the ColorPicker is hidden or not interactable");
        }));
}

const Extension frontendCommands("frontend", &addFrontendCommands);

}  // namespace
}  // namespace citydrive::script
