#include "platform/core/engine.h"

#include <algorithm>

#include "platform/core/input.h"
#include "platform/core/routine_scheduler.h"
#include "platform/log.h"

namespace engine {

namespace {
// Not owning: the constructor points it at the newest engine and the destructor clears it.
Engine* g_current = nullptr;
}

// The scheduler gets the engine while members declared after it, such as m_time, are not built
// yet, so its constructor may keep the reference but not use those. The reserved sizes only put
// off regrowth; they are no limits.
Engine::Engine() : m_routines(std::make_unique<RoutineScheduler>(*this)), m_input(std::make_unique<Input>()) {
    g_current = this;
    m_components.reserve(1024);
    m_startQueue.reserve(256);
}

// The order matters. Destroying roots only queues them, so walking m_objects is sound, and the
// flush then runs the callbacks while routines and services still exist. The raw subsystem
// pointers go before the services that own their targets. g_current is cleared last so callbacks
// can still reach Engine::current(), and only if no newer engine has taken its place.
Engine::~Engine() {
    m_shuttingDown = true;
    // Every object goes, with its OnDisable and OnDestroy, before the services they lean on.
    for (auto& o : m_objects)
        if (o->isAlive() && !o->transform().parent()) destroy(*o);
    flushDestroys();
    m_routines.reset();
    m_objects.clear();
    m_subsystems.clear();
    m_services.clear();
    if (g_current == this) g_current = nullptr;
}

Engine& Engine::current() {
    ENGINE_CHECK(g_current, "no engine is running");
    return *g_current;
}
Engine* Engine::currentOrNull() { return g_current; }

// Keeps an exception from one component's callback from unwinding through the engine: the caller
// goes on with its next step as if the call had returned.
template <class F>
void Engine::safeCall(Component* c, const char* call, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        reportError(c, call, e.what());
    } catch (...) {
        reportError(c, call, "unknown error");
    }
}

// The count rises before the duplicate test, so an Update that throws in 100 frames logs one line
// but adds 100 to errorCount(). Calls are matched by text, yet only the pointer is stored, so
// `call` must outlive the engine, as the string literals passed here do. Errors without a
// component share id 0.
void Engine::reportError(const Component* c, const char* call, const char* what) {
    ++m_errorCount;
    const std::uint64_t id = c ? c->instanceId() : 0;
    for (auto& [rid, rcall] : m_reportedErrors)
        if (rid == id && std::string_view(rcall) == call) return;
    m_reportedErrors.emplace_back(id, call);
    std::string where = "?";
    if (c && c->m_owner) where = c->m_owner->path() + " (" + demangle(typeid(*c).name()) + ")";
    log::errorf("Engine", "error in {} during {}: {}", where, call, what);
}

// ---- objects -------------------------------------------------------------------------------------

GameObject& Engine::createObject(std::string name, Transform* parent) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& go = *owned;
    // Children get the active serial too, but unloading looks only at the serial of roots, so a
    // child under a kept root stays with it.
    go.m_sceneSerial = m_activeSerial;
    // The list owns the object through a pointer, so the returned reference survives growth of the
    // list.
    m_objects.push_back(std::move(owned));
    if (parent) go.transform().setParent(parent, false);
    return go;
}

// The scope closes only on return, after the pose is set, so unless an outer builder is still
// open, Awake and OnEnable see the finished tree at its final place. A pose the builder gave the
// root is overwritten. A template without a build function yields a bare named object.
GameObject& Engine::instantiate(const Template& tmpl, Vec3 position, Quat rotation, Transform* parent) {
    BuildScope scope(*this);
    GameObject& go = createObject(tmpl.name, parent);
    if (tmpl.build) tmpl.build(go);
    go.transform().setPositionAndRotation(position, rotation);
    return go;
}

