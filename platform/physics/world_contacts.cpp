// Contact and trigger events: each step's manifolds turned into enter, stay and exit of
// triggers and the first touch of solids, then delivered to the components after the step.
#include <algorithm>

#include "platform/physics/detail/world_impl.h"

namespace engine {

// Drops each pair the collider is part of. When a solid goes, the triggers it was in get an exit,
// queued in pendingExits; when a trigger goes, its pairs end without one. Touching solids are
// dropped silently, so meeting again counts as a first touch.
void PhysicsWorld::Impl::forgetPairs(ColliderEntry& e) {
    const std::size_t before = pendingExits.size();
    std::erase_if(inside, [&](const Pair& p) {
        if (p.a != &e && p.b != &e) return false;
        if (!e.isTrigger)
            pendingExits.push_back({Ref<Collider>(p.a->collider), Ref<Collider>(p.b->collider)});
        return true;
    });
    std::erase_if(touching, [&](const Pair& p) { return p.a == &e || p.b == &e; });
    // A collider about to be destroyed could no longer be reached through its Ref at the next
    // dispatch, so its exits go out now.
    if (pendingExits.size() > before && e.collider->destroyPending()) deliverPendingExits();
}

// Linear velocity plus spin crossed with the arm from the centre: a spin of (0, 2, 0) at an arm of
// (1, 0, 0) adds (0, 0, -2). A collider without a body counts as standing still.
Vec3 PhysicsWorld::Impl::pointVelocity(const ColliderEntry& e, const btVector3& p) {
    const BodyEntry* b = e.body;
    if (!b) return {};
    return fromBt(b->preVelocity + b->preAngular.cross(p - b->preCenter));
}

// A binary search, so the list must be in key order, as sortUnique leaves it.
bool PhysicsWorld::Impl::contains(const std::vector<Pair>& sorted, std::uint64_t key) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                               [](const Pair& p, std::uint64_t k) { return p.key < k; });
    return it != sorted.end() && it->key == key;
}

void PhysicsWorld::Impl::collectContacts() {
    scanTriggers.clear();
    scanContacts.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        // Bullet keeps a manifold while the bounds overlap, so it may hold no points at all.
        if (points == 0) continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        ColliderEntry* c0 = resolve(m->getBody0(), first.m_index0);
        ColliderEntry* c1 = resolve(m->getBody1(), first.m_index1);
        if (!c0 || !c1 || c0 == c1) continue;
        const std::uint32_t id0 = c0->collider->colliderId(), id1 = c1->collider->colliderId();
        // The lower id becomes `a`, whichever body Bullet put first: ids 7 and 3 give a = 3, b = 7
        // on every step.
        ColliderEntry* a = id0 < id1 ? c0 : c1;
        ColliderEntry* b = id0 < id1 ? c1 : c0;
        const std::uint64_t key = pairKey(id0, id1);
        if (c0->isTrigger || c1->isTrigger) {
            for (int k = 0; k < points; ++k) {
                // Bullet also keeps points that are slightly apart, with a positive distance; a
                // trigger needs one point of real overlap.
                if (m->getContactPoint(k).getDistance() < 0) {
                    scanTriggers.push_back({key, a, b, m});
                    break;
                }
            }
        } else {
            // A new contact must really touch; one already going lasts while Bullet keeps points.
            bool touch = contains(touching, key);
            for (int k = 0; k < points && !touch; ++k)
                if (m->getContactPoint(k).getDistance() < kTouchDistance) touch = true;
            if (touch) scanContacts.push_back({key, a, b, m});
        }
    }
    // Two colliders may share several manifolds, and must still give one event. The merge below
    // and contains also rely on the order.
    auto sortUnique = [](std::vector<Pair>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end(), [](const Pair& x, const Pair& y) { return x.key == y.key; }),
                v.end());
    };
    sortUnique(scanTriggers);
    sortUnique(scanContacts);

    // Triggers: enter, stay, exit by comparing with the last step.
    std::size_t i = 0, j = 0;
    // Both lists are walked together by key. With 2 and 5 inside before and 5 and 8 found now, 2
    // exits, 5 stays, and 8 enters and gets its first stay in the same step.
    while (i < inside.size() || j < scanTriggers.size()) {
        if (j == scanTriggers.size() || (i < inside.size() && inside[i].key < scanTriggers[j].key)) {
            addTriggerEvent(EventType::TriggerExit, inside[i++]);
        } else if (i == inside.size() || scanTriggers[j].key < inside[i].key) {
            addTriggerEvent(EventType::TriggerEnter, scanTriggers[j]);
            addTriggerEvent(EventType::TriggerStay, scanTriggers[j++]);
        } else {
            addTriggerEvent(EventType::TriggerStay, scanTriggers[j++]);
            ++i;
        }
    }
    inside.swap(scanTriggers);

    // Solids are told only of the first touch; pairs that last or end make no event.
    for (const Pair& p : scanContacts)
        if (!contains(touching, p.key)) addCollisionEvent(p);
    // Swapped only now, because the checks above need the touches of the step before.
    touching.swap(scanContacts);
}

