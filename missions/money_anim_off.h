// The end of the shared coin reward animation. It sits on `GameManager::MoneyAnim`: showing that
// object starts the reward, and `AnimLength` seconds of real time later the animation ends by
// calling `AnimOff`, which pops the coin icon `MoneyPng` and pays 50 coins when the pop ends.
//
// Every reward earned by driving (a won speed mission, a landed jump, a speed capture, a cash
// bundle, a good drift) shows `MoneyAnim`; showing it while it already shows changes nothing, so
// rewards that arrive during one animation are merged into one payment.
//
// A reward is counted as owed from the moment its animation starts until its coins are in the
// wallet; whatever is still owed when the object goes with its scene (home, restart, a wreck) is
// paid then, so leaving during the animation never loses it.
//
// Clocks: the animation and the icon's pop run on real time, since the rewards that end a mission
// or a capture come while the game runs in slow motion.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

class MoneyAnimOff : public engine::Component {
  public:
    engine::Ref<engine::GameObject> MoneyPng;  // the coin icon that pops on a payout
    float AnimLength = 1.2f;                   // seconds, real time: the animation's length

    MoneyAnimOff();
    ~MoneyAnimOff() override;
    void OnEnable() override;
    void OnDestroy() override;

    void AnimOff();

    // Rewards shown and not yet paid.
    int owed() const { return m_owed; }

    static constexpr float kPopScale = 1.5f;
    static constexpr float kPopSeconds = 0.5f;

  private:
    engine::Routine play();
    void pay();

    int m_owed = 0;
    // A payout's pop has started for each reward counted here and not yet finished.
    int m_popping = 0;
    bool m_closing = false;
};
