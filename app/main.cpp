#include "app/runner/runner.h"
#ifdef CITYDRIVE_HAS_WINDOW
#include "render/window_host.h"
#endif

int main(int argc, char** argv) {
    citydrive::WindowHost window;
#ifdef CITYDRIVE_HAS_WINDOW
    window.built = true;
    window.run = citydrive::render::runWindow;
#endif
    return citydrive::runMain(argc, argv, window);
}
