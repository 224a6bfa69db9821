// The time-scale keeper: every frame it holds time still while the pause menu is up, and back at
// normal speed whenever neither the pause menu nor a blocking pop-up (GameManager::PopupOn) holds
// it. A slow motion set without PopupOn therefore lasts one frame.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class TimePause : public engine::Component {
  public:
    static engine::Ref<TimePause> Instance;
    bool AllowPause = false;  // the pause menu holds the time scale

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};
