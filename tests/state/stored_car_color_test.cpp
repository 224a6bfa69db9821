// The stored car colour: its text form both ways, the extra paint slots of three models, and the
// repaint a gameplay car makes when it starts.
#include "state/stored_car_color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/mesh_renderer.h"
#include "state/pref_keys.h"
#include "tests/support/state_world.h"

using namespace engine;

namespace {

struct EncodeCase {
    Color colour;
    const char* text;
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, GivesEightUppercaseDigits) {
    EXPECT_EQ(StoredCarColor::Encode(GetParam().colour), GetParam().text);
}

// Each channel is limited to 0..1, multiplied by 255 and rounded. 0.25 gives 63.75, so 64 or "40";
// 0.75 gives 191.25, so 191 or "BF". Values below 0 and NaN become "00", values above 1 become
// "FF".
INSTANTIATE_TEST_SUITE_P(
    Colours, Encode,
    ::testing::Values(EncodeCase{{1, 0, 0, 1}, "FF0000FF"},
                      // 127.5 goes to the even neighbour, 128.
                      EncodeCase{{0.5f, 0.5f, 0.5f, 0.5f}, "80808080"},
                      // 2.5 and 0.5 go down to their even neighbours, 2 and 0.
                      EncodeCase{{2.5f / 255.f, 0.5f / 255.f, 1, 1}, "0200FFFF"},
                      EncodeCase{{0.25f, 0.75f, 0.125f, 1}, "40BF20FF"},
                      EncodeCase{{-0.5f, 1.5f, 0, 0}, "00FF0000"},
                      EncodeCase{{std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.9f, 1}, "001AE6FF"}));

struct DecodeCase {
    const char* text;
    // Empty when the text must be refused.
    std::optional<Color> colour;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, ReadsHashAndEightDigitsInEitherCase) {
    const std::optional<Color> got = StoredCarColor::Decode(GetParam().text);
    // This must stop the test on a mismatch, because the lines below read both colours without
    // checking them again.
    ASSERT_EQ(got.has_value(), GetParam().colour.has_value()) << GetParam().text;
    if (!got) return;
    EXPECT_FLOAT_EQ(got->r, GetParam().colour->r);
    EXPECT_FLOAT_EQ(got->g, GetParam().colour->g);
    EXPECT_FLOAT_EQ(got->b, GetParam().colour->b);
    EXPECT_FLOAT_EQ(got->a, GetParam().colour->a);
}

// A text needs a hash and exactly eight digits. "# FF0000F" and "#-F0000FF" have the right length,
// so only a check of every character refuses them; number parsers often accept a leading space or
// sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, Decode,
    ::testing::Values(DecodeCase{"#FF0000FF", Color{1, 0, 0, 1}},
                      DecodeCase{"#ff000080", Color{1, 0, 0, 128 / 255.f}},
                      DecodeCase{"#00Ff7f00", Color{0, 1, 127 / 255.f, 0}}, DecodeCase{"", std::nullopt},
                      DecodeCase{"#", std::nullopt}, DecodeCase{"FF0000FF", std::nullopt},
                      DecodeCase{"#FF0000", std::nullopt}, DecodeCase{"#FF0000FF00", std::nullopt},
                      DecodeCase{"#FF0000FG", std::nullopt}, DecodeCase{"# FF0000F", std::nullopt},
                      DecodeCase{"#-F0000FF", std::nullopt}));

TEST(StoredCarColorText, EveryStoredTextReadsBackToItself) {
    for (const char* text : {"FF0000FF", "80808080", "00000000", "12ABEF7C", "FFFFFFFF"}) {
        // The stored form has no hash but Decode requires one, so it is put in front here.
        const auto colour = StoredCarColor::Decode(std::string("#") + text);
        ASSERT_TRUE(colour) << text;
        EXPECT_EQ(StoredCarColor::Encode(*colour), text);
    }
    EXPECT_EQ(StoredCarColor::key(3), "SavedColor3");
}

// ---- slots ---------------------------------------------------------------------------------------

const Color kModel{0.3f, 0.3f, 0.3f, 1};
// Red is made of ones and zeros only, so "FF0000FF" decodes to exactly this value and painted()
// can compare with ==.
const Color kRed{1, 0, 0, 1};

class CarPaint : public StateWorld {
  protected:
    // A car object named `name` whose body has `slots` material slots and a first child with a
    // renderer of its own (the Mazda's trim).
    struct Car {
        GameObject* car;
        MeshRenderer* body;
        MeshRenderer* trim;
    };
    // Six slots are the default because the highest extra slot, that of the Centenario, is number
    // 5.
    Car car(const std::string& name, int slots = 6) {
        Engine::BuildScope scope(e());
        GameObject& go = e().createObject(name);
        GameObject& bodyGo = e().createObject("Body", &go.transform());
        auto& body = bodyGo.addComponent<MeshRenderer>();
        std::vector<MaterialPtr> mats;
        for (int i = 0; i < slots; ++i)
            mats.push_back(std::make_shared<const Material>("slot" + std::to_string(i), kModel));
        body.setSharedMaterials(mats);
        // The trim hangs below the body and not beside it, since it has to be the body's first
        // child.
        auto& trim = e().createObject("Trim", &bodyGo.transform()).addComponent<MeshRenderer>();
        trim.setSharedMaterial(std::make_shared<const Material>("trim", kModel));
        return {&go, &body, &trim};
    }
    // Lists the slots drawn in red, in rising order. It asks for the drawn material, so paint on a
    // renderer's own copy counts while the shared material stays grey.
    static std::vector<int> painted(const MeshRenderer& r) {
        std::vector<int> out;
        for (int i = 0; i < r.materialCount(); ++i)
            if (r.drawnMaterial(i).color == kRed) out.push_back(i);
        return out;
    }
};

