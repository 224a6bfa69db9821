/*
 * Activates the assigned continue control and ignores an unset one.
 */
#include "gameplay/continue_active.h"

void ContinueActive::ContinueOn() {
    if (ContinueBtn) ContinueBtn->setActive(true);
}
