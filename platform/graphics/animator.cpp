/*
 * Keeps named parameters in one flat list that the typed setters and getters share through find.
 * Setters create a missing parameter, which fixes its kind; reads, resets and consumption never
 * create one. A use of the wrong kind gets a null pointer from find, which the callers turn into a
 * no-op, false or zero.
 */
#include "platform/graphics/animator.h"

#include "platform/log.h"

namespace engine {

namespace {
const char* kindName(int k) {
    // The order must match Animator::Kind, whose value is the index.
    static const char* names[] = {"bool", "float", "integer", "trigger"};
    return names[k];
}
}  // namespace

Animator::Param* Animator::find(std::string_view name, Kind kind, bool create) {
    for (Param& p : m_params) {
        if (p.name != name) continue;
        if (p.kind == kind) return &p;
        if (p.warned) return nullptr;
        p.warned = true;
        log::warningf("Animator", "{}: parameter '{}' is a {}, not a {}", gameObject().path(), name,
                      kindName(static_cast<int>(p.kind)), kindName(static_cast<int>(kind)));
        return nullptr;
    }
    if (!create) return nullptr;
    m_params.push_back(Param{std::string(name), kind});
    // This pointer holds only until the next new parameter, since growing the vector may move them
    // all; the setters use it at once.
    return &m_params.back();
}

const Animator::Param* Animator::find(std::string_view name, Kind kind) const {
    // With create false the list cannot grow, so the one thing a read can change is a parameter's
    // warned flag.
    return const_cast<Animator*>(this)->find(name, kind, false);
}

void Animator::setBool(std::string_view name, bool value) {
    if (Param* p = find(name, Kind::Bool, true)) p->integer = value ? 1 : 0;
}
bool Animator::getBool(std::string_view name) const {
    const Param* p = find(name, Kind::Bool);
    return p && p->integer != 0;
}

void Animator::setFloat(std::string_view name, float value) {
    if (Param* p = find(name, Kind::Float, true)) p->number = value;
}
float Animator::getFloat(std::string_view name) const {
    const Param* p = find(name, Kind::Float);
    return p ? p->number : 0.f;
}

void Animator::setInteger(std::string_view name, int value) {
    if (Param* p = find(name, Kind::Integer, true)) p->integer = value;
}
int Animator::getInteger(std::string_view name) const {
    const Param* p = find(name, Kind::Integer);
    return p ? p->integer : 0;
}

void Animator::setTrigger(std::string_view name) {
    if (Param* p = find(name, Kind::Trigger, true)) {
        p->integer = 1;
        ++p->count;
    }
}

void Animator::resetTrigger(std::string_view name) {
    if (Param* p = find(name, Kind::Trigger, false)) p->integer = 0;
}

bool Animator::isTriggerSet(std::string_view name) const {
    const Param* p = find(name, Kind::Trigger);
    return p && p->integer != 0;
}

int Animator::triggerCount(std::string_view name) const {
    const Param* p = find(name, Kind::Trigger);
    return p ? p->count : 0;
}

// A trigger set twice before it is consumed gives true once, then false, while triggerCount still
// answers 2.
bool Animator::consumeTrigger(std::string_view name) {
    Param* p = find(name, Kind::Trigger, false);
    if (!p || p->integer == 0) return false;
    p->integer = 0;
    return true;
}

}  // namespace engine
