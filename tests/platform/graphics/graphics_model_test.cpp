/*
 * Checks the state the engine keeps for drawing, animation and particles by reading it back,
 * without looking at any picture. Each test makes its own TestWorld, adds components to objects,
 * then enables, hides or edits them and asks what would now be drawn, chosen or played. Where time
 * matters, the world is stepped by a fixed frame length and the time scale is changed between
 * steps, so the expected results are exact frame counts and depend on the order of the calls.
 */
#include "platform/graphics/graphics_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_world.h"

using namespace engine;

namespace {

// Fetches the service from the given world, so the lists read through it belong to that test
// alone.
GraphicsModel& model(TestWorld& w) { return w.engine().service<GraphicsModel>(); }

}  // namespace

// ---- materials -----------------------------------------------------------------------------------

TEST(MaterialTest, EachRendererPaintsItsOwnCopy) {
    TestWorld w;
    auto paint = std::make_shared<Material>("Paint", Color::white());
    auto lights = std::make_shared<Material>("Lights", Color::black());
    // Both cars receive the same two shared materials, so a write that reached the shared object
    // would show on the other car as well.
    Template car{"Car", [&](GameObject& root) {
                     root.addComponent<MeshRenderer>().setSharedMaterials({paint, lights});
                 }};
    GameObject& a = w.engine().instantiate(car, {}, {});
    GameObject& b = w.engine().instantiate(car, {}, {});
    MeshRenderer& ra = *a.getComponent<MeshRenderer>();
    MeshRenderer& rb = *b.getComponent<MeshRenderer>();

    // material and materials lead to the same private copies: the keyword set through one and the
    // colour set through the other both show on slot 1 below.
    ra.material(0).setColor(Material::kColor, Color::red());
    ra.material(1).enableKeyword(Material::kEmissionKeyword);
    ra.materials()[1].emissionColor = Color{1, 1, 0};

    EXPECT_EQ(ra.drawnMaterial(0).color, Color::red());
    EXPECT_TRUE(ra.drawnMaterial(1).isKeywordEnabled("_EMISSION"));
    EXPECT_EQ(ra.drawnMaterial(1).getColor("_EmissionColor"), (Color{1, 1, 0}));
    // This renderer has not asked for a copy yet, so it still draws the shared material.
    EXPECT_EQ(rb.drawnMaterial(0).color, Color::white()) << "the sibling car keeps its paint";
    EXPECT_FALSE(rb.drawnMaterial(1).isKeywordEnabled("_EMISSION"));
    EXPECT_EQ(paint->color, Color::white()) << "the template's material is untouched";
    // Having a copy does not replace the shared slot, which still points to the original.
    EXPECT_EQ(ra.sharedMaterial(0), paint.get());

    // Switching a keyword on and off in one copy must leave the other car's keyword alone, so
    // keywords are copied along with colours.
    rb.material(1).enableKeyword("_EMISSION");
    rb.material(1).disableKeyword("_EMISSION");
    EXPECT_FALSE(rb.drawnMaterial(1).isKeywordEnabled("_EMISSION"));
    EXPECT_TRUE(ra.drawnMaterial(1).isKeywordEnabled("_EMISSION"));

    // Two slots make 0 and 1 the valid indexes; anything else throws for reading and for editing.
    EXPECT_THROW(ra.material(2), EngineError);
    EXPECT_THROW(ra.material(-1), EngineError);
    EXPECT_THROW(rb.drawnMaterial(5), EngineError);
    MeshRenderer& bare = w.make("Bare").addComponent<MeshRenderer>();
    EXPECT_THROW(bare.material(), EngineError) << "a renderer without slots has no material to touch";

    ra.setSharedMaterial(lights);
    EXPECT_FALSE(ra.hasOwnMaterials()) << "new shared materials drop the old copies";
    EXPECT_EQ(ra.drawnMaterial(0).name, "Lights");
}

// ---- cameras -------------------------------------------------------------------------------------

