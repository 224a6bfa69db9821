/*
 * Runs the dog companion and two look-at behaviours in small simulated worlds: each test sets up
 * positions, steps frames or seconds, then reads back transforms, animator flags and state
 * queries. DogWorld builds its own ground, player and dog, while DogInGameplay fits the same
 * controller to the dog of the gameplay scene. Both use the ball template from testBall, so a
 * thrown ball can be looked up by name. A throw passes through swing, fetching and returning
 * before the dog follows again, and the waits in the tests are chosen to land inside one of those
 * phases.
 */
#include "companion/dog_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "companion/dog_pose.h"
#include "companion/player_look.h"
#include "gameplay/gameplay_world.h"
#include "platform/graphics/animator.h"
#include "platform/physics/physics.h"
#include "state/game_data.h"
#include "support/state_world.h"

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

namespace {

// A NaN or infinity in a single component fails here, so the angle and dot checks that come after
// it compare real rotations.
bool finite(Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The name has to stay "Ball", since the tests find the ball in flight by that name. The drag
// slows the flight, so changing it shifts where the ball is after a fixed wait.
engine::TemplatePtr testBall() {
    auto t = std::make_shared<engine::Template>();
    t->name = "Ball";
    // The builder captures nothing, so it can still run long after testBall has returned, once for
    // each throw.
    t->build = [](GameObject& root) {
        root.addComponent<engine::SphereCollider>().radius = 0.1f;
        auto& body = root.addComponent<engine::Rigidbody>();
        body.mass = 1.25f;
        body.drag = 0.6f;
    };
    return t;
}

// Flat ground, a player standing at the origin facing +z (a body without gravity whose velocity a
// test sets), and the dog beside it with the component's own starting values.
class DogWorld : public StateWorld {
  protected:
    // The build scope stays open until SetUp returns, so the dog's references are filled in before
    // it closes.
    void SetUp() override {
        engine::Engine::BuildScope scope(e());
        GameObject& ground = e().createObject("Ground");
        // A box 1 high centred at y -0.5 puts the walking surface at exactly y 0.
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<engine::BoxCollider>().size = {200, 1, 200};
        GameObject& p = e().createObject("Player");
        playerBody = &p.addComponent<engine::Rigidbody>();
        playerBody->useGravity = false;
        playerBody->isKinematic = true;
        playerAnim = &p.addComponent<engine::Animator>();
        player = &p;
        GameObject& d = e().createObject("Dog");
        // With the player at the origin facing +z, this is already the follow spot: 2 ahead, 2 to
        // the right and 1 up. A test that leaves the player alone starts with no distance to
        // close.
        d.transform().setPosition({2, 1, 2});
        dogAnim = &d.addComponent<engine::Animator>();
        dog = &d.addComponent<dogController>();
        dog->player = &p;
        dog->playerAnim = playerAnim;
        dog->dogAnimation = dogAnim;
        dog->ballTemplate = testBall();
    }
    // Counts questions about readiness, not adverts shown, so a throw that asked is noticed even
    // if nothing appeared.
    int interstitialAsks() { return calls("is ready", "interstitial"); }
    GameObject* findBall() { return e().findAny("Ball"); }

    GameObject* player = nullptr;
    engine::Rigidbody* playerBody = nullptr;
    engine::Animator* playerAnim = nullptr;
    engine::Animator* dogAnim = nullptr;
    dogController* dog = nullptr;
};

// The table pins both edges: 0.1 already walks, while exactly 1 sets neither flag, so running
// needs more than 1.
TEST_F(DogWorld, TheGaitFollowsThePlayersSpeedAndStandsBelowATenthAndAtTheThreshold) {
    struct Case {
        float speed;
        bool walking, running;
    } const cases[] = {
        {0.f, false, false}, {0.05f, false, false}, {0.1f, true, false},
        {0.5f, true, false}, {1.f, false, false},   {1.5f, false, true},
    };
    // SetUp leaves the body kinematic; here the velocity has to carry the player along, so it
    // becomes a dynamic body.
    playerBody->isKinematic = false;
    for (const Case& c : cases) {
        // Going back to the same place keeps one case's travel out of the next.
        player->transform().setPosition({0, 5, 0});
        playerBody->setVelocity({0, 0, c.speed});
        w.frames(3);
        EXPECT_EQ(dogAnim->getBool("IsWalking"), c.walking) << "speed " << c.speed;
        EXPECT_EQ(dogAnim->getBool("IsRunning"), c.running) << "speed " << c.speed;
    }
}

TEST_F(DogWorld, FollowingTheDogClosesOnItsSpotBesideThePlayerAndTakesThePlayersHeading) {
    player->transform().setRotation(Quat::euler(0, 90, 0));  // facing +x: right is -z
    w.seconds(3);
    // Facing +x, 2 ahead gives x 2, 2 to the right gives z -2 and the height offset gives y 1.
    EXPECT_LT(Vec3::distance(dog->transform().position(), {2, 1, -2}), 0.01f);
    EXPECT_LT(Quat::angle(dog->transform().rotation(), player->transform().rotation()), 0.1f);
    EXPECT_TRUE(dog->following());
}

TEST_F(DogWorld, AThrowFetchesTheBallAndBringsTheDogBackWhileFurtherRequestsStartNothing) {
    AdMediationHandler& ads = handler(0.01);
    GameData& data = e().createObject("GameData").addComponent<GameData>();
    data.Ads = &ads;
    w.seconds(1);
    // The baseline is read after a second of running, so questions asked during start-up are not
    // charged to the throw.
    const int asksBefore = interstitialAsks();

    dog->ballThrowing();
    EXPECT_EQ(playerAnim->triggerCount("BallThrow"), 1) << "the throw's first step runs at once";
    EXPECT_TRUE(dog->throwUnderway());
    EXPECT_TRUE(dog->adShow);
    EXPECT_EQ(interstitialAsks(), asksBefore + 1);
    EXPECT_EQ(findBall(), nullptr) << "the ball leaves the hand after the swing and the bark";

    // Asked again during the swing, in flight and on the way back: nothing new starts.
    w.seconds(0.3);
    dog->ballThrowing();
    // Together with the 0.3 above this makes 0.75 seconds since the throw, late enough for the
    // ball to be out and early enough that the dog is still fetching.
    w.seconds(0.45);
    GameObject* ball = findBall();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(dog->ball.get(), ball);
    EXPECT_TRUE(dog->fetching());
    EXPECT_GT(ball->transform().position().z, 2.f) << "it flies off along the player's forward";
    dog->ballThrowing();

    bool sawReturn = false;
    // The cap of 600 frames turns a dog that stays away into failed checks below instead of an
    // endless loop. The returning phase is recorded separately, because ending up in following
    // would not prove that the dog ran back.
    for (int i = 0; i < 600 && !dog->following(); ++i) {
        w.frames(1);
        if (dog->returning()) {
            sawReturn = true;
            EXPECT_TRUE(dogAnim->getBool("IsRunning"));
        }
    }
    EXPECT_TRUE(sawReturn);
    EXPECT_TRUE(dog->following());
    EXPECT_FALSE(dog->throwUnderway());
    EXPECT_FALSE(dog->adShow);
    EXPECT_EQ(findBall(), nullptr) << "the dog picked it up";
    EXPECT_EQ(playerAnim->triggerCount("BallThrow"), 1);
    EXPECT_EQ(interstitialAsks(), asksBefore + 1);
    // Back at the return spot: straight ahead of the player, no sideways offset.
    EXPECT_LT(Vec3::distance(dog->transform().position(), {0, 1, 2}), 0.35f);

    dog->ballThrowing();
    EXPECT_EQ(playerAnim->triggerCount("BallThrow"), 2) << "once back, the dog fetches again";
}

TEST_F(DogWorld, WithoutAnAdvertHandlerAThrowAsksForNoAdvertAndABallTakenAwayLeavesTheDogWaiting) {
    e().createObject("GameData").addComponent<GameData>();
    dog->ballThrowing();
    w.seconds(0.8);
    GameObject* ball = findBall();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(interstitialAsks(), 0);
    // With the ball gone the dog has nothing to run to. One frame lets that take effect, and after
    // it the position must stay exactly equal for a second, with the dog still fetching and no
    // error logged.
    e().destroy(*ball);
    w.frames(1);
    const Vec3 waiting = dog->transform().position();
    w.seconds(1);
    EXPECT_TRUE(dog->fetching());
    EXPECT_EQ(dog->transform().position(), waiting);
    EXPECT_EQ(w.errorLines(), 0);

    // Hidden and shown again, it follows and may fetch once more.
    dog->gameObject().setActive(false);
    w.frames(1);
    dog->gameObject().setActive(true);
    // Read with no frame in between, so the reset has to happen in the switch off and on itself,
    // not in a later update.
    EXPECT_TRUE(dog->following());
    EXPECT_FALSE(dog->throwUnderway());
}

// The first three targets give a zero or purely vertical direction, which has no heading. The
// starting yaw of 40 degrees makes a reset to the identity rotation show up as a failure.
TEST(LookAtKeeping, ATargetAtItsOwnPlaceOrStraightAboveOrBelowKeepsTheRotation) {
    TestWorld w;
    GameObject& go = w.make("Looker");
    const Quat start = Quat::euler(0, 40, 0);
    struct Case {
        Vec3 target;
        bool turns;
    } const cases[] = {
        {{3, 1, 2}, false}, {{3, 9, 2}, false}, {{3, -4, 2}, false}, {{3, 1, 10}, true}, {{-5, 1, 2}, true},
    };
    for (const Case& c : cases) {
        go.transform().setPositionAndRotation({3, 1, 2}, start);
        lookAtKeeping(go.transform(), c.target);
        const Quat q = go.transform().rotation();
        ASSERT_TRUE(finite(q));
        if (c.turns) {
            const Vec3 want = (c.target - Vec3{3, 1, 2}).normalized();
            // A dot product above 0.999 means within about 2.6 degrees of the wanted direction.
            EXPECT_GT(Vec3::dot(go.transform().forward(), want), 0.999f);
        } else {
            EXPECT_LT(Quat::angle(q, start), 0.01f) << c.target.x << " " << c.target.y << " " << c.target.z;
        }
    }
}

TEST_F(DogWorld, ReturningTheDogFacesThePlayerAndKeepsItsHeadingWhenThePlayerIsStraightAbove) {
    dog->ballThrowing();
    w.seconds(0.8);
    ASSERT_TRUE(dog->fetching());
    // The ball lands at the dog's feet: it picks it up and turns back.
    dog->ball->transform().setPosition(dog->transform().position() - Vec3{0, 1, 0});
    // Made kinematic so that the ball stays where it was put until the dog reaches it.
    dog->ball->getComponent<engine::Rigidbody>()->isKinematic = true;
    w.frames(2);
    ASSERT_TRUE(dog->returning());
    // Far and straight above: no heading to take.
    const Vec3 at = dog->transform().position();
    const Quat before = dog->transform().rotation();
    player->transform().setPosition(at + Vec3{0, 30, 0});
    dog->forwardDistance = 0;
    // The player is 30 above the dog, so an offset of -30.5 puts the spot 0.5 below it. The zero
    // speed on the next line holds the dog still, which keeps the direction to the player
    // vertical.
    dog->upwardDistance = -30.5f;  // the return spot is under the dog, out of reach this frame
    dog->returnSpeed = 0;
    w.frames(2);
    EXPECT_TRUE(finite(dog->transform().rotation()));
    EXPECT_LT(Quat::angle(dog->transform().rotation(), before), 0.01f);
    // Off to one side it turns to look at the player.
    player->transform().setPosition(at + Vec3{10, 0, 0});
    w.frames(2);
    EXPECT_GT(Vec3::dot(dog->transform().forward(), {1, 0, 0}), 0.99f);
}

// Being near and turning are not opposites: a car 40 straight above is neither near nor turned to.
// At (10, 0, 10) the distance is about 14.1, inside the limit of 20.
TEST(PlayerLook, TurnsOnlyAboutTheVerticalAndOnlyWhileTheCarIsFartherThanTheStoppingDistance) {
    TestWorld w;
    GameObject& car = w.make("Car");
    GameObject& go = w.make("Watcher");
    auto& look = go.addComponent<playerLook>();
    look.playerObject = &car;
    const Quat start = Quat::euler(0, 10, 0);
    struct Case {
        Vec3 car;
        bool turns;
        bool near;
    } const cases[] = {
        {{25, 8, 0}, true, false},   // far, and above: heading only
        {{0, 0, -30}, true, false},  // behind
        {{10, 0, 10}, false, true},  // within 20
        {{0, 0, 0}, false, true},    // at its own place
        {{0, 40, 0}, false, false},  // far but straight above: no heading to take
    };
    for (const Case& c : cases) {
        go.transform().setPositionAndRotation({}, start);
        car.transform().setPosition(c.car);
        w.frames(1);
        const Quat q = go.transform().rotation();
        ASSERT_TRUE(finite(q));
        EXPECT_EQ(look.distance, c.near) << c.car.x << " " << c.car.y << " " << c.car.z;
        if (c.turns) {
            // Height is dropped from the expected direction, so a car at (25, 8, 0) must be faced
            // along (1, 0, 0).
            const Vec3 flat = Vec3{c.car.x, 0, c.car.z}.normalized();
            EXPECT_GT(Vec3::dot(go.transform().forward(), flat), 0.999f);
            EXPECT_NEAR(go.transform().up().y, 1.f, 1e-4f) << "no pitch or roll";
        } else {
            EXPECT_LT(Quat::angle(q, start), 0.01f);
        }
    }
}

// In the gameplay scene: the dog hides while the player drives and comes back following.
class DogInGameplay : public gameplay_test::GameplayWorld {
  protected:
    // The player, its animator and the dog object come from the running scene; the dog's animator,
    // the controller and the ball template are added here.
    dogController& addDog() {
        engine::Engine::BuildScope scope(e());
        GameObject& dogGo = *gm().Dog;
        auto& anim = dogGo.addComponent<engine::Animator>();
        auto& ctl = dogGo.addComponent<dogController>();
        ctl.player = gm().Character;
        ctl.playerAnim = gm().Character->getComponentInChildren<engine::Animator>(true);
        ctl.dogAnimation = &anim;
        ctl.ballTemplate = testBall();
        return ctl;
    }
};

TEST_F(DogInGameplay, DrivingOffMidThrowStopsItAndGettingOutPutsTheDogBackToFollowingWithTheBallGone) {
    start();
    dogController& dog = addDog();
    w.frames(2);

    // Driven off during the swing: no ball ever flies, and the next throw is free.
    walkTo(1);
    dog.ballThrowing();
    gm().ControlSwitch(true);
    // A full second is longer than a throw needs to release its ball, so a swing that had survived
    // the switch would show a ball by now.
    w.seconds(1);
    EXPECT_FALSE(gm().Dog->activeSelf());
    EXPECT_EQ(e().findAny("Ball"), nullptr);
    gm().ControlSwitch(false);
    w.frames(2);
    ASSERT_TRUE(gm().Dog->activeSelf());
    EXPECT_TRUE(dog.following());
    EXPECT_FALSE(dog.throwUnderway());

    // Driven off while the dog runs for the ball: getting out clears the ball away.
    w.seconds(1);
    dog.ballThrowing();
    // After 0.7 seconds the ball is out and the dog is after it, which the two assertions confirm
    // before the player drives off.
    w.seconds(0.7);
    ASSERT_TRUE(dog.fetching());
    ASSERT_NE(e().findAny("Ball"), nullptr);
    walkTo(1);
    gm().ControlSwitch(true);
    w.seconds(1);
    gm().ControlSwitch(false);
    w.frames(2);
    EXPECT_TRUE(dog.following());
    EXPECT_FALSE(dog.throwUnderway());
    EXPECT_EQ(e().findAny("Ball"), nullptr);
    w.seconds(2);
    const engine::Transform& p = gm().Character->transform();
    // The same offsets as in DogWorld, worked out from where the player now stands and faces.
    const Vec3 spot = p.position() + p.forward() * 2.f + p.right() * 2.f + Vec3::up();
    EXPECT_LT(Vec3::distance(gm().Dog->transform().position(), spot), 0.2f) << "beside the player again";
    dog.ballThrowing();
    EXPECT_TRUE(dog.throwUnderway());
}

}  // namespace
