// One garage car's stats and price. While its car is shown it eases the garage's shared stat bars
// toward its stats and writes the shared stat texts and the price label.
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

class CarsInGarage : public engine::Component {
  public:
    // The car shown last for the first time; the garage charges the car it shows, not this one.
    static engine::Ref<CarsInGarage> Instance;
    // 0..1 each.
    float Tuning = 0, Handling = 0, Nos = 0, Gripping = 0, Braking = 0;
    engine::Ref<engine::Image> tuning, handling, nos, gripping, braking;
    engine::Ref<engine::Text> tunin, handlin, nosg, grip, brake;
    std::string TuningString, NosString, HandlingString, GrippingString, BrakingString;
    engine::Ref<engine::Text> PriceOfCar;
    int Price = 0;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // A stat written as the garage's labels write numbers: up to seven significant digits, no
    // trailing zeros, no grouping, the same in every locale (0.25 × 50 gives "12.5").
    static std::string general(float value);
};
