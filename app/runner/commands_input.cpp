// Commands that stand in for the player's hands: keys, the drag axis, held on-screen controls,
// buttons, sliders and text fields.
#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/core/input.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/pointer_control.h"
#include "platform/ui/slider.h"

namespace citydrive::script {
namespace {

// Why the widget of kind `kind` on the shown object at `path` does not react to the player.
std::string whyNot(const std::string& path, const char* kind, const engine::Component& w, bool interactable) {
    // The causes are tried from the widget outwards and the first that holds is reported, so a
    // disabled widget on a disabled canvas is put down to the widget.
    if (!w.enabled()) return path + ": its " + kind + " is disabled";
    // Starts at the widget's own object and climbs to the root, where parent() gives null. A
    // disabled canvas at any level is named by its own path, which may differ from the widget's.
    for (const engine::Transform* t = &w.transform(); t; t = t->parent()) {
        const engine::GameObject& go = t->gameObject();
        if (const engine::Canvas* c = go.getComponent<engine::Canvas>(); c && !c->enabled())
            return path + ": the canvas on " + go.path() + " is disabled";
    }
    // Passed in by the caller, since `w` arrives as a plain Component and the flag belongs to the
    // widget's own type.
    if (!interactable) return path + ": the " + std::string(kind) + " is not interactable";
    // Reached when none of the causes above holds, so the message names the refusal without a
    // reason.
    return path + ": the " + std::string(kind) + " does not take the press";
}

// The widget of type T on the shown object at `path`, ready for the player's hand.
template <class T>
T& widgetAt(Session& s, const std::string& path, const char* kind) {
    engine::GameObject& go = s.shownObject(path);
    T* w = go.getComponent<T>();
    if (!w) throw CommandError(path + " has no " + kind);
    // This test decides and whyNot() only words the message. A condition added here needs a line
    // there too, or the script gets the general "does not take the press".
    if (!w->shown() || !w->interactable) throw CommandError(whyNot(path, kind, *w, w->interactable));
    return *w;
}

// Shared by `down` and `up`. Both look the control up afresh, so nothing is remembered between the
// two commands.
void pointer(Session& s, const std::string& path, PointerPhase phase) {
    engine::GameObject& go = s.shownObject(path);
    engine::PointerControl* c = go.getComponent<engine::PointerControl>();
    if (!c) throw CommandError(path + " carries no control that takes a held press");
    // Lifting gives no result to check, so `up` fails only when the object or its control cannot
    // be found.
    if (phase == PointerPhase::Up) {
        c->pointerUp();
        return;
    }
    // A script's finger has no place on a screen and never moves, so where it goes down is moot.
    if (!c->pointerDown({}))
        throw CommandError(path + ": the control is not shown (disabled, or on a disabled canvas)");
}

}  // namespace

static void addInputCommands(CommandTable& t) {
    // Each command pairs two steps: the first lambda turns the arguments into one value, the
    // second receives that value with the session. Their types have to agree.
    t.add(command(
        "press", "PATH", "clicks the Button at PATH, which must be shown and interactable",
        [](const Args& a) { return a.path("PATH"); },
        [](Session& s, const std::string& path) {
            engine::Button& b = widgetAt<engine::Button>(s, path, "Button");
            // click() may still refuse after widgetAt() has passed the button, and that must fail
            // the command too, not go by silently.
            if (!b.click()) throw CommandError(whyNot(path, "Button", b, b.interactable));
        }));

    // Two arguments packed into one value, as the parsing step returns a single object.
    struct SliderSet {
        std::string path;
        float value;
    };
    t.add(command(
        "slider", "PATH V", "drags the Slider at PATH to the value V (kept within its range)",
        [](const Args& a) {
            return SliderSet{a.path("PATH"), static_cast<float>(a.number("V"))};
        },
        [](Session& s, const SliderSet& v) {
            // No range check is made here: the value goes to setValue() as given.
            widgetAt<engine::Slider>(s, v.path, "Slider").setValue(v.value);
        }));

    struct Typing {
        std::string path;
        std::string text;
    };
    t.add(command(
        "type", "PATH TEXT", "types TEXT as the whole text of the InputField at PATH and leaves the field",
        [](const Args& a) {
            return Typing{a.path("PATH"), a.text("TEXT")};
        },
        [](Session& s, const Typing& v) {
            engine::InputField& f = widgetAt<engine::InputField>(s, v.path, "InputField");
            // A refused submit() is turned into an error, as with `press`.
            if (!f.submit(v.text)) throw CommandError(whyNot(v.path, "InputField", f, f.interactable));
        }));

    t.add(command(
        "key", "NAME",
        "presses a key for the next frame and lets it go on the frame after (Escape and Back are the same "
        "key)",
        [](const Args& a) { return a.key("NAME"); },
        [](Session& s, engine::Key k) {
            engine::Input& in = s.engine().input();
            in.queueKeyDown(k);
            // The release waits until the next frame has run, so that frame sees the key down. `k`
            // is copied because this call's parameter is gone by then, while `in` refers to the
            // engine's own Input, which must still exist.
            s.afterNextFrame([&in, k] { in.queueKeyUp(k); });
        }));

    // Queues only the press. No release is scheduled and no frame is run here, so the key's state
    // is left to a later `release`.
    t.add(command(
        "hold", "NAME", "presses a key and keeps it down until `release NAME`",
        [](const Args& a) { return a.key("NAME"); },
        [](Session& s, engine::Key k) { s.engine().input().queueKeyDown(k); }));
    // Queues the release without checking that `hold` came first.
    t.add(command(
        "release", "NAME", "lets go of a key held by `hold`", [](const Args& a) { return a.key("NAME"); },
        [](Session& s, engine::Key k) { s.engine().input().queueKeyUp(k); }));

    t.add(command(
        "drag", "DX", "moves the pointer sideways by DX (the \"Mouse X\" axis) on the next frame",
        [](const Args& a) { return static_cast<float>(a.number("DX")); },
        [](Session& s, float dx) { s.engine().input().queueDrag(dx); }));

    t.add(command(
        "down", "PATH", "puts the pointer down on the on-screen control at PATH and keeps it there",
        [](const Args& a) { return a.path("PATH"); },
        [](Session& s, const std::string& path) { pointer(s, path, PointerPhase::Down); }));
    t.add(command(
        "up", "PATH", "lifts the pointer from the on-screen control at PATH",
        [](const Args& a) { return a.path("PATH"); },
        [](Session& s, const std::string& path) { pointer(s, path, PointerPhase::Up); }));
}

const Extension inputCommands("input", &addInputCommands);

}  // namespace citydrive::script
