/*
 * Animates numbers, transforms, colours and image fill over time, with easing, delays, groups and
 * completion calls. The functions in `tween` fill a Spec and hand it to the current engine's
 * TweenManager, which puts it in a pooled record and gives back a small handle. Each frame
 * `tweens` steps the running records in starting order: it drops those whose target is gone, works
 * off the delay, eases the elapsed share and writes the value. Ending a tween only marks its
 * record Dead; `compact` later empties it and frees its slot. Handles reach a record through slot
 * and serial together, so calls on an ended tween do nothing.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/log.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace engine {

namespace {

// Handles name tweens by a serial that no manager ever hands out twice, so a handle kept from an
// earlier engine (or a slot reused since) never reaches a newer tween.
std::uint64_t g_nextSerial = 1;
// Starts at 1 because group id 0 stands for no group, which killAllOf ignores.
std::uint64_t g_nextGroup = 1;

constexpr std::size_t kInitialPool = 256;

// Four parabolas with the same curvature, each shifted to its own stretch of t, their low points
// rising through 0.75, 0.9375 and 0.984375. For t = 0.5 the second applies: 0.5 - 1.5 / 2.75 is
// about -0.0455, whose square times 7.5625 is 0.0156, giving about 0.766.
float outBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Null without a current engine or without a manager in it. Handle calls and the killAll functions
// go through here, so they quietly do nothing then; starting a tween goes through manager()
// instead, which has no null case.
TweenManager* managerOrNull() {
    Engine* e = Engine::currentOrNull();
    return e ? e->findService<TweenManager>() : nullptr;
}

TweenManager& manager() { return Engine::current().service<TweenManager>(); }

// All kinds share one four-float form for their ends. The fourth place is filler for vectors, and
// lerp3 never reads it.
std::array<float, 4> pack(Vec3 v) { return {v.x, v.y, v.z, 0}; }
std::array<float, 4> pack(Color c) { return {c.r, c.g, c.b, c.a}; }
// t is not clamped: the eases that overshoot give values below 0 or above 1, and the result must
// then go past a or b.
Vec3 lerp3(const std::array<float, 4>& a, const std::array<float, 4>& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
Color lerp4(const std::array<float, 4>& a, const std::array<float, 4>& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
            a[3] + (b[3] - a[3]) * t};
}

// Used only for the log lines of failed tweens.
const char* kindName(TweenManager::Kind k) {
    switch (k) {
        case TweenManager::Kind::Float:
            return "float";
        case TweenManager::Kind::Position:
            return "position";
        case TweenManager::Kind::LocalPosition:
            return "local position";
        case TweenManager::Kind::Scale:
            return "scale";
        case TweenManager::Kind::Color:
            return "colour";
        case TweenManager::Kind::Fill:
            return "fill";
    }
    return "?";
}

}  // namespace

// Maps progress 0..1 to the share of the way from start to end. Input is clamped and NaN counts as
// 0, but the result may leave 0..1: OutBack at 0.5 gives about 1.088 and InBack about -0.088.
float evaluateEase(Ease ease, float t) {
    t = std::isnan(t) ? 0.f : mathf::clamp01(t);
    constexpr float c1 = 1.70158f, c3 = c1 + 1;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - (1 - t) * (1 - t) * (1 - t);
        case Ease::InOutCubic:
            // Two cubic halves meeting at 0.5. At t = 0.75 the second gives 1 - 0.5^3 / 2 =
            // 0.9375, the mirror of 0.0625 at t = 0.25.
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3.f) / 2;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: {
            const float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::OutBounce:
            return outBounce(t);
        case Ease::OutElastic: {
            // The ends are returned as they are because the formula misses 1 at t = 1 by about
            // 0.0005. In between it swings around 1, reaching about 1.35 at t = 0.15.
            if (t <= 0 || t >= 1) return t;
            return std::pow(2.f, -10 * t) * std::sin((10 * t - 0.75f) * (2 * kPi / 3)) + 1;
        }
        case Ease::OutFlash: {
            const float u = 1 - t;
            // Three dips of shrinking depth: the value touches 1 at t = 1/6, 1/2 and 5/6 and falls
            // back between them, to about 0.56 at t = 1/3, since the squared factor fades the
            // cosine out.
            return 1 - std::fabs(std::cos(3 * kPi * t)) * u * u;
        }
    }
    // Reached only by a value outside the enum, which then acts as Linear.
    return t;
}

// ---- handles -------------------------------------------------------------------------------------

Tween Tween::setEase(Ease ease) const {
    // As in the other setters below, a handle whose tween has ended is ignored, and the handle
    // comes back either way so calls can be chained.
    if (TweenManager* m = managerOrNull())
        if (auto* r = m->find(*this)) r->ease = ease;
    return *this;
}

Tween Tween::onComplete(std::function<void()> fn) const {
    if (TweenManager* m = managerOrNull())
        if (auto* r = m->find(*this)) r->complete = std::move(fn);
    return *this;
}

Tween Tween::setUpdate(bool realtime) const {
    if (TweenManager* m = managerOrNull())
        if (auto* r = m->find(*this)) r->realtime = realtime;
    return *this;
}

Tween Tween::setDelay(float seconds) const {
    TweenManager* m = managerOrNull();
    auto* r = m ? m->find(*this) : nullptr;
    // `started` is set by the first step, even one spent waiting, so a delay can be set or changed
    // only before that step.
    if (!r || r->started || std::isnan(seconds)) return *this;
    r->delay = std::max(0.f, seconds);
    // A tween that waits starts from where its target stands when the wait is over.
    if (r->delay > 0) r->fromRead = false;
    return *this;
}

Tween Tween::setTarget(const GameObject& target) const {
    TweenManager* m = managerOrNull();
    auto* r = m ? m->find(*this) : nullptr;
    // Only Float tweens may be given a target. The other kinds write through a pointer to their
    // own target, and following some other object instead would let that pointer be used after its
    // owner is gone.
    if (!r || r->kind != TweenManager::Kind::Float) return *this;
    TweenManager::follow(*r, &target, nullptr);
    r->objectId = target.instanceId();
    // Cleared so that a component named by an earlier setTarget no longer finds this tween in
    // killAllOf.
    r->componentId = 0;
    return *this;
}

Tween Tween::setTarget(const Transform& target) const { return setTarget(target.gameObject()); }

Tween Tween::setTarget(const Component& target) const {
    TweenManager* m = managerOrNull();
    auto* r = m ? m->find(*this) : nullptr;
    if (!r || r->kind != TweenManager::Kind::Float) return *this;
    TweenManager::follow(*r, nullptr, &target);
    // Both ids are kept, so the tween is found by its component and also by the object that
    // component sits on.
    r->objectId = target.gameObject().instanceId();
    r->componentId = target.instanceId();
    return *this;
}

Tween Tween::setGroup(TweenGroup group) const {
    if (TweenManager* m = managerOrNull())
        if (auto* r = m->find(*this)) r->groupId = group.id;
    return *this;
}

// With `complete` the target jumps to the end value and the completion call runs; without it the
// value stays where it is and nothing is called.
void Tween::kill(bool complete) const {
    if (TweenManager* m = managerOrNull())
        if (auto* r = m->find(*this)) m->kill(*r, complete);
}

bool Tween::isActive() const {
    const TweenManager* m = managerOrNull();
    return m && m->find(*this) != nullptr;
}

// ---- manager -------------------------------------------------------------------------------------

TweenManager::TweenManager(Engine&) {
    m_records.resize(kInitialPool);
    m_order.reserve(kInitialPool);
    m_free.reserve(kInitialPool);
    // Filled from the highest slot down, because start() takes from the back: slot 0 is handed out
    // first.
    for (std::size_t i = kInitialPool; i-- > 0;) m_free.push_back(static_cast<std::uint32_t>(i));
}

TweenManager::~TweenManager() = default;

// Ties the record's life to one object or one component, the object winning if both are given.
// With neither, the token is empty and the tween counts as having no target to outlive.
void TweenManager::follow(Record& r, const GameObject* object, const Component* component) {
    r.lifeObject = object;
    r.lifeComponent = component;
    if (object) {
        r.life = object->lifeToken();
    } else if (component) {
        r.life = component->lifeToken();
    } else {
        r.life.reset();
    }
}

bool TweenManager::targetAlive(const Record& r) {
    if (!r.life) return true;
    // The token must be asked before either pointer is touched: once it says the target is gone,
    // lifeObject and lifeComponent point at nothing usable.
    if (!r.life->alive) return false;
    // A target already marked for destruction counts as gone, so no tween writes to it in the time
    // it has left.
    if (r.lifeObject) return !r.lifeObject->destroyPending();
    return !r.lifeComponent->destroyPending();
}

TweenManager::Record* TweenManager::find(const Tween& h) {
    // Serial 0 belongs to no tween, as numbering starts at 1. The slot is checked too, since a
    // handle from another engine may point past this pool.
    if (h.m_serial == 0 || h.m_slot >= m_records.size()) return nullptr;
    Record& r = m_records[h.m_slot];
    // A Dead record keeps its serial until the slot is reused, so the state must be tested as well
    // as the serial.
    return r.serial == h.m_serial && r.state == State::Running ? &r : nullptr;
}

const TweenManager::Record* TweenManager::find(const Tween& h) const {
    return const_cast<TweenManager*>(this)->find(h);
}

Tween TweenManager::start(Spec spec) {
    std::uint32_t slot;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(m_records.size());
        m_records.emplace_back();
        // Keep the free list able to take every slot back without growing mid-frame.
        m_free.reserve(m_records.size());
    }
    Record& r = m_records[slot];
    // Wipes what the slot's last tween left, such as its group, delay and elapsed time, before the
    // new serial makes it reachable.
    r = Record{};
    r.serial = g_nextSerial++;
    r.state = State::Running;
    r.kind = spec.kind;
    r.ease = defaultEase;
    r.realtime = defaultRealtime;
    // NaN and negative durations become 0, and a tween of duration 0 reaches its end on its first
    // step past any delay.
    r.duration = std::isnan(spec.duration) ? 0.f : std::max(0.f, spec.duration);
    r.end = spec.end;
    r.getter = std::move(spec.getter);
    r.setter = std::move(spec.setter);
    r.transform = spec.transform;
    r.image = spec.image;
    r.color = spec.color;
    follow(r, spec.lifeObject, spec.lifeComponent);
    r.objectId = spec.objectId;
    r.componentId = spec.componentId;
    // Queued before the start value is read: if the getter throws, the record is marked Dead, and
    // compact can recycle only slots listed here.
    m_order.push_back(slot);

    Tween handle;
    handle.m_serial = r.serial;
    handle.m_slot = slot;
    if (spec.fromGiven) {
        r.from = spec.from;
        r.fromRead = true;
    } else {
        // The start value is read at once, not at the first step, so changes to the target between
        // the two do not move the starting point. After a getter failure the returned handle is
        // already inactive.
        readFrom(r);
    }
    return handle;
}

// Ends the tween without its completion call, so one that broke off is never reported as complete.
void TweenManager::fail(Record& r, const char* what, const char* during) {
    log::errorf("Tween", "a {} tween failed in its {}: {}", kindName(r.kind), during, what);
    finish(r, false);
}

bool TweenManager::readFrom(Record& r) {
    // Set before the attempt, so a getter that throws is not called again by this record.
    r.fromRead = true;
    if (!targetAlive(r)) return false;
    try {
        switch (r.kind) {
            case Kind::Float:
                r.from[0] = r.getter ? r.getter() : 0.f;
                break;
            case Kind::Position:
                r.from = pack(r.transform->position());
                break;
            case Kind::LocalPosition:
                r.from = pack(r.transform->localPosition());
                break;
            case Kind::Scale:
                r.from = pack(r.transform->localScale());
                break;
            case Kind::Color:
                r.from = pack(*r.color);
                break;
            case Kind::Fill:
                r.from[0] = r.image->fillAmount();
                break;
        }
    } catch (const std::exception& e) {
        fail(r, e.what(), "getter");
        return false;
    } catch (...) {
        fail(r, "unknown error", "getter");
        return false;
    }
    return true;
}

// Writes the value at eased share k, and returns false if the write threw and the tween has been
// ended. Catching here keeps one bad setter from stopping the other tweens of the frame.
bool TweenManager::applyAt(Record& r, float k) {
    try {
        switch (r.kind) {
            case Kind::Float:
                if (r.setter) r.setter(r.from[0] + (r.end[0] - r.from[0]) * k);
                break;
            case Kind::Position:
                r.transform->setPosition(lerp3(r.from, r.end, k));
                break;
            case Kind::LocalPosition:
                r.transform->setLocalPosition(lerp3(r.from, r.end, k));
                break;
            case Kind::Scale:
                r.transform->setLocalScale(lerp3(r.from, r.end, k));
                break;
            case Kind::Color:
                *r.color = lerp4(r.from, r.end, k);
                break;
            case Kind::Fill:
                r.image->setFillAmount(r.from[0] + (r.end[0] - r.from[0]) * k);
                break;
        }
    } catch (const std::exception& e) {
        fail(r, e.what(), "setter");
        return false;
    } catch (...) {
        fail(r, "unknown error", "setter");
        return false;
    }
    return true;
}

void TweenManager::finish(Record& r, bool callComplete) {
    // Marked Dead before the completion call, so within it the handle reads as inactive and
    // killing this tween again has no effect.
    r.state = State::Dead;
    if (!callComplete || !r.complete) return;
    // Moved out first: the call may start tweens that reuse nothing of this record, but it must
    // run at most once whatever it does.
    std::function<void()> fn = std::move(r.complete);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
    r.complete = nullptr;
    try {
        fn();
    } catch (const std::exception& e) {
        log::errorf("Tween", "a {} tween's completion call failed: {}", kindName(r.kind), e.what());
    } catch (...) {
        log::errorf("Tween", "a {} tween's completion call failed: unknown error", kindName(r.kind));
    }
}

void TweenManager::kill(Record& r, bool complete) {
    if (r.state != State::Running) return;
    // A target that is gone gets neither the end value nor the completion call, even when
    // completion was asked for.
    if (!complete || !targetAlive(r)) {
        r.state = State::Dead;
        return;
    }
    // A tween still in its delay has no start value yet; it is read now because applyAt computes
    // from both ends.
    if (!r.fromRead && !readFrom(r)) return;
    if (!applyAt(r, 1.f)) return;
    // The setter run by applyAt may itself have ended this tween; finishing it again would run the
    // completion call after a plain kill.
    if (r.state == State::Running) finish(r, true);
}

void TweenManager::step(Record& r, float dt) {
    if (!targetAlive(r)) {
        r.state = State::Dead;
        return;
    }
    r.started = true;
    if (r.delay > 0) {
        r.delay -= dt;
        if (r.delay > 0) return;
        // With 0.010 s of delay left and a frame of 0.016 s, delay becomes -0.006 and the tween
        // advances by 0.006 s, so long frames do not push its end later.
        dt = -r.delay;  // the part of this frame past the delay counts
        r.delay = 0;
    }
    if (!r.fromRead && !readFrom(r)) return;
    r.elapsed += dt;
    const float t = r.duration <= 0 ? 1.f : std::min(1.f, r.elapsed / r.duration);
    // The last step lands exactly on the end, whatever the ease computes at 1.
    const float k = t >= 1.f ? 1.f : evaluateEase(r.ease, t);
    if (!applyAt(r, k)) return;
    // The setter may have killed this very tween.
    if (r.state == State::Running && t >= 1.f) finish(r, true);
}

void TweenManager::tweens(float dt, float unscaledDt) {
    // Tweens started from inside this loop are appended and take their first step next frame.
    const std::size_t n = m_order.size();
    // Tells sceneUnloading, should a callback lead to it, that m_order is being walked and must
    // not shrink.
    m_stepping = true;
    for (std::size_t i = 0; i < n; ++i) {
        Record& r = m_records[m_order[i]];
        if (r.state != State::Running) continue;
        step(r, r.realtime ? unscaledDt : dt);
    }
    m_stepping = false;
    // Slots are given back only after the walk; doing it inside would shift later entries and run
    // the index past the shortened list.
    compact();
}

// Squeezes Dead records out in place, keeping the survivors' order: with slots 3, 7, 2 and 7 dead,
// m_order becomes 3, 2 and slot 7 joins the free list.
void TweenManager::compact() {
    std::size_t out = 0;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        const std::uint32_t slot = m_order[i];
        Record& r = m_records[slot];
        if (r.state == State::Dead) {
            // Drop the callbacks now: they may hold references the game expects to be let go.
            r.getter = nullptr;
            r.setter = nullptr;
            r.complete = nullptr;
            r.life.reset();
            r.lifeObject = nullptr;
            r.lifeComponent = nullptr;
            r.state = State::Free;
            m_free.push_back(slot);
            continue;
        }
        m_order[out++] = slot;
    }
    m_order.resize(out);
}

void TweenManager::sceneUnloading() {
    for (std::uint32_t slot : m_order) {
        Record& r = m_records[slot];
        // Only tweens that follow no target are dropped here, without a completion call. The rest
        // end by themselves when step finds their target gone, and those whose target lives on
        // keep running.
        if (r.state == State::Running && !r.life) r.state = State::Dead;
    }
    if (!m_stepping) compact();
}

// m_order may still hold Dead records until the next compact, so they are skipped in the count.
std::size_t TweenManager::activeCount() const {
    std::size_t n = 0;
    for (std::uint32_t slot : m_order)
        if (m_records[slot].state == State::Running) ++n;
    return n;
}

void TweenManager::killAll(bool complete) {
    // The count is taken first: completion calls may start new tweens, which are appended and
    // survive this call. Indexing rather than iterators keeps the loop valid when m_order grows.
    const std::size_t n = m_order.size();
    for (std::size_t i = 0; i < n; ++i) kill(m_records[m_order[i]], complete);
}

// Matches the object's own id, which tweens on its components carry too, so colour and fill tweens
// on it end as well. Tweens of its child objects have other ids and go on.
void TweenManager::killAllOf(const GameObject& target, bool complete) {
    const std::uint64_t id = target.instanceId();
    const std::size_t n = m_order.size();
    for (std::size_t i = 0; i < n; ++i) {
        Record& r = m_records[m_order[i]];
        if (r.objectId == id) kill(r, complete);
    }
}

// Narrower than the object form: move and scale tweens record no component, so they are not
// matched here.
void TweenManager::killAllOf(const Component& target, bool complete) {
    const std::uint64_t id = target.instanceId();
    const std::size_t n = m_order.size();
    for (std::size_t i = 0; i < n; ++i) {
        Record& r = m_records[m_order[i]];
        if (r.componentId == id) kill(r, complete);
    }
}

void TweenManager::killAllOf(TweenGroup group, bool complete) {
    // Tweens in no group carry id 0; without this test an empty group would end all of them.
    if (group.id == 0) return;
    const std::size_t n = m_order.size();
    for (std::size_t i = 0; i < n; ++i) {
        Record& r = m_records[m_order[i]];
        if (r.groupId == group.id) kill(r, complete);
    }
}

bool TweenManager::isTweening(const GameObject& target) const {
    for (std::uint32_t slot : m_order) {
        const Record& r = m_records[slot];
        if (r.state == State::Running && r.objectId == target.instanceId()) return true;
    }
    return false;
}

bool TweenManager::isTweening(const Component& target) const {
    for (std::uint32_t slot : m_order) {
        const Record& r = m_records[slot];
        if (r.state == State::Running && r.componentId == target.instanceId()) return true;
    }
    return false;
}

// ---- starting tweens -----------------------------------------------------------------------------

namespace tween {

// The getter runs inside this call, and once more after the wait if a delay is set, so it must be
// callable at both times.
Tween to(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    TweenManager::Spec s;
    s.kind = TweenManager::Kind::Float;
    s.duration = duration;
    s.end = {end, 0, 0, 0};
    s.getter = std::move(getter);
    s.setter = std::move(setter);
    return manager().start(std::move(s));
}

// Takes its start from `from` instead of a getter. It follows no target until setTarget is called,
// so until then a scene unload ends it.
Tween value(float from, float end, float duration, std::function<void(float)> setter) {
    TweenManager::Spec s;
    s.kind = TweenManager::Kind::Float;
    s.duration = duration;
    s.fromGiven = true;
    s.from = {from, 0, 0, 0};
    s.end = {end, 0, 0, 0};
    s.setter = std::move(setter);
    return manager().start(std::move(s));
}

namespace {
Tween transformTween(TweenManager::Kind kind, Transform& t, Vec3 end, float duration) {
    TweenManager::Spec s;
    s.kind = kind;
    s.duration = duration;
    s.end = pack(end);
    s.transform = &t;
    // The game object's life guards the raw Transform pointer: step checks it before each use.
    s.lifeObject = &t.gameObject();
    s.objectId = t.gameObject().instanceId();
    return manager().start(std::move(s));
}

// `field` is held by address and written directly, so it must live as long as `owner`, whose life
// token is the only guard on it.
Tween colorTween(Component& owner, Color& field, Color end, float duration) {
    TweenManager::Spec s;
    s.kind = TweenManager::Kind::Color;
    s.duration = duration;
    s.end = pack(end);
    s.color = &field;
    s.lifeComponent = &owner;
    s.objectId = owner.gameObject().instanceId();
    s.componentId = owner.instanceId();
    return manager().start(std::move(s));
}
}  // namespace

Tween move(Transform& target, Vec3 end, float duration) {
    return transformTween(TweenManager::Kind::Position, target, end, duration);
}
Tween localMove(Transform& target, Vec3 end, float duration) {
    return transformTween(TweenManager::Kind::LocalPosition, target, end, duration);
}
Tween scale(Transform& target, float uniformEnd, float duration) {
    return transformTween(TweenManager::Kind::Scale, target, {uniformEnd, uniformEnd, uniformEnd}, duration);
}
Tween scale(Transform& target, Vec3 end, float duration) {
    return transformTween(TweenManager::Kind::Scale, target, end, duration);
}
Tween color(Image& target, Color end, float duration) {
    return colorTween(target, target.color, end, duration);
}
Tween color(Text& target, Color end, float duration) {
    return colorTween(target, target.color, end, duration);
}

Tween fill(Image& target, float end, float duration) {
    TweenManager::Spec s;
    s.kind = TweenManager::Kind::Fill;
    s.duration = duration;
    s.end = {end, 0, 0, 0};
    s.image = &target;
    s.lifeComponent = &target;
    s.objectId = target.gameObject().instanceId();
    s.componentId = target.instanceId();
    return manager().start(std::move(s));
}

void killAll(const GameObject& target, bool complete) {
    if (TweenManager* m = managerOrNull()) m->killAllOf(target, complete);
}
// Goes by the game object because transform tweens are recorded under its id. This therefore also
// ends tweens on the object's other components.
void killAll(const Transform& target, bool complete) { killAll(target.gameObject(), complete); }
void killAll(const Component& target, bool complete) {
    if (TweenManager* m = managerOrNull()) m->killAllOf(target, complete);
}
void killAll(TweenGroup group, bool complete) {
    if (TweenManager* m = managerOrNull()) m->killAllOf(group, complete);
}
TweenGroup newGroup() { return TweenGroup{g_nextGroup++}; }

}  // namespace tween
}  // namespace engine
