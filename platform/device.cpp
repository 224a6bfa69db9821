/*
 * Keeps the application's settings in one process-wide struct, and most calls here just read or
 * write it. Opening a web page goes through a check of the address, a record in the list of opened
 * pages and then, unless the run is headless, a spawned program whose exit a detached thread
 * awaits. Those threads share a counter with waitForOpeners under a mutex; the settings have no
 * lock and stay with the main thread. The paused state is not kept here but in the current Engine.
 */
#include "platform/device.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/core/engine.h"
#include "platform/log.h"

extern char** environ;

namespace engine {

namespace {

struct DeviceState {
    int memoryOverrideMB = 0;
    bool tiltSensor = false;
    bool quit = false;
    bool headless = true;
    std::string identifier{Application::kDefaultIdentifier};
    std::string opener{Application::kDefaultURLOpener};
    std::vector<std::string> opened;
};
DeviceState& state() {
    static DeviceState s;
    return s;
}

// Openers are reaped on their own threads, which may outlive main; this is never destroyed.
struct OpenerWatch {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
};
OpenerWatch& openers() {
    static auto* w = new OpenerWatch;
    return *w;
}

// Addresses go to the log, where a control character could forge a line.
std::string printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    return out;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void spawnOpener(const std::string& url) {
    const std::string program = state().opener;
    // The argument list needs non-const pointers and a null at its end; both strings outlive the
    // spawn call.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        // posix_spawnp returns the error number rather than setting errno. The failure stops at
        // this log line: openURL still returns true.
        log::errorf("Device", "could not start '{}' to open a web page: {}", program, std::strerror(rc));
        return;
    }
    OpenerWatch& w = openers();
    {
        std::lock_guard lock(w.mutex);
        // Counted before the thread starts, so a waitForOpeners call right after openURL cannot
        // miss this child.
        ++w.running;
    }
    std::thread([pid, &w] {
        int status = 0;
        // A signal can interrupt the wait; stopping then would count a running opener as finished
        // and leave it unreaped.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(w.mutex);
        --w.running;
        w.done.notify_all();
    }).detach();
}

}  // namespace

int Device::systemMemoryMB() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string unit;
    while (in >> key >> kb >> unit) {
        // The figure is in kB: 16384000 gives 16000 MB.
        if (key == "MemTotal:") return static_cast<int>(kb / 1024);
    }
    return 0;
}

int Device::memoryMB() {
    if (state().memoryOverrideMB > 0) return state().memoryOverrideMB;
    // Read once per process, and a 0 from a failed read is kept too. The override is tested first
    // on each call, so it can still come and go.
    static const int system = systemMemoryMB();
    return system;
}

void Device::setMemoryMB(int mb) { state().memoryOverrideMB = mb > 0 ? mb : 0; }

bool Device::hasTiltSensor() { return state().tiltSensor; }
void Device::setTiltSensor(bool present) { state().tiltSensor = present; }

bool isWebAddress(std::string_view url) {
    std::size_t schemeLength = 0;
    if (startsWithNoCase(url, "https://"))
        schemeLength = 8;
    else if (startsWithNoCase(url, "http://"))
        schemeLength = 7;
    else
        return false;
    const std::string_view rest = url.substr(schemeLength);
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return false;
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and get refused as control
    // characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

void Application::quit() {
    if (!state().quit) log::info("Device", "the application is quitting");
    state().quit = true;
}
bool Application::quitRequested() { return state().quit; }
void Application::clearQuitRequest() { state().quit = false; }

bool Application::openURL(std::string_view url) {
    if (!isWebAddress(url)) {
        log::warningf("Device", "refused to open '{}': only http and https addresses are opened",
                      printable(url));
        return false;
    }
    std::string address(url);
    // Recorded ahead of the headless test, so both kinds of run fill the list.
    state().opened.push_back(address);
    if (state().headless) {
        log::infof("Device", "open web page {}", address);
        return true;
    }
    log::infof("Device", "opening web page {} with {}", address, state().opener);
    spawnOpener(address);
    return true;
}

const std::vector<std::string>& Application::openedURLs() { return state().opened; }
void Application::clearOpenedURLs() { state().opened.clear(); }

void Application::setURLOpener(std::string program) {
    state().opener = program.empty() ? std::string(kDefaultURLOpener) : std::move(program);
}
const std::string& Application::urlOpener() { return state().opener; }

bool Application::waitForOpeners(double timeoutSeconds) {
    OpenerWatch& w = openers();
    std::unique_lock lock(w.mutex);
    // The condition is tested before any sleep, so a timeout of 0 simply reports whether an opener
    // is still running.
    return w.done.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                           [&] { return w.running == 0; });
}

const std::string& Application::identifier() { return state().identifier; }
void Application::setIdentifier(std::string id) {
    state().identifier = id.empty() ? std::string(kDefaultIdentifier) : std::move(id);
}

bool Application::isHeadless() { return state().headless; }
void Application::setHeadless(bool headless) { state().headless = headless; }

void Application::setPaused(bool paused) {
    Engine& e = Engine::current();
    if (e.applicationPaused() == paused) return;
    e.sendApplicationPause(paused);
}

bool Application::isPaused() {
    Engine* e = Engine::currentOrNull();
    // Without an engine the answer is false.
    return e && e->applicationPaused();
}

}  // namespace engine
