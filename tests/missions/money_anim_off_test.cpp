// The shared coin reward: 50 coins per animation, rewards arriving while it shows merged into one
// payment, and a reward still on screen or popping when the scene goes paid once, never lost.
#include "missions/mission_world.h"

using missions_test::MissionWorld;

namespace {

bool shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

TEST_F(MissionWorld, OneRewardPaysFiftyAfterTheIconPops) {
    const int before = coinsHeld();
    gm().MoneyAnim->setActive(true);
    gm().MoneyParticle->setActive(true);
    w.seconds(MoneyAnimOff::kPopSeconds);
    EXPECT_EQ(coinsHeld(), before) << "paid before the animation ended";
    w.seconds(coins().AnimLength);
    EXPECT_FALSE(shown(gm().MoneyAnim));
    EXPECT_FALSE(shown(gm().MoneyParticle));
    w.seconds(MoneyAnimOff::kPopSeconds + 0.1);
    EXPECT_EQ(coinsHeld(), before + 50);
    EXPECT_FALSE(shown(coins().MoneyPng));
    EXPECT_NEAR(coins().MoneyPng->transform().localScale().x, MoneyAnimOff::kPopScale, 1e-3);
}

TEST_F(MissionWorld, RewardsDuringOneAnimationPayOnceAndAfterItPayAgain) {
    const int before = coinsHeld();
    gm().MoneyAnim->setActive(true);
    w.seconds(0.3);
    gm().MoneyAnim->setActive(true);  // a second reward while the first shows
    w.seconds(3);
    EXPECT_EQ(coinsHeld(), before + 50);
    gm().MoneyAnim->setActive(true);
    w.seconds(3);
    EXPECT_EQ(coinsHeld(), before + 100);
}

TEST_F(MissionWorld, TheAnimationRunsOnRealTimeInSlowMotion) {
    const int before = coinsHeld();
    engine::Time::setTimeScale(0.05f);
    gm().MoneyAnim->setActive(true);
    w.seconds(coins().AnimLength + MoneyAnimOff::kPopSeconds + 0.2);
    EXPECT_EQ(coinsHeld(), before + 50);
}

// Going home, restarting or wrecking all unload the scene: a reward still animating, or its icon
// still popping, is paid once as the scene goes.
TEST_F(MissionWorld, ARewardStillShowingWhenTheSceneGoesIsPaidOnce) {
    for (double into : {0.2, 1.4}) {
        SCOPED_TRACE(into);
        const int before = coinsHeld();
        gm().MoneyAnim->setActive(true);
        w.seconds(into);
        e().loadScene("MainMenu");
        w.frames(3);
        EXPECT_EQ(coinsHeld(), before + 50);
        w.seconds(2);
        EXPECT_EQ(coinsHeld(), before + 50);
        boot("GamePlay");
        w.frames(2);
        {
            engine::Engine::BuildScope scope(e());
            engine::GameObject& hud = e().createObject("HUD");
            hud.addComponent<engine::Canvas>();
            scenes::buildMissions(e(), gm(), hud, {});
        }
        w.frames(1);
    }
}

}  // namespace
