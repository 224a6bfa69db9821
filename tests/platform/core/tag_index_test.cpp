// findAllWithTag and findWithTag read an index of tagged objects: what they find must be what a
// scan of every object would find, in the order the objects were made, through tag changes,
// hiding and destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_world.h"

using namespace engine;

namespace {

std::vector<std::string> names(const std::vector<GameObject*>& found) {
    std::vector<std::string> out;
    for (const GameObject* o : found) out.push_back(o->name);
    return out;
}

TEST(TagIndex, FindsWhatAScanFindsInTheOrderTheObjectsWereMade) {
    TestWorld w;
    Engine& e = w.engine();
    GameObject& a = w.make("a");
    GameObject& b = w.make("b");
    GameObject& c = w.make("c", &a.transform());
    GameObject& d = w.make("d");
    // Tagged out of order: the index keeps the order they were made in.
    d.tag = "Player";
    b.tag = "Player";
    c.tag = "Player";
    EXPECT_EQ(names(e.findAllWithTag("Player")), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(e.findWithTag("Player"), &b);

    // A new tag takes it out of the old list; the default tag is found by a scan.
    b.tag = "Water";
    EXPECT_EQ(names(e.findAllWithTag("Player")), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(names(e.findAllWithTag("Water")), (std::vector<std::string>{"b"}));
    EXPECT_EQ(names(e.findAllWithTag("Untagged")), (std::vector<std::string>{"a"}));
    b.tag = std::string(b.tag);  // the same tag again changes nothing
    EXPECT_EQ(names(e.findAllWithTag("Water")), (std::vector<std::string>{"b"}));

    // Hidden (by its parent) and destroyed objects are not found; a copied tag is a tag like any.
    a.setActive(false);
    EXPECT_EQ(names(e.findAllWithTag("Player")), (std::vector<std::string>{"d"}));
    a.setActive(true);
    e.destroy(d);
    EXPECT_EQ(names(e.findAllWithTag("Player")), (std::vector<std::string>{"c"}));
    w.frames(1);
    GameObject& f = w.make("f");
    f.tag = c.tag;
    EXPECT_EQ(names(e.findAllWithTag("Player")), (std::vector<std::string>{"c", "f"}));
    EXPECT_TRUE(e.findAllWithTag("Nobody").empty());
    EXPECT_EQ(e.findWithTag("Nobody"), nullptr);
}

}  // namespace
