/*
 * Implements the object tree: transforms that hold local values and derive world values through
 * their parents, the game objects that own them, and the components attached to those. Pose
 * setters store a local value and then call changed(), which raises the version and informs
 * watchers in the subtree. Changes of activity, tag, parent or component go on to the engine, and
 * coroutines go to its scheduler. Watch counts are kept along the whole parent chain, so each
 * change of parent has to move them too.
 */
#include "platform/core/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ostream>

#include "platform/core/engine.h"
#include "platform/core/routine_scheduler.h"
#include "platform/log.h"

namespace engine {

namespace {
// Starts at 1, so the first object does not get 0; being atomic, it gives distinct ids to objects
// made on different threads.
std::atomic<std::uint64_t> g_nextId{1};
}

Object::Object() : m_life(std::make_shared<LifeToken>()), m_id(g_nextId++) {}
// The token is shared, so it can outlive the object, and whoever still holds it reads here that
// the object is gone.
Object::~Object() { m_life->alive = false; }

// Falls back to the name as given when it cannot be demangled. The buffer comes from malloc, hence
// the free, which accepts null.
std::string demangle(const char* mangled) {
    int status = 0;
    char* s = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = (status == 0 && s) ? s : mangled;
    std::free(s);
    return out;
}

// ---- Transform -----------------------------------------------------------------------------------

void Transform::changed() {
    ++m_version;
    // The count includes this transform's own watches, so moving an unwatched subtree costs no
    // walk over its children.
    if (m_watchesBelow) tellWatchers();
}

// A moved parent moves everything under it, so watchers below are told as well; branches with a
// zero count are skipped.
void Transform::tellWatchers() {
    if (m_watches) m_watcher->transformChanged(*this);
    for (Transform* c : m_children)
        if (c->m_watchesBelow) c->tellWatchers();
}

// Adds or removes this subtree's whole count on every ancestor. It follows m_parent, so it must
// run while that link still names the chain to be adjusted.
void Transform::countWatchesAbove(bool joining) const {
    for (Transform* p = m_parent; p; p = p->m_parent) {
        if (joining)
            p->m_watchesBelow += m_watchesBelow;
        else
            p->m_watchesBelow -= m_watchesBelow;
    }
}

// One watcher per transform, but it may watch several times: two calls need two unwatch() calls
// before the watcher is let go. Every ancestor's count rises with each call.
void Transform::watch(TransformWatcher& w) {
    ENGINE_CHECK(!m_watcher || m_watcher == &w, m_owner->path() + " is watched by another world already");
    m_watcher = &w;
    ++m_watches;
    for (Transform* t = this; t; t = t->m_parent) ++t->m_watchesBelow;
}

void Transform::unwatch() {
    if (!m_watches) return;
    if (--m_watches == 0) m_watcher = nullptr;
    for (Transform* t = this; t; t = t->m_parent) --t->m_watchesBelow;
}

void Transform::setLocalPosition(Vec3 p) {
    m_localPosition = p;
    changed();
}
void Transform::setLocalRotation(Quat q) {
    m_localRotation = q.normalized();
    changed();
}
void Transform::setLocalScale(Vec3 s) {
    m_localScale = s;
    changed();
}

// Needs a parent, as does worldRotation(): neither tests for one.
Vec3 Transform::worldPosition() const { return m_parent->transformPoint(m_localPosition); }

Quat Transform::worldRotation() const { return m_parent->rotation() * m_localRotation; }

// Scales multiply axis by axis up the chain, without regard to rotations in between: a parent of
// (2, 1, 1) over a child of (3, 1, 1) gives (6, 1, 1).
Vec3 Transform::lossyScale() const {
    if (!m_parent) return m_localScale;
    return Vec3::scale(m_parent->lossyScale(), m_localScale);
}

// Scale first, then rotation, then position; inverseTransformPoint() undoes these in the opposite
// order, so the two must change together.
Vec3 Transform::transformPoint(Vec3 local) const {
    return position() + rotation() * Vec3::scale(lossyScale(), local);
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    Vec3 d = rotation().inverse() * (world - position());
    Vec3 s = lossyScale();
    // An axis scaled to nothing has no inverse; it reads 0 rather than infinity.
    auto div = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : 0.f; };
    return {div(d.x, s.x), div(d.y, s.y), div(d.z, s.z)};
}

