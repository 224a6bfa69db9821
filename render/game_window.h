// The desktop window: an SDL2 window with an OpenGL 3.3 core context, plugged into the engine as
// the drawing phase of its frame. Between frames it turns the window's events into the engine's
// input and the widgets' calls; in the drawing phase it draws the 3D view and the widgets; after
// the frame it queues the frame's sound and shows the picture. It reads the scene and feeds input;
// it changes the game in no other way.
//
// Used by runWindow (the game) and by the window's tests (a small scene of their own, with SDL's
// offscreen video driver).
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/device.h"
#include "render/audio_output.h"
#include "render/display_settings.h"
#include "render/imgui_gl.h"
#include "render/key_map.h"
#include "render/minimap.h"
#include "render/scene_renderer.h"
#include "render/ui_focus.h"
#include "render/ui_input.h"
#include "render/ui_painter.h"

struct ImGuiContext;

namespace citydrive::render {
class InputRecorder;
}
struct ImDrawList;

namespace citydrive::render {

struct WindowConfig {
    int width = 1280;
    int height = 720;
    std::string title = "City Drive";  // the name every screen of the game shows
    bool fullscreen = false;           // the desktop's full screen, at its own size
    bool vsync = true;
    int frameRateCap = 0;  // frames a second the frame loop holds to; 0: none
    bool frameCounter = false;
    // With no graphics level stored yet, the first frames are timed and the level they suggest is
    // stored (a played game's first start; counted runs and tests keep the stored level).
    bool chooseGraphicsLevel = false;
    // The stored display settings are followed while the window is open: a change of full
    // screen, size, vertical sync, frame-rate cap or the counter (the game's settings screen
    // stores them) is in force from the next frame. Counted and scripted runs keep their own.
    bool followStoredSettings = false;
    bool sound = true;
    // Label every picture with its sprite's name (for checking a scene's layout).
    bool spriteNames = false;
};

class GameWindow : public engine::Subsystem {
  public:
    GameWindow(engine::Engine& engine, WindowConfig config = {});
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Opens the window and its GL context and plugs into the engine's frame. On failure `error`
    // says what was missing, and nothing is left open.
    bool open(std::string& error);

    // Handles every event waiting: keys, pointer, wheel, typing, gamepads, the window's own.
    // False once the player has closed the window.
    bool pumpEvents();
    // Handles one event (pumpEvents' work; tests push their own).
    void handleEvent(const SDL_Event& e);

    // Runs one engine frame of `realSeconds` (its drawing phase draws into the back buffer), then
    // queues that frame's sound. The picture is on screen after present().
    void frame(double realSeconds);
    void present();

    // The picture just drawn (before present): RGBA rows from the top of the window.
    std::vector<std::uint8_t> readPixels(int& width, int& height) const;
    bool saveScreenshot(const std::filesystem::path& file, std::string& error) const;

    engine::Vec2 size() const;
    const SceneRenderer::Stats& sceneStats() const { return m_scene->stats(); }
    // Where the last frame's time went, in milliseconds, while passes are timed (a benchmark's
    // breakdown): the GPU's work is finished after each part, so parts that would overlap do not.
    struct PassTimes {
        double game = 0;     // the engine's frame less the drawing phase
        double scene = 0;    // the 3D view
        double stretch = 0;  // a reduced 3D view stretched over the window
        double layout = 0;   // the widgets laid out into draw lists
        double widgets = 0;  // the draw lists drawn
        double present = 0;  // the picture shown
    };
    void timePasses(bool on) { m_timePasses = on; }
    const PassTimes& passTimes() const { return m_passTimes; }
    UiInput& ui() { return m_ui; }
    bool soundActive() const { return m_audio && m_audio->active(); }
    bool vsync() const { return m_vsync; }
    int frameRateCap() const { return m_config.frameRateCap; }
    // The graphics level drawn this frame (the stored "Graphics" level, read every frame).
    const GraphicsLevel& graphicsLevel() const { return *m_level; }
    // The window is in the background (focus lost or minimised): the game was paused and every
    // control let go; pad buttons still held on return stay ignored until they are let go.
    bool inBackground() const { return m_background; }
    bool controlsOverlayShown() const { return m_overlay; }
    // The minimap and the full map (M, or the pad's left shoulder) of the gameplay scene.
    const Minimap& minimap() const { return m_minimap; }
    UiFocus& focus() { return m_focus; }
    // The remap screen (F2): the controls' keys and pad buttons, changed by pressing the new one.
    bool remapOpen() const { return m_remap; }
    const std::string& remapStatus() const { return m_remapStatus; }
    const gameactions::ActionTable& actionTable() const { return m_table; }
    // The widgets as the last frame drew them.
    const UiLayout& layout() const { return m_layout; }
    bool frameCounterShown() const { return m_config.frameCounter; }

    // Writes down every widget call and pause the window makes (a recorded run); F9 saves it.
    void setRecorder(InputRecorder* recorder);

    // The engine's drawing phase.
    void draw() override;

