// The onlookers of the city's stunt area and drift ground, in the real gameplay scene: each figure
// carries playerLook inside a capsule that stays put; once the player drives, the figures farther
// than 20 m from the car turn about the vertical to face it, the nearer ones keep their heading, and
// getting out leaves them looking where they last looked until the next car is driven.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "companion/player_look.h"
#include "platform/core/math.h"
#include "platform/physics/physics.h"
#include "support/played_session.h"

namespace {

using engine::Vec3;

class Spectators : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(game.boot());
        play(PlayedSession::kIntoTheCity);
        if (HasFatalFailure()) return;
        engine::GameObject* group = game.engine().find("Spectators");
        ASSERT_TRUE(group);
        for (engine::Transform* child : group->transform().children())
            figures.push_back(child->find("Figure"));
    }

    void play(const std::string& lines) { game.play(lines, "spectators.txt"); }

    static Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

    PlayedSession game;
    std::vector<engine::Transform*> figures;
};

TEST_F(Spectators, EachFigureCarriesPlayerLookInsideASolidCapsuleThatDoesNotTurn) {
    ASSERT_GE(figures.size(), 8u) << "four at the stunt area's ramp, four at the drift ground";
    for (engine::Transform* figure : figures) {
        ASSERT_TRUE(figure);
        EXPECT_TRUE(figure->gameObject().getComponent<playerLook>()) << figure->parent()->gameObject().name;
        EXPECT_FALSE(figure->gameObject().getComponent<engine::Collider>());
        const auto* capsule = figure->parent()->gameObject().getComponent<engine::CapsuleCollider>();
        ASSERT_TRUE(capsule);
        EXPECT_FALSE(capsule->isTrigger);
        EXPECT_FALSE(capsule->attachedRigidbody()) << "a static obstacle, like a lamp post";
    }
}

TEST_F(Spectators, TheyWatchTheDrivenCarFromAfarAndKeepTheirHeadingWithinTwentyMetres) {
    std::vector<engine::Quat> before;
    for (engine::Transform* f : figures) before.push_back(f->rotation());
    play("frames 10\n");
    for (std::size_t i = 0; i < figures.size(); ++i) {
        EXPECT_FALSE(figures[i]->gameObject().getComponent<playerLook>()->playerObject)
            << "nobody drives yet";
        EXPECT_NEAR(engine::Quat::angle(figures[i]->rotation(), before[i]), 0.f, 0.01f) << "walking: no turn";
    }

    // Once in the car at the car park, every figure faces it; then the car is put 10 m west of the
    // first figure, at the stunt area: the figures within 20 m keep their heading, the others turn.
    play("enter nearest\nframes 3\n");
    const playerLook& looker = *figures.front()->gameObject().getComponent<playerLook>();
    ASSERT_TRUE(looker.playerObject) << "the driven car is picked up";
    std::vector<engine::Quat> atCarPark;
    for (engine::Transform* f : figures) atCarPark.push_back(f->rotation());
    const Vec3 at = figures.front()->position() + Vec3{-10, 0, 0};
    play("teleport @car " + std::to_string(at.x) + " 0.6 " + std::to_string(at.z) + " 0\nframes 3\n");
    const Vec3 carAt = looker.playerObject->transform().position();
    int nearby = 0, turned = 0;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const engine::Transform& f = *figures[i];
        const std::string& name = f.parent()->gameObject().name;
        const bool within = Vec3::distance(carAt, f.position()) <= 20.f;
        EXPECT_EQ(f.gameObject().getComponent<playerLook>()->distance, within) << name;
        if (within) {
            ++nearby;
            EXPECT_NEAR(engine::Quat::angle(f.rotation(), atCarPark[i]), 0.f, 0.01f)
                << name << " is left alone";
            continue;
        }
        const Vec3 want = flat(carAt - f.position()).normalized();
        EXPECT_NEAR(f.forward().y, 0.f, 1e-4f) << name << ": no pitch";
        EXPECT_NEAR(f.up().y, 1.f, 1e-4f) << name << ": no roll";
        EXPECT_GT(Vec3::dot(f.forward(), want), 0.999f) << name << " faces the car";
        turned += engine::Quat::angle(f.rotation(), atCarPark[i]) > 1.f;
    }
    EXPECT_GE(nearby, 2) << "the figures beside the ramp stand together";
    EXPECT_GE(turned, 4) << "the drift ground's figures turned from the car park to the stunt area";

    // Out of the car: the figures keep looking where the car was; the next car driven is watched.
    std::vector<engine::Quat> watching;
    for (engine::Transform* f : figures) watching.push_back(f->rotation());
    play("leave car\nframes 5\n");
    for (std::size_t i = 0; i < figures.size(); ++i)
        EXPECT_NEAR(engine::Quat::angle(figures[i]->rotation(), watching[i]), 0.f, 0.01f);
    EXPECT_FALSE(looker.playerObject) << "the car it watched is gone";
}

}  // namespace
