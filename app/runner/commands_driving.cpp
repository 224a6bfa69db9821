// Commands for the driving, traffic and walking packages: the player's driving inputs, walking,
// placing objects and giving bodies a velocity, the path aliases `@car` (the player's vehicle)
// and `@player` (the walking character), two assertions on the driven car, the `car` and
// `player` dump sections, and the `down` / `up` adapters for the on-screen driving controls.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/character/walking_character.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"

namespace citydrive::script {

// Drives the player's car or walking character from script lines and reads their state back for
// assertions and dumps. Parse functions turn words into small structs, with ranged() checking
// limits and target() checking paths and aliases. Run functions then look the objects up afresh
// through resolve(), drivenCar() or walker(), so a line acts on whatever is there when it runs.
// Commands report a missing object as CommandError, assertions as ExpectFailure, and dump sections
// as a null value. This declaration stays outside the unnamed namespace because its definition
// lives in another source file.
nlohmann::json gameplayCarFields();  // commands_gameplay.cpp

namespace {

// target() accepts these words and resolve() gives them meaning, so a new alias needs a change in
// both, and in target()'s error text.
constexpr const char* kCarAlias = "@car";
constexpr const char* kPlayerAlias = "@player";

// Both bounds are allowed: for 0..1, the words 0 and 1 pass and 1.5 is a ParseError. number() has
// already refused anything not finite, so two comparisons are enough.
float ranged(const Args& a, std::string_view name, double lo, double hi) {
    const double v = a.number(name);
    if (v < lo || v > hi)
        throw ParseError(fmt::format("{} {} is outside {}..{}", name, a.text(name), lo, hi));
    return static_cast<float>(v);
}

// A path, or one of the aliases; the aliases are checked when the line runs.
std::string target(const Args& a, std::string_view name) {
    const std::string& w = a.text(name);
    // Only a leading @ marks an alias, so a later name in a path may start with one. The empty
    // test guards front(); an empty word goes on to path(), which refuses it.
    if (!w.empty() && w.front() == '@') {
        if (w != kCarAlias && w != kPlayerAlias)
            throw ParseError("unknown alias '" + w + "' for " + std::string(name) +
                             " (aliases: @car, @player)");
        return w;
    }
    return a.path(name);
}

// Null when the vehicle system has no player's vehicle, so callers must test the result.
engine::CarController* drivenCar(Session& s) {
    return s.engine().service<engine::VehicleSystem>().playerVehicle().get();
}

engine::WalkingCharacter* walker(Session& s) {
    return s.engine().findObjectOfType<engine::WalkingCharacter>();
}

// Returns a live object or throws CommandError, so callers need no null test. The reference is
// meant for the current line only; nothing keeps it for later frames.
engine::GameObject& resolve(Session& s, const std::string& path) {
    if (path == kCarAlias) {
        engine::CarController* car = drivenCar(s);
        // A driven car that is switched off in the hierarchy counts as missing for the alias.
        if (!car || !car->gameObject().activeInHierarchy())
            throw CommandError("@car: no car is driven (the vehicle package has no player's vehicle)");
        return car->gameObject();
    }
    if (path == kPlayerAlias) {
        engine::WalkingCharacter* w = walker(s);
        if (!w) throw CommandError("@player: no walking character is shown");
        return w->gameObject();
    }
    return s.shownObject(path);
}

// Searches upwards too, so naming a part of a car reaches the body that moves the whole car. The
// path serves only the error message.
engine::Rigidbody& bodyOf(engine::GameObject& go, const std::string& path) {
    engine::Rigidbody* rb = go.getComponentInParent<engine::Rigidbody>();
    if (!rb) throw CommandError(path + " has no Rigidbody on it or above it");
    return *rb;
}

// Three decimals: enough to see where things are, few enough that a dump reads well.
double rounded(float v) {
    // The shortest text of a double takes at most 24 characters, so the conversion always fits.
    // Example: 12.3456 becomes 12345.6, rounds to 12346 and comes out as 12.346.
    char buf[32];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::round(static_cast<double>(v) * 1000.0) / 1000.0);
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

nlohmann::json vec(engine::Vec3 v) {
    return nlohmann::json::array({rounded(v.x), rounded(v.y), rounded(v.z)});
}

// hasBoost tells an omitted BOOST from a BOOST of 0, because the boost input is shared and must be
// left alone when the line does not mention it.
struct DriveLine {
    engine::DriveInputs inputs;
    bool hasBoost = false;
    float boost = 0;
};

struct Place {
    std::string path;
    engine::Vec3 position;
    bool hasYaw = false;
    float yaw = 0;
};

struct Push {
    std::string path;
    engine::Vec3 velocity;
};

struct SpeedCheck {
    bool above;
    float kmh;
};

struct NearCheck {
    std::string path;
    engine::Vec3 position;
    float within;
};

void addDrivingCommands(CommandTable& t) {
    t.add(command(
        "drive", "THROTTLE STEER [BRAKE] [HANDBRAKE] [BOOST]",
        "holds the player's driving inputs until the next drive line (throttle, brake, handbrake 0..1, steer "
        "-1..1; "
        "boost sets the shared boost input)",
        [](const Args& a) {
            DriveLine d;
            d.inputs.throttle = ranged(a, "THROTTLE", 0, 1);
            d.inputs.steer = ranged(a, "STEER", -1, 1);
            // The optional words are filled from the left, so giving BOOST means giving BRAKE and
            // HANDBRAKE first, as in `drive 1 0 0 0 1`.
            if (a.has("BRAKE")) d.inputs.brake = ranged(a, "BRAKE", 0, 1);
            if (a.has("HANDBRAKE")) d.inputs.handbrake = ranged(a, "HANDBRAKE", 0, 1);
            if (a.has("BOOST")) {
                d.hasBoost = true;
                d.boost = ranged(a, "BOOST", 0, 1);
            }
            return d;
        },
        [](Session& s, const DriveLine& d) {
            engine::VehicleSystem& v = s.engine().service<engine::VehicleSystem>();
            // The whole set is replaced, so a brake left out of this line falls back to its
            // default instead of keeping the previous line's value.
            v.scriptDrive.inputs = d.inputs;
            // Nothing here clears the flag again: `drive 0 0` sends zero throttle and steer but
            // keeps script driving on.
            v.scriptDrive.active = true;
            // After `drive 1 0 0 0 1`, a plain `drive 0.5 0` leaves the boost at 1; only an
            // explicit 0 turns it off.
            if (d.hasBoost) v.boostInput = d.boost;
        }));

    t.add(command(
        "walk", "X Z",
        "holds the walking character's stick at X (right) and Z (forwards), -1..1; walk 0 0 stops",
        [](const Args& a) {
            // Each axis is checked by itself, so `walk 1 1` passes although the stick's length is
            // then about 1.41. Z travels in the vector's second component.
            return engine::Vec2{ranged(a, "X", -1, 1), ranged(a, "Z", -1, 1)};
        },
        [](Session& s, engine::Vec2 v) {
            engine::WalkingCharacter* w = walker(s);
            if (!w) throw CommandError("walk: no walking character is shown");
            w->setMoveInput(v);
        }));

    t.add(command(
        "teleport", "PATH X Y Z [YAW]",
        "puts the object at PATH (or @car, @player) at X Y Z, facing YAW degrees from north when given; its "
        "body "
        "stops",
        [](const Args& a) {
            Place p{target(a, "PATH"),
                    {static_cast<float>(a.number("X")), static_cast<float>(a.number("Y")),
                     static_cast<float>(a.number("Z"))}};
            // A separate flag is needed because 0 is a real heading: `teleport @car 0 0 0 0` turns
            // the car north, while leaving YAW out keeps its rotation.
            if (a.has("YAW")) {
                p.hasYaw = true;
                p.yaw = static_cast<float>(a.number("YAW"));
            }
            return p;
        },
        [](Session& s, const Place& p) {
            engine::GameObject& go = resolve(s, p.path);
            engine::Transform& tf = go.transform();
            if (p.hasYaw) {
                // This sets the full rotation, so any pitch and roll are lost as well. The branch
                // without YAW leaves a car lying on its roof as it is.
                tf.setPositionAndRotation(p.position, engine::Quat::euler(0, p.yaw, 0));
            } else {
                tf.setPosition(p.position);
            }
            // Only a body on the object itself is stopped, unlike `velocity`, which also looks
            // above it. Without this the body would carry its old speed and spin to the new place.
            if (engine::Rigidbody* rb = go.getComponent<engine::Rigidbody>()) {
                rb->setVelocity({});
                rb->setAngularVelocity({});
            }
            // Comes after the move so that physics takes up the new position now.
            engine::Physics::syncTransforms();
        }));

    t.add(command(
        "velocity", "PATH X Y Z",
        "sets the velocity (m/s) of the body of the object at PATH (or @car, @player)",
        [](const Args& a) {
            return Push{target(a, "PATH"),
                        {static_cast<float>(a.number("X")), static_cast<float>(a.number("Y")),
                         static_cast<float>(a.number("Z"))}};
        },
        [](Session& s, const Push& p) { bodyOf(resolve(s, p.path), p.path).setVelocity(p.velocity); }));

    t.add(command(
        "expect speed", "above|below KMH", "the driven car's speed is above (or below) KMH km/h",
        [](const Args& a) {
            return SpeedCheck{a.text("above|below") == "above", static_cast<float>(a.number("KMH"))};
        },
        [](Session& s, const SpeedCheck& c) {
            engine::CarController* car = drivenCar(s);
            if (!car) throw ExpectFailure("no car is driven");
            // Both comparisons are strict: at exactly 50 km/h, `above 50` and `below 50` both
            // fail.
            if (c.above ? car->speed > c.kmh : car->speed < c.kmh) return;
            throw ExpectFailure(fmt::format("the driven car does {:.1f} km/h", car->speed));
        }));

    t.add(command(
        "expect near", "PATH X Y Z [within D]",
        "the object at PATH (or @car, @player) is within D metres (1 by default) of X Y Z",
        [](const Args& a) {
            return NearCheck{target(a, "PATH"),
                             {static_cast<float>(a.number("X")), static_cast<float>(a.number("Y")),
                              static_cast<float>(a.number("Z"))},
                             a.has("D") ? static_cast<float>(a.seconds("D")) : 1.f};
        },
        [](Session& s, const NearCheck& c) {
            engine::GameObject* go = nullptr;
            // An object that cannot be found means the expectation did not hold, so the
            // CommandError is turned into an ExpectFailure with the same message. After the try
            // block the pointer is always set.
            try {
                go = &resolve(s, c.path);
            } catch (const CommandError& e) {
                throw ExpectFailure(e.what());
            }
            const engine::Vec3 p = go->transform().position();
            const float d = engine::Vec3::distance(p, c.position);
            // A distance equal to D still passes.
            if (d > c.within)
                throw ExpectFailure(fmt::format("{} stands at ({:.2f}, {:.2f}, {:.2f}), {:.2f} m away",
                                                c.path, p.x, p.y, p.z, d));
        }));

    // With no driven car the section is null. The gameplay fields are merged last, so on a shared
    // key their value replaces the one set here.
    t.addDumpSection("car", [](Session& s) -> nlohmann::json {
        engine::CarController* car = drivenCar(s);
        if (!car) return nullptr;
        const engine::Rigidbody* rb = car->gameObject().getComponent<engine::Rigidbody>();
        nlohmann::json j;
        j["id"] = car->gameObject().instanceId();
        j["path"] = car->gameObject().path();
        j["speed"] = rounded(car->speed);
        j["position"] = vec(car->transform().position());
        j["heading"] = rounded(car->transform().eulerAngles().y);
        j["engineRunning"] = car->engineRunning;
        j["nitro"] = rounded(car->nitroReserve);
        // A car without a body of its own reports a drag of 0.
        j["drag"] = rb ? rounded(rb->drag) : 0.0;
        j["gear"] = car->gear;
        j["direction"] = car->direction;
        j["rearSlip"] = rounded(car->rearSidewaysSlip());
        // The gameplay scene's gauges for the car (fuel, condition, nitro fill, car id).
        if (nlohmann::json game = gameplayCarFields(); game.is_object()) j.update(game);
        return j;
    });

    t.addDumpSection("player", [](Session& s) -> nlohmann::json {
        engine::WalkingCharacter* w = walker(s);
        if (!w) return nullptr;
        const engine::Rigidbody* rb = w->gameObject().getComponent<engine::Rigidbody>();
        nlohmann::json j;
        j["path"] = w->gameObject().path();
        j["position"] = vec(w->transform().position());
        j["heading"] = rounded(w->transform().eulerAngles().y);
        // Without a body the velocity is zero, and the kinematic and gravity fields below are
        // false.
        j["velocity"] = vec(rb ? rb->velocity() : engine::Vec3{});
        j["grounded"] = w->grounded;
        j["walking"] = w->walking;
        j["running"] = w->running;
        j["kinematic"] = rb && rb->isKinematic;
        j["gravity"] = rb && rb->useGravity;
        return j;
    });
}

// Must stay at namespace scope: its construction registers the function, which then runs when the
// standard table is first built.
const Extension driving("driving", &addDrivingCommands);

}  // namespace
}  // namespace citydrive::script
