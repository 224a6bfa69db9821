#include "scenes/dog_content.h"

#include <array>
#include <memory>
#include <string>

#include "companion/ball_throw_key.h"
#include "companion/dog_controller.h"
#include "companion/dog_pose.h"
#include "gameplay/game_manager.h"
#include "platform/audio.h"
#include "platform/core/error.h"
#include "platform/graphics/animator.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "scenes/scene_kit.h"

namespace scenes {

namespace {

using engine::Color;
using engine::GameObject;
using engine::MeshKind;
using engine::Vec3;

constexpr float kBallRadius = 0.11f;

engine::MaterialPtr paint(const char* name, Color c) { return std::make_shared<engine::Material>(name, c); }

GameObject& part(engine::Engine& e, GameObject& parent, const std::string& name, MeshKind kind, Vec3 at,
                 Vec3 size, const engine::MaterialPtr& mat) {
    GameObject& go = e.createObject(name, &parent.transform());
    go.transform().setLocalPosition(at);
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.mesh = kind;
    r.size = size;
    r.setSharedMaterial(mat);
    return go;
}

GameObject& joint(engine::Engine& e, GameObject& parent, const std::string& name, Vec3 at) {
    GameObject& go = e.createObject(name, &parent.transform());
    go.transform().setLocalPosition(at);
    return go;
}

// A short gruff "woof": a falling saw tone over a breath of noise.
engine::AudioClipPtr barkClip() {
    static const engine::AudioClipPtr clip = [] {
        engine::Tone voice;
        voice.frequency = 520;
        voice.endFrequency = 260;
        voice.seconds = 0.16f;
        voice.wave = engine::Waveform::Saw;
        voice.envelope = {0.005f, 0.05f, 0.6f, 0.06f};
        voice.amplitude = 0.35f;
        const engine::AudioClip tone = engine::AudioClip::tone("BarkTone", voice);
        const engine::AudioClip breath =
            engine::AudioClip::noise("BarkBreath", 0.14f, {0.002f, 0.04f, 0.4f, 0.05f}, 0.2f, 7, 0.35f);
        return std::make_shared<const engine::AudioClip>(engine::AudioClip::mix("Bark", {&tone, &breath}));
    }();
    return clip;
}

// The dog, about 0.65 m at the head, its origin on the ground between its feet, facing +z.
void dogModel(engine::Engine& e, GameObject& dog, DogPose& pose) {
    const auto coat = paint("DogCoat", {0.78f, 0.52f, 0.26f});
    const auto dark = paint("DogDark", {0.32f, 0.2f, 0.1f});
    const auto pale = paint("DogPale", {0.95f, 0.88f, 0.75f});
    const auto black = paint("DogEyes", {0.05f, 0.05f, 0.05f});
    const auto collar = paint("DogCollar", {0.85f, 0.12f, 0.12f});

    // The body turns about the hind hips, so sitting lifts the chest and leaves the rump down.
    GameObject& body = joint(e, dog, "Body", {0, 0.4f, -0.26f});
    part(e, body, "Torso", MeshKind::Box, {0, 0.06f, 0.26f}, {0.3f, 0.27f, 0.72f}, coat);
    part(e, body, "Chest", MeshKind::Box, {0, 0.0f, 0.5f}, {0.26f, 0.2f, 0.2f}, pale);
    part(e, body, "Collar", MeshKind::Box, {0, 0.2f, 0.6f}, {0.22f, 0.07f, 0.12f}, collar);
    GameObject& head = joint(e, body, "Head", {0, 0.3f, 0.66f});
    part(e, head, "Skull", MeshKind::Box, {0, 0, 0}, {0.24f, 0.22f, 0.24f}, coat);
    part(e, head, "Snout", MeshKind::Box, {0, -0.04f, 0.17f}, {0.13f, 0.11f, 0.14f}, pale);
    part(e, head, "Nose", MeshKind::Box, {0, -0.0f, 0.245f}, {0.06f, 0.05f, 0.03f}, black);
    part(e, head, "EyeLeft", MeshKind::Box, {-0.065f, 0.04f, 0.121f}, {0.04f, 0.04f, 0.01f}, black);
    part(e, head, "EyeRight", MeshKind::Box, {0.065f, 0.04f, 0.121f}, {0.04f, 0.04f, 0.01f}, black);
    for (const float side : {-1.f, 1.f}) {
        GameObject& ear = part(e, head, side < 0 ? "EarLeft" : "EarRight", MeshKind::Box,
                               {side * 0.11f, 0.1f, -0.03f}, {0.06f, 0.16f, 0.1f}, dark);
        ear.transform().setLocalRotation(engine::Quat::euler(0, 0, side * -20.f));
    }
    GameObject& mouthBall = part(e, head, "MouthBall", MeshKind::Sphere, {0, -0.09f, 0.22f},
                                 Vec3::one() * (2 * kBallRadius), paint("BallInMouth", {0.75f, 0.95f, 0.2f}));
    mouthBall.setActive(false);

    GameObject& tail = joint(e, body, "Tail", {0, 0.14f, -0.1f});
    part(e, tail, "TailPiece", MeshKind::Box, {0, 0, -0.14f}, {0.06f, 0.06f, 0.28f}, dark);

    // Legs hang from their joints at the shoulders and hips; the front ones ride on the body, the
    // hind ones stay planted when it tips back to sit.
    const std::array<const char*, 4> names{"LegFrontLeft", "LegFrontRight", "LegHindLeft", "LegHindRight"};
    for (int i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0 ? -0.1f : 0.1f);
        const bool hind = i >= 2;
        GameObject& pivot =
            hind ? joint(e, dog, names[i], {x, 0.4f, -0.22f}) : joint(e, body, names[i], {x, 0, 0.5f});
        part(e, pivot, "Leg", MeshKind::Box, {0, -0.19f, 0}, {0.08f, 0.38f, 0.09f}, coat);
        part(e, pivot, "Paw", MeshKind::Box, {0, -0.37f, 0.02f}, {0.09f, 0.05f, 0.12f}, pale);
        pose.legs.push_back(&pivot);
    }
    pose.body = &body;
    pose.tail = &tail;
    pose.mouthBall = &mouthBall;
}

}  // namespace

