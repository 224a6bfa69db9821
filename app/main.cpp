#include "app/runner/runner.h"

int main(int argc, char** argv) {
    citydrive::WindowHost window;
#ifdef CITYDRIVE_HAS_WINDOW
    // The window itself (render/) hooks in here through window.run once it exists.
    window.built = true;
#endif
    return citydrive::runMain(argc, argv, window);
}
