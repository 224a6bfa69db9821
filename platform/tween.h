// Tweens: a value eased from where it stands to an end over a number of seconds, advanced in the
// tween phase of the frame (after waiting routines, before LateUpdate).
//
//   CamTween = tween::move(cam, target.position(), moveSpeed).setEase(Ease::OutBack);
//   tween::fill(fuelFill, 1, 3).onComplete([this] { ContinueFuel->setActive(true); });
//   tween::to([cam] { return cam->distance; }, [cam](float d) { cam->distance = d; }, 9, 2)
//       .setTarget(*cam);
//   CamTween.kill();            // where it stands, no completion call
//
// The rules game code relies on:
//  - The start value is read in the call that starts the tween (with a delay: when the delay
//    ends), so a tween always starts from where its target stands.
//  - A tween never runs game code inside the call that starts it: the first step, the end value of
//    a 0-second tween and every completion call come in a tween phase (the same frame's, when
//    started before it, as from Update, a routine or a button; otherwise the next frame's). So
//    settings chained after the start call (onComplete, setDelay...) always apply.
//  - A 0-second tween completes in the next tween phase on either clock, even at time scale 0.
//  - Tweens run on scaled game time (they stand still at time scale 0) unless setUpdate(true)
//    puts them on unscaled time, or the manager's defaultRealtime says otherwise.
//  - Each completion call runs exactly once; a killed tween never completes unless killed with
//    complete = true, which sets the end value and calls it at once.
//  - A tween whose target has been destroyed (or is being destroyed: from the request on) ends
//    silently: no setter, no completion call. A float
//    tween without a target belongs to the active scene and ends silently when it unloads (give
//    it a target to let it live as long as that target).
//  - An exception from a setter, a getter or a completion call is logged once (tag "Tween") and
//    ends that tween only.
//  - Killing or finishing a tween never disturbs another; tweens started during the tween phase
//    (from completion calls) take their first step in the next one.
//  - Running tweens allocate nothing; starting one may (its callbacks, the pool growing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class Image;
class Text;

enum class Ease {
    OutQuad,  // the default: fast start, gentle arrival
    Linear,
    InQuad,
    InOutQuad,
    InSine,
    OutSine,
    InOutSine,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,  // overshoots the end by about 10% and settles back
    OutBounce,
    OutElastic,
    // Flashes toward the end: reaches it three times, dipping back less each time, and rests there.
    // Never passes the end. Our reward icons pop with it.
    OutFlash,
};

// The eased progress for linear progress t in 0..1 (0 at 0 and 1 at 1 for every ease).
float evaluateEase(Ease ease, float t);

// An explicit id to kill a set of tweens by, for tweens that have no object of their own.
struct TweenGroup {
    std::uint64_t id = 0;
    bool operator==(const TweenGroup&) const = default;
};

// A handle to one tween: a small value that names it and outlives it. Every call on a handle
// whose tween has ended (or on an empty handle) does nothing. The setters return a copy of the
// handle so that calls chain and the result can be stored.
class Tween {
  public:
    Tween() = default;

    Tween setEase(Ease ease) const;
    Tween onComplete(std::function<void()> fn) const;
    // true: unscaled time (runs on at time scale 0); false: scaled game time.
    Tween setUpdate(bool realtime) const;
    // Seconds on the tween's clock before it starts moving.
    Tween setDelay(float seconds) const;
    // For float tweens (to, value): the object whose life the tween follows and by which
    // killAll finds it. The other tweens target what they tween and ignore this.
    Tween setTarget(const GameObject& target) const;
    Tween setTarget(const Transform& target) const;
    Tween setTarget(const Component& target) const;
    Tween setGroup(TweenGroup group) const;

    // Ends the tween where it stands; with complete, first sets the end value and runs the
    // completion call. Killing an ended tween does nothing.
    void kill(bool complete = false) const;
    bool isActive() const;
    // True when the handle names a tween at all (running or long ended).
    explicit operator bool() const { return m_serial != 0; }
    bool operator==(const Tween&) const = default;

  private:
    friend class TweenManager;
    std::uint64_t m_serial = 0;
    std::uint32_t m_slot = 0;
};

