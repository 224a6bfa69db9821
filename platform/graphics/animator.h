// An animation controller's parameters, as game code drives them (the dog's gaits, the walking
// character's throw). The window picks the pose from them; nothing here animates by itself.
//
// A parameter takes its kind (bool, float, integer, trigger) from its first set; a set or get of
// another kind under the same name is ignored, with one warning per parameter. Reading a parameter never set
// answers false or 0.
//
// Triggers stay set until consumed (consumeTrigger, by whatever plays the transition) or reset;
// triggerCount tells how often one was set, so a test or the window sees a throw that was asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace engine {

class Animator : public Component {
  public:
    std::string controller;  // the controller's name, for the window
    float speed = 1;

    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;
    void setInteger(std::string_view name, int value);
    int getInteger(std::string_view name) const;

    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    // Set and neither consumed nor reset since.
    bool isTriggerSet(std::string_view name) const;
    // How many times setTrigger was called with the name.
    int triggerCount(std::string_view name) const;
    // True (and the trigger cleared) when it was set.
    bool consumeTrigger(std::string_view name);

  private:
    enum class Kind { Bool, Float, Integer, Trigger };
    struct Param {
        std::string name;
        Kind kind;
        float number = 0;     // floats
        int integer = 0;      // integers; bools and triggers as 0 or 1
        int count = 0;        // triggers: times set
        bool warned = false;  // a use of another kind was logged
    };
    Param* find(std::string_view name, Kind kind, bool create);
    const Param* find(std::string_view name, Kind kind) const;
    std::vector<Param> m_params;
};

}  // namespace engine
