// The read-outs that keep a cue from being colour alone: a gauge's value in per cent beside its
// bar (GaugeReadout), and a dark strip that shows behind texts only while one of them has
// something to say (TextBackdrop: the live jump texts over the city).
#pragma once

#include <vector>

#include "gameplay/shown_number.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class GaugeReadout : public engine::Component {
  public:
    engine::Ref<engine::Image> gauge;  // its fill, 0..1
    engine::Ref<engine::Text> value;   // written as a whole per cent, "73%"

    void LateUpdate() override;

  private:
    ShownNumber m_shown;
};

class TextBackdrop : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Text>> texts;
    engine::Ref<engine::GameObject> backdrop;

    void LateUpdate() override;
};
