/*
 * Turns a press into listener calls, refusing it while unclickable.
 */
#include "platform/ui/button.h"

namespace engine {

bool Button::click() {
    if (!clickable()) return false;
    onClick.invoke();
    return true;
}

}  // namespace engine