// The engine service that owns and advances every tween: `engine.service<TweenManager>()`.
class TweenManager : public Subsystem {
  public:
    explicit TweenManager(Engine& engine);
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Settings for tweens started from now on.
    Ease defaultEase = Ease::OutQuad;
    bool defaultRealtime = false;

    void tweens(float dt, float unscaledDt) override;
    void sceneUnloading() override;

    std::size_t activeCount() const;
    void killAll(bool complete = false);
    void killAllOf(const GameObject& target, bool complete = false);
    void killAllOf(const Component& target, bool complete = false);
    void killAllOf(TweenGroup group, bool complete = false);
    bool isTweening(const GameObject& target) const;
    bool isTweening(const Component& target) const;

    // ---- used by the tween:: functions and the handles -----------------------------------------
    enum class Kind : std::uint8_t { Float, Position, LocalPosition, Scale, Color, Fill };
    struct Spec {
        Kind kind = Kind::Float;
        float duration = 0;
        std::array<float, 4> end{};
        bool fromGiven = false;  // `from` holds the start (tween::value)
        std::array<float, 4> from{};
        std::function<float()> getter;
        std::function<void(float)> setter;
        Transform* transform = nullptr;
        Image* image = nullptr;
        Color* color = nullptr;  // the colour field tweened (an Image's or a Text's)
        // The object or component whose life the tween follows (one of the two).
        const GameObject* lifeObject = nullptr;
        const Component* lifeComponent = nullptr;
        std::uint64_t objectId = 0;
        std::uint64_t componentId = 0;
    };
    Tween start(Spec spec);

  private:
    friend class Tween;
    enum class State : std::uint8_t { Free, Running, Dead };
    struct Record {
        std::uint64_t serial = 0;
        State state = State::Free;
        Kind kind = Kind::Float;
        Ease ease = Ease::OutQuad;
        bool realtime = false;
        bool fromRead = false;
        bool started = false;  // has taken a step
        float delay = 0;
        float duration = 0;
        float elapsed = 0;
        std::array<float, 4> from{};
        std::array<float, 4> end{};
        std::function<float()> getter;
        std::function<void(float)> setter;
        std::function<void()> complete;
        std::shared_ptr<LifeToken> life;  // empty: no target
        // Reached only while `life` is alive.
        const GameObject* lifeObject = nullptr;
        const Component* lifeComponent = nullptr;
        Transform* transform = nullptr;  // likewise
        Image* image = nullptr;
        Color* color = nullptr;
        std::uint64_t objectId = 0;
        std::uint64_t componentId = 0;
        std::uint64_t groupId = 0;
    };

    Record* find(const Tween& handle);
    const Record* find(const Tween& handle) const;
    static bool targetAlive(const Record& r);
    static void follow(Record& r, const GameObject* object, const Component* component);
    bool readFrom(Record& r);
    bool applyAt(Record& r, float eased);
    void step(Record& r, float dt);
    void finish(Record& r, bool callComplete);
    void kill(Record& r, bool complete);
    void compact();
    void fail(Record& r, const char* what, const char* during);

    std::deque<Record> m_records;        // a deque: a callback starting a tween never moves a running one
    std::vector<std::uint32_t> m_order;  // running and dead slots, in start order
    std::vector<std::uint32_t> m_free;
    bool m_stepping = false;
};

namespace tween {

// Any float, read through `getter` at the start and written through `setter` each step.
Tween to(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
// From an explicit start value.
Tween value(float from, float end, float duration, std::function<void(float)> setter);
// World position.
Tween move(Transform& target, Vec3 end, float duration);
Tween localMove(Transform& target, Vec3 end, float duration);
// Local scale, all three axes to `uniformEnd`.
Tween scale(Transform& target, float uniformEnd, float duration);
Tween scale(Transform& target, Vec3 end, float duration);
Tween color(Image& target, Color end, float duration);
Tween color(Text& target, Color end, float duration);
// The image's fill amount (clamped to 0..1 by the image as it goes).
Tween fill(Image& target, float end, float duration);

void killAll(const GameObject& target, bool complete = false);
void killAll(const Transform& target, bool complete = false);
void killAll(const Component& target, bool complete = false);
void killAll(TweenGroup group, bool complete = false);
TweenGroup newGroup();

}  // namespace tween
}  // namespace engine