GameObject& Engine::instantiate(const TemplatePtr& tmpl, Vec3 position, Quat rotation, Transform* parent) {
    ENGINE_CHECK(tmpl, "empty template: set the template on the scene object");
    return instantiate(*tmpl, position, rotation, parent);
}

Engine::BuildScope::BuildScope(Engine& e) : m_engine(e) { ++m_engine.m_buildDepth; }

// Only the outermost scope drains the queue; an inner one just lowers the depth. By then the depth
// is 0, so a component attached directly from an Awake wakes at once.
Engine::BuildScope::~BuildScope() {
    if (--m_engine.m_buildDepth > 0) return;
    // Wake in creation order; a waking component may create more (outside any builder now).
    std::vector<Component*> queue;
    // Taken into a local list because an Awake may instantiate a template, whose own scope fills
    // and drains m_awakeQueue while this loop is still running.
    queue.swap(m_engine.m_awakeQueue);
    for (Component* c : queue) {
        // Cleared even when the component is then skipped, for instance because the builder hid
        // its object, so a later activation inside a builder can queue it again.
        c->m_awakeQueued = false;
        if (c->isAlive() && !c->destroyPending() && c->m_owner->activeInHierarchy()) m_engine.wake(*c);
    }
}

void Engine::onAttach(Component& c) {
    if (!c.m_owner->activeInHierarchy()) return;  // wakes at the object's first activation
    if (m_buildDepth > 0) {
        c.m_awakeQueued = true;
        m_awakeQueue.push_back(&c);
        return;
    }
    wake(c);
}

// Enabled or not, a component on a shown object gets its Awake; only OnEnable and Start wait for
// the enabled flag. It enters all phase lists here, since runPhase filters by live state on each
// pass.
void Engine::wake(Component& c) {
    if (c.m_awoken || c.destroyPending()) return;
    // Set before the call, so an Awake that switches its own object off and on cannot wake the
    // component a second time.
    c.m_awoken = true;
    m_components.push_back(&c);
    m_fixedList.push_back(&c);
    m_updateList.push_back(&c);
    m_lateList.push_back(&c);
    safeCall(&c, "Awake", [&] { c.Awake(); });
    refreshLive(c);
}

// Derives m_live from its four conditions and calls back only on a change, so OnEnable and
// OnDisable alternate. The flag is stored before the callback, so a callback that changes the
// enabled flag or the activation re-enters with the current state.
void Engine::refreshLive(Component& c) {
    const bool want = c.m_awoken && c.m_enabled && c.m_owner->activeInHierarchy() && !c.destroyPending();
    if (want == c.m_live) return;
    c.m_live = want;
    if (want) {
        // Queued ahead of OnEnable, so components woken inside that call start after this one.
        // Switching off and on before the first Start can queue a component twice; runStarts skips
        // the second entry by m_started.
        if (!c.m_started) m_startQueue.push_back(&c);
        safeCall(&c, "OnEnable", [&] { c.OnEnable(); });
    } else {
        // A routine belongs to its object, not to the component's enabled flag: disabling the
        // component alone leaves its routines running.
        if (!c.m_owner->activeInHierarchy() || c.destroyPending()) m_routines->stopAllOf(c);
        safeCall(&c, "OnDisable", [&] { c.OnDisable(); });
    }
}

// A change before Awake needs no work, as wake() reads the flag when it comes.
void Engine::onEnabledChanged(Component& c) {
    if (c.m_awoken) refreshLive(c);
}

// A root has no parent to hide it, so its own flag alone decides.
void Engine::onActiveChanged(GameObject& go) {
    Transform* p = go.transform().parent();
    refreshHierarchy(go, p ? p->gameObject().activeInHierarchy() : true);
}