void Transform::setPosition(Vec3 p) {
    if (!m_parent) {
        setLocalPosition(p);
    } else {
        setLocalPosition(m_parent->inverseTransformPoint(p));
    }
}

void Transform::setRotation(Quat q) {
    if (!m_parent) {
        setLocalRotation(q);
    } else {
        setLocalRotation(m_parent->rotation().inverse() * q);
    }
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    if (m_parent) {
        setPosition(p);
        setRotation(q);
        return;
    }
    // A root object (every body the physics world moves, several times a frame): one change.
    m_localPosition = p;
    m_localRotation = q.normalized();
    changed();
}

// Skips the normalizing for a root, so the caller must pass a unit quaternion. Under a parent it
// takes the ordinary path, which normalizes.
void Transform::setPositionAndUnitRotation(Vec3 p, Quat unit) {
    if (m_parent) {
        setPositionAndRotation(p, unit);
        return;
    }
    m_localPosition = p;
    m_localRotation = unit;
    changed();
}

void Transform::lookAt(Vec3 worldTarget, Vec3 worldUp) {
    Vec3 d = worldTarget - position();
    // A target at the object's own position gives no direction, so the rotation is left as it is.
    if (d.sqrMagnitude() < 1e-10f) return;
    setRotation(Quat::lookRotation(d, worldUp));
}

// A local delta is turned by the rotation but not scaled: 1 forward moves one world unit whatever
// the object's scale.
void Transform::translate(Vec3 delta, bool worldSpace) {
    setPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::rotate(Vec3 eulerDeg, bool worldSpace) {
    Quat r = Quat::euler(eulerDeg);
    if (worldSpace) {
        // Multiplying on the left turns about the world's axes, on the right about the object's
        // own.
        setRotation(r * rotation());
    } else {
        setLocalRotation(m_localRotation * r);
    }
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return *t;
}

// Counts a transform as its own child, which is how setParent() also refuses to parent an object
// to itself.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->m_parent)
        if (t == &other) return true;
    return false;
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == m_parent) return;
    ENGINE_CHECK(!newParent || !newParent->isChildOf(*this),
                 "cannot parent " + m_owner->name + " under its own child " + newParent->gameObject().name);
    // The world pose has to be read before the links change, since it is derived through the old
    // parent.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (m_parent) {
        // Must come before m_parent is replaced, or the old ancestors would keep counting these
        // watches.
        countWatchesAbove(false);
        auto& sib = m_parent->m_children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    m_parent = newParent;
    if (newParent) {
        newParent->m_children.push_back(this);
        countWatchesAbove(true);
    }
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        if (newParent) {
            Vec3 ps = newParent->lossyScale();
            // A world scale of 2 under a parent of 4 becomes 0.5 locally. Where the parent's scale
            // is next to zero, the world value is kept as the local one.
            auto div = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : a; };
            setLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
        } else {
            setLocalScale(ws);
        }
    }
    // Needed even when the local values were kept: under another parent they give another world
    // pose.
    changed();
    // The parent's serial is copied so that the object still has it if it later becomes a root,
    // where sceneSerial() reads it. A detached object keeps what it had.
    m_owner->m_sceneSerial = newParent ? newParent->gameObject().m_sceneSerial : m_owner->m_sceneSerial;
    // The new parent may be hidden where the old one was not, or the reverse.
    m_owner->engine().onActiveChanged(*m_owner);
}

Transform& Transform::child(int index) const {
    if (index < 0 || index >= childCount()) {
        raise("child index " + std::to_string(index) + " is outside the " + std::to_string(childCount()) +
              " children of " + m_owner->path());
    }
    return *m_children[static_cast<std::size_t>(index)];
}

