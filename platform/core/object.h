// Game objects, their transforms and their components: the runtime model every scene is made of.
//
// A GameObject has a name, a tag, a layer (0..31), an active flag, a parent and children, and a
// transform. It is shown ("active in the hierarchy") when it and all its parents are active.
// Components carry the behaviour; the engine calls them in the fixed frame order (engine.h).
//
// Lifecycle, as game code relies on it:
//  - Awake once, when the component first belongs to an object that is shown (at creation, or at
//    the object's first activation). While a scene or a template is being built, Awakes wait for
//    the builder to finish, so every field the builder sets is in place when Awake runs.
//  - OnEnable after Awake and on every re-enable (component enabled, object shown again).
//  - Start once, before the component's first Update (never in the middle of another's Update:
//    a component added during Update starts in the next frame).
//  - No calls at all while the object is hidden or the component disabled; hiding a parent
//    silences every child.
//  - Destroy takes effect at the end of the frame: OnDisable (if it was enabled), OnDestroy (if it
//    had woken), and from then on every Ref to it reads as empty.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace engine {

class Engine;
class Transform;
class GameObject;
class Component;
class Collider;
struct Collision;
class Routine;

// Told when a watched transform changes: its own values, any transform above it, its parent, or
// its object's layer. The physics world watches the transforms of its static colliders, so that a
// step looks only at the few that game code touched, not at thousands that stand still.
class TransformWatcher {
  public:
    virtual void transformChanged(Transform& watched) = 0;

  protected:
    ~TransformWatcher() = default;
};

struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

class Transform {
  public:
    explicit Transform(GameObject& owner) : m_owner(&owner) {}

    GameObject& gameObject() const { return *m_owner; }

    Vec3 localPosition() const { return m_localPosition; }
    void setLocalPosition(Vec3 p);
    Quat localRotation() const { return m_localRotation; }
    void setLocalRotation(Quat q);
    Vec3 localScale() const { return m_localScale; }
    void setLocalScale(Vec3 s);
    Vec3 localEulerAngles() const { return m_localRotation.eulerAngles(); }
    void setLocalEulerAngles(Vec3 deg) { setLocalRotation(Quat::euler(deg)); }

    // A root's world values are its local ones (inline: the physics world reads them for every
    // body several times a step).
    Vec3 position() const { return m_parent ? worldPosition() : m_localPosition; }
    void setPosition(Vec3 p);
    Quat rotation() const { return m_parent ? worldRotation() : m_localRotation; }
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 deg) { setRotation(Quat::euler(deg)); }
    Vec3 lossyScale() const;
    void setPositionAndRotation(Vec3 p, Quat q);
    // The same for a rotation already of unit length (one read back from a transform), which a
    // root keeps as given: putting back a pose it showed before costs no second normalising.
    void setPositionAndUnitRotation(Vec3 p, Quat unit);

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    void lookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::up());
    void lookAt(const Transform& target, Vec3 worldUp = Vec3::up()) { lookAt(target.position(), worldUp); }
    void translate(Vec3 delta, bool worldSpace = false);
    void rotate(Vec3 eulerDeg, bool worldSpace = false);

    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }

    Transform* parent() const { return m_parent; }
    Transform& root();
    // With worldPositionStays the object keeps its world placement; otherwise its local values
    // are kept and it moves with its new parent. A parent of nullptr makes it a root object.
    void setParent(Transform* newParent, bool worldPositionStays = true);
    bool isChildOf(const Transform& other) const;
    int childCount() const { return static_cast<int>(m_children.size()); }
    // Checked: a bad index raises an error naming the object.
    Transform& child(int index) const;
    const std::vector<Transform*>& children() const { return m_children; }
    // A path of child names below this transform ("Panel/Button"); nullptr when absent.
    Transform* find(std::string_view path) const;
    int siblingIndex() const;

    // Bumped by every change of this transform's own values; the physics layer uses it to see
    // that game code moved an object.
    std::uint32_t version() const { return m_version; }

    // From now on `w` hears of every change to this transform (see TransformWatcher), until
    // unwatch() has been called as often as watch(). A transform has one watcher at a time.
    void watch(TransformWatcher& w);
    void unwatch();

  private:
    friend class GameObject;
    friend class Engine;
    void changed();
    void tellWatchers();
    Vec3 worldPosition() const;
    Quat worldRotation() const;
    // Keeps each ancestor's count of the watches below it, as this subtree joins (+) or leaves (-).
    void countWatchesAbove(bool joining) const;
    GameObject* m_owner;
    TransformWatcher* m_watcher = nullptr;
    std::uint32_t m_watches = 0;       // watch() calls on this transform still standing
    std::uint32_t m_watchesBelow = 0;  // those of this transform and every one below it
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vec3 m_localPosition{};
    Quat m_localRotation{};
    Vec3 m_localScale = Vec3::one();
    std::uint32_t m_version = 0;
};