// An object is shown when its own flag and its parent's shown state both hold. Hiding a parent
// stops at a child that was already hidden by its own flag: everything beneath that child is
// hidden already. An object's components are handled before its children, so parents wake first.
void Engine::refreshHierarchy(GameObject& go, bool parentShown) {
    const bool shown = parentShown && go.m_activeSelf;
    if (shown == go.m_activeInHierarchy) {
        // Nothing changes below an object whose own state stays.
        return;
    }
    go.m_activeInHierarchy = shown;
    // Index loops: a callback may add components or children.
    for (std::size_t i = 0; i < go.m_components.size(); ++i) {
        Component& c = *go.m_components[i];
        if (!c.m_awoken) {
            if (!shown || c.m_destroyPending) continue;
            // Awake stays deferred while a builder runs, and the flag keeps a component queued
            // once even if the builder toggles its object several times.
            if (m_buildDepth > 0) {
                if (!c.m_awakeQueued) {
                    c.m_awakeQueued = true;
                    m_awakeQueue.push_back(&c);
                }
            } else {
                wake(c);
            }
        } else {
            // A disabled component's routines run on while its object is shown; hiding ends them.
            if (!shown) m_routines->stopAllOf(c);
            refreshLive(c);
        }
        if (go.m_activeInHierarchy != shown) return;  // a callback flipped it again; that call did the rest
    }
    // The state is read afresh for each child, because a callback in one child may have switched
    // this object over.
    for (std::size_t i = 0; i < go.transform().m_children.size(); ++i) {
        refreshHierarchy(go.transform().m_children[i]->gameObject(), go.m_activeInHierarchy);
    }
}

// Marking is immediate, which takes the tree out of the phase loops and searches, but OnDisable
// and OnDestroy wait for the flush. Only the top object is queued, since destroyNow collects the
// rest. A child destroyed earlier is already in the queue ahead of its parent and is dead by the
// time the parent's turn comes.
void Engine::destroy(GameObject& obj) {
    if (obj.m_destroyPending || !obj.isAlive()) return;
    // The whole tree goes: mark it so nothing in it is called again this frame.
    std::vector<GameObject*> stack{&obj};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->m_destroyPending = true;
        for (auto& c : g->m_components) c->m_destroyPending = true;
        for (Transform* ch : g->transform().m_children) stack.push_back(&ch->gameObject());
    }
    m_destroyObjects.push_back(&obj);
}

void Engine::destroy(Component& c) {
    if (c.m_destroyPending || !c.isAlive()) return;
    c.m_destroyPending = true;
    m_destroyComponents.push_back(&c);
}

void Engine::dontDestroyOnLoad(GameObject& obj) {
    GameObject& root = obj.transform().root().gameObject();
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        // Active serials start at 1 and only rise, so 0 matches no scene being unloaded. The whole
        // tree is marked from its root, whichever object was passed.
        g->m_sceneSerial = 0;
        for (Transform* ch : g->transform().m_children) stack.push_back(&ch->gameObject());
    }
}

// Ends one component while its object lives on. One that never woke gets neither callback. The
// memory stays until flushDestroys erases it.
void Engine::destroyComponentNow(Component& c) {
    if (!c.isAlive()) return;
    if (c.m_live) {
        c.m_live = false;
        m_routines->stopAllOf(c);
        safeCall(&c, "OnDisable", [&] { c.OnDisable(); });
    }
    // Repeated for components that were not live, whose routines may still run, and for routines
    // started by OnDisable.
    m_routines->stopAllOf(c);
    if (c.m_awoken) safeCall(&c, "OnDestroy", [&] { c.OnDestroy(); });
    c.markDead();
}

