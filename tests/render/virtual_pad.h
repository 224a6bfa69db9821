// SDL's virtual game controller: a player's pad for the window tests. The window opens a pad as
// SDL reports it while it pumps its events, so a pad attached here is ready after a frame or two.
#pragma once

#include <SDL.h>

#include <functional>

namespace render_test {

struct VirtualPad {
    int index = -1;               // SDL's device index; below 0 when this SDL makes no virtual pads
    SDL_Joystick* joy = nullptr;  // the pad as the window opened it; empty if it never did
};

// Attaches a controller with every button and axis a game controller has and runs `frame` (at
// most ten times) until the window has opened it. `rumble`, when given, hears the rumble the
// window plays, with `userdata`.
inline VirtualPad attachVirtualPad(const std::function<void()>& frame, const char* name,
                                   void* userdata = nullptr,
                                   int(SDLCALL* rumble)(void*, Uint16, Uint16) = nullptr) {
    // The offscreen window never has the desktop's focus, and SDL drops a pad's input without it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    desc.userdata = userdata;
    desc.Rumble = rumble;
    VirtualPad pad;
    pad.index = SDL_JoystickAttachVirtualEx(&desc);
    for (int i = 0; i < 10 && pad.index >= 0 && !pad.joy; ++i) {
        frame();
        for (int j = 0; j < SDL_NumJoysticks(); ++j)
            if (SDL_JoystickIsVirtual(j))
                pad.joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(j));
    }
    return pad;
}

}  // namespace render_test