    // The controls overlay (F1) laid out for a window of that size: its box, and each text in the
    // cell it is drawn at (its top left), at one text size.
    struct ControlsOverlay {
        struct Cell {
            engine::ScreenRect rect;
            std::string text;
            bool heading = false;
        };
        engine::ScreenRect box;
        std::vector<Cell> cells;
        float textSize = 0;
    };
    ControlsOverlay controlsOverlay(int width, int height) const;
    // The pad was the last thing the player used (the overlay then shows pad buttons first, and
    // the key hints name pad buttons): the engine's input keeps it, as the game's hints read it.
    bool padUsedLast() const { return m_engine.input().padUsedLast(); }

  private:
    // The drawing phase's parts, in the order they are drawn: the 3D view (into the reduced
    // picture when the level draws fewer pixels; true then), the widgets laid out, the reduced
    // view stretched over the window, the widgets drawn over it.
    bool drawScene(int width, int height);
    void layoutUi(int width, int height);
    void stretchScene(int width, int height);
    void drawUi(int width, int height);
    void drawDesktopOverlays(int width, int height);
    void toBackground();
    void toForeground();
    void measureFrame(double milliseconds);
    // Keys the window itself answers (F1 overlay, F3 frame counter, P pause); true when taken.
    bool windowKey(const SDL_Keysym& key);
    // The menus' keyboard and pad keys (ui_focus.h); true when the focus took the key.
    bool focusKey(const SDL_Keysym& key);
    bool focusPadButton(Uint8 button);
    void remapKey(const SDL_Keysym& key);
    void setRemapOpen(bool open);
    // Applies what the store says about the window when it differs from what was last applied.
    void followStoredSettings();
    void remapPadButton(Uint8 button);
    void remapPad(engine::Key padKey);
    void remapped();  // stores the table and puts it in force
    void drawRemap(ImDrawList& dl, int width, int height, float size);
    void pollGamepads();
    bool pressPause();
    void saveRecording();
    void playRumble();
    bool drivesOrWalks(engine::Key k) const;  // a key of the pedals, the steering or walking
    void showTouchControls();                 // a touch or a click: the touch controls come back
    void applyTouchControlsSetting();
    void drawKeyHints(ImDrawList& dl,
                      float size);  // the game's latest rumble request, on every pad, unless switched off
    void syncTextInput();
    void close();

    engine::Engine& m_engine;
    WindowConfig m_config;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_gl = nullptr;
    ImGuiContext* m_imgui = nullptr;
    UiFonts m_fonts;
    // Made and let go while the GL context is current.
    std::unique_ptr<SceneRenderer> m_scene;
    std::unique_ptr<ImGuiGl> m_imguiGl;
    UiInput m_ui;
    UiLayout m_layout;
    UiFocus m_focus;
    std::unique_ptr<AudioOutput> m_audio;
    KeySources m_keys;
    InputRecorder* m_recorder = nullptr;
    std::vector<SDL_GameController*> m_pads;
    std::vector<std::pair<SDL_FingerID, int>> m_fingers;  // SDL's finger ids to pointer numbers
    bool m_plugged = false;
    bool m_quit = false;
    bool m_sdlVideo = false;
    bool m_textInput = false;
    bool m_vsync = false;
    bool m_drawFailed = false;
    bool m_paused = false;
    bool m_background = false;
    // Keys held through a focus loss. SDL lets every key go as the window loses focus and, on X11,
    // presses again each key still held as focus comes back (a key-down like any other); those
    // stay ignored until the player lets them go.
    std::array<bool, SDL_NUM_SCANCODES> m_heldThroughFocus{};
    bool m_focusReturning = false;  // the key-downs following a focus gain (in its batch) are such keys
    bool m_overlay = false;
    Minimap m_minimap;
    bool m_touchUnused = false;  // keys or the pad drive and walk: "auto" hides the touch controls
    unsigned m_rumbleSerial = engine::Haptics::last().serial;
    gameactions::ActionTable m_table;                          // as the remap screen shows and changes it
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> m_padTaken{};  // pad buttons the focus or remap took
    std::array<bool, static_cast<std::size_t>(engine::PadAxis::Count)> m_axisBlocked{};
    bool m_remap = false;
    unsigned m_remapRequests = 0;  // the game's requests for the remap screen already answered
    DisplaySettings m_applied;     // the stored display settings last put in force
    bool m_remapWaiting = false;
    int m_remapRow = 0;
    std::string m_remapStatus;
    const GraphicsLevel* m_level = &render::graphicsLevel(1);
    std::vector<double> m_measured;  // first frames' drawing times while the level is chosen
    bool m_measuring = false;
    double m_frameMs = 0;  // last frame's length, smoothed, for the counter
    GLuint m_sceneFbo = 0, m_sceneColor = 0, m_sceneDepth = 0;  // the reduced 3D view (colour: a texture)
    std::unique_ptr<GlProgram> m_upscale;                       // stretches it over the window
    GLuint m_upscaleVao = 0;
    int m_fboWidth = 0, m_fboHeight = 0;
    bool m_timePasses = false;
    PassTimes m_passTimes;
    std::chrono::steady_clock::time_point m_lapStart;
    // While passes are timed: finishes the GPU's work and returns the milliseconds since the last lap.
    double lap();
    int m_screenSaver = -3;  // the sleep setting last applied; no setting is -3, so the first is applied
};

}  // namespace citydrive::render