// Works in two passes, so every live component of the tree gets OnDisable before the first
// OnDestroy. In both, a callback can still reach other objects of the tree, which are marked dead
// only at the very end.
void Engine::destroyNow(GameObject& go) {
    if (!go.isAlive()) return;
    // Parents before children, as the tree was built.
    std::vector<GameObject*> tree{&go};
    // The list grows while it is walked by index, which gives breadth-first order: a root with
    // children A and B, and A1 under A, yields root, A, B, A1.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (Transform* ch : tree[i]->transform().m_children) tree.push_back(&ch->gameObject());
    for (GameObject* g : tree) {
        for (std::size_t i = 0; i < g->m_components.size(); ++i) {
            Component& c = *g->m_components[i];
            if (c.m_live) {
                c.m_live = false;
                m_routines->stopAllOf(c);
                safeCall(&c, "OnDisable", [&] { c.OnDisable(); });
            }
        }
    }
    for (GameObject* g : tree) {
        for (std::size_t i = 0; i < g->m_components.size(); ++i) {
            Component& c = *g->m_components[i];
            m_routines->stopAllOf(c);
            // The alive test leaves out a component that was destroyed on its own earlier in the
            // same flush and has had its OnDestroy.
            if (c.m_awoken && c.isAlive()) safeCall(&c, "OnDestroy", [&] { c.OnDestroy(); });
            c.markDead();
        }
    }
    // Only the link to the surviving parent needs cutting, or its child list would keep a pointer
    // to freed memory. Links inside the tree go together with it.
    if (Transform* p = go.transform().parent()) {
        go.transform().countWatchesAbove(false);
        auto& sib = p->m_children;
        sib.erase(std::remove(sib.begin(), sib.end(), &go.transform()), sib.end());
        go.transform().m_parent = nullptr;
    }
    for (GameObject* g : tree) g->markDead();
}

// Runs callbacks first and frees afterwards. It shrinks the lists the phase loops walk with a
// fixed count, so it must not run inside one of them; the frame calls it at its end.
void Engine::flushDestroys() {
    bool any = false;
    // OnDestroy may destroy more; keep going until the queues are empty.
    while (!m_destroyObjects.empty() || !m_destroyComponents.empty()) {
        any = true;
        std::vector<Component*> comps;
        // Swapped out so that a destroy() made by a callback lands in the emptied member queue and
        // is picked up by the next pass.
        comps.swap(m_destroyComponents);
        for (Component* c : comps) destroyComponentNow(*c);
        std::vector<GameObject*> objs;
        objs.swap(m_destroyObjects);
        for (GameObject* g : objs) destroyNow(*g);
    }
    if (!any) return;
    auto dead = [](Component* c) { return !c->isAlive(); };
    // The pointer lists are cleared before the owners below, because the test reads each component
    // and would touch freed memory the other way round.
    std::erase_if(m_components, dead);
    std::erase_if(m_fixedList, dead);
    std::erase_if(m_updateList, dead);
    std::erase_if(m_lateList, dead);
    std::erase_if(m_startQueue, dead);
    std::erase_if(m_awakeQueue, dead);
    m_routines->compact();
    for (auto& o : m_objects) {
        if (!o->isAlive()) continue;
        std::erase_if(o->m_components, [](const std::unique_ptr<Component>& c) { return !c->isAlive(); });
    }
    std::erase_if(m_objects, [](const std::unique_ptr<GameObject>& o) { return !o->isAlive(); });
}

// "Canvas/PausePanel/Resume" splits into the root name "Canvas" and the rest "PausePanel/Resume",
// which the root resolves itself. Several roots may share a name: one that lacks the path, or
// whose match is hidden when only shown objects count, is passed over for the next. A path of
// nothing but slashes finds nothing.
GameObject* Engine::findPath(std::string_view path, bool includeHidden) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    std::size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (const auto& o : m_objects) {
        if (!o->isAlive() || o->destroyPending() || o->transform().parent() || o->name != first) continue;
        GameObject* hit = rest.empty() ? o.get() : o->find(rest);
        if (hit && (includeHidden || hit->activeInHierarchy())) return hit;
    }
    return nullptr;
}

GameObject* Engine::find(std::string_view path) const { return findPath(path, false); }
GameObject* Engine::findAny(std::string_view path) const { return findPath(path, true); }

