/*
 * Carries the typed reads and writes of the preference entries to the engine's store, and maps a
 * stored key back to its table entry. The header's templates pick an overload by the entry's type
 * and end in these plain functions. findKey works apart from them: it searches kAllKeys and does
 * not touch the store.
 */
#include "state/pref_keys.h"

#include <algorithm>
#include <cctype>

namespace prefkeys {
namespace detail {

int readInt(const std::string& key, int def) { return engine::Prefs::getInt(key, def); }
float readFloat(const std::string& key, float def) { return engine::Prefs::getFloat(key, def); }
std::string readString(const std::string& key, std::string_view def) {
    return engine::Prefs::getString(key, std::string(def));
}
void write(const std::string& key, int value) { engine::Prefs::setInt(key, value); }
void write(const std::string& key, float value) { engine::Prefs::setFloat(key, value); }
void write(const std::string& key, std::string_view value) {
    engine::Prefs::setString(key, std::string(value));
}
bool exists(const std::string& key) { return engine::Prefs::hasKey(key); }

}  // namespace detail

const PrefKeyInfo* findKey(std::string_view storedKey) {
    for (const PrefKeyInfo& k : kAllKeys) {
        if (!k.indexed) {
            if (storedKey == k.name) return &k;
            continue;
        }
        if (!storedKey.starts_with(k.name)) continue;
        // Prefixes overlap, so a match on the prefix alone decides nothing: "CarFuel3" starts with
        // "Car", but the rest, "Fuel3", is not decimal, and the search goes on to CarFuel.
        std::string_view digits = storedKey.substr(k.name.size());
        // Decimal, no sign, no leading zeros ("Car03" is no key of ours).
        const bool decimal = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        if (decimal && (digits.size() == 1 || digits.front() != '0')) return &k;
    }
    return nullptr;
}

}  // namespace prefkeys
