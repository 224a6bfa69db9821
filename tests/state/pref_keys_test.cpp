// The preference key table: one entry per key, the defaults readers get while a key is missing,
// and composite keys.
#include "state/pref_keys.h"

#include <set>
#include <string>

#include "tests/support/state_world.h"

namespace {

using prefkeys::PrefType;

TEST(PrefKeyTable, NamesAreUniqueAndEveryStoredKeyFindsItsOwnEntry) {
    std::set<std::string_view> names;
    // The insert reports false for a name already in the set, so a duplicate entry fails with its
    // name.
    for (const auto& k : prefkeys::kAllKeys) EXPECT_TRUE(names.insert(k.name).second) << k.name;
    // Adding or removing a table entry means changing this count too.
    EXPECT_EQ(prefkeys::kAllKeys.size(), 43u);

    struct Lookup {
        const char* stored;
        const char* entry;  // nullptr: not one of the game's keys
    };
    // A composite key is stored as its name plus a plain index, so "Car12" finds "Car". "CarIndex"
    // must find its own entry, while a leading zero, a minus sign, a missing index or different
    // case finds none.
    for (const Lookup& l : {Lookup{"Bucks", "Bucks"}, Lookup{"Car12", "Car"}, Lookup{"Car0", "Car"},
                            Lookup{"CarIndex", "CarIndex"}, Lookup{"SavedColor3", "SavedColor"},
                            Lookup{"myCar7", "myCar"}, Lookup{"Car03", nullptr}, Lookup{"Car", nullptr},
                            Lookup{"Car-1", nullptr}, Lookup{"bucks", nullptr}, Lookup{"coins", nullptr}}) {
        const prefkeys::PrefKeyInfo* k = prefkeys::findKey(l.stored);
        if (!l.entry) {
            EXPECT_EQ(k, nullptr) << l.stored;
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the pointer.
            ASSERT_NE(k, nullptr) << l.stored;
            EXPECT_EQ(k->name, l.entry) << l.stored;
        }
    }
}

// Each test gets a new fixture and so an empty in-memory store, which is what makes every key
// missing at first.
class PrefKeys : public StateWorld {};

TEST_F(PrefKeys, MissingKeysReadAsTheDefaultsTheirReadersAssume) {
    EXPECT_EQ(prefkeys::Bucks.get(), 0);
    EXPECT_EQ(prefkeys::OwnCash.get(), 100);
    EXPECT_EQ(prefkeys::Graphics.get(), 1);
    EXPECT_FLOAT_EQ(prefkeys::Volume.get(), 0.3f);
    EXPECT_FLOAT_EQ(prefkeys::BGM.get(), 0.f);
    EXPECT_EQ(prefkeys::SceneName.get(), "");
    EXPECT_FALSE(prefkeys::SavedColor.exists(0));
    // Checked after the reads above, so a getter that stored its default would show up here.
    EXPECT_TRUE(store->entries().empty()) << "reading writes nothing";
}

TEST_F(PrefKeys, WritesLandUnderTheExactKeyWithTheirType) {
    prefkeys::Bucks.set(250);
    prefkeys::BGM.set(0.4f);
    prefkeys::SceneName.set("Gameplay");
    // The index comes first and the value second: this stores 1 under "Car3".
    prefkeys::Car.set(3, 1);
    prefkeys::SavedColor.set(12, "FF0000FF");
    EXPECT_EQ(store->getInt("Bucks"), 250);
    EXPECT_FLOAT_EQ(store->getFloat("BGM"), 0.4f);
    EXPECT_EQ(store->getString("SceneName"), "Gameplay");
    EXPECT_EQ(store->getInt("Car3"), 1);
    EXPECT_EQ(store->getString("SavedColor12"), "FF0000FF");
    EXPECT_TRUE(prefkeys::Car.exists(3));
    EXPECT_FALSE(prefkeys::Car.exists(4));
    // Ties the writes back to the table: composite names such as "SavedColor12" must be found as
    // well.
    for (const auto& entry : store->entries()) EXPECT_NE(prefkeys::findKey(entry.key), nullptr) << entry.key;
}

}  // namespace