void Engine::retag(GameObject& o, std::string_view from, std::string_view to) {
    auto listOf = [this](std::string_view tag) -> std::vector<GameObject*>* {
        for (auto& [name, list] : m_tagged)
            if (name == tag) return &list;
        return nullptr;
    };
    if (from != Tag::kUntagged)
        if (std::vector<GameObject*>* list = listOf(from)) std::erase(*list, &o);
    if (to == Tag::kUntagged) return;
    std::vector<GameObject*>* list = listOf(to);
    if (!list) list = &m_tagged.emplace_back(std::string(to), std::vector<GameObject*>{}).second;
    const auto at = std::lower_bound(
        list->begin(), list->end(), &o,
        [](const GameObject* a, const GameObject* b) { return a->instanceId() < b->instanceId(); });
    list->insert(at, &o);
}

namespace {
bool foundByTag(const GameObject& o) { return o.isAlive() && !o.destroyPending() && o.activeInHierarchy(); }
}  // namespace

GameObject* Engine::findWithTag(std::string_view tag) const {
    if (tag == Tag::kUntagged) {
        for (const auto& o : m_objects)
            if (foundByTag(*o) && o->tag == tag) return o.get();
        return nullptr;
    }
    for (const auto& [name, list] : m_tagged) {
        if (name != tag) continue;
        for (GameObject* o : list)
            if (foundByTag(*o)) return o;
        return nullptr;
    }
    return nullptr;
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    findAllWithTag(tag, out);
    return out;
}

void Engine::findAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
    out.clear();
    if (tag == Tag::kUntagged) {
        for (const auto& o : m_objects)
            if (foundByTag(*o) && o->tag == tag) out.push_back(o.get());
        return;
    }
    for (const auto& [name, list] : m_tagged) {
        if (name != tag) continue;
        for (GameObject* o : list)
            if (foundByTag(*o)) out.push_back(o);
        return;
    }
}

std::vector<GameObject*> Engine::roots() const {
    std::vector<GameObject*> out;
    for (const auto& o : m_objects)
        if (o->isAlive() && !o->destroyPending() && !o->transform().parent()) out.push_back(o.get());
    return out;
}

// ---- frame ---------------------------------------------------------------------------------------

void Engine::addSubsystem(Subsystem* s) {
    if (std::find(m_subsystems.begin(), m_subsystems.end(), s) == m_subsystems.end())
        m_subsystems.push_back(s);
}
void Engine::removeSubsystem(Subsystem* s) { std::erase(m_subsystems, s); }

template <class F>
void Engine::eachSubsystem(F call) {
    // By index: a service made for the first time inside a call joins the list mid-loop.
    for (std::size_t i = 0; i < m_subsystems.size(); ++i) call(m_subsystems[i]);
}

// Calls one phase on each component that is live, started and not about to go. The flags are
// tested just before each call, so one disabled or destroyed by an earlier component in the same
// pass is skipped.
template <class F>
void Engine::runPhase(std::vector<Component*>& list, std::uint8_t bit, const char* name, F call) {
    // Components made during the loop are appended and wait for the next frame.
    const std::size_t n = list.size();
    bool prune = false;
    for (std::size_t i = 0; i < n; ++i) {
        // Fetched by index each time, as a component woken by a call can make the list reallocate.
        Component* c = list[i];
        if (!c->m_live || !c->m_started || c->m_destroyPending) continue;
        try {
            call(c);
        } catch (const std::exception& e) {
            reportError(c, name, e.what());
        } catch (...) {
            reportError(c, name, "unknown error");
        }
        // A set bit says the component does not use this phase. Removal waits until after the loop
        // so that the indices stay valid.
        prune |= (c->m_unusedPhases & bit) != 0;
    }
    if (prune) std::erase_if(list, [bit](Component* c) { return (c->m_unusedPhases & bit) != 0; });
}

