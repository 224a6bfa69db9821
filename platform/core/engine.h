// The engine: owns every object of the run, runs the frame, keeps time, loads scenes and resumes
// waiting routines. One Engine exists per run (tests make one per case); game code reaches it
// through Engine::current() or through the static facades (Time, SceneManager).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace engine {

class Input;

// The engine services that live outside the core (physics, tweens, drawing) plug into the frame
// through this interface, so the frame order stays written in one place.
class Subsystem {
  public:
    virtual ~Subsystem() = default;
    // Phase 3: one physics step of `dt` seconds, after every FixedUpdate.
    virtual void physicsStep(float dt) {}
    // Phase 3: after the physics step, deliver trigger and collision calls.
    virtual void dispatchContacts() {}
    // Phase 3, before the first fixed step of a frame that runs any.
    virtual void beforeFixedSteps() {}
    // Phase 3, once every frame after its fixed steps (if any): `alpha` is how far the scaled
    // clock has gone from the last step towards the next one, 0..1.
    virtual void afterFixedSteps(float alpha) {}
    // Phase 6: advance tweens (scaled and unscaled frame time).
    virtual void tweens(float dt, float unscaledDt) {}
    // Phase 8: draw the frame (the window only reads the scene).
    virtual void draw() {}
    // Phase 9, before destroys: a chance to drop state that points at objects about to go.
    virtual void endOfFrame() {}
    // The active scene is about to be unloaded.
    virtual void sceneUnloading() {}
};

// A template (a prefab): builds a fresh object tree into the root the engine hands it. Lives in
// scenes/; game fields that hold a template hold a TemplatePtr.
struct Template {
    std::string name;
    std::function<void(GameObject& root)> build;
};
using TemplatePtr = std::shared_ptr<const Template>;

struct SceneInfo {
    std::string name;
    std::function<void(Engine&)> build;
    // How long a background load of this scene takes, in unscaled seconds. Building a scene here
    // takes microseconds; the figure keeps background loads behaving as they do on a phone, where
    // the loading screen's progress and its held switch matter.
    float loadSeconds = 0.25f;
};

// The progress of a background scene load, shared with whoever started it.
struct AsyncLoadState {
    std::string sceneName;
    int buildIndex = -1;
    float progress = 0;
    bool allowSceneActivation = true;
    bool isDone = false;
    bool failed = false;
    double elapsed = 0;
};

// What a background load returns. An empty handle raises an error when used.
class AsyncLoad {
  public:
    AsyncLoad() = default;
    explicit AsyncLoad(std::shared_ptr<AsyncLoadState> s) : m_state(std::move(s)) {}
    explicit operator bool() const { return static_cast<bool>(m_state); }
    // 0..0.9 while loading; stops at 0.9 until the switch is allowed; 1 once the scene is active.
    float progress() const { return state().progress; }
    bool isDone() const { return state().isDone; }
    bool allowSceneActivation() const { return state().allowSceneActivation; }
    void setAllowSceneActivation(bool allow) { state().allowSceneActivation = allow; }

  private:
    AsyncLoadState& state() const {
        ENGINE_CHECK(m_state, "empty background-load handle: start a load before reading it");
        return *m_state;
    }
    std::shared_ptr<AsyncLoadState> m_state;
};

struct TimeState {
    double time = 0;          // scaled game time, seconds
    double unscaledTime = 0;  // unscaled, seconds
    double realtime = 0;      // real time since start (headless: the sum of frame times)
    float deltaTime = 0;      // scaled frame time (fixed step inside FixedUpdate)
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.f / 3.f;
    int maxFixedStepsPerFrame = 8;
    std::uint64_t frameCount = 0;
    double fixedAccumulator = 0;
    double physicsTime = 0;  // scaled time the fixed steps have covered; time - physicsTime < one step
    bool inFixedStep = false;
};

