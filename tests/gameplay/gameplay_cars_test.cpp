// The game's parts on a car: missing content is an error naming the object's path.
#include <gtest/gtest.h>

#include "gameplay_world.h"
#include "scenes/scene_list.h"

using namespace gameplay_test;

namespace {

class GameplayCarsTest : public GameplayWorld {};

TEST_F(GameplayCarsTest, ACarWithoutAPartIsRefusedWithThePathOfWhatIsMissing) {
    // `removed` is the child left out, `drivable` selects which of the two part functions is
    // called, and `message` is a piece of the error text. A missing wheel is reported by the count
    // of wheels, not by a path.
    const struct {
        const char* removed;
        bool drivable;
        const char* message;
    } cases[] = {{"ExitLeft", true, "Car/ExitLeft is missing"},
                 {"RightChecker", true, "Car/RightChecker is missing"},
                 {"ResetProbe2", true, "Car/ResetProbe2 is missing"},
                 {"WheelRearLeft", true, "fewer than four wheels"},
                 {"Body", false, "Car/Body is missing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        engine::Engine::BuildScope scope(e());
        GameObject& root = e().createObject("Car");
        root.setActive(false);
        // The whole car as the builder makes it, then one part taken away before the game's parts.
        auto t = carTemplate(1, c.drivable);
        // The complete car serves as the list of children to copy from. Copying all but one leaves
        // the builder itself unchanged.
        GameObject& whole = e().instantiate(t, {}, engine::Quat::identity(), &root.transform());
        (void)whole;
        // The name matters: the expected messages begin with "Car/", the path of this root.
        GameObject& bare = e().createObject("Car");
        bare.setActive(false);
        for (engine::Transform* ch : whole.transform().children()) {
            if (ch->gameObject().name == c.removed) continue;
            GameObject& copy = e().createObject(ch->gameObject().name, &bare.transform());
            // The copies start as bare named objects. Wheels and renderers are put back so that
            // the removed part is the first thing found missing; without them a row would fail for
            // another reason.
            if (ch->gameObject().getComponent<engine::CarWheel>()) copy.addComponent<engine::CarWheel>();
            if (ch->gameObject().getComponent<engine::MeshRenderer>())
                copy.addComponent<engine::MeshRenderer>().setSharedMaterials({mat("Paint"), mat("Lights")});
        }
        // A parked car needs its trigger volume too, so it is supplied here and the missing Body
        // stays the cause of the error.
        if (!c.drivable) bare.addComponent<engine::BoxCollider>().isTrigger = true;
        try {
            if (c.drivable)
                scenes::gameplay::addDrivableParts(bare, 1, {0, 1});
            else
                scenes::gameplay::addParkedParts(bare, 1, {0, 1});
            // Reached only if no error was thrown, which is a failure in each of these rows.
            ADD_FAILURE() << "no error";
        } catch (const engine::EngineError& err) {
            EXPECT_NE(std::string(err.what()).find(c.message), std::string::npos) << err.what();
        }
        // Both cars are removed before the next row, which builds a new pair under the same name.
        e().destroy(root);
        e().destroy(bare);
    }
}

TEST_F(GameplayCarsTest, TheGameplaySceneBuildsEveryCarTemplateWithoutAnError) {
    // Registers the game's own scene builder under a separate name, as "GamePlay" is already taken
    // by the small test scene.
    scene("City", scenes::buildGamePlay);
    ASSERT_TRUE(e().loadSceneNow("City"));
    w.frames(2);
    // The log is checked as well as the load's result, so a building error that was only logged
    // also fails the test.
    EXPECT_FALSE(w.logged("building scene 'City' failed"));
    ASSERT_TRUE(GameManager::instance);
    EXPECT_EQ(parked().size(), 5u);
    EXPECT_EQ(e().findAny("TemplateCheck"), nullptr) << "the check's cars are gone after the first frame";
    EXPECT_EQ(e().errorCount(), 0u);
}

}  // namespace
