/*
 * Runs the desktop game's window with SDL for events, OpenGL 3.3 for drawing and Dear ImGui for
 * the widgets. open() builds everything and then registers the window with the engine as a
 * subsystem; close() undoes it in reverse and also works after an open() that stopped halfway.
 * pumpEvents() turns SDL events and gamepad state into engine input, pointer presses and menu
 * focus, or hands them to the remap screen. frame() applies the stored settings and advances the
 * engine, draw() paints the 3D view and lays the widgets over it, and present() swaps the buffers.
 * The graphics level in m_level, the action table and the last built widget layout are shared by
 * these steps.
 */
#include "render/game_window.h"

#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/log.h"
#include "render/input_recorder.h"
#include "render/key_hints.h"
#include "render/pause_control.h"
#include "render/ui_painter.h"
#include "state/pref_keys.h"
#include "state/remap_request.h"

namespace citydrive::render {

namespace {
constexpr const char* kTag = "Window";
// Frames timed on a first start before the graphics level is chosen (the first few are left out:
// shaders and meshes are still being made).
constexpr int kMeasuredFrames = 24;
constexpr int kWarmUpFrames = 6;

// The reduced 3D view stretched over the window: two triangles that cover it exactly.
const char* kUpscaleVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
// Alpha is written as 1 whatever the scene picture holds there, so the stretched view is opaque in
// the window.
const char* kUpscaleFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uScene, vUv).rgb, 1.0); }
)";
}  // namespace

// Only stores its arguments: SDL and OpenGL are not touched until open(), so a window object can
// exist without a display.
GameWindow::GameWindow(engine::Engine& engine, WindowConfig config)
    : m_engine(engine), m_config(std::move(config)), m_ui(engine) {}

GameWindow::~GameWindow() { close(); }

// Returns false with the reason in error. Each failure after SDL video has started calls close(),
// so whatever was already made is released and the caller has nothing to undo.
bool GameWindow::open(std::string& error) {
    // Touches are handled as fingers of their own; SDL must not also report them as the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The click that brings the window to the front also counts as a click in the game, instead of
    // being spent on the focus change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    m_sdlVideo = true;
    // SDL reads these attributes when it makes the window and the context, so they have to be set
    // before SDL_CreateWindow; set later they would have no effect on this window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);  // shadows darken each pixel once
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    m_window = SDL_CreateWindow(m_config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                m_config.width, m_config.height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN |
                                    (m_config.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!m_window) {
        error = std::string("cannot make a window: ") + SDL_GetError();
        close();
        return false;
    }
    m_gl = SDL_GL_CreateContext(m_window);
    if (!m_gl) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        close();
        return false;
    }
    // epoxy_gl_version() asks the current context, so the context is made current before the
    // check. The version comes as major times ten plus minor: 3.3 reads as 33, and 3.1 gives 31
    // and is refused with the text "OpenGL 3.1 is too old".
    SDL_GL_MakeCurrent(m_window, m_gl);
    if (epoxy_gl_version() < 33) {
        error = "OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10) + " is too old; the window needs 3.3";
        close();
        return false;
    }
    // Under Xvfb there is no vertical sync to wait for; the frame loop then paces itself.
    m_vsync = m_config.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!m_config.vsync) SDL_GL_SetSwapInterval(0);

    IMGUI_CHECKVERSION();
    m_imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    // With null names Dear ImGui writes neither its settings file nor its log file into the
    // working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    std::string fontNote;
    m_fonts = loadUiFonts(fontNote);
    m_imguiGl = std::make_unique<ImGuiGl>();
    m_scene = std::make_unique<SceneRenderer>();
    m_upscale = std::make_unique<GlProgram>();
    // The three steps stop at the first one that fails, so error holds that step's message when
    // the prefix is put before it.
    if (!m_imguiGl->init(error) || !m_scene->init(error) ||
        !m_upscale->build(kUpscaleVertex, kUpscaleFragment, error)) {
        error = "the window's shaders: " + error;
        close();
        return false;
    }

    // SDL starts with text input on; it is switched on only while a field is focused, so the
    // desktop's input method does not pop up over the game.
    SDL_StopTextInput();
    // Playing without a pad is fine, so a failure is only logged. Pads that are already plugged in
    // are announced by SDL as added devices once the subsystem runs, which is why none is opened
    // here; handleEvent() does it.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        engine::log::infof(kTag, "no gamepads: {}", SDL_GetError());

    m_audio = std::make_unique<AudioOutput>();
    std::string soundNote = "sound off";
    if (m_config.sound) m_audio->open(soundNote);

    glGenVertexArrays(1, &m_upscaleVao);

    m_table = gameactions::ActionTable::load();
    // A first start has no stored level. It then draws at level 2, high, because the limits in
    // graphicsLevelForFrameTime() are meant for frames drawn at that level; measureFrame() later
    // picks and stores the real one.
    m_measuring = m_config.chooseGraphicsLevel && !graphicsLevelStored();
    m_level = &render::graphicsLevel(m_measuring ? 2 : storedGraphicsLevel());

    // The present count is the starting point, so a request for the remap screen made before the
    // window opened does not open it on the first frame.
    m_remapRequests = remaprequest::count();
    // m_applied records what the window really has, so the values it was opened with replace the
    // stored ones. If those differ, followStoredSettings() sees the difference and applies the
    // stored value, provided the configuration asks it to follow them.
    m_applied = DisplaySettings::load();
    m_applied.fullscreen = m_config.fullscreen;
    m_applied.width = m_config.width;
    m_applied.height = m_config.height;
    m_applied.vsync = m_config.vsync;

    // Registered last, when the renderers, fonts and action table exist, so the engine cannot call
    // into a half-built window. m_plugged tells close() whether there is a registration to take
    // back.
    m_engine.addSubsystem(this);
    m_plugged = true;
    engine::log::infof(kTag, "{}x{}, OpenGL {} on {}, vsync {}; {}; {}", m_config.width, m_config.height,
                       reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                       reinterpret_cast<const char*>(glGetString(GL_RENDERER)), m_vsync ? "on" : "off",
                       fontNote, soundNote);
    return true;
}

// May be called more than once: each handle is tested before it is released and cleared
// afterwards. The order matters. The engine lets go of the window first, then the OpenGL objects
// are deleted while their context still exists, and the context, the window and SDL's subsystems
// follow.
void GameWindow::close() {
    // The hiding of the touch controls is a setting outside this object, so it is put back to
    // shown rather than left behind by a closed window.
    setTouchControlsHidden(false);
    if (m_plugged) {
        m_engine.removeSubsystem(this);
        m_plugged = false;
    }
    m_audio.reset();
    for (SDL_GameController* p : m_pads) SDL_GameControllerClose(p);
    m_pads.clear();
    // Deleting OpenGL objects acts on the current context, so this window's own context is made
    // current before any of the deletions below.
    if (m_gl && m_window) SDL_GL_MakeCurrent(m_window, m_gl);
    if (m_sceneFbo) glDeleteFramebuffers(1, &m_sceneFbo);
    if (m_sceneColor) glDeleteTextures(1, &m_sceneColor);
    if (m_upscaleVao) glDeleteVertexArrays(1, &m_upscaleVao);
    m_upscaleVao = 0;
    m_upscale.reset();
    if (m_sceneDepth) glDeleteRenderbuffers(1, &m_sceneDepth);
    m_sceneFbo = m_sceneColor = m_sceneDepth = 0;
    m_scene.reset();
    m_imguiGl.reset();
    if (m_imgui) {
        ImGui::DestroyContext(m_imgui);
        m_imgui = nullptr;
    }
    if (m_gl) {
        SDL_GL_DeleteContext(m_gl);
        m_gl = nullptr;
    }
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_sdlVideo) {
        // The controller subsystem may have failed to start in open() without stopping it, so it
        // is shut down only if it is running.
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_sdlVideo = false;
    }
}