// Works in batches: entries added by a Start lie beyond n and form the next batch. A component
// that is disabled at its turn is dropped from the queue unstarted, and refreshLive queues it
// again once it is enabled.
void Engine::runStarts() {
    // Start may wake others that want starting too: loop until none is left.
    while (!m_startQueue.empty()) {
        std::size_t n = m_startQueue.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = m_startQueue[i];
            if (c->m_started || !c->m_live || c->destroyPending()) continue;
            c->m_started = true;
            safeCall(c, "Start", [&] { c->Start(); });
        }
        m_startQueue.erase(m_startQueue.begin(), m_startQueue.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

void Engine::fixedStep() {
    // While set, Time::deltaTime() gives the fixed step, so code shared by Update and FixedUpdate
    // reads the right length in both.
    m_time.inFixedStep = true;
    runPhase(m_fixedList, Component::kFixedPhase, "FixedUpdate", [](Component* c) { c->FixedUpdate(); });
    eachSubsystem([&](Subsystem* s) { s->physicsStep(m_time.fixedDeltaTime); });
    eachSubsystem([&](Subsystem* s) { s->dispatchContacts(); });
    m_time.inFixedStep = false;
}

// One frame, in this order (docs/architecture.md repeats it):
//   1. input: queued pointer, key and drag events become this frame's input state
//   2. Start for every component that became live since the last frame
//   3. fixed steps: while 0.02 s of scaled time has gathered (at most 8 a frame: a slower frame
//      slows the game clock with the physics instead of spiralling; none at time scale 0), each
//      step runs every FixedUpdate, one physics step, then the trigger and collision calls
//   4. Start for components made during the fixed steps, then every Update
//   5. waiting routines whose wait is over
//   6. tweens, and the other services driven by frame time (sound positions, animations, particles)
//   7. every LateUpdate
//   8. drawing
//   9. end of frame: pending destroys, then a pending scene switch (sync, or a background load
//      whose switch is allowed)
void Engine::frame(double realDeltaSeconds) {
    // With two engines in one process (a tool comparing two worlds), the one framed is the one
    // that the static facades and the routines' waits reach.
    g_current = this;
    TimeState& t = m_time;
    realDeltaSeconds = std::max(0.0, realDeltaSeconds);
    ++t.frameCount;
    t.realtime += realDeltaSeconds;
    t.unscaledDeltaTime = static_cast<float>(std::min<double>(realDeltaSeconds, t.maximumDeltaTime));
    t.unscaledTime += t.unscaledDeltaTime;
    t.deltaTime = t.unscaledDeltaTime * t.timeScale;
    if (t.timeScale > 0) {
        // A frame owing more steps than a frame may run gives up the rest of its game time too:
        // the game clock slows with the physics, so what the car did and what countdowns and air
        // times measured on the game clock read stay the same run.
        const double cap = static_cast<double>(t.maxFixedStepsPerFrame) * t.fixedDeltaTime;
        const double owed = t.fixedAccumulator + t.deltaTime;
        if (owed > cap + 1e-9) t.deltaTime = static_cast<float>(std::max(0.0, cap - t.fixedAccumulator));
    }
    t.time += t.deltaTime;

    m_input->beginFrame();  // 1
    runStarts();            // 2

    if (t.timeScale > 0) {  // 3
        t.fixedAccumulator += t.deltaTime;
        // The small tolerance keeps 0.02 s frames from skipping a step to rounding.
        bool first = true;
        while (t.fixedAccumulator + 1e-9 >= t.fixedDeltaTime) {
            if (first) eachSubsystem([&](Subsystem* s) { s->beforeFixedSteps(); });
            first = false;
            fixedStep();
            t.fixedAccumulator -= t.fixedDeltaTime;
            t.physicsTime += t.fixedDeltaTime;
        }
        t.fixedAccumulator = std::max(0.0, t.fixedAccumulator);
    }
    const float alpha = static_cast<float>(std::clamp(t.fixedAccumulator / t.fixedDeltaTime, 0.0, 1.0));
    eachSubsystem([&](Subsystem* s) { s->afterFixedSteps(alpha); });

    runStarts();  // 4
    runPhase(m_updateList, Component::kUpdatePhase, "Update", [](Component* c) { c->Update(); });

    m_routines->resumeDue();  // 5

    eachSubsystem([&](Subsystem* s) { s->tweens(t.deltaTime, t.unscaledDeltaTime); });  // 6

    runPhase(m_lateList, Component::kLatePhase, "LateUpdate", [](Component* c) { c->LateUpdate(); });  // 7

    eachSubsystem([&](Subsystem* s) { s->draw(); });  // 8

    endOfFrame();  // 9
}

void Engine::endOfFrame() {
    eachSubsystem([&](Subsystem* s) { s->endOfFrame(); });
    // Destroys asked for during the frame finish before any scene switch, whose unloading flushes
    // again for the old scene's roots.
    flushDestroys();
    if (m_pendingScene >= 0) {
        int idx = m_pendingScene;
        // Reset before the switch, so a loadScene() made while the new scene builds or wakes is
        // kept for the end of the next frame.
        m_pendingScene = -1;
        if (m_asyncLoad) {
            // A direct load overrides a background one still in flight.
            m_asyncLoad->failed = true;
            m_asyncLoad.reset();
        }
        switchScene(idx);
        return;
    }
    if (m_asyncLoad) {
        AsyncLoadState& a = *m_asyncLoad;
        const SceneInfo& info = m_sceneList[static_cast<std::size_t>(a.buildIndex)];
        // Unscaled time lets a load advance while the game is paused at time scale 0.
        a.elapsed += m_time.unscaledDeltaTime;
        // With loadSeconds at 0.25, 0.1 s elapsed gives 0.36, and 0.25 s reaches the 0.9 ceiling.
        // Zero or less goes straight to 0.9 and avoids the division.
        float p = info.loadSeconds <= 0 ? 0.9f : static_cast<float>(0.9 * a.elapsed / info.loadSeconds);
        a.progress = std::min(0.9f, p);
        if (a.progress >= 0.9f && a.allowSceneActivation) {
            // This copy keeps the state, and the reference `a` into it, alive after the reset.
            // Resetting before the switch lets the new scene start a background load of its own
            // without losing it. Holders see isDone only once the scene is built.
            auto keep = m_asyncLoad;
            m_asyncLoad.reset();
            switchScene(a.buildIndex);
            keep->progress = 1;
            keep->isDone = true;
        }
    }
}

// Reaches live components even before their Start. Those woken by a callback here are beyond n and
// are not told.
void Engine::sendApplicationPause(bool paused) {
    m_appPaused = paused;
    const std::size_t n = m_components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = m_components[i];
        if (!c->m_live || c->destroyPending()) continue;
        safeCall(c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
    }
}

// ---- scenes --------------------------------------------------------------------------------------

void Engine::registerScene(SceneInfo info) {
    ENGINE_CHECK(sceneIndexOf(info.name) < 0, "scene " + info.name + " is registered twice");
    m_sceneList.push_back(std::move(info));
}

int Engine::sceneIndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < m_sceneList.size(); ++i)
        if (m_sceneList[i].name == name) return static_cast<int>(i);
    return -1;
}

