/*
 * After the frame's updates, compares the clip's position with `onShare` and touches the sign only
 * on a change.
 */
#include "gameplay/warning_blink.h"

#include "platform/graphics/animation.h"

void WarningBlink::LateUpdate() {
    if (!sign) return;
    const bool running = animation && animation->isActiveAndEnabled();
    const bool lit = running && animation->normalizedTime() < onShare;
    if (sign->activeSelf() != lit) sign->setActive(lit);
}
