// Small street objects that react to the driven car (layer 21):
//  - `MoneyCollection`: a cash bundle; driving through it pays the coin reward, and it vanishes
//    (trigger and meshes off) for 30 s of game time.
//  - `Prop`: a prop the car can knock over; 5 s of game time after the first hit it is put back
//    where and how it stood (its velocity left as it is).
//  - `SpawnTextOff`: a short-lived message that hides itself 3 s (real time) after every showing.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace engine {
class MeshRenderer;
class Text;
}  // namespace engine

class MoneyCollection : public engine::Component {
  public:
    std::vector<engine::Ref<engine::MeshRenderer>> ChildMeshes;
    engine::Ref<engine::Text> CashText;

    void OnTriggerEnter(engine::Collider& other) override;

    // Taken and not yet back.
    bool taken() const { return m_taken; }

    static constexpr float kBackSeconds = 30.f;

  private:
    engine::Routine Reactive();
    void setAvailable(bool on);

    bool m_taken = false;
};

class Prop : public engine::Component {
  public:
    engine::Vec3 Position;
    engine::Vec3 Rotaion;  // degrees

    void Start() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    bool hit() const { return onetime; }

    static constexpr float kBackSeconds = 5.f;

  private:
    engine::Routine _delay();

    bool onetime = false;
};

class SpawnTextOff : public engine::Component {
  public:
    void OnEnable() override;

    static constexpr float kShowSeconds = 3.f;

  private:
    engine::Routine _Off();
};