// Only notes the index; endOfFrame() does the switch, so the calling component's scene stays
// intact for the rest of the frame.
void Engine::loadScene(std::string_view name) {
    int idx = sceneIndexOf(name);
    if (idx < 0) {
        log::errorf("Scene", "scene '{}' cannot be loaded: no scene in the scene list bears that name", name);
        return;
    }
    m_pendingScene = idx;
}

void Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(m_sceneList.size())) {
        log::errorf("Scene", "scene index {} cannot be loaded: the scene list holds {} scenes", buildIndex,
                    m_sceneList.size());
        return;
    }
    m_pendingScene = buildIndex;
}

AsyncLoad Engine::loadSceneAsync(std::string_view name) {
    int idx = sceneIndexOf(name);
    if (idx < 0) {
        log::errorf("Scene", "scene '{}' cannot be loaded: no scene in the scene list bears that name", name);
        return AsyncLoad{};
    }
    return loadSceneAsync(idx);
}

AsyncLoad Engine::loadSceneAsync(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(m_sceneList.size())) {
        log::errorf("Scene", "scene index {} cannot be loaded: the scene list holds {} scenes", buildIndex,
                    m_sceneList.size());
        return AsyncLoad{};
    }
    // One background load exists at a time. The replaced state is marked failed and lives on in
    // the handles that share it.
    if (m_asyncLoad) m_asyncLoad->failed = true;
    m_asyncLoad = std::make_shared<AsyncLoadState>();
    m_asyncLoad->buildIndex = buildIndex;
    m_asyncLoad->sceneName = m_sceneList[static_cast<std::size_t>(buildIndex)].name;
    return AsyncLoad{m_asyncLoad};
}

