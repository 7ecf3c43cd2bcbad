// The fighter templates: the object layout the fighter code finds by name, the
// body box, the per-attack tables, and an animation state per attack id whose
// clip ends the attack.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/animator.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/triggers.hpp"

namespace game {
namespace {

// The parameter is the character's name. It completes the template path and is also compared with
// the name the controller ends up with.
class FighterTemplate : public testing::TestWithParam<const char*> {};

TEST_P(FighterTemplate, HasTheLayoutTheFighterCodeFindsByName) {
    engine::World world;
    engine::Object* root = world.Instantiate(std::string("Characters/") + GetParam());
    ASSERT_NE(root, nullptr);
    for (const char* path :
         {"Sprites", "UI", "UI/Bar", "UI/Bar/Name", "UI/Bar/Health", "UI/Bar/Mana", "UI/TakeHP 1",
          "UI/TakeHP 1/Text", "Triggers", "TEnemy", "Xet", "Bottom", "Flash", "Flash/Dust 1"})
        EXPECT_NE(root->transform().Find(path), nullptr) << path;
    EXPECT_NE(root->transform().Find("Triggers")->object().GetComponent<Triggers>(), nullptr);
    EXPECT_NE(root->transform().Find("TEnemy")->object().GetComponent<Triggers>(), nullptr);

    auto* box = root->GetComponent<engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    // The numbers are written out instead of taken from the Controller constants, so a change to
    // either the constants or the character file shows up here.
    EXPECT_FLOAT_EQ(box->offset.y, -0.2964888f);
    EXPECT_FLOAT_EQ(box->size.y, 1.829746f);

    auto* ctl = root->GetComponent<Controller>();
    ASSERT_NE(ctl, nullptr);
    // For Shadow this also catches a file whose "Name" is not recognised, since the template
    // presets SwordMaster.
    EXPECT_EQ(std::string(CharacterName(ctl->Name)), GetParam());
    EXPECT_GT(ctl->Speed, 0);
    EXPECT_GT(ctl->Jump, 0);
    // The template assigns AutoTeleport alone, so DefAutoTeleport has to have followed it by the
    // time Instantiate returns.
    EXPECT_EQ(ctl->DefAutoTeleport, ctl->AutoTeleport);
    EXPECT_FALSE(ctl->DustFlashs.empty());

    auto* config = root->GetComponent<Config>();
    ASSERT_NE(config, nullptr);
    // Fourteen entries, one for each attack id from 1 to 14.
    EXPECT_EQ(config->Damages.size(), 14u);
    EXPECT_EQ(config->Knocks.size(), 14u);
    EXPECT_FALSE(config->Levels.empty());
}

TEST_P(FighterTemplate, EveryAttackIdHasAStateWhoseClipEndsTheAttack) {
    engine::World world;
    engine::Object* root = world.Instantiate(std::string("Characters/") + GetParam());
    ASSERT_NE(root, nullptr);
    const engine::AnimatorController* controller =
        root->GetComponent<engine::Animator>()->Controller();
    ASSERT_NE(controller, nullptr);
    // Layer 0 holds the moves and layer 1 the shakes. at() throws when a layer is missing, which
    // fails the test instead of reading outside the vector.
    const engine::AnimatorLayer& base = controller->layers.at(0);
    for (const char* state : {"Idle", "Walk", "Back", "Defense", "Fly", "Intro", "Win", "Death",
                              "Walkup3", "Attacks", "Hits", "Wakeup"})
        EXPECT_GE(base.FindState(state), 0) << state;
    EXPECT_GE(controller->layers.at(1).FindState("Shake"), 0);
    EXPECT_GE(controller->layers.at(1).FindState("Shake02"), 0);
    for (int id = 1; id <= 14; ++id) {
        std::string name = "Attack" + std::to_string(id);
        int state = base.FindState(name);
        // This has to be an ASSERT: the index is used on base.states next, and a missing state is
        // negative.
        ASSERT_GE(state, 0) << name;
        const engine::AnimationClip* clip = controller->ClipOf(base.states[state]);
        ASSERT_NE(clip, nullptr) << name;
        bool ends = false, checks = false;
        for (const auto& e : clip->events) {
            // The results are gathered over the whole clip, so the order of the events and extra
            // ones do not matter. An EndAttack at 0.9 alone would not count, as the position must
            // be exactly 1.
            ends |= e.function == "EndAttack" && e.at == 1;
            checks |= e.function == "Check" && e.at == 1;
        }
        EXPECT_TRUE(ends) << name;
        EXPECT_TRUE(checks) << name;
    }
}

// Each TEST_P above runs once per name, so a new fighter is covered by adding its name here.
INSTANTIATE_TEST_SUITE_P(Characters, FighterTemplate, testing::Values("SwordMaster", "Shadow"));

// Covers a short table, an empty one and a missing one. Of the four Damages, index 1 keeps its 2,
// the string at index 2 becomes 0 and index 13 is filled up with 0. Load reports false, yet the
// tables are full length.
TEST(ConfigLoad, TablesGetOneEntryPerAttackIdWhateverTheFileHolds) {
    Config config;
    nlohmann::json doc = {{"Levels", {"anim/Characters/Shadow.json"}},
                          {"Damages", {1, 2, "three", 4}},
                          {"Knocks", nlohmann::json::array()}};
    EXPECT_FALSE(config.Load(doc, "test"));
    ASSERT_EQ(config.Damages.size(), 14u);
    EXPECT_EQ(config.Damages[1], 2);
    EXPECT_EQ(config.Damages[2], 0);
    EXPECT_EQ(config.Damages[13], 0);
    EXPECT_EQ(config.Knocks.size(), 14u);
    EXPECT_EQ(config.Manas.size(), 14u);
    // Index 14 is one past the end, and At answers 0 instead of reading there. MoveSet leans on
    // this when it looks up tables without checking their size.
    EXPECT_EQ(Config::At(config.Damages, 14), 0);
}

}  // namespace
}  // namespace game