// An object's tag: a string that tells the engine when it changes, so that findAllWithTag reads
// an index of the tagged objects instead of scanning every object of a city.
class Tag {
  public:
    static constexpr std::string_view kUntagged = "Untagged";
    explicit Tag(GameObject& owner) : m_owner(&owner), m_value(kUntagged) {}
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag& other) { return *this = std::string_view(other.m_value); }
    Tag& operator=(std::string_view value);
    Tag& operator=(const std::string& value) { return *this = std::string_view(value); }
    Tag& operator=(const char* value) { return *this = std::string_view(value); }
    operator const std::string&() const { return m_value; }
    operator std::string_view() const { return m_value; }
    const std::string& str() const { return m_value; }
    bool empty() const { return m_value.empty(); }
    friend bool operator==(const Tag& t, std::string_view v) { return t.m_value == v; }
    friend bool operator==(const Tag& t, const std::string& v) { return t.m_value == v; }
    friend bool operator==(const Tag& t, const char* v) { return t.m_value == v; }
    friend std::string operator+(const Tag& t, std::string_view v) { return t.m_value + std::string(v); }
    friend std::ostream& operator<<(std::ostream& out, const Tag& t);

  private:
    GameObject* m_owner;
    std::string m_value;
};

class GameObject final : public Object {
  public:
    GameObject(Engine& engine, std::string name);
    ~GameObject() override;

    std::string name;
    Tag tag{*this};

    int layer() const { return m_layer; }
    // 0..31; anything else raises an error.
    void setLayer(int layer);
    bool compareTag(std::string_view t) const { return tag == t; }

    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void setActive(bool active);

    // The scene the object belongs to (its root's): the active scene's serial, or the run-long
    // scene's for objects marked to survive loads.
    int sceneSerial() const;
    bool survivesLoads() const;
    bool destroyPending() const { return m_destroyPending; }

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }

    // nullptr when the object has no live component of that type.
    template <class T>
    T* getComponent() const {
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !componentPending(*c)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !componentPending(*c)) out.push_back(t);
        }
        return out;
    }
    // This object first, then its children depth-first. Hidden children are skipped unless asked.
    template <class T>
    T* getComponentInChildren(bool includeHidden = false) {
        if (!includeHidden && !m_activeInHierarchy) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (Transform* ch : m_transform.m_children) {
            if (T* t = ch->gameObject().getComponentInChildren<T>(includeHidden)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeHidden = false) {
        std::vector<T*> out;
        collectInChildren<T>(out, includeHidden);
        return out;
    }
    // This object first, then each parent up to the root.
    template <class T>
    T* getComponentInParent() {
        for (Transform* t = &m_transform; t; t = t->parent()) {
            if (T* c = t->gameObject().getComponent<T>()) return c;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
    // Child by path below this object; nullptr when absent.
    GameObject* find(std::string_view path) const;
    // "Root/Child/Grandchild".
    std::string path() const;
    Engine& engine() const { return *m_engine; }

  private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    void attach(std::unique_ptr<Component> c);
    static bool componentPending(const Component& c);
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeHidden) {
        if (!includeHidden && !m_activeInHierarchy) return;
        for (T* t : getComponents<T>()) out.push_back(t);
        for (Transform* ch : m_transform.m_children)
            ch->gameObject().collectInChildren<T>(out, includeHidden);
    }

    Engine* m_engine;
    Transform m_transform;
    std::vector<std::unique_ptr<Component>> m_components;
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_destroyPending = false;
    int m_sceneSerial = 0;
};

class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const;
    Transform& transform() const { return gameObject().transform(); }
    Engine& engine() const { return gameObject().engine(); }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool e);
    // Enabled, on a shown object, and woken: the state in which the engine calls it.
    bool isActiveAndEnabled() const { return m_live; }
    bool destroyPending() const { return m_destroyPending; }

    template <class T>
    T* getComponent() const {
        return gameObject().getComponent<T>();
    }
    bool compareTag(std::string_view t) const { return gameObject().compareTag(t); }

    // Waiting routines owned by this component: they end when it is disabled or destroyed.
    // The routine runs at once up to its first wait. Starting one on a hidden object or a
    // disabled component logs an error and returns an empty handle.
    RoutineHandle startCoroutine(Routine routine);
    void stopCoroutine(RoutineHandle handle);
    void stopAllCoroutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base versions mark the phase as unused, so the engine stops calling a component for the
    // phases it does not override (a frame then costs nothing for them).
    virtual void FixedUpdate() { m_unusedPhases |= kFixedPhase; }
    virtual void Update() { m_unusedPhases |= kUpdatePhase; }
    virtual void LateUpdate() { m_unusedPhases |= kLatePhase; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(const Collision& collision) {}

  private:
    friend class Engine;
    friend class GameObject;
    GameObject* m_owner = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_live = false;  // OnEnable has run and OnDisable has not
    bool m_destroyPending = false;
    bool m_awakeQueued = false;
    static constexpr std::uint8_t kFixedPhase = 1, kUpdatePhase = 2, kLatePhase = 4;
    std::uint8_t m_unusedPhases = 0;
};

}  // namespace engine