// Destroys the old scene's objects before it returns, so references into that scene are dead
// afterwards, and a call from a component would pull the lists from under the running phase.
bool Engine::loadSceneNow(std::string_view name) {
    int idx = sceneIndexOf(name);
    if (idx < 0) {
        log::errorf("Scene", "scene '{}' cannot be loaded: no scene in the scene list bears that name", name);
        return false;
    }
    switchScene(idx);
    return true;
}

// Subsystems are told first, while the old objects still exist. Roots with another serial, such as
// those kept across loads, are left alone.
void Engine::unloadActiveScene() {
    eachSubsystem([&](Subsystem* s) { s->sceneUnloading(); });
    for (auto& o : m_objects) {
        if (o->isAlive() && !o->transform().parent() && o->m_sceneSerial == m_activeSerial) destroy(*o);
    }
    flushDestroys();
}

void Engine::switchScene(int buildIndex) {
    unloadActiveScene();
    // Raised after the unload, which needs the old serial, and before the build, so the new
    // objects carry the new one.
    ++m_activeSerial;
    const SceneInfo& info = m_sceneList[static_cast<std::size_t>(buildIndex)];
    m_activeName = info.name;
    m_activeIndex = buildIndex;
    {
        // The block ends this scope before the lines below, so the scene's Awakes have run when
        // onSceneLoaded is called. A builder that throws is logged, and the scene becomes active
        // with whatever it had made.
        BuildScope scope(*this);
        if (info.build) {
            try {
                info.build(*this);
            } catch (const std::exception& e) {
                log::errorf("Scene", "building scene '{}' failed: {}", info.name, e.what());
            }
        }
    }
    log::infof("Scene", "scene '{}' (index {}) is active", info.name, buildIndex);
    if (onSceneLoaded) onSceneLoaded(info.name);
}

// ---- Time ----------------------------------------------------------------------------------------

float Time::deltaTime() {
    const TimeState& t = Engine::current().time();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::unscaledDeltaTime() { return Engine::current().time().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return Engine::current().time().fixedDeltaTime; }
double Time::time() { return Engine::current().time().time; }
double Time::fixedTime() { return Engine::current().time().physicsTime; }
double Time::unscaledTime() { return Engine::current().time().unscaledTime; }
double Time::realtimeSinceStartup() { return Engine::current().time().realtime; }
float Time::timeScale() { return Engine::current().time().timeScale; }
// The frame in progress keeps the deltaTime it has already worked out; the next frame uses the new
// scale. NaN fails the range check too.
void Time::setTimeScale(float scale) {
    ENGINE_CHECK(scale >= 0 && scale <= 100, "time scale " + std::to_string(scale) + " is outside 0..100");
    Engine::current().time().timeScale = scale;
}
std::uint64_t Time::frameCount() { return Engine::current().time().frameCount; }

}  // namespace engine
