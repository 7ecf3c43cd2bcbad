// Attack keys and the J combo of a fighter on the test stage. The stage stands in
// for the move set and accepts every attack; the attack clips end each attack.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/mana_manager.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using engine::KeyCode;
using game::Controller;

// A fighter on the stage whose move set accepts everything.
struct Fight {
    explicit Fight(uint64_t seed = 1) : stage(Options(seed)) {
        stage.AcceptAttacks(me, started);
        stage.Frames(10);
    }
    static duel::test::FighterStageOptions Options(uint64_t seed) {
        duel::test::FighterStageOptions o;
        o.seed = seed;
        return o;
    }
    // Waits for the running attack to end, then presses `key` on the next frame.
    void PressWhenIdle(KeyCode key) {
        ASSERT_TRUE(stage.FramesUntil([&] { return me.CurrentAttack == 0; }));
        stage.Tap(key);
        stage.Frames(1);
    }
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    std::vector<int> started;
};

// Three presses, each right after the previous attack ended, make one combo of
// one branch; a fourth press starts a new combo with a fresh random branch.
TEST(Combo, ThreeQuickPressesGiveOneBranchAndTheFourthStartsAgain) {
    std::set<int> firsts;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        Fight f(seed);
        for (int press = 0; press < 6; ++press)
            f.PressWhenIdle(KeyCode::J);
        ASSERT_EQ(f.started.size(), 6u) << "seed " << seed;
        for (int combo = 0; combo < 2; ++combo) {
            int first = f.started[combo * 3];
            ASSERT_TRUE(first == 1 || first == 9) << "seed " << seed << " first " << first;
            EXPECT_EQ(f.started[combo * 3 + 1], first + 1) << "seed " << seed;
            EXPECT_EQ(f.started[combo * 3 + 2], first + 2) << "seed " << seed;
            firsts.insert(first);
        }
    }
    EXPECT_EQ(firsts, (std::set<int>{1, 9})) << "both branches come up";
}

TEST(Combo, APressWhileAnAttackPlaysIsIgnoredAndOneLateAfterItStartsAgain) {
    Fight f;
    f.PressWhenIdle(KeyCode::J);
    ASSERT_EQ(f.started.size(), 1u);
    f.stage.Tap(KeyCode::J, 3);  // the first hit still plays
    f.stage.Frames(4);
    EXPECT_EQ(f.started.size(), 1u);

    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.me.CurrentAttack == 0; }));
    f.stage.Frames(30);  // 0.5 s
    f.stage.Tap(KeyCode::J);
    f.stage.Frames(1);
    ASSERT_EQ(f.started.size(), 2u);
    EXPECT_TRUE(f.started[1] == 1 || f.started[1] == 9) << f.started[1];
    EXPECT_EQ(f.me.CurrentAttackJ, 1);
}

TEST(AttackKeys, JInTheAirDoesNothingWhileKStillAttacks) {
    Fight f;
    f.me.transform().SetPosition({0, f.stage.StandY() + 3, 0});
    f.stage.Tap(KeyCode::J);
    f.stage.Frames(2);
    EXPECT_FALSE(f.me.isGround);
    EXPECT_TRUE(f.started.empty());

    f.stage.Tap(KeyCode::K);
    f.stage.Frames(2);
    EXPECT_FALSE(f.me.isGround);
    EXPECT_EQ(f.started, (std::vector<int>{4}));
}

struct ManaCase {
    const char* name;
    KeyCode key;
    int mana;
    int attack;     // 0: nothing starts
    int manaAfter;  // what the controller leaves (the move set takes L's cost itself)
};

class SpecialKeys : public testing::TestWithParam<ManaCase> {};

TEST_P(SpecialKeys, StartOnlyWithTheManaTheyNeed) {
    const ManaCase& c = GetParam();
    Fight f;
    auto& mana = *f.me.object().GetComponent<game::ManaManager>();
    mana.CurrentMana = c.mana;
    f.stage.Tap(c.key);
    f.stage.Frames(1);
    EXPECT_EQ(f.started, c.attack ? std::vector<int>{c.attack} : std::vector<int>{});
    EXPECT_EQ(mana.CurrentMana, c.manaAfter);
}

// SwordMaster costs: K 300 (entry 3), O 600 (entry 12), L 800 (entry 13).
INSTANTIATE_TEST_SUITE_P(Cases, SpecialKeys,
                         testing::Values(ManaCase{"K", KeyCode::K, 500, 4, 200},
                                         ManaCase{"KExactCost", KeyCode::K, 300, 4, 0},
                                         ManaCase{"O", KeyCode::O, 700, 13, 100},
                                         ManaCase{"L", KeyCode::L, 800, 14, 800},
                                         ManaCase{"LShort", KeyCode::L, 799, 0, 799},
                                         ManaCase{"KNoMana", KeyCode::K, 0, 0, 0},
                                         ManaCase{"ONoMana", KeyCode::O, 0, 0, 0},
                                         ManaCase{"LNoMana", KeyCode::L, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AttackKeys, WithoutManaJStillWorks) {
    Fight f;
    f.me.object().GetComponent<game::ManaManager>()->CurrentMana = 0;
    f.PressWhenIdle(KeyCode::J);
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_TRUE(f.started[0] == 1 || f.started[0] == 9);
}

// Holding K repeats attack 4 as soon as the previous one ended, paying each time.
TEST(AttackKeys, HeldKRepeatsTheAttackAndPaysEachTime) {
    Fight f;
    auto& mana = *f.me.object().GetComponent<game::ManaManager>();
    mana.CurrentMana = mana.TotalMana;
    f.stage.Hold(KeyCode::K, 1, 60);
    f.stage.Frames(61);
    ASSERT_GE(f.started.size(), 2u);
    EXPECT_EQ(f.started, std::vector<int>(f.started.size(), 4));
    EXPECT_EQ(mana.CurrentMana, mana.TotalMana - 300 * static_cast<int>(f.started.size()));
}

TEST(AttackState, TheLastIdOutlivesItsEnd) {
    Fight f;
    f.PressWhenIdle(KeyCode::J);
    int id = f.started.at(0);
    EXPECT_EQ(f.me.CurrentAttack, id);
    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.me.CurrentAttack == 0; }));
    EXPECT_EQ(f.me.DefCurrentAttack, id);
    EXPECT_EQ(f.me.anim->GetInteger("Attacks"), 0);
}

}  // namespace
