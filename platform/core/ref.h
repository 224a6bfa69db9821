// Objects that the engine owns (game objects and components), and the references that point to
// them. A Ref reads as empty once its target has been destroyed, so game code that keeps a
// reference across frames never reaches a deleted object: going through an empty Ref raises an
// EngineError, which the runtime logs at the boundary of the component call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/core/error.h"

namespace engine {

// Shared between an object and every Ref to it; outlives the object.
struct LifeToken {
    bool alive = true;
};

class Object {
  public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // False once the engine has destroyed the object (destroys take effect at the end of a frame).
    bool isAlive() const { return m_life->alive; }
    std::uint64_t instanceId() const { return m_id; }
    const std::shared_ptr<LifeToken>& lifeToken() const { return m_life; }

  protected:
    friend class Engine;
    void markDead() { m_life->alive = false; }

  private:
    std::shared_ptr<LifeToken> m_life;
    std::uint64_t m_id;
};

std::string demangle(const char* mangled);

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : m_ptr(p) {
        if (p) m_life = static_cast<const Object*>(p)->lifeToken();
    }
    Ref(T& p) : Ref(&p) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : m_life(o.token()), m_ptr(o.raw()) {}

    explicit operator bool() const { return m_life && m_life->alive; }
    bool empty() const { return !static_cast<bool>(*this); }
    // The target, or nullptr when empty. Use for "if it is there" logic.
    T* get() const { return *this ? m_ptr : nullptr; }
    T* operator->() const { return &checked(); }
    T& operator*() const { return checked(); }
    void reset() {
        m_life.reset();
        m_ptr = nullptr;
    }

    // Identity comparison; two empty refs compare equal, as do a destroyed ref and an empty one.
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return get() == o.get();
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }

    // For the engine and conversions only.
    const std::shared_ptr<LifeToken>& token() const { return m_life; }
    T* raw() const { return m_ptr; }

  private:
    T& checked() const {
        if (!*this) {
            raise("empty reference to " + demangle(typeid(T).name()) +
                  ": the object was never set on the scene object, or it has been destroyed");
        }
        return *m_ptr;
    }

    std::shared_ptr<LifeToken> m_life;
    T* m_ptr = nullptr;
};

// Ref<Base> to Ref<Derived>: empty when the target is not a Derived.
template <class T, class U>
Ref<T> refCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace engine