struct ModelCase {
    const char* name;
    // Only the extra slots. The main slot is painted by RepaintGameplayCar and does not appear
    // here.
    std::vector<int> bodySlots;
    bool trim;
};

class ExtraSlots : public CarPaint, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ExtraSlots, FollowTheWordsInTheCarsName) {
    Car c = car(GetParam().name);
    StoredCarColor::PaintExtraSlots(*c.car, *c.body, kRed);
    EXPECT_EQ(painted(*c.body), GetParam().bodySlots);
    EXPECT_EQ(!painted(*c.trim).empty(), GetParam().trim);
}

// The words are matched with their capitals: "Huracan" gets slot 2 and "huracan" gets nothing.
INSTANTIATE_TEST_SUITE_P(
    Models, ExtraSlots,
    ::testing::Values(ModelCase{"Car_Mazda_RX7", {}, true}, ModelCase{"Huracan", {2}, false},
                      ModelCase{"Lambo Centenario", {5}, false}, ModelCase{"Sedan", {}, false},
                      // The three tests are independent of each other.
                      ModelCase{"MazdaHuracanCentenario", {2, 5}, true}, ModelCase{"huracan", {}, false}),
    [](const auto& caseInfo) {
        std::string n = caseInfo.param.name;
        // Test names may not hold spaces, so "Lambo Centenario" becomes LamboCentenario. The cast
        // is needed because isalnum is undefined for negative char values.
        std::erase_if(n, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return n;
    });

TEST_F(CarPaint, ARepaintWithoutAStoredColourLeavesTheModelAsItIs) {
    Car c = car("Huracan");
    StoredCarColor::RepaintGameplayCar(*c.car, 3, *c.body, 0);
    // This is stricter than comparing colours: without a stored colour the renderer must not even
    // get materials of its own.
    EXPECT_FALSE(c.body->hasOwnMaterials());
    EXPECT_FALSE(c.trim->hasOwnMaterials());
}

TEST_F(CarPaint, ARepaintPutsTheStoredColourOnTheMainAndTheExtraSlotsAndWritesNothing) {
    prefkeys::SavedColor.set(3, "FF0000FF");
    Car c = car("Huracan");
    const auto before = store->entries();
    // The last argument is the main slot, here 1. Slot 2 is added because of the name Huracan.
    StoredCarColor::RepaintGameplayCar(*c.car, 3, *c.body, 1);
    EXPECT_EQ(painted(*c.body), (std::vector<int>{1, 2}));
    EXPECT_EQ(store->entries().size(), before.size());
    EXPECT_EQ(store->getString("SavedColor3"), "FF0000FF");
}

TEST_F(CarPaint, ARepaintLooksUpItsOwnIdOnly) {
    prefkeys::SavedColor.set(0, "FF0000FF");
    Car painted0 = car("Sedan");
    Car other = car("Sedan");
    StoredCarColor::RepaintGameplayCar(*painted0.car, 0, *painted0.body, 0);
    // Only id 0 has a stored colour, so the car with id 1 must stay grey although its model is the
    // same.
    StoredCarColor::RepaintGameplayCar(*other.car, 1, *other.body, 0);
    EXPECT_EQ(painted(*painted0.body), (std::vector<int>{0}));
    EXPECT_TRUE(painted(*other.body).empty());
}

TEST_F(CarPaint, AStoredTextThatDoesNotParseLeavesEverySlotAlone) {
    // "#FF0000FF" is bad here because the stored form carries no hash. The name used below calls
    // for both the trim and slot 5, so a repaint that stopped half way would be noticed.
    for (const char* bad : {"", "red", "FF0000", "#FF0000FF", "FF0000FFFF"}) {
        prefkeys::SavedColor.set(2, bad);
        Car c = car("MazdaCentenario");
        StoredCarColor::RepaintGameplayCar(*c.car, 2, *c.body, 0);
        EXPECT_TRUE(painted(*c.body).empty()) << bad;
        EXPECT_TRUE(painted(*c.trim).empty()) << bad;
    }
    EXPECT_EQ(w.errorLines(), 0);
}

TEST_F(CarPaint, AModelWithoutTheSlotItsNameNeedsRaisesAClearError) {
    prefkeys::SavedColor.set(4, "FF0000FF");
    // Three slots end at number 2, while the name asks for slot 5. The main slot 0 does exist, so
    // the error comes from the extra slot.
    Car c = car("Centenario", 3);
    EXPECT_THROW(StoredCarColor::RepaintGameplayCar(*c.car, 4, *c.body, 0), EngineError);
}

}  // namespace