// Walks one name per level through direct children, passing over those being destroyed. An empty
// path returns this transform, and empty parts are skipped, so "a//b" equals "a/b". The first
// child of a name is taken without going back to try a namesake.
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : cur->m_children) {
            if (c->gameObject().name == part && !c->gameObject().destroyPending()) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

int Transform::siblingIndex() const {
    if (!m_parent) return 0;
    auto& sib = m_parent->m_children;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

// ---- GameObject ----------------------------------------------------------------------------------

GameObject::GameObject(Engine& engine, std::string n)
    : name(std::move(n)), m_engine(&engine), m_transform(*this) {}

GameObject::~GameObject() {
    // Takes the object out of the engine's record of its tag, so the engine must still exist when
    // a tagged object dies.
    if (tag != Tag::kUntagged) m_engine->retag(*this, tag, Tag::kUntagged);
}

Tag& Tag::operator=(std::string_view value) {
    if (m_value == value) return *this;
    // Comes before the assignment because the engine is given the old tag as well as the new one.
    m_owner->engine().retag(*m_owner, m_value, value);
    m_value.assign(value);
    return *this;
}

std::ostream& operator<<(std::ostream& out, const Tag& t) { return out << t.m_value; }

void GameObject::setLayer(int layer) {
    ENGINE_CHECK(layer >= 0 && layer < 32,
                 "layer " + std::to_string(layer) + " of " + name + " is not in 0..31");
    if (layer == m_layer) return;
    m_layer = layer;
    // A layer change is passed on as a transform change, but only to this object's own watcher:
    // children keep their layers, and the version does not rise.
    if (m_transform.m_watches) m_transform.m_watcher->transformChanged(m_transform);
}

void GameObject::setActive(bool active) {
    if (m_activeSelf == active) return;
    m_activeSelf = active;
    m_engine->onActiveChanged(*this);
}

// The root's serial decides for the whole tree, whatever a child has stored. Serial 0 marks a tree
// that survives loads.
int GameObject::sceneSerial() const {
    return const_cast<GameObject*>(this)->m_transform.root().gameObject().m_sceneSerial;
}
bool GameObject::survivesLoads() const { return sceneSerial() == 0; }

void GameObject::attach(std::unique_ptr<Component> c) {
    c->m_owner = this;
    // Owner and pending state are set before the engine hears of the component, so one added to a
    // dying object is already marked as dying.
    c->m_destroyPending = m_destroyPending;
    Component& ref = *c;
    m_components.push_back(std::move(c));
    m_engine->onAttach(ref);
}

bool GameObject::componentPending(const Component& c) { return c.m_destroyPending; }

GameObject* GameObject::find(std::string_view p) const {
    Transform* t = m_transform.find(p);
    return t ? &t->gameObject() : nullptr;
}

// Built from the object upwards, putting each ancestor's name in front: "Wheel", then
// "Body/Wheel", then "Car/Body/Wheel".
std::string GameObject::path() const {
    std::string p = name;
    for (Transform* t = m_transform.parent(); t; t = t->parent()) p = t->gameObject().name + "/" + p;
    return p;
}

// ---- Component -----------------------------------------------------------------------------------

Component::~Component() = default;

GameObject& Component::gameObject() const {
    ENGINE_CHECK(m_owner, "component is not attached to an object");
    return *m_owner;
}

void Component::setEnabled(bool e) {
    if (m_enabled == e) return;
    m_enabled = e;
    // Before it is attached, a component just stores the flag, as there is no engine to tell.
    if (m_owner) m_owner->engine().onEnabledChanged(*this);
}

// An invalid routine quietly gives an empty handle, while a refused one is also logged. On success
// release() hands the routine to the scheduler, and the handle carries the id that stopCoroutine()
// passes back.
RoutineHandle Component::startCoroutine(Routine routine) {
    if (!routine.valid()) return {};
    // Awake and a disabled component may start one; a hidden or dying object may not.
    if (!m_owner || !m_owner->activeInHierarchy() || destroyPending()) {
        log::errorf("Routine", "cannot start a routine on {} ({}): the object is hidden or destroyed",
                    m_owner ? m_owner->path() : std::string("?"), demangle(typeid(*this).name()));
        return {};
    }
    return RoutineHandle{engine().routines().start(this, routine.release())};
}

void Component::stopCoroutine(RoutineHandle handle) {
    if (handle && m_owner) engine().routines().stop(handle.id);
}

void Component::stopAllCoroutines() {
    if (m_owner) engine().routines().stopAllOf(*this);
}

}  // namespace engine
