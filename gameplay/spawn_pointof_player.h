// Holds the walking character's spawn place for the designers; it has no behaviour.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class SpawnPointofPlayer : public engine::Component {
  public:
    static engine::Ref<SpawnPointofPlayer> instance;
    engine::Ref<engine::GameObject> spawnPointforPlayer;
};