// The manifold is left unread: an exiting pair comes from the last step, and Bullet may have
// released its manifold since.
void PhysicsWorld::Impl::addTriggerEvent(EventType type, const Pair& p) {
    events.push_back({type, p.a->collider, p.b->collider, nullptr, nullptr, {}, 0, 0});
}

void PhysicsWorld::Impl::addCollisionEvent(const Pair& p) {
    const btPersistentManifold& m = *p.manifold;
    // Bullet's normal points from body 1 to body 0; ours point towards `a`.
    const bool aIsBody0 = resolve(m.getBody0(), m.getContactPoint(0).m_index0) == p.a;
    const float towardsA = aIsBody0 ? 1.f : -1.f;
    // The contacts are copied out of the manifold, and the event keeps a start index, which stays
    // valid while eventContacts grows.
    const std::uint32_t firstContact = static_cast<std::uint32_t>(eventContacts.size());
    for (int k = 0; k < m.getNumContacts(); ++k) {
        const btManifoldPoint& pt = m.getContactPoint(k);
        eventContacts.push_back({fromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f),
                                 fromBt(pt.m_normalWorldOnB) * towardsA, pt.getDistance()});
    }
    const btManifoldPoint& pt = m.getContactPoint(0);
    const btVector3 at = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
    // The velocity is that of `b` as seen from `a`: if `a` moves at 10 along x into a wall, it is
    // -10 along x, and deliverCollision turns it round for `b`.
    events.push_back({EventType::CollisionEnter, p.a->collider, p.b->collider,
                      p.a->body ? p.a->body->rb : nullptr, p.b->body ? p.b->body->rb : nullptr,
                      pointVelocity(*p.b, at) - pointVelocity(*p.a, at), firstContact,
                      static_cast<std::uint32_t>(m.getNumContacts())});
}

std::vector<Component*>& PhysicsWorld::Impl::receiversOf(Collider& c) {
    // One list for each nesting depth, because a callback that destroys a collider can start
    // another delivery while the outer list is still being walked.
    if (static_cast<std::size_t>(depth) >= receivers.size()) receivers.emplace_back().reserve(64);
    std::vector<Component*>& out = receivers[static_cast<std::size_t>(depth)];
    out.clear();
    GameObject& go = c.gameObject();
    for (const auto& comp : go.components()) out.push_back(comp.get());
    ColliderEntry* e = entryOf(c);
    // The body's object hears of it too, unless it is the collider's own, whose components would
    // then be called twice.
    if (e && e->body && &e->body->rb->gameObject() != &go)
        for (const auto& comp : e->body->rb->gameObject().components()) out.push_back(comp.get());
    return out;
}

template <class F>
void PhysicsWorld::Impl::callEach(Collider& self, const char* name, F&& f) {
    std::vector<Component*>& list = receiversOf(self);
    ++depth;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* comp = list[i];
        // Asked just before each call, as an earlier callback may have disabled or destroyed this
        // component.
        if (!comp->isAlive() || !comp->isActiveAndEnabled() || comp->destroyPending()) continue;
        try {
            f(*comp);
        } catch (const std::exception& ex) {
            // An exception ends only this component's call; the others still get theirs, and depth
            // is lowered again.
            engine.reportError(comp, name, ex.what());
        } catch (...) {
            engine.reportError(comp, name, "unknown error");
        }
    }
    --depth;
}

