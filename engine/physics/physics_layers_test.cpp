/*
 * Checks the layer table on two kinds of input: the shared table read from the real asset, and
 * small documents handed straight to Parse(). The first two tests depend on the asset's contents,
 * so reordering its layers or editing its matrix makes them fail with the code unchanged. The last
 * one feeds in broken documents and checks which parts of them survive.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics_layers.hpp"

namespace engine {
namespace {

using nlohmann::json;

TEST(PhysicsLayers, FighterLayersHaveFixedNumbersAndMasksFromNames) {
    const char* names[] = {"Default", "Player", "Enemy", "Bone",
                           "None",    "Ground", "Limit", "Bullet"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(PhysicsLayers::NameToLayer(names[i]), i) << names[i];
        EXPECT_EQ(PhysicsLayers::LayerToName(i), names[i]);
    }
    EXPECT_EQ(PhysicsLayers::NameToLayer("Water"), -1);
    // 31 is a legal layer number, but the asset gives it no name.
    EXPECT_EQ(PhysicsLayers::LayerToName(31), "");

    LayerMask ground = LayerMask::GetMask({"Ground", "Enemy", "Water"});
    // Ground is 5 and Enemy is 2, so the mask is 0x20 | 0x04 = 0x24; "Water" adds no bit.
    EXPECT_EQ(ground.Bits(), (1u << 5) | (1u << 2)) << "unknown names are left out";
    EXPECT_TRUE(ground.Contains(5));
    EXPECT_FALSE(ground.Contains(1));
    EXPECT_FALSE(ground.Contains(-1));
}

TEST(PhysicsLayers, MatrixFromTheAssetsIsSymmetric) {
    struct Case {
        const char* a;
        const char* b;
        LayerContact contact;
    };
    const Case cases[] = {
        {"Player", "Enemy", LayerContact::Collide},  // fighters stand on each other
        {"Enemy", "Enemy", LayerContact::Collide},
        {"Player", "Ground", LayerContact::Collide},
        {"Bone", "Ground", LayerContact::Collide},
        {"None", "Limit", LayerContact::Collide},
        {"Bone", "Player", LayerContact::None},  // the dead and the thrown pass through
        {"None", "Enemy", LayerContact::None},
        {"Default", "Bone", LayerContact::TriggerOnly},  // trigger areas still see them
        {"Default", "Ground", LayerContact::Collide},
        {"Bullet", "Enemy", LayerContact::TriggerOnly},
        {"Bullet", "Bullet", LayerContact::TriggerOnly},
        {"Bullet", "Ground", LayerContact::TriggerOnly},
        {"Bullet", "Limit", LayerContact::None},
        {"Bullet", "Bone", LayerContact::None},
    };
    const PhysicsLayers& layers = PhysicsLayers::Get();
    for (const Case& c : cases) {
        int a = layers.Find(c.a), b = layers.Find(c.b);
        // Asked in both orders because the table keeps a pair as two separate bits.
        EXPECT_EQ(layers.Contact(a, b), c.contact) << c.a << "-" << c.b;
        EXPECT_EQ(layers.Contact(b, a), c.contact) << c.b << "-" << c.a;
    }
    EXPECT_EQ(layers.Contact(-1, 0), LayerContact::None);
    EXPECT_EQ(layers.Contact(0, 40), LayerContact::None);
}

TEST(PhysicsLayers, BadFilesAreSurvived) {
    // No usable list: one layer that meets everything, as without a matrix at all.
    for (const json& doc :
         {json(), json::parse(R"({"layers": []})"), json::parse(R"({"layers": "Default"})")}) {
        // The three documents fail different parts of the check in Parse(): not an object, an
        // empty list, and a list that is not an array.
        PhysicsLayers t = PhysicsLayers::Parse(doc);
        EXPECT_EQ(t.Count(), 1);
        EXPECT_EQ(t.Contact(0, 7), LayerContact::Collide);
    }

    // The second "A" and the 7 leave slots 2 and 3 unnamed. "Ghost" is rejected both as a key and
    // inside A's list, and "B": "A" is rejected for not being a list, yet A-B is still linked by
    // A's own entry.
    PhysicsLayers t = PhysicsLayers::Parse(json::parse(R"({
        "layers": ["Default", "A", "A", 7, "B"],
        "collide": {"A": ["B", "Ghost"], "Ghost": ["A"], "B": "A"},
        "triggerOnly": {"Default": ["A", "B"], "B": ["B"]},
        "extra": 1
    })"));
    ASSERT_EQ(t.Count(), 5);
    EXPECT_EQ(t.Find("A"), 1);
    EXPECT_EQ(t.Name(2), "") << "a repeated name leaves its slot unnamed";
    EXPECT_EQ(t.Find("B"), 4);
    EXPECT_EQ(t.Contact(1, 4), LayerContact::Collide) << "good pairs of a bad entry stay";
    EXPECT_EQ(t.Contact(0, 1), LayerContact::TriggerOnly);
    EXPECT_EQ(t.Contact(4, 4), LayerContact::TriggerOnly);
    // A pair that no list mentions stays None, even a layer with itself, unlike in the default
    // table.
    EXPECT_EQ(t.Contact(0, 0), LayerContact::None);

    json many = {{"layers", json::array()}};
    for (int i = 0; i < 40; ++i)
        many["layers"].push_back("L" + std::to_string(i));
    // Reading stops at 32 names, so L32 to L39 are dropped.
    EXPECT_EQ(PhysicsLayers::Parse(many).Count(), kMaxLayers);
}

}  // namespace
}  // namespace engine
