// The game's actions on a scene's on-screen controls: a press of an action (its key, or its pad
// button) presses the first of its buttons that a finger could press now, as the finger would,
// and a held action holds its driving control (its hooks, sounds and lights with it). So the
// keyboard and the pad run the very code the on-screen controls run, with the same guards, and a
// script's `key` does what the window's key does.
//
// The scene lists, for each action, the buttons in the order they are tried; actions are looked
// at in the order listed, and a key that one action has used this frame does nothing more (Escape
// closes the phone, and does not also pause).
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "state/action_table.h"

namespace engine {
class Button;
class DriveButton;
}  // namespace engine

class ActionControls : public engine::Component {
  public:
    struct Press {
        gameactions::Action action;
        std::vector<engine::Ref<engine::Button>> buttons;
        // Each press takes the next button after the one it pressed last (a choice of two modes
        // on one key).
        bool takeTurns = false;
        // The clickable button drawn on top is pressed, not the first listed (Back: the close of
        // whatever stands over the rest), and the press is taken (engine::ActionMap::take), so
        // no other reader of the frame acts on it too.
        bool onTop = false;
        int last = -1;
    };
    struct Hold {
        gameactions::Action action;
        engine::Ref<engine::DriveButton> control;
        bool holding = false;  // this action, not a finger, holds it
        bool spent = false;    // the game let it go while the action was held: not again until let go
    };
    std::vector<Press> presses;
    std::vector<Hold> holds;

    void Awake() override;
    void Update() override;
    void OnDisable() override;
};
