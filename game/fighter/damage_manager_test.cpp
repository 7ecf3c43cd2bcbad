// The damage roll: 90 to 120 percent of the table entry, or a critical 150 once
// in ten, and which entry a roll reads.
#include "game/fighter/damage_manager.hpp"

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"

namespace game {
namespace {

class DamageRoll : public testing::Test {
protected:
    DamageRoll() {
        engine::Object* root = world.Instantiate("Characters/SwordMaster");
        dm = root->GetComponent<DamageManager>();
        config = root->GetComponent<Config>();
        ctl = root->GetComponent<Controller>();
        config->Damages[0] = 40;
        config->Damages[2] = 100;
        ctl->DefCurrentAttack = 1;
    }
    engine::World world;
    DamageManager* dm = nullptr;
    Config* config = nullptr;
    Controller* ctl = nullptr;
};

TEST_F(DamageRoll, ABaseOf40Gives36To48OrACritical60) {
    int criticals = 0;
    constexpr int kRolls = 2000;
    for (int i = 0; i < kRolls; ++i) {
        std::vector<int32_t> pair = dm->GetDamage(0);
        ASSERT_EQ(pair.size(), 2u);
        if (pair[1] == DamageManager::kCritical) {
            EXPECT_EQ(pair[0], 60);
            ++criticals;
            continue;
        }
        EXPECT_GE(pair[1], 90);
        EXPECT_LE(pair[1], 120);
        EXPECT_GE(pair[0], 36);
        EXPECT_LE(pair[0], 48);
        // The percent is the roll truncated; the damage comes from the roll itself.
        EXPECT_GE(pair[0], pair[1] * 40 / 100) << "percent " << pair[1];
        EXPECT_LE(pair[0], (pair[1] + 1) * 40 / 100) << "percent " << pair[1];
    }
    EXPECT_NEAR(criticals, kRolls / 10, kRolls / 40);
}

// -1 and indexes outside the table read the entry of the last attack started.
TEST_F(DamageRoll, AnIndexOutsideTheTableReadsTheCurrentAttacksEntry) {
    struct Case {
        int index;
        int defCurrentAttack;
        int base;
    };
    const Case cases[] = {{-1, 1, 40}, {14, 1, 40}, {99, 3, 100}, {2, 1, 100}, {-1, 0, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "index " << c.index << ", attack " << c.defCurrentAttack);
        ctl->DefCurrentAttack = c.defCurrentAttack;
        for (int i = 0; i < 50; ++i) {
            std::vector<int32_t> pair = dm->GetDamage(c.index);
            if (pair[1] == DamageManager::kCritical) {
                EXPECT_EQ(pair[0], c.base * 3 / 2);
            } else {
                EXPECT_GE(pair[0], c.base * 90 / 100);
                EXPECT_LE(pair[0], c.base * 120 / 100);
            }
        }
    }
}

TEST_F(DamageRoll, GetIndexIsTheLastAttackStartedAndNeverNegative) {
    ctl->DefCurrentAttack = 0;
    EXPECT_EQ(dm->GetIndex(), 0);
    ctl->DefCurrentAttack = 12;
    EXPECT_EQ(dm->GetIndex(), 11);
}

}  // namespace
}  // namespace game