void PhysicsWorld::Impl::deliverTrigger(EventType type, Collider& a, Collider& b) {
    for (int side = 0; side < 2; ++side) {
        Collider& self = side == 0 ? a : b;
        Collider& other = side == 0 ? b : a;
        switch (type) {
            case EventType::TriggerEnter:
                callEach(self, "OnTriggerEnter", [&](Component& c) { c.OnTriggerEnter(other); });
                break;
            case EventType::TriggerStay:
                callEach(self, "OnTriggerStay", [&](Component& c) { c.OnTriggerStay(other); });
                break;
            default:
                callEach(self, "OnTriggerExit", [&](Component& c) { c.OnTriggerExit(other); });
                break;
        }
    }
}

// Both sides are told through the one shared `collision`, refilled for each, so a receiver that
// wants to keep its data must copy it. For `b` the normals and the velocity change sign.
void PhysicsWorld::Impl::deliverCollision(const Event& e) {
    for (int side = 0; side < 2; ++side) {
        Collider& self = side == 0 ? *e.a : *e.b;
        Collider& other = side == 0 ? *e.b : *e.a;
        Rigidbody* otherBody = side == 0 ? e.bodyB : e.bodyA;
        const float sign = side == 0 ? 1.f : -1.f;
        collision.gameObject = otherBody ? &otherBody->gameObject() : &other.gameObject();
        collision.collider = &other;
        collision.rigidbody = otherBody;
        collision.relativeVelocity = e.relativeVelocity * sign;
        collision.contacts.clear();
        for (std::uint32_t k = 0; k < e.contactCount; ++k) {
            const ContactPoint& cp = eventContacts[e.firstContact + k];
            collision.contacts.push_back({cp.point, cp.normal * sign, cp.separation});
        }
        callEach(self, "OnCollisionEnter", [&](Component& c) { c.OnCollisionEnter(collision); });
    }
}

void PhysicsWorld::Impl::deliverPendingExits() {
    if (pendingExits.empty()) return;
    exitScratch.clear();
    exitScratch.swap(pendingExits);
    for (const PendingExit& p : exitScratch) {
        Collider* a = p.a.get();
        Collider* b = p.b.get();
        // An exit is dropped if either collider has gone since it was queued.
        if (a && b) deliverTrigger(EventType::TriggerExit, *a, *b);
    }
    exitScratch.clear();
}

// Queued exits go first, so a collider switched off and on again inside a trigger exits before it
// enters anew.
void PhysicsWorld::Impl::dispatch() {
    deliverPendingExits();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event e = events[i];
        if (e.type == EventType::CollisionEnter)
            deliverCollision(e);
        else
            deliverTrigger(e.type, *e.a, *e.b);
    }
    // Cleared together, since events refer to eventContacts by index.
    events.clear();
    eventContacts.clear();
}

// Reads Bullet's manifolds directly, independent of the events. Each touching point is an entry of
// its own, so the count returned is of points, not colliders, and the normals point towards the
// body asked about.
int PhysicsWorld::Impl::contactsOf(const BodyEntry& b, std::vector<BodyContact>& out) const {
    out.clear();
    const btCollisionObject* self = b.body.get();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const bool selfIs0 = m->getBody0() == self;
        if (!selfIs0 && m->getBody1() != self) continue;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() >= kTouchDistance) continue;
            // Resolved point by point, because a body's shape may hold several colliders and the
            // index tells which one was met.
            ColliderEntry* own =
                resolve(selfIs0 ? m->getBody0() : m->getBody1(), selfIs0 ? pt.m_index0 : pt.m_index1);
            ColliderEntry* other =
                resolve(selfIs0 ? m->getBody1() : m->getBody0(), selfIs0 ? pt.m_index1 : pt.m_index0);
            if (!own || !other || own->isTrigger || other->isTrigger) continue;
            // Bullet's normal points from body 1 to body 0.
            const Vec3 normal = fromBt(pt.m_normalWorldOnB) * (selfIs0 ? 1.f : -1.f);
            out.push_back({own->collider,
                           other->collider,
                           other->body ? other->body->rb : nullptr,
                           {fromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f), normal,
                            pt.getDistance()}});
        }
    }
    return static_cast<int>(out.size());
}

// A body without an entry, or one not in the world, gives an emptied list and 0.
int PhysicsWorld::contactsOf(const Rigidbody& body, std::vector<BodyContact>& out) const {
    if (const BodyEntry* b = Impl::entryOf(body); b && b->inWorld) return m_impl->contactsOf(*b, out);
    out.clear();
    return 0;
}

int Physics::contactsOf(const Rigidbody& body, std::vector<BodyContact>& out) {
    return Engine::current().service<PhysicsWorld>().contactsOf(body, out);
}

}  // namespace engine