TEST(CameraTest, MainIsTheFirstEnabledShownTaggedCamera) {
    TestWorld w;
    EXPECT_EQ(Camera::main(), nullptr);

    // Gives the camera's object its tag before adding the component. The order of these calls
    // below is the order in which cameras are considered.
    auto camera = [&](const char* name, const char* tag) -> Camera& {
        GameObject& go = w.make(name);
        go.tag = tag;
        return go.addComponent<Camera>();
    };
    // Each camera ahead of First misses just one condition: it is disabled, has another tag, or
    // sits on a hidden object. First is therefore chosen although it is made fourth.
    Camera& disabled = camera("Disabled", "MainCamera");
    disabled.setEnabled(false);
    Camera& untagged = camera("Untagged", "Untagged");
    Camera& hidden = camera("Hidden", "MainCamera");
    hidden.gameObject().setActive(false);
    Camera& first = camera("First", "MainCamera");
    Camera& second = camera("Second", "MainCamera");

    EXPECT_EQ(Camera::main(), &first);
    // From here on each step changes one condition and asks again at once, without a frame
    // between, so the answer has to follow the current flags and tags.
    first.setEnabled(false);
    EXPECT_EQ(Camera::main(), &second);
    second.gameObject().tag = "Untagged";
    EXPECT_EQ(Camera::main(), nullptr);
    hidden.gameObject().setActive(true);
    EXPECT_EQ(Camera::main(), &hidden);
    // No frame runs after the call, so the camera must drop out as soon as its destruction is
    // requested.
    w.engine().destroy(hidden.gameObject());
    EXPECT_EQ(Camera::main(), nullptr) << "a camera being destroyed is no longer main";
    disabled.setEnabled(true);
    EXPECT_EQ(Camera::main(), &disabled);
    (void)untagged;
}

TEST(CameraTest, LayerDrawDistances) {
    TestWorld w;
    Camera& cam = w.make("Cam").addComponent<Camera>();
    cam.farClipPlane = 250;
    std::vector<float> table(32, 0.f);
    table[7] = 300;
    table[26] = 80;
    table[28] = 90;
    cam.setLayerCullDistances(table);

    struct Case {
        int layer;
        float stored, drawn;
    };
    // A stored 0 means no limit for that layer, which leaves the far plane at 250. Other values
    // can only shorten the view: 300 is cut to 250, while 80 stays 80.
    const Case cases[] = {{0, 0, 250}, {7, 300, 250}, {26, 80, 80}, {28, 90, 90}, {31, 0, 250}};
    for (const Case& c : cases) {
        EXPECT_EQ(cam.layerCullDistance(c.layer), c.stored) << "layer " << c.layer;
        EXPECT_EQ(cam.drawDistance(c.layer), c.drawn) << "layer " << c.layer;
    }

    // The three calls share one range, 0 to 31, and throw outside it.
    for (int bad : {-1, 32, 1000}) {
        EXPECT_THROW(cam.layerCullDistance(bad), EngineError) << bad;
        EXPECT_THROW(cam.setLayerCullDistance(bad, 5), EngineError) << bad;
        EXPECT_THROW(cam.drawDistance(bad), EngineError) << bad;
    }
    // A table needs one entry for each of the 32 layers. The length is checked before anything is
    // written, so the 80 for layer 26 survives.
    const std::vector<float> shortTable(31, 10.f);
    EXPECT_THROW(cam.setLayerCullDistances(shortTable), EngineError);
    EXPECT_EQ(cam.layerCullDistance(26), 80) << "a refused table leaves the old one";
}

TEST(CameraTest, EffectsAreListedOnTheCameraObject) {
    TestWorld w;
    GameObject& go = w.make("WastedCam");
    Camera& cam = go.addComponent<Camera>();
    auto& water = go.addComponent<WaterDistortionEffect>();
    auto& clamp = go.addComponent<ColorClampEffect>();
    water.setEnabled(false);
    clamp.setEnabled(false);
    // An effect on another object, there to show that a camera lists only those on its own.
    w.make("Other").addComponent<ColorClampEffect>();

    // Disabled effects are listed too, in the order they were added, so a caller has to check
    // enabled() itself.
    std::vector<CameraEffect*> fx = cam.effects();
    ASSERT_EQ(fx.size(), 2u);
    EXPECT_EQ(fx[0]->kind(), CameraEffectKind::WaterDistortion);
    EXPECT_EQ(fx[1]->kind(), CameraEffectKind::ColorClamp);
    EXPECT_FALSE(fx[0]->enabled());
    // The list points to the live components, so a change made through the object shows on the
    // next read.
    go.getComponent<WaterDistortionEffect>()->setEnabled(true);
    EXPECT_TRUE(cam.effects()[0]->enabled());
}

TEST(GraphicsModelTest, ListsOnlyWhatIsEnabledOnShownObjects) {
    TestWorld w;
    GameObject& parent = w.make("Parent");
    GameObject& child = w.make("Child", &parent.transform());
    MeshRenderer& r = child.addComponent<MeshRenderer>();
    Light& l = child.addComponent<Light>();
    EXPECT_EQ(model(w).renderers(), std::vector<MeshRenderer*>{&r});
    EXPECT_EQ(model(w).lights(), std::vector<Light*>{&l});
    // Only the parent is hidden, yet the child's components leave both lists.
    parent.setActive(false);
    EXPECT_TRUE(model(w).renderers().empty());
    EXPECT_TRUE(model(w).lights().empty());
    parent.setActive(true);
    // The enabled flag belongs to one component: the light on the same object stays listed.
    r.setEnabled(false);
    EXPECT_TRUE(model(w).renderers().empty());
    EXPECT_EQ(model(w).lights().size(), 1u);
}

