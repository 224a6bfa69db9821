// The driving read-out: mirrors the shown car's speed, engine speed, gear and driving direction
// for the game and for its widgets, any of which may be left empty.
#pragma once

#include "platform/core/object.h"

namespace engine {

class CarController;
class Image;
class Text;

class Dashboard : public Component {
  public:
    Ref<CarController> car;  // empty: the player's vehicle
    Ref<Text> speedText;     // km/h, no decimals
    Ref<Text> gearText;      // "R", "N" (engine off), "1", "2"...
    Ref<Image> rpmGauge;     // filled by engine speed over the limit
    float speed = 0;         // km/h
    float rpm = 0;
    int gear = 1;
    int direction = 1;  // 1 driving forwards, -1 backwards

    // The car shown this frame; nullptr when none.
    CarController* shown() const;

    void Update() override;
};

}  // namespace engine
