/*
 * Starts the runner with the command line and, in builds that have one, a real window host.
 */
#include "app/runner/runner.h"
#ifdef CITYDRIVE_HAS_WINDOW
#include "app/window_main.h"
#endif

int main(int argc, char** argv) {
#ifdef CITYDRIVE_HAS_WINDOW
    const citydrive::WindowHost window = citydrive::windowHost();
#else
    const citydrive::WindowHost window;
#endif
    return citydrive::runMain(argc, argv, window);
}