// ---- animations ----------------------------------------------------------------------------------

TEST(AnimationTest, EndEventFiresOnceAtTheClipLengthOnScaledTime) {
    struct Case {
        float timeScale;
        int endFrame;
    };
    // 0.02 s frames; the clip lasts 0.495 s of game time.
    for (const Case c : {Case{1.f, 25}, Case{0.5f, 50}}) {
        // A new world for each case starts the frame count from zero, which lets the listener's
        // frame number be compared directly.
        TestWorld w(0.02);
        Animation& a = w.make("Coin").addComponent<Animation>();
        a.clipLength = 0.495f;
        int ends = 0;
        int endFrame = -1;
        a.onEnd.addListener([&] {
            ++ends;
            endFrame = static_cast<int>(Time::frameCount());
            EXPECT_FALSE(a.isPlaying()) << "a one-shot clip has stopped when its end is heard";
        });
        EXPECT_TRUE(a.isPlaying()) << "plays automatically when enabled";
        Time::setTimeScale(c.timeScale);
        w.frames(c.endFrame - 1);
        EXPECT_EQ(ends, 0) << "scale " << c.timeScale;
        w.frames(1);
        EXPECT_EQ(ends, 1) << "scale " << c.timeScale;
        EXPECT_EQ(endFrame, c.endFrame);
        w.frames(60);
        EXPECT_EQ(ends, 1) << "the end is heard once";
        EXPECT_FALSE(a.isPlaying());
    }
}

// 1/64 s frames and clip lengths in 64ths add up exactly, so each end falls on a known frame.
constexpr double kExactFrame = 1.0 / 64;

TEST(AnimationTest, StandsStillAtTimeScaleZero) {
    TestWorld w(kExactFrame);
    Animation& a = w.make("Warning").addComponent<Animation>();
    a.clipLength = 0.5f;  // 32 frames
    int ends = 0;
    a.onEnd.addListener([&] { ++ends; });
    w.frames(10);
    Time::setTimeScale(0);
    // 200 frames would be more than six times the clip's length if any time passed.
    w.frames(200);
    EXPECT_FLOAT_EQ(a.time(), 10 / 64.f);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(a.isPlaying());
    Time::setTimeScale(1);
    // With the 10 frames from before the stop this makes 31, one short of the end; the next frame
    // completes 32.
    w.frames(21);
    EXPECT_EQ(ends, 0);
    w.frames(1);
    EXPECT_EQ(ends, 1);
}

TEST(AnimationTest, EndThatHidesObjectsAndLoopsThatEndEveryPass) {
    TestWorld w(kExactFrame);
    GameObject& coin = w.make("MoneyAnim");
    Animation& reward = coin.addComponent<Animation>();
    reward.clipLength = 0.125f;  // 8 frames
    GameObject& pulse = w.make("Pulse");
    Animation& loop = pulse.addComponent<Animation>();
    loop.clipLength = 0.125f;
    loop.wrapMode = WrapMode::Loop;
    int paid = 0, pulses = 0;
    // The reward's end hides its own object and the pulsing one, in the frame both clips end.
    const auto hide = reward.onEnd.addListener([&] {
        ++paid;
        coin.setActive(false);
        pulse.setActive(false);
    });
    loop.onEnd.addListener([&] { ++pulses; });
    // The reward was created first and is stepped first, so its listener hides the pulse before
    // that clip's turn in the same frame.
    w.frames(8);
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(pulses, 0) << "an animation hidden earlier in the step does not end";
    EXPECT_FALSE(coin.activeSelf());
    EXPECT_TRUE(model(w).animations().empty());
    w.frames(20);
    EXPECT_EQ(paid, 1);

    // Without removing the hiding listener by its handle, the second end would hide both objects
    // again and the loop could not be counted.
    reward.onEnd.removeListener(hide);
    reward.onEnd.addListener([&] { ++paid; });
    coin.setActive(true);
    pulse.setActive(true);
    // Eight frames are needed again because the clips restart from zero instead of going on from
    // where they were hidden.
    w.frames(8);
    EXPECT_EQ(paid, 2) << "showing the object again plays the clip again";
    EXPECT_EQ(pulses, 1);
    // 40 frames are 5 passes of 8, which with the pulse already counted makes 6.
    w.frames(40);
    EXPECT_EQ(pulses, 6) << "a looping clip ends once per pass";
    EXPECT_EQ(paid, 2);
    EXPECT_TRUE(loop.isPlaying());
}

