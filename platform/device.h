// Facts about the device the game runs on and the few things it asks of it: the memory size
// (which sets the traffic density and view distance), the screen's sleep setting, quitting,
// opening a web page in the browser, the application's identifier, and going to the background
// and back.
//
// These are process-wide, as the device is: the runner sets them from its options and
// configuration before the first scene, the game reads them. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Device {
    // The memory size in MB: the override when one is set, else the machine's (MemTotal in
    // /proc/meminfo), 0 when neither can be had.
    static int memoryMB();
    // --device-memory-mb: a run behaves as on a phone of that size. A value <= 0 drops the
    // override.
    static void setMemoryMB(int mb);
    // The machine's own figure, ignoring any override; 0 when /proc/meminfo cannot be read.
    static int systemMemoryMB();
    // Whether the device can read its own tilt (an accelerometer that feeds Input::acceleration):
    // tilt steering means nothing without one. False until whoever reads the sensor says so.
    static bool hasTiltSensor();
    static void setTiltSensor(bool present);
};

struct Screen {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
    // Seconds of no input before the screen dims, or one of the constants above. The desktop
    // window keeps the screen saver off while it is NeverSleep.
    static inline int sleepTimeout = SystemSetting;
};

// A rumble the game asks of the player's game controller: the desktop window plays the latest
// request on every pad it has open (unless the player has switched rumble off), and a run without
// a pad just keeps it.
struct HapticsRequest {
    float strength = 0;  // 0..1
    float seconds = 0;
    unsigned serial = 0;  // counts the requests, so a reader sees each one once
};
struct Haptics {
    using Request = HapticsRequest;
    static void rumble(float strength, float seconds) {
        s_last = {strength < 0 ? 0 : (strength > 1 ? 1 : strength), seconds, s_last.serial + 1};
    }
    static Request last() { return s_last; }

  private:
    static inline Request s_last{};
};

struct Application {
    static constexpr std::string_view kDefaultIdentifier = "com.tessel.citydrive";
    static constexpr std::string_view kDefaultURLOpener = "xdg-open";

    // Asks the runner to end the run after the current frame.
    static void quit();
    static bool quitRequested();
    static void clearQuitRequest();

    // Opens an http or https address in the desktop's browser. The address goes to the opener
    // program as its one argument, started directly (never through a shell), so nothing in it is
    // ever read as a command. Headless runs only log and record it. Any other address (file:,
    // javascript:, a bare word, one with spaces or control characters) is refused with a
    // warning. Returns whether the address was accepted. Every accepted address is recorded.
    static bool openURL(std::string_view url);
    static const std::vector<std::string>& openedURLs();
    static void clearOpenedURLs();
    // The program that opens addresses on the desktop, looked up on PATH when it has no '/'.
    static void setURLOpener(std::string program);
    static const std::string& urlOpener();
    // Waits until every opener started so far has exited, at most `timeoutSeconds`; false when
    // some were still running.
    static bool waitForOpeners(double timeoutSeconds);

    static const std::string& identifier();
    static void setIdentifier(std::string id);

    // True (the default) when no window is shown: nothing is started on the desktop.
    static bool isHeadless();
    static void setHeadless(bool headless);

    // The app goes to the background (true) or comes back (false): every live component hears
    // OnApplicationPause, only when the state changes.
    static void setPaused(bool paused);
    static bool isPaused();
};

// True for an address openURL accepts: "http://" or "https://" (any letter case) followed by a
// host, and no whitespace or control characters anywhere.
bool isWebAddress(std::string_view url);

}  // namespace engine