engine::TemplatePtr ballTemplate() {
    static const engine::TemplatePtr t = [] {
        auto tmpl = std::make_shared<engine::Template>();
        tmpl->name = "Ball";
        tmpl->build = [](GameObject& root) {
            const auto felt = paint("BallFelt", {0.75f, 0.95f, 0.2f});
            auto& r = root.addComponent<engine::MeshRenderer>();
            r.mesh = MeshKind::Sphere;
            r.size = Vec3::one() * (2 * kBallRadius);
            r.setSharedMaterial(felt);
            root.addComponent<engine::SphereCollider>().radius = kBallRadius;
            auto& body = root.addComponent<engine::Rigidbody>();
            // The throw's impulse of 10 sends a ball of this mass off at about 8 m/s; the drag lets
            // it roll out within a few metres of where it lands.
            body.mass = 1.25f;
            body.drag = 0.6f;
            body.angularDrag = 0.5f;
        };
        return tmpl;
    }();
    return t;
}

void buildDogContent(engine::Engine& e, GameManager& gm) {
    ENGINE_CHECK(gm.Dog && gm.Character && gm.CharacterUI,
                 "the dog needs the Dog, Character and CharacterUI");
    GameObject& dog = *gm.Dog;
    GameObject& character = *gm.Character;

    auto& gaits = dog.addComponent<engine::Animator>();
    gaits.controller = "Dog";
    auto& pose = dog.addComponent<DogPose>();
    pose.animator = &gaits;
    dogModel(e, dog, pose);

    auto& bark = dog.addComponent<engine::AudioSource>();
    bark.clip = barkClip();
    bark.playOnAwake = false;
    bark.volume = 0.7f;

    auto& ctl = dog.addComponent<dogController>();
    ctl.player = &character;
    ctl.playerAnim = character.getComponentInChildren<engine::Animator>(true);
    // The dog's origin is at its feet, level with the character's: the follow spot stays on the
    // ground, a little ahead and to the right, and the fetch spot is at the ball.
    ctl.distanceFromPlayer = 1.1f;
    ctl.forwardDistance = 0.9f;
    ctl.upwardDistance = 0;
    ctl.walkSpeedThreshold = 3;
    // A little slower than the ball leaves the hand, so the dog chases it down as it rolls out.
    ctl.fetchSpeed = 7;
    ctl.dogAnimation = &gaits;
    ctl.ballTemplate = ballTemplate();
    ctl.dogSound = &bark;
    pose.dog = &ctl;

    engine::Button& throwButton = kit::button(
        *gm.CharacterUI, "ThrowBall", "Throw ball", {1170, 330}, [&ctl] { ctl.ballThrowing(); }, {170, 70},
        "icon/Ball");
    throwButton.gameObject().addComponent<BallThrowKey>().button = &throwButton;
}

}  // namespace scenes