class RoutineScheduler;

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this run: the last one made or framed. Raises an error when none exists.
    static Engine& current();
    static Engine* currentOrNull();

    // ---- objects -------------------------------------------------------------------------------
    // A new shown object in the active scene (or under `parent`).
    GameObject& createObject(std::string name, Transform* parent = nullptr);
    GameObject& instantiate(const Template& tmpl, Vec3 position, Quat rotation, Transform* parent = nullptr);
    GameObject& instantiate(const TemplatePtr& tmpl, Vec3 position, Quat rotation,
                            Transform* parent = nullptr);
    // Takes effect at the end of the frame.
    void destroy(GameObject& obj);
    void destroy(Component& c);
    // The object's root moves to the run-long scene and lives on across loads.
    void dontDestroyOnLoad(GameObject& obj);

    // A shown object by path from a root ("Canvas/PausePanel/Resume"); nullptr when absent.
    GameObject* find(std::string_view path) const;
    // The same, hidden objects included.
    GameObject* findAny(std::string_view path) const;
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    // A tag changes (Tag's assignment and the object's end call this).
    void retag(GameObject& o, std::string_view from, std::string_view to);
    // The same into a list the caller keeps (emptied first), so a frame need not allocate.
    void findAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
    std::vector<GameObject*> roots() const;
    template <class T>
    T* findObjectOfType() const {
        for (const auto& o : m_objects) {
            if (o->isAlive() && o->activeInHierarchy() && !o->destroyPending())
                if (T* t = o->getComponent<T>()) return t;
        }
        return nullptr;
    }
    std::size_t objectCount() const { return m_objects.size(); }

    // While a builder runs (a scene, a template, a test's set-up), Awake and OnEnable wait for
    // the outermost builder to finish, so the builder's field values are in place first.
    class BuildScope {
      public:
        explicit BuildScope(Engine& e);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        Engine& m_engine;
    };

    // ---- frame ---------------------------------------------------------------------------------
    void frame(double realDeltaSeconds);
    TimeState& time() { return m_time; }
    const TimeState& time() const { return m_time; }
    Input& input() { return *m_input; }

    void addSubsystem(Subsystem* s);
    void removeSubsystem(Subsystem* s);

    // Sends OnApplicationPause(paused) to every enabled component on a shown object.
    void sendApplicationPause(bool paused);
    bool applicationPaused() const { return m_appPaused; }

    // ---- scenes --------------------------------------------------------------------------------
    // The ordered scene list: a scene's build index is its position in it.
    void registerScene(SceneInfo info);
    const std::vector<SceneInfo>& sceneList() const { return m_sceneList; }
    int sceneIndexOf(std::string_view name) const;
    // Replaces the active scene at the end of this frame. The later of two requests wins. A name
    // or index that no scene bears logs one error line and changes nothing.
    void loadScene(std::string_view name);
    void loadScene(int buildIndex);
    AsyncLoad loadSceneAsync(std::string_view name);
    AsyncLoad loadSceneAsync(int buildIndex);
    const std::string& activeSceneName() const { return m_activeName; }
    int activeSceneIndex() const { return m_activeIndex; }
    // Loads a scene at once, outside the frame (start-up, tests).
    bool loadSceneNow(std::string_view name);
    // Called when a scene has been built (after its Awakes); the runner uses it to note changes.
    std::function<void(const std::string&)> onSceneLoaded;

    // Services: one instance per engine of each subsystem class, made on first use and plugged into
    // the frame (physics, tweens...). Destroyed after every object, so components can still reach
    // them from OnDestroy.
    template <class T>
    T& service() {
        for (auto& [type, svc] : m_services)
            if (type == &typeid(T)) return static_cast<T&>(*svc);
        auto owned = std::make_unique<T>(*this);
        T& ref = *owned;
        addSubsystem(&ref);
        m_services.emplace_back(&typeid(T), std::move(owned));
        return ref;
    }
    template <class T>
    T* findService() const {
        for (auto& [type, svc] : m_services)
            if (type == &typeid(T)) return static_cast<T*>(svc.get());
        return nullptr;
    }

    // ---- routines ------------------------------------------------------------------------------
    RoutineScheduler& routines() { return *m_routines; }

    // ---- errors --------------------------------------------------------------------------------
    // An error escaping a component call: logged once per component and call, then the frame goes on.
    void reportError(const Component* c, const char* call, const char* what);
    std::uint64_t errorCount() const { return m_errorCount; }

    // Internal: component attach, activation changes.
    void onAttach(Component& c);
    void onEnabledChanged(Component& c);
    void onActiveChanged(GameObject& go);

  private:
    friend class GameObject;
    friend class Component;
    void runStarts();
    void fixedStep();
    void endOfFrame();
    void flushDestroys();
    void switchScene(int buildIndex);
    void unloadActiveScene();
    void wake(Component& c);
    void refreshLive(Component& c);
    void refreshHierarchy(GameObject& go, bool parentShown);
    void destroyNow(GameObject& go);
    void destroyComponentNow(Component& c);
    template <class F>
    void safeCall(Component* c, const char* call, F&& f);
    template <class F>
    void eachSubsystem(F call);
    template <class F>
    void runPhase(std::vector<Component*>& list, std::uint8_t bit, const char* name, F call);
    GameObject* findPath(std::string_view path, bool includeHidden) const;

    // The objects of each tag but the default one, in the order they were made (their ids).
    // Declared before the objects, which leave it as they go.
    std::vector<std::pair<std::string, std::vector<GameObject*>>> m_tagged;
    std::vector<std::unique_ptr<GameObject>> m_objects;
    std::vector<Component*> m_components;  // woken components, in waking order
    // The same, per frame phase, less those that turned out not to use the phase.
    std::vector<Component*> m_fixedList, m_updateList, m_lateList;
    std::vector<Component*> m_startQueue;  // woken, not yet started
    std::vector<Component*> m_awakeQueue;  // waiting for the builder to finish
    std::vector<GameObject*> m_destroyObjects;
    std::vector<Component*> m_destroyComponents;
    std::vector<Subsystem*> m_subsystems;
    std::vector<std::pair<const std::type_info*, std::unique_ptr<Subsystem>>> m_services;
    std::vector<SceneInfo> m_sceneList;
    std::vector<std::pair<std::uint64_t, const char*>> m_reportedErrors;
    std::unique_ptr<RoutineScheduler> m_routines;
    std::unique_ptr<Input> m_input;
    TimeState m_time;
    int m_buildDepth = 0;
    int m_pendingScene = -1;
    std::shared_ptr<AsyncLoadState> m_asyncLoad;
    std::string m_activeName;
    int m_activeIndex = -1;
    int m_activeSerial = 1;  // 0 is the run-long scene
    bool m_appPaused = false;
    bool m_shuttingDown = false;
    std::uint64_t m_errorCount = 0;
};

// Game-facing clock, as game code reads it.
struct Time {
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static double time();
    // The scaled time the fixed steps have covered: the game clock less what has gathered
    // towards the next step.
    static double fixedTime();
    static double unscaledTime();
    static double realtimeSinceStartup();
    static float timeScale();
    static void setTimeScale(float scale);
    static std::uint64_t frameCount();
};

// Game-facing scene calls.
struct SceneManager {
    static void loadScene(std::string_view name) { Engine::current().loadScene(name); }
    static void loadScene(int index) { Engine::current().loadScene(index); }
    static AsyncLoad loadSceneAsync(std::string_view name) { return Engine::current().loadSceneAsync(name); }
    static const std::string& activeSceneName() { return Engine::current().activeSceneName(); }
    static int activeSceneIndex() { return Engine::current().activeSceneIndex(); }
};

}  // namespace engine