// The size is that of the drawable in pixels, the unit the viewport and the widget layout use.
// Without a window it is 0 by 0, which draw() and readPixels() both treat as nothing to do.
engine::Vec2 GameWindow::size() const {
    int w = 0, h = 0;
    if (m_window) SDL_GL_GetDrawableSize(m_window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// Call once per turn of the loop, before frame(). Returns false when there is no window or once a
// quit was asked for; m_quit is never cleared here, so later calls keep returning false.
bool GameWindow::pumpEvents() {
    if (!m_window) return false;
    m_ui.setScreenSize(size());
    // Applied before the events and again after them: the first call picks up a changed
    // preference, the second a change of m_touchUnused made by this batch of keys, pads or
    // touches.
    applyTouchControlsSetting();
    // The keys SDL presses again for a focus gain come with it, in the same batch of events.
    m_focusReturning = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    // Pads are read after the queue is empty, so the button events have already marked in
    // m_padTaken which buttons belong to a menu or the remap screen, and those do not reach the
    // game as well.
    pollGamepads();
    applyTouchControlsSetting();
    syncTextInput();
    // SDL switches the screen saver off for every window; the game's sleep setting decides.
    const int sleep = engine::Screen::sleepTimeout;
    // SDL is called only when the setting changes; m_screenSaver remembers the value applied last.
    if (sleep != m_screenSaver) {
        if (sleep == engine::Screen::NeverSleep)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
        m_screenSaver = sleep;
    }
    return !m_quit;
}

// An event passes through stages, and the first one that wants it keeps it. A key-down goes past
// the held-key filter, then to an edited text field, the remap screen, the window's own keys and
// the menu focus, and only what is left reaches the game through m_keys.
void GameWindow::handleEvent(const SDL_Event& e) {
    engine::Input& input = m_engine.input();
    // Key-downs straight after the focus came back (nothing else in between, in the same batch of
    // events) are the keys the player was still holding, not new presses.
    if (m_focusReturning && e.type != SDL_WINDOWEVENT && e.type != SDL_KEYDOWN) m_focusReturning = false;
    const bool keyEvent = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
    const auto code = keyEvent ? static_cast<std::size_t>(e.key.keysym.scancode) : 0;
    // Example: W is held while the focus goes away and comes back. SDL reports W down again, which
    // is marked here and dropped, as are its repeats. The release clears the mark and is dropped
    // too, since toBackground() had already let the key go. The next W down gets through.
    if (keyEvent && code < m_heldThroughFocus.size()) {
        if (e.type == SDL_KEYDOWN && !e.key.repeat && m_focusReturning) {
            m_heldThroughFocus[code] = true;
            return;
        }
        if (m_heldThroughFocus[code]) {
            // Let go at last: the next press is a press again.
            if (e.type == SDL_KEYUP) m_heldThroughFocus[code] = false;
            return;
        }
    }
    auto mousePos = [](int x, int y) { return engine::Vec2{static_cast<float>(x), static_cast<float>(y)}; };
    switch (e.type) {
        case SDL_QUIT:
            m_quit = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    m_quit = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    toBackground();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    m_focusReturning = true;
                    toForeground();
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    m_ui.mouseLeft();
                    break;
                // Minimised is the desktop's "in the background", as a phone app goes behind another.
                case SDL_WINDOWEVENT_MINIMIZED:
                    toBackground();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) toForeground();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    m_ui.setScreenSize(size());
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN: {
            if (e.key.repeat) break;
            // The window's own function keys (F1's list of the controls above all) are the ones a
            // pad player reaches for too: they leave the device the player plays with as it was.
            if (e.key.keysym.sym < SDLK_F1 || e.key.keysym.sym > SDLK_F12)
                input.noteDevice(engine::Input::Device::Keyboard);
            if (const auto k = keyFor(e.key.keysym); k && drivesOrWalks(*k)) m_touchUnused = true;
            // Only the editing keys are handled here. The characters themselves arrive as
            // SDL_TEXTINPUT, which already takes the keyboard layout and input method into
            // account.
            if (m_ui.editing()) {
                // Typing into a field: the keys are the field's, not the car's.
                switch (e.key.keysym.sym) {
                    case SDLK_BACKSPACE:
                        m_ui.editKey(UiInput::EditKey::Backspace);
                        break;
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                        m_ui.editKey(UiInput::EditKey::Enter);
                        break;
                    case SDLK_ESCAPE:
                        m_ui.editKey(UiInput::EditKey::Escape);
                        break;
                    default:
                        break;
                }
                break;
            }
            // F2 is let past the remap screen, even while it waits for a new key, so that
            // windowKey() can close the screen with it. F2 can therefore not be bound to an action
            // this way.
            if (m_remap && e.key.keysym.sym != SDLK_F2) {
                remapKey(e.key.keysym);
                break;
            }
            // Both calls return false for a key they have no use for, and it then goes on to the
            // game. M without a map in the scene, or an arrow key while the car's controls are
            // shown, ends up in keyFor() like any other key.
            if (windowKey(e.key.keysym)) break;
            if (focusKey(e.key.keysym)) break;
            if (auto k = keyFor(e.key.keysym)) m_keys.set(*k, KeySources::Keyboard, true, input);
            break;
        }
        case SDL_KEYUP:
            // Releases are not held back by text fields, the remap screen or the menus, so a key
            // pressed before one of them opened still comes up in the game.
            if (auto k = keyFor(e.key.keysym)) m_keys.set(*k, KeySources::Keyboard, false, input);
            break;
        case SDL_TEXTINPUT:
            if (m_ui.editing()) m_ui.typed(e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID) showTouchControls();
            // The mouse is pointer 0 and fingers are numbered from 1, so the two can be down at
            // once without being confused. Any mouse button brings the touch controls back, but
            // only the left one presses widgets.
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                m_ui.pointerDown(0, mousePos(e.button.x, e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                m_ui.pointerUp(0, mousePos(e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) m_ui.pointerMove(0, mousePos(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // SDL marks the wheel as flipped when the system scrolls the natural way; turning the
            // sign back gives the widgets one direction on every system.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            m_ui.wheel(m_ui.hoverPosition(),
                       {flip * static_cast<float>(e.wheel.x), flip * static_cast<float>(e.wheel.y)});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as shares of the window, so they are multiplied by its
            // size: x 0.25 in a window 1280 wide is pixel 320.
            const engine::Vec2 s = size();
            const engine::Vec2 p{e.tfinger.x * s.x, e.tfinger.y * s.y};
            auto it = std::find_if(m_fingers.begin(), m_fingers.end(),
                                   [&](const auto& f) { return f.first == e.tfinger.fingerId; });
            if (e.type == SDL_FINGERDOWN) {
                showTouchControls();
                // A new finger takes the lowest free number. With fingers 1 and 2 down, lifting
                // the first frees 1, and the next finger to land becomes 1 while the other stays
                // 2. SDL's own finger ids can be large, so they are used only to find the entry.
                int id = 1;
                while (std::any_of(m_fingers.begin(), m_fingers.end(),
                                   [&](const auto& f) { return f.second == id; }))
                    ++id;
                if (it == m_fingers.end()) it = m_fingers.insert(m_fingers.end(), {e.tfinger.fingerId, id});
                m_ui.pointerDown(it->second, p);
            } else if (it != m_fingers.end()) {
                if (e.type == SDL_FINGERMOTION) {
                    m_ui.pointerMove(it->second, p);
                } else {
                    m_ui.pointerUp(it->second, p);
                    m_fingers.erase(it);
                }
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
            input.noteDevice(engine::Input::Device::Pad);
            // The left shoulder opens the full map, unless the player has given it to an action.
            if (!m_remap && e.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER &&
                m_minimap.map().available() && !m_table.padTaken(engine::Key::PadLB)) {
                // m_padTaken is set along with the toggle so that pollGamepads() leaves this press
                // out of what the game sees.
                m_minimap.toggleFull();
                m_padTaken[e.cbutton.button] = true;
                break;
            }
            // A button the remap screen or the menus' focus takes is theirs until it is let go.
            if (e.cbutton.button < m_padTaken.size())
                m_padTaken[e.cbutton.button] =
                    m_remap ? (remapPadButton(e.cbutton.button), true) : focusPadButton(e.cbutton.button);
            break;
        case SDL_CONTROLLERBUTTONUP:
            // Letting the button go ends the claim, so its next press is judged afresh. The marks
            // are kept per button and not per pad, so two pads share them.
            if (e.cbutton.button < m_padTaken.size()) m_padTaken[e.cbutton.button] = false;
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // For an added device SDL's which is a device index; for a removed one it is the
            // instance id. That is why the removal below compares it with each open pad's joystick
            // instance id.
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                m_pads.push_back(c);
                engine::log::infof(kTag, "gamepad '{}' connected",
                                   SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?");
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = m_pads.begin(); it != m_pads.end(); ++it) {
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                    SDL_GameControllerClose(*it);
                    m_pads.erase(it);
                    break;
                }
            }
            break;
        default:
            break;
    }
}

// Finds the scene's pause control anew on each call, because scenes come and go. Returns false
// when there is none or when the click did not take.
bool GameWindow::pressPause() {
    engine::Button* b = findPauseControl(m_engine);
    return b && m_ui.click(*b);
}

void GameWindow::setRecorder(InputRecorder* recorder) {
    m_recorder = recorder;
    m_ui.setRecorder(recorder);
}

void GameWindow::toBackground() {
    // Every control is let go at once (a pedal never sticks), then the game hears it is in the
    // background, and its pause control, where the scene shows one, is pressed as the player would.
    m_keys.releaseAll(m_engine.input());
    m_ui.releaseAll();
    m_fingers.clear();
    // Losing the focus and being minimised can both be reported for one departure. Controls are
    // released each time, but pausing and pressing the pause control happen only on the first,
    // since a second press might undo it.
    if (m_background) return;
    m_background = true;
    if (!m_paused) {
        engine::Application::setPaused(true);
        if (m_recorder) m_recorder->applicationPaused(true);
    }
    m_paused = true;
    if (pressPause()) engine::log::infof(kTag, "in the background: the game is paused");
}

void GameWindow::toForeground() {
    // Focus and restore events also come when the window was never in the background; without this
    // test they would send the game a resume it has no pause for.
    if (!m_background) return;
    m_background = false;
    // The game stays on its pause menu; the player resumes it. Only the background state ends.
    if (m_paused) {
        engine::Application::setPaused(false);
        if (m_recorder) m_recorder->applicationPaused(false);
    }
    m_paused = false;
}

// Opening and closing both start from a clean state: the bindings are read again from the store,
// the first row is chosen and no row is waiting for a key.
void GameWindow::setRemapOpen(bool open) {
    m_remap = open;
    m_table = gameactions::ActionTable::load();
    m_remapWaiting = false;
    m_remapRow = 0;
    m_remapStatus = m_remap ? "Up and Down choose, Enter changes, Escape closes" : "";
    // Nothing stays held while the keys change hands.
    if (m_remap) m_keys.releaseAll(m_engine.input());
}

// Compares the stored settings with m_applied and acts only on the differences, so a change made
// in the garage or elsewhere takes effect on the next frame without SDL being called on every one.
void GameWindow::followStoredSettings() {
    const DisplaySettings d = DisplaySettings::load();
    if (d.fullscreen != m_applied.fullscreen)
        SDL_SetWindowFullscreen(m_window, d.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // The windowed size is set when the stored one changes, not every frame: a window the player
    // has dragged to another size keeps it.
    if (d.width != m_applied.width || d.height != m_applied.height ||
        (!d.fullscreen && m_applied.fullscreen)) {
        // Leaving full screen also comes here, because the window needs its stored size back even
        // if that number did not change. In full screen the size is only remembered in m_applied.
        if (!d.fullscreen) SDL_SetWindowSize(m_window, d.width, d.height);
    }
    if (d.vsync != m_applied.vsync) {
        // m_vsync is what was really obtained, not what was asked for: if SDL refuses the interval
        // it stays false although the setting is on.
        m_vsync = d.vsync && SDL_GL_SetSwapInterval(1) == 0;
        if (!d.vsync) SDL_GL_SetSwapInterval(0);
    }
    m_config.fullscreen = d.fullscreen;
    m_config.width = d.width;
    m_config.height = d.height;
    m_config.vsync = d.vsync;
    m_config.frameRateCap = d.frameRateCap;
    m_config.frameCounter = d.frameCounter;
    m_applied = d;
}

// Returns true when the key was one of the window's own and must not travel further to the menus
// or the game.
bool GameWindow::windowKey(const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_F1:
            m_overlay = !m_overlay;
            return true;
        case SDLK_F2:
            setRemapOpen(!m_remap);
            return true;
        case SDLK_m:
            // The full map, where the scene has one.
            if (!m_minimap.map().available()) return false;
            m_minimap.toggleFull();
            return true;
        case SDLK_F9:
            saveRecording();
            return true;
        case SDLK_F3:
            m_config.frameCounter = !m_config.frameCounter;
            // Stored as well as switched, because followStoredSettings() copies the stored value
            // over m_config on the next frame and would otherwise undo the key.
            prefkeys::ShowFrameTime.set(m_config.frameCounter ? 1 : 0);
            return true;
        default:
            return false;
    }
}

// Builds a fresh layout instead of using m_layout, which describes the last drawn frame, so the
// focus moves over the widgets that are there now. Returns whether the focus used the key.
bool GameWindow::focusKey(const SDL_Keysym& key) {
    UiLayout layout;
    layout.build(m_engine, size());
    // While the car's controls are on screen the arrows and Space are refused here, so they go on
    // to the game. Tab and Enter still work the focus.
    const bool driving = UiFocus::drivingControlsShown(layout);
    switch (key.sym) {
        case SDLK_TAB:
            return m_focus.move(layout,
                                (key.mod & KMOD_SHIFT) ? UiFocus::Move::Previous : UiFocus::Move::Next);
        case SDLK_UP:
            return !driving && m_focus.move(layout, UiFocus::Move::Up);
        case SDLK_DOWN:
            return !driving && m_focus.move(layout, UiFocus::Move::Down);
        case SDLK_LEFT:
            return !driving && m_focus.move(layout, UiFocus::Move::Left, &m_ui);
        case SDLK_RIGHT:
            return !driving && m_focus.move(layout, UiFocus::Move::Right, &m_ui);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return m_focus.press(layout, m_ui);
        case SDLK_SPACE:
            return !driving && m_focus.press(layout, m_ui);
        default:
            return false;
    }
}

// Returns true when the menu used the button; the caller then keeps it in m_padTaken until it is
// released, so one press does not both choose a menu entry and act in the game.
bool GameWindow::focusPadButton(Uint8 button) {
    if (m_background) return false;
    UiLayout layout;
    layout.build(m_engine, size());
    // With the car's controls on screen, the pad drives (key_map.h); otherwise it is the menus'.
    if (UiFocus::drivingControlsShown(layout)) return false;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return m_focus.move(layout, UiFocus::Move::Up);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return m_focus.move(layout, UiFocus::Move::Down);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return m_focus.move(layout, UiFocus::Move::Left, &m_ui);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return m_focus.move(layout, UiFocus::Move::Right, &m_ui);
        case SDL_CONTROLLER_BUTTON_A:
            // The first press of A on a menu without a focus shows it rather than pressing blind.
            if (m_focus.focused(layout) < 0) return m_focus.move(layout, UiFocus::Move::Next);
            return m_focus.press(layout, m_ui);
        default:
            return false;
    }
}

void GameWindow::saveRecording() {
    if (!m_recorder) {
        engine::log::infof(kTag,
                           "F9: this run is not written down (a counted or scripted run; --record FILE "
                           "records one)");
        return;
    }
    std::string error;
    if (!m_recorder->save(error))
        engine::log::errorf(kTag, "the replay cannot be written to {}: {}", m_recorder->file().string(),
                            error);
}

// Has two states. Normally the keys walk the list, where the last row, number kActionCount, is the
// reset. After Enter on an action, m_remapWaiting is set and the very next key is tried as the new
// binding, whatever it is.
void GameWindow::remapKey(const SDL_Keysym& key) {
    using gameactions::Action;
    const int rows = gameactions::kActionCount + 1;  // the actions, then "reset to defaults"
    if (m_remapWaiting) {
        // Waiting ends with this one key whether it is accepted or not; after a refusal the player
        // has to press Enter again.
        m_remapWaiting = false;
        // The cast is valid because waiting starts only on a row below kActionCount, and the row
        // does not move while waiting.
        const auto a = static_cast<Action>(m_remapRow);
        const std::string label(gameactions::info(a).label);
        const auto k = keyFor(key);
        // A key the game has no name for, or Escape, leaves the binding alone. Escape is let
        // through only for the action that already has it, where binding it again changes nothing.
        if (!k || (*k == engine::Key::Escape && m_table.key(a) != engine::Key::Escape)) {
            m_remapStatus = label + " keeps " + gameactions::keyLabel(m_table.key(a));
            return;
        }
        std::string clash;
        if (m_table.bindKey(a, *k, &clash)) {
            remapped();
            m_remapStatus = label + " is now " + gameactions::keyLabel(m_table.key(a));
        } else {
            m_remapStatus = gameactions::keyLabel(*k) + " is taken by " + clash + ": " + label + " keeps " +
                            gameactions::keyLabel(m_table.key(a));
        }
        return;
    }
    switch (key.sym) {
        case SDLK_UP:
            // Adding rows before taking one keeps the value from going negative: from row 0 with
            // 12 rows, (0 + 12 - 1) % 12 is 11, the reset row at the bottom.
            m_remapRow = (m_remapRow + rows - 1) % rows;
            break;
        case SDLK_DOWN:
        case SDLK_TAB:
            m_remapRow = (m_remapRow + 1) % rows;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (m_remapRow == gameactions::kActionCount) {
                // A newly constructed table holds the defaults; remapped() then stores and
                // installs it just like a single change.
                m_table = gameactions::ActionTable();
                remapped();
                m_remapStatus = "every action is back on its default key and button";
            } else {
                m_remapWaiting = true;
                m_remapStatus = "press the new key or pad button for " +
                                std::string(gameactions::info(static_cast<Action>(m_remapRow)).label) +
                                "; Escape keeps it";
            }
            break;
        case SDLK_ESCAPE:
            // Nothing needs saving on the way out, since remapped() stored each change when it was
            // made.
            m_remap = false;
            m_remapStatus.clear();
            break;
        default:
            break;
    }
}

// To be called after each change of m_table. It is saved for the next start and installed into the
// running input, and the recorder is told last, when the new bindings are in force.
void GameWindow::remapped() {
    m_table.save();
    m_table.install(m_engine.input());
    if (m_recorder) m_recorder->actionsInstalled();
}

// Outside waiting, a few buttons are turned into the keys remapKey() knows, so both devices share
// one set of rules. While waiting, A and B too are candidates for the binding and no longer walk
// the screen.
void GameWindow::remapPadButton(Uint8 button) {
    if (!m_remapWaiting) {
        // The pad walks the screen too: d-pad up and down, A to change, B to close.
        SDL_Keysym k{};
        k.sym = button == SDL_CONTROLLER_BUTTON_DPAD_UP     ? SDLK_UP
                : button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? SDLK_DOWN
                : button == SDL_CONTROLLER_BUTTON_A         ? SDLK_RETURN
                : button == SDL_CONTROLLER_BUTTON_B         ? SDLK_ESCAPE
                                                            : SDLK_UNKNOWN;
        if (k.sym != SDLK_UNKNOWN) remapKey(k);
        return;
    }
    // A button without an engine key is ignored, and the screen goes on waiting.
    if (const auto k = padKeyFor(static_cast<SDL_GameControllerButton>(button))) remapPad(*k);
}

// The pad's counterpart to the waiting half of remapKey(), used for buttons and, from
// pollGamepads(), for the triggers. If another action has the button, the clash is shown and the
// old binding stays.
void GameWindow::remapPad(engine::Key k) {
    m_remapWaiting = false;
    const auto a = static_cast<gameactions::Action>(m_remapRow);
    const std::string label(gameactions::info(a).label);
    std::string clash;
    if (m_table.bindPad(a, k, &clash)) {
        remapped();
        m_remapStatus = label + " is now pad " + gameactions::keyLabel(m_table.pad(a));
    } else {
        m_remapStatus = "pad " + gameactions::keyLabel(k) + " is taken by " + clash + ": " + label +
                        " keeps " + gameactions::keyLabel(m_table.pad(a));
    }
}

void GameWindow::drawRemap(ImDrawList& dl, int width, int height, float size) {
    const int rows = gameactions::kActionCount + 1;
    // The row height shrinks with the window so the whole list fits. With 15 rows, a height of 720
    // and size 18, the limit is (720 - 36) / 18 = 38, so 18 * 1.3 = 23.4 is used. At a height of
    // 360 and size 10.8 the limit is about 18.8, and the usual 14.04 still fits.
    const float lineH =
        std::min(size * 1.3f, (static_cast<float>(height) - size * 2.f) / static_cast<float>(rows + 3));
    // Keeps the letters smaller than the row when the window's height has squeezed the rows, so
    // neighbouring lines do not overlap.
    const float text = std::min(size, lineH / 1.25f);
    const float boxW = std::min(static_cast<float>(width) - 20.f, text * 34.f);
    const float boxH = lineH * static_cast<float>(rows + 3) + text;
    const ImVec2 at{(static_cast<float>(width) - boxW) / 2, (static_cast<float>(height) - boxH) / 2};
    dl.AddRectFilled(at, {at.x + boxW, at.y + boxH}, IM_COL32(10, 12, 20, 255), 8);
    // Row 0 is the title, the table starts at row 1 and the status line is rows + 1. The font is
    // picked for each text, so labels in different scripts can use different fonts.
    auto line = [&](int row, float x, const std::string& s, ImU32 colour) {
        dl.AddText(m_fonts.pick(s, text), text,
                   {at.x + x, at.y + text * 0.5f + lineH * static_cast<float>(row)}, colour, s.c_str());
    };
    line(0, text, "Change the controls (F2 or Escape closes)", IM_COL32(255, 210, 80, 255));
    for (int i = 0; i < rows; ++i) {
        const bool chosen = i == m_remapRow;
        const ImU32 colour =
            chosen && m_remapWaiting ? IM_COL32(255, 214, 64, 255) : IM_COL32(235, 235, 240, 255);
        if (chosen) {
            const float y = at.y + text * 0.4f + lineH * static_cast<float>(i + 1);
            dl.AddRect({at.x + text * 0.5f, y}, {at.x + boxW - text * 0.5f, y + lineH},
                       IM_COL32(255, 214, 64, 255), 4, 0, 3);
        }
        if (i < gameactions::kActionCount) {
            const auto a = static_cast<gameactions::Action>(i);
            line(i + 1, text, std::string(gameactions::info(a).label), colour);
            line(i + 1, boxW * 0.45f, gameactions::keyLabel(m_table.key(a)), colour);
            line(i + 1, boxW * 0.72f, "pad " + gameactions::keyLabel(m_table.pad(a)), colour);
        } else {
            line(i + 1, text, "Reset to defaults", colour);
        }
    }
    line(rows + 1, text, m_remapStatus, IM_COL32(170, 210, 255, 255));
}

void GameWindow::pollGamepads() {
    using engine::PadAxis;
    engine::Input& input = m_engine.input();
    // Both arrays start at rest and are filled anew on each call, so a button that is no longer
    // held, or a pad that was unplugged, is released just by being absent.
    std::array<bool, static_cast<std::size_t>(engine::Key::Count)> keys{};
    std::array<float, static_cast<std::size_t>(PadAxis::Count)> axes{};
    // A pad in the background drives nothing; what it still holds on return waits to be let go.
    if (!m_background) {
        for (SDL_GameController* c : m_pads) {
            const PadState p = readPad(c);
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
                if (!p.buttons[static_cast<std::size_t>(b)] || m_padTaken[static_cast<std::size_t>(b)])
                    continue;
                if (const auto k = padKeyFor(static_cast<SDL_GameControllerButton>(b)))
                    keys[static_cast<std::size_t>(*k)] = true;
            }
            // The order has to follow engine::PadAxis, since the loop below uses one index for
            // both. An axis added to the enum needs its value here too.
            const float read[] = {p.leftX, p.leftY, p.leftTrigger, p.rightTrigger};
            // Only a pull beyond half way counts as using the pad; a worn stick that rests
            // slightly off centre must not change the device or hide the touch controls.
            if (std::fabs(p.leftX) > 0.5f || std::fabs(p.leftY) > 0.5f || p.leftTrigger > 0.5f ||
                p.rightTrigger > 0.5f) {
                input.noteDevice(engine::Input::Device::Pad);
                m_touchUnused = true;
            }
            // With several pads the one pushed furthest decides each axis, whatever its sign: -0.8
            // on one and 0.3 on the other gives -0.8.
            for (std::size_t i = 0; i < axes.size(); ++i)
                if (std::fabs(read[i]) > std::fabs(axes[i])) axes[i] = read[i];
        }
    }
    // A stick or trigger held through a focus loss stays at rest until it has come back once.
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const float rest = i < 2 ? input.stickDeadZone : input.triggerDeadZone;
        if (m_background) m_axisBlocked[i] = true;
        if (std::fabs(axes[i]) <= rest) m_axisBlocked[i] = false;
        if (m_axisBlocked[i]) axes[i] = 0;
    }
    if (m_remap && m_remapWaiting) {
        // A trigger pulled while the remap screen waits is the new binding.
        if (axes[2] > 0.5f)
            remapPad(engine::Key::PadLT);
        else if (axes[3] > 0.5f)
            remapPad(engine::Key::PadRT);
        axes = {};
    }
    // While the remap screen is open no pad button reaches the game; an empty set also releases
    // those held when it opened.
    if (m_remap) keys = {};
    for (std::size_t i = 0; i < axes.size(); ++i) input.setPadAxis(static_cast<PadAxis>(i), axes[i]);
    m_keys.setPad(keys, input);
}

// Calls SDL only when editing starts or ends. m_textInput mirrors SDL's state, which is why open()
// turns text input off to begin with.
void GameWindow::syncTextInput() {
    const bool want = m_ui.editing();
    if (want == m_textInput) return;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    m_textInput = want;
}

// Advances the game by one frame and then does what depends on its outcome: rumble, a request for
// the remap screen, and sound. Does nothing without a window.
void GameWindow::frame(double realSeconds) {
    if (!m_window) return;
    SDL_GL_MakeCurrent(m_window, m_gl);
    // The stored level is read on each frame, so a new choice shows at once. While a first start
    // is being measured it is left alone, because every timed frame has to be drawn at the same
    // level.
    if (!m_measuring) m_level = &render::graphicsLevel(storedGraphicsLevel());
    // A running average for the frame counter: nine tenths of the old value and one tenth of the
    // new frame, where seconds times 100 is a tenth of the milliseconds. At 16 ms, a frame of 20
    // ms gives 14.4 + 2.0 = 16.4. The first frame is taken as it is.
    m_frameMs = m_frameMs <= 0 ? realSeconds * 1000.0 : m_frameMs * 0.9 + realSeconds * 100.0;
    if (m_config.followStoredSettings) followStoredSettings();
    const auto frameStart = std::chrono::steady_clock::now();
    // Cleared first, so a pass that does not run this time, such as the stretch at full size,
    // counts as zero.
    if (m_timePasses) m_passTimes = {};
    m_engine.frame(realSeconds);
    if (m_timePasses) {
        glFinish();
        const PassTimes& p = m_passTimes;
        // What remains of the whole frame after the drawing passes are taken off is the game's own
        // share: 12 ms in all with 5 for the scene, 1 for the stretch and 2 each for layout and
        // widgets leaves 2.
        m_passTimes.game =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count() -
            p.scene - p.stretch - p.layout - p.widgets;
    }
    playRumble();
    // The game's settings screen asked for the screen of key and pad bindings ("Controls...").
    if (remaprequest::count() != m_remapRequests) {
        // Comparing counts means that several requests between two frames open the screen once. If
        // it is already open, the request is noted but the screen is not reset under the player.
        m_remapRequests = remaprequest::count();
        if (!m_remap) setRemapOpen(true);
    }
    if (m_audio) m_audio->feed(m_engine.findService<engine::AudioMixer>(), m_engine.time().unscaledDeltaTime);
}

// Looks at the player's own bindings as well as each action's fixed key. Other keys, such as those
// for menus, say nothing about how the player drives and leave the touch controls alone.
bool GameWindow::drivesOrWalks(engine::Key k) const {
    using gameactions::Action;
    for (Action a : {Action::Throttle, Action::Brake, Action::SteerLeft, Action::SteerRight,
                     Action::WalkForward, Action::WalkBack, Action::WalkLeft, Action::WalkRight})
        if (m_table.key(a) == k || gameactions::info(a).fixed == k) return true;
    return false;
}

void GameWindow::showTouchControls() {
    if (!m_touchUnused) return;
    m_touchUnused = false;
    // Applied at once and not at the next pumpEvents(), because the caller passes the same press
    // on to the widgets straight afterwards.
    applyTouchControlsSetting();
}

void GameWindow::applyTouchControlsSetting() {
    // 0 auto: hidden while the keys or the pad drive and walk; 1 always shown; 2 never.
    const int mode = prefkeys::OnScreenControls.get();
    setTouchControlsHidden(mode == 2 || (mode == 0 && m_touchUnused));
}

// The serial number tells a new request from one already played, as the last request stays
// readable on later frames. It is noted before the preference is checked, so switching rumble on
// later does not play an old knock.
void GameWindow::playRumble() {
    const engine::Haptics::Request r = engine::Haptics::last();
    if (r.serial == m_rumbleSerial) return;
    m_rumbleSerial = r.serial;
    if (!prefkeys::Rumble.get() || r.strength <= 0 || r.seconds <= 0) return;
    // The heavy motor carries the knock, the light one a little of it.
    const auto low = static_cast<Uint16>(r.strength * 65535.f);
    // Strength is scaled to the motors' 16-bit range: 0.5 gives 32767 for the heavy motor and
    // 16383 for the light one, and 0.25 seconds becomes 250 ms.
    const auto high = static_cast<Uint16>(r.strength * 0.5f * 65535.f);
    const auto ms = static_cast<Uint32>(r.seconds * 1000.f);
    for (SDL_GameController* c : m_pads) SDL_GameControllerRumble(c, low, high, ms);
}

// Call after the frame is drawn, and after readPixels() if a picture is wanted, since the swap
// gives up the back buffer's contents.
void GameWindow::present() {
    if (!m_window) return;
    // This first lap only restarts the clock, so the time stored below is that of the swap alone.
    if (m_timePasses) lap();
    SDL_GL_SwapWindow(m_window);
    if (m_timePasses) m_passTimes.present = lap();
}

// Returns the milliseconds since the previous lap and starts the next. glFinish() waits until the
// drawing is really done, so the work is counted in the pass that ordered it. That wait slows the
// frame, so callers use it only when m_timePasses is set.
double GameWindow::lap() {
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - m_lapStart).count();
    m_lapStart = now;
    return ms;
}

// The scene goes first, then the widget layout, the stretch of a reduced view, and the widgets.
// The stretch has to come before drawUi() because it covers the whole window.
void GameWindow::draw() {
    if (!m_window) return;
    try {
        const engine::Vec2 s = size();
        const int w = static_cast<int>(s.x), h = static_cast<int>(s.y);
        // A minimised window can have no area; there is nothing to draw and no usable size for a
        // viewport or a layout.
        if (w <= 0 || h <= 0) return;
        m_ui.setScreenSize(s);
        const auto start = std::chrono::steady_clock::now();
        if (m_timePasses) lap();
        const bool reduced = drawScene(w, h);
        if (m_measuring) {
            // Without waiting, the clock would show only how long it took to hand over the
            // commands. The time covers the 3D view alone, before any widget is laid out.
            glFinish();
            measureFrame(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // Under a software renderer the picture is shaded by threads of its own once what was drawn
        // is flushed to them: they shade a reduced 3D view while this thread lays out the widgets,
        // and the stretch while it sends them the widgets' triangles. (A full-size view gained
        // nothing by its flush.)
        if (reduced) glFlush();
        layoutUi(w, h);
        if (reduced) {
            stretchScene(w, h);
            glFlush();
        }
        drawUi(w, h);
    } catch (const std::exception& e) {
        // The frame loop never throws; one line says what went wrong, and the next frame tries again.
        if (!m_drawFailed) engine::log::errorf(kTag, "drawing failed: {}", e.what());
        m_drawFailed = true;
    }
}

// Collects frames until 6 warm-up and 24 timed ones are in, then decides once. A median of 7.5 ms,
// for instance, falls between the limits of 4 and 9 and gives level 1, medium.
void GameWindow::measureFrame(double milliseconds) {
    m_measured.push_back(milliseconds);
    if (static_cast<int>(m_measured.size()) < kWarmUpFrames + kMeasuredFrames) return;
    std::vector<double> timed(m_measured.begin() + kWarmUpFrames, m_measured.end());
    // Only the middle element has to be in its place, so a full sort is not needed. With 24 values
    // it is index 12, the upper of the two middle ones. A median is not moved by a few frames that
    // happened to stall.
    std::nth_element(timed.begin(), timed.begin() + static_cast<long>(timed.size() / 2), timed.end());
    const double median = timed[timed.size() / 2];
    const int level = graphicsLevelForFrameTime(median);
    // Once stored, graphicsLevelStored() is true, so the next start reads this level and does not
    // measure again.
    storeGraphicsLevel(level);
    // Stored inside a frame by the window, not by the game: the replay stores it itself.
    if (m_recorder) m_recorder->storedInFrame(prefkeys::Graphics.key());
    m_measuring = false;
    m_level = &render::graphicsLevel(level);
    engine::log::infof(kTag, "first start: a frame drew in {:.1f} ms; graphics level {}", median,
                       m_level->name);
}

// Returns true if the 3D view is in the smaller picture and still has to be stretched, false if it
// is already in the window at full size.
bool GameWindow::drawScene(int width, int height) {
    const GraphicsLevel& g = *m_level;
    // Rounded to the nearest pixel and never below 1: at 0.7 a window of 1280 by 720 gives 896 by
    // 504, and at 0.5 a width of 1281 gives 641.
    const int sw = std::max(1, static_cast<int>(static_cast<float>(width) * g.resolutionScale + 0.5f));
    const int sh = std::max(1, static_cast<int>(static_cast<float>(height) * g.resolutionScale + 0.5f));
    const bool reduced = sw < width || sh < height;
    m_scene->setQuality({g.drawDistance, g.effects, g.pointLights, g.shadows, g.pixelLights, g.vertexFog});
    if (!reduced) {
        m_scene->draw(m_engine, width, height);
        if (m_timePasses) m_passTimes.scene = lap();
        return false;
    }
    // Fewer pixels: the 3D view is drawn into a smaller picture and stretched onto the window;
    // the widgets are drawn afterwards at the window's own size, sharp.
    if (!m_sceneFbo) {
        // Made on first need, so a window that stays at the high level never has them. They are
        // kept for later frames and released in close().
        glGenFramebuffers(1, &m_sceneFbo);
        glGenTextures(1, &m_sceneColor);
        glGenRenderbuffers(1, &m_sceneDepth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_sceneFbo);
    // Storage is made again only when the reduced size changes, through a resized window or
    // another level.
    if (sw != m_fboWidth || sh != m_fboHeight) {
        glBindTexture(GL_TEXTURE_2D, m_sceneColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_sceneColor, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, m_sceneDepth);
        // The stencil part matters as much as the depth: the shadows use it to darken each pixel
        // once, as they do with the window's own 8 stencil bits.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, sw, sh);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_sceneDepth);
        m_fboWidth = sw;
        m_fboHeight = sh;
    }
    // If the driver cannot draw into this picture, the scene is drawn straight to the window at
    // full size. The result is then false, so no stretch follows.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_scene->draw(m_engine, width, height);
        if (m_timePasses) m_passTimes.scene = lap();
        return false;
    }
    m_scene->draw(m_engine, sw, sh);
    if (m_timePasses) m_passTimes.scene = lap();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void GameWindow::stretchScene(int width, int height) {
    const GraphicsLevel& g = *m_level;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // Stretched by a pass of our own rather than a framebuffer blit: every pixel of the window goes
    // through it, and under a software renderer the blit's general path costs more (repeating
    // pixels, half as much again; a smoothed blit, nearly twice our repeated pixels).
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_sceneColor);
    // Set on each stretch because the level can change while the texture stays. A filter without
    // mipmaps is also required, since the texture has only its base level and would count as
    // incomplete with OpenGL's default.
    const GLint filter = g.smoothUpscale ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The scene may leave these tests on; any of them could keep parts of the stretched picture
    // from reaching the window.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    m_upscale->use();
    glUniform1i(m_upscale->uniform("uScene"), 0);
    // The core profile does not draw without a vertex array bound, even though this one is empty
    // and the shader makes the corners from the vertex number.
    glBindVertexArray(m_upscaleVao);
    // Vertices 0 to 3 become the corners (-1,-1), (1,-1), (-1,1) and (1,1), which as a strip are
    // two triangles over the whole window.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    if (m_timePasses) m_passTimes.stretch = lap();
}

// Runs inside the Dear ImGui frame opened by layoutUi() and adds to the background list after the
// widgets, so all this lies on top of them. Within it, later parts cover earlier ones: the remap
// screen hides the key hints, and the list of controls hides both.
void GameWindow::drawDesktopOverlays(int width, int height) {
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    // Text grows with the window's height but stops shrinking at 0.6: a height of 1080 gives 27,
    // 720 gives 18, and 360 gives 10.8 instead of 9.
    const float size = 18.f * std::max(0.6f, static_cast<float>(height) / 720.f);
    if (m_config.frameCounter) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f ms  %.0f fps  %s", m_frameMs,
                      m_frameMs > 0 ? 1000.0 / m_frameMs : 0.0, m_level->name.data());
        dl.AddRectFilled({6, 6}, {6 + size * 13.f, 10 + size * 1.3f}, IM_COL32(0, 0, 0, 150), 4);
        dl.AddText(m_fonts.pick(text, size), size, {12, 8}, IM_COL32(255, 255, 255, 255), text);
    }
    // The index belongs to m_layout as built for this same frame, so it can be used on its items
    // directly; a negative value means nothing has the focus.
    const int focused = m_focus.focused(m_layout);
    if (focused >= 0) {
        const engine::ScreenRect& r = m_layout.items()[static_cast<std::size_t>(focused)].rect;
        const float grow = 4;
        dl.AddRect({r.min.x - grow, r.min.y - grow}, {r.max.x + grow, r.max.y + grow},
                   IM_COL32(255, 214, 64, 255), 6, 0, 4);
    }
    drawKeyHints(dl, size);
    if (m_remap) drawRemap(dl, width, height, size);
    if (!m_overlay) return;
    const ControlsOverlay o = controlsOverlay(width, height);
    dl.AddRectFilled({o.box.min.x, o.box.min.y}, {o.box.max.x, o.box.max.y}, IM_COL32(10, 12, 20, 255), 8);
    for (const ControlsOverlay::Cell& c : o.cells)
        dl.AddText(m_fonts.pick(c.text, o.textSize), o.textSize, {c.rect.min.x, c.rect.min.y},
                   c.heading ? IM_COL32(255, 210, 80, 255) : IM_COL32(235, 235, 240, 255), c.text.c_str());
}

void GameWindow::drawKeyHints(ImDrawList& dl, float size) {
    const float text = size * 0.8f;
    for (const KeyHint& h : keyHints(m_layout, m_table, padUsedLast())) {
        const ImFont* f = m_fonts.pick(h.text, text);
        // The text is centred on its control, so its width is needed first; without a font a width
        // of eight letter heights stands in. At text 20, a hint 50 wide gets a box 66 wide and 30
        // high.
        const float tw = f ? f->CalcTextSizeA(text, FLT_MAX, 0.f, h.text.c_str()).x : text * 8.f;
        const engine::Vec2 c = h.at.center();
        const ImVec2 a{c.x - tw / 2 - text * 0.4f, c.y - text * 0.75f};
        const ImVec2 b{c.x + tw / 2 + text * 0.4f, c.y + text * 0.75f};
        dl.AddRectFilled(a, b, IM_COL32(0, 0, 0, 150), text * 0.4f);
        dl.AddText(m_fonts.pick(h.text, text), text, {a.x + text * 0.4f, a.y + text * 0.2f},
                   IM_COL32(255, 255, 255, 235), h.text.c_str());
    }
}

GameWindow::ControlsOverlay GameWindow::controlsOverlay(int width, int height) const {
    // Three columns (action, keys, pad) in one block or, when the rows do not fit the window's
    // height, two blocks side by side; the largest text size at which everything fits is taken.
    const std::vector<OverlayRow> rows = controlsOverlayRows(gameactions::ActionTable::load());
    const bool padFirst = padUsedLast();
    const std::string title = padFirst ? "Controls (F1 closes, F2 changes them; pad buttons first)"
                                       : "Controls (F1 closes, F2 changes them)";
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    auto measure = [&](const std::string& t, float size) {
        const ImFont* f = m_fonts.pick(t, size);
        return f ? f->CalcTextSizeA(size, FLT_MAX, 0.f, t.c_str()).x
                 : size * 0.6f * static_cast<float>(t.size());
    };
    ControlsOverlay best;
    // Tries sizes from large to small and returns the first layout that fits. A window 1080 high
    // starts at 30 and goes down by 0.5 to 9; at each size a single block is tried before two.
    for (float size = std::max(12.f, 20.f * h / 720.f); size >= 9.f; size -= 0.5f) {
        for (int blocks = 1; blocks <= 2; ++blocks) {
            const float lineH = size * 1.3f, gap = size * 1.2f, pad = size;
            // Two blocks split at the group heading nearest the middle, so no group is cut in two.
            std::size_t split = rows.size();
            if (blocks == 2) {
                // Starts at 1, as a split before row 0 would leave the first block empty. With 20
                // rows and headings at 0, 6 and 12, the middle is 10, the distances are 4 and 2,
                // and the split falls at 12. Without such a heading it stays at the end and the
                // second block is empty.
                for (std::size_t i = 1; i < rows.size(); ++i) {
                    const auto off = [&](std::size_t k) {
                        return std::abs(static_cast<long>(k) - static_cast<long>(rows.size() / 2));
                    };
                    if (rows[i].heading && (split == rows.size() || off(i) < off(split))) split = i;
                }
            }
            // The taller block sets the box's height: a split at 12 of 20 rows gives 12 and 8, so
            // 12. For one block the split is the row count, and this is simply all rows.
            const std::size_t perBlock = std::max(split, rows.size() - split);
            auto blockOf = [&](std::size_t i) { return i < split ? 0u : 1u; };
            auto firstOf = [&](int b) { return b == 0 ? std::size_t{0} : split; };
            auto endOf = [&](int b) { return b == 0 ? split : rows.size(); };
            // Each block's column widths from its own widest cells.
            std::vector<std::array<float, 3>> widths(static_cast<std::size_t>(blocks), {0, 0, 0});
            for (std::size_t i = 0; i < rows.size(); ++i) {
                auto& bw = widths[blockOf(i)];
                const OverlayRow& r = rows[i];
                // A heading is measured against the first column only, although its cell later
                // spans all three.
                if (r.heading) {
                    bw[0] = std::max(bw[0], measure(r.action, size));
                    continue;
                }
                const float cells[3] = {measure(r.action, size), measure(r.keys, size), measure(r.pad, size)};
                for (int c = 0; c < 3; ++c)
                    bw[static_cast<std::size_t>(c)] = std::max(bw[static_cast<std::size_t>(c)], cells[c]);
            }
            float boxW = pad * 2 + gap * static_cast<float>(blocks - 1);
            for (const auto& bw : widths) boxW += bw[0] + bw[1] + bw[2] + gap * 2;
            // The title may be wider than the columns, and the box must hold it too.
            boxW = std::max(boxW, measure(title, size) + pad * 2);
            // One line more than the rows, for the title.
            const float boxH = pad * 2 + lineH * static_cast<float>(perBlock + 1);
            // Leaves at least 8 pixels free on each side, as the box is centred.
            if (boxW > w - 16.f || boxH > h - 16.f) continue;
            ControlsOverlay o;
            o.textSize = size;
            o.box.min = {(w - boxW) / 2, (h - boxH) / 2};
            o.box.max = {o.box.min.x + boxW, o.box.min.y + boxH};
            o.cells.push_back(
                {{o.box.min + engine::Vec2{pad, pad}, o.box.min + engine::Vec2{boxW - pad, pad + lineH}},
                 title,
                 true});
            float x = o.box.min.x + pad;
            for (int b = 0; b < blocks; ++b) {
                const auto& bw = widths[static_cast<std::size_t>(b)];
                const float colX[3] = {x, x + bw[0] + gap, x + bw[0] + bw[1] + gap * 2};
                for (std::size_t i = firstOf(b); i < endOf(b); ++i) {
                    const float y = o.box.min.y + pad + lineH * static_cast<float>(i - firstOf(b) + 1);
                    const OverlayRow& r = rows[i];
                    if (r.heading) {
                        o.cells.push_back({{{colX[0], y}, {colX[2] + bw[2], y + lineH}}, r.action, true});
                        continue;
                    }
                    // When the pad was used last, its column comes before the keys. Texts and
                    // widths swap together, so the block's total width, and with it the box found
                    // above, stays the same.
                    const std::string* texts[3] = {&r.action, padFirst ? &r.pad : &r.keys,
                                                   padFirst ? &r.keys : &r.pad};
                    const float cw[3] = {bw[0], padFirst ? bw[2] : bw[1], padFirst ? bw[1] : bw[2]};
                    const float cx[3] = {colX[0], colX[1], colX[1] + cw[1] + gap};
                    for (int c = 0; c < 3; ++c)
                        o.cells.push_back({{{cx[c], y}, {cx[c] + cw[c], y + lineH}}, *texts[c], false});
                }
                // Two of the gaps lie between the block's columns and the third separates it from
                // the next block, matching how boxW was added up.
                x += bw[0] + bw[1] + bw[2] + gap * 3;
            }
            return o;
        }
    }
    // Reached when even the smallest size does not fit. The result has no cells, so no text is
    // drawn over a tiny window.
    return best;
}

// Builds the whole widget picture as triangles in memory; nothing is drawn until drawUi(). That
// lets draw() place the stretched view underneath in between.
void GameWindow::layoutUi(int width, int height) {
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {static_cast<float>(width), static_cast<float>(height)};
    io.DisplayFramebufferScale = {1, 1};
    // Dear ImGui requires a time step above zero, and a frame can report none, so a tiny one is
    // the least it gets.
    io.DeltaTime = std::max(m_engine.time().unscaledDeltaTime, 1e-4f);
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedFill = style.AntiAliasedLines = m_level->smoothWidgets;
    ImGui::NewFrame();
    m_layout.build(m_engine, {static_cast<float>(width), static_cast<float>(height)});
    PaintOptions options;
    options.seconds = m_engine.time().unscaledTime;
    options.spriteNames = m_config.spriteNames;
    const engine::Vec2 window{static_cast<float>(width), static_cast<float>(height)};
    // All that follows goes into one draw list, where later items cover earlier ones: the corner
    // map lies under the widgets, the full map over them, and the desktop overlays over both.
    m_minimap.update(m_engine);
    m_minimap.drawCorner(*ImGui::GetBackgroundDrawList(), m_layout, window, m_fonts);
    paintUi(*ImGui::GetBackgroundDrawList(), m_layout, &m_ui, m_fonts, options);
    m_minimap.drawFull(*ImGui::GetBackgroundDrawList(), window, m_fonts, padUsedLast());
    drawDesktopOverlays(width, height);
    // Closes the frame begun by NewFrame(). The draw data it produces is what drawUi() takes, and
    // it is valid until the next NewFrame().
    ImGui::Render();
    if (m_timePasses) m_passTimes.layout = lap();
}

void GameWindow::drawUi(int width, int height) {
    m_imguiGl->render(*ImGui::GetDrawData(), width, height, m_level->smoothWidgets);
    if (m_timePasses) m_passTimes.widgets = lap();
}

// Returns the window's picture as RGBA, four bytes a pixel, top row first, and sets width and
// height. Empty if the window has no area. Call it after draw() and before present(), as it reads
// the back buffer.
std::vector<std::uint8_t> GameWindow::readPixels(int& width, int& height) const {
    const engine::Vec2 s = size();
    width = static_cast<int>(s.x);
    height = static_cast<int>(s.y);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (rows.empty()) return rows;
    glReadBuffer(GL_BACK);
    // Rows are packed without padding, which is what the size of the buffer and the stride below
    // count on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's rows start at the bottom.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> line(stride);
    // Swaps rows from the outside in through one spare line. With an odd height the middle row is
    // its own mirror image and stays: for 5 rows, 0 swaps with 4 and 1 with 3.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = rows.data() + static_cast<std::size_t>(y) * stride;
        std::uint8_t* b = rows.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        std::copy(a, a + stride, line.data());
        std::copy(b, b + stride, a);
        std::copy(line.data(), line.data() + stride, b);
    }
    return rows;
}

// Writes the current picture as a PNG. Returns false with a message in error if there is no
// picture or the file cannot be written.
bool GameWindow::saveScreenshot(const std::filesystem::path& file, std::string& error) const {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = readPixels(w, h);
    if (rgba.empty()) {
        error = "the window has no picture to save";
        return false;
    }
    // The alpha byte is left out: what blending leaves there is not part of the picture on screen
    // and would make areas of the PNG transparent. Each step reads four bytes and writes three.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (std::size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
    }
    if (!stbi_write_png(file.string().c_str(), w, h, 3, rgb.data(), w * 3)) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace citydrive::render
