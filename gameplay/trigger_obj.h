// A car-drive trigger: shows a drive control while something stands in its volume and remembers
// which car it stands for under "TempCarNum" (kept for the designers; nothing reads it back).
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class TriggerObj : public engine::Component {
  public:
    // Declared for the designers; never set.
    static engine::Ref<TriggerObj> instance;
    int carNum = 0;
    int CarNumber = 0;
    engine::Ref<engine::GameObject> CarDriveBtn;
    engine::Ref<engine::GameObject> ExitBtn;
    engine::Ref<engine::GameObject> SpawnForPlayer;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnDisable() override;
};
