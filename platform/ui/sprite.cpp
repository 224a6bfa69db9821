/*
 * Keeps one process-wide table of styles by name, created on first use, with each operation
 * holding its mutex while it touches the map.
 */
#include "platform/ui/sprite.h"

#include <map>
#include <mutex>

namespace engine {
namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparator lets find look up a string_view without building a std::string.
    std::map<std::string, SpriteStyle, std::less<>> styles;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void Sprites::define(std::string name, SpriteStyle style) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Redefining a name assigns into the existing node, so pointers from find stay valid and see
    // the new style.
    r.styles[std::move(name)] = style;
}

const SpriteStyle* Sprites::find(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.styles.find(name);
    // Styles are never erased while the game runs, so the pointer stays good.
    return it == r.styles.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, SpriteStyle>> Sprites::all() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return {r.styles.begin(), r.styles.end()};
}

void Sprites::clear() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Ends the life of every style, so pointers obtained from find must not be used afterwards.
    r.styles.clear();
}

}  // namespace engine
