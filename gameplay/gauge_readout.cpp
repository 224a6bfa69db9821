/*
 * Keeps a gauge's percentage text and a backdrop in step with what they follow, checked every late
 * update.
 */
#include "gameplay/gauge_readout.h"

#include <cmath>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "state/scene_refs.h"

void GaugeReadout::LateUpdate() {
    const engine::Image* fill = gauge.get();
    if (!fill) return;
    // Rounded to the nearest whole: a fill of 0.296 shows as "30%", and 30 is also the key.
    const int percent = static_cast<int>(std::lround(fill->fillAmount() * 100));
    m_shown.set(value, static_cast<float>(percent), [percent] { return std::to_string(percent) + "%"; });
}

void TextBackdrop::LateUpdate() {
    bool saying = false;
    for (const engine::Ref<engine::Text>& t : texts)
        if (const engine::Text* text = t.get()) saying = saying || !text->text.empty();
    refs::show(backdrop, saying);
}