TEST(AnimatorTest, ParametersAndTriggers) {
    TestWorld w;
    Animator& anim = w.make("Player").addComponent<Animator>();
    // A parameter that was never set reads as false, and that read logs no warning, as the count
    // at the end shows.
    EXPECT_FALSE(anim.getBool("IsWalking"));
    anim.setBool("IsWalking", true);
    anim.setFloat("Speed", 2.5f);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. Stored as a float it would
    // come back as 16777216.
    anim.setInteger("Gait", 16777217);
    EXPECT_TRUE(anim.getBool("IsWalking"));
    EXPECT_EQ(anim.getFloat("Speed"), 2.5f);
    EXPECT_EQ(anim.getInteger("Gait"), 16777217);

    EXPECT_FALSE(anim.isTriggerSet("BallThrow"));
    anim.setTrigger("BallThrow");
    EXPECT_TRUE(anim.isTriggerSet("BallThrow"));
    // Counts how often the trigger was set. Taking or resetting it does not lower the number, so
    // it ends at 2.
    EXPECT_EQ(anim.triggerCount("BallThrow"), 1);
    EXPECT_TRUE(anim.consumeTrigger("BallThrow"));
    EXPECT_FALSE(anim.consumeTrigger("BallThrow")) << "a trigger is taken once";
    anim.setTrigger("BallThrow");
    anim.resetTrigger("BallThrow");
    EXPECT_FALSE(anim.isTriggerSet("BallThrow"));
    EXPECT_EQ(anim.triggerCount("BallThrow"), 2);

    // The same misuse is made twice, but only one warning may be logged, so a mistake repeated
    // each frame does not flood the log.
    anim.setFloat("IsWalking", 0.f);
    anim.setFloat("IsWalking", 0.f);
    EXPECT_TRUE(anim.getBool("IsWalking")) << "a use of the wrong kind is ignored";
    int warnings = 0;
    for (const auto& line : w.logLines())
        if (line.tag == "Animator") ++warnings;
    EXPECT_EQ(warnings, 1);
}

// ---- particles -----------------------------------------------------------------------------------

TEST(ParticleSystemTest, EmitsAtItsRateAndDiesOutAfterStop) {
    TestWorld w(0.02);
    GameObject& go = w.make("Smoke");
    ParticleSystem& ps = go.addComponent<ParticleSystem>();
    ps.rateOverTime = 50;
    ps.startLifetime = 0.5f;
    EXPECT_TRUE(ps.isPlaying());
    w.frames(10);  // 0.2 s
    // 50 a second for 0.2 s makes 10, and none has reached its lifetime of 0.5 s yet.
    EXPECT_EQ(ps.particleCount(), 10);
    w.frames(50);  // steady: rate x lifetime
    // 50 a second times 0.5 s is 25. One more or less is allowed, since births and deaths may fall
    // on either side of a frame's edge.
    EXPECT_NEAR(ps.particleCount(), 25, 1);

    // A scale of zero stops ageing as well as emission, or the count would fall during these 30
    // frames.
    Time::setTimeScale(0);
    const int frozen = ps.particleCount();
    w.frames(30);
    EXPECT_EQ(ps.particleCount(), frozen);
    Time::setTimeScale(1);

    // 30 frames are 0.6 s, longer than a particle lives, so all die out. The system itself keeps
    // playing, which is why switching emission back on needs no call to play.
    ps.emissionEnabled = false;
    w.frames(30);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.isPlaying());
    ps.emissionEnabled = true;
    w.frames(5);
    EXPECT_GT(ps.particleCount(), 0);

    ps.stop();
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_TRUE(ps.isAlive()) << "stopping ends emission, not the particles";
    w.frames(30);
    EXPECT_FALSE(ps.isAlive());

    ps.play();
    w.frames(5);
    // Unlike stop, hiding takes effect on the living particles at once, with no frame needed.
    go.setActive(false);
    EXPECT_EQ(ps.particleCount(), 0) << "hiding the object clears its particles";
    EXPECT_FALSE(ps.isPlaying());
}

TEST(ParticleSystemTest, OnePassEndsWhenItsLastParticleDies) {
    TestWorld w(kExactFrame);
    ParticleSystem& ps = w.make("Burst").addComponent<ParticleSystem>();
    ps.looping = false;
    ps.duration = 0.25f;        // 16 frames
    ps.rateOverTime = 128;      // 2 a frame
    ps.startLifetime = 0.375f;  // 24 frames
    ps.maxParticles = 15;
    // 16 frames at 2 a frame would make 32, so the limit of 15 is reached during the pass. No
    // particle dies before its 24 frames are over, so the count still stands at the limit when
    // emission ends.
    w.frames(16);
    EXPECT_EQ(ps.particleCount(), 15) << "held to maxParticles";
    EXPECT_FALSE(ps.isEmitting()) << "the pass is over";
    EXPECT_TRUE(ps.isPlaying()) << "while its particles live";
    // Even a particle born in the pass's last frame would be gone after 24 more frames, and with
    // it the system stops playing without a call to stop.
    w.frames(24);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 0);
}
