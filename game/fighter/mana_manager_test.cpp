// Mana: spending only what there is, the cap, the shares a hit hands out, the
// owned fighter telling the control layout, and the overhead bar of the others.
#include "game/fighter/mana_manager.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.hpp"
#include "game/fighter/controller.hpp"
#include "tests/support/fighter_stage.hpp"

namespace game {
namespace {

class Mana : public testing::Test {
protected:
    engine::World world;
    ManaManager& mana = world.CreateObject("Fighter")->AddComponent<ManaManager>();
};

TEST_F(Mana, IsSpentOnlyWhenThereIsEnough) {
    struct Case {
        int cost;
        bool spent;
        int left;
    };
    for (const Case& c : {Case{500, true, 0}, Case{501, false, 500}, Case{0, true, 500}}) {
        SCOPED_TRACE(c.cost);
        mana.CurrentMana = 500;
        EXPECT_EQ(mana.CheckMana(c.cost), c.spent);
        EXPECT_EQ(mana.UseMana(c.cost), c.spent);
        EXPECT_EQ(mana.CurrentMana, c.left);
    }
}

TEST_F(Mana, NeverRisesAboveTheTotal) {
    mana.Plus(400);
    EXPECT_EQ(mana.CurrentMana, 900);
    mana.Plus(400);
    EXPECT_EQ(mana.CurrentMana, 1000);
}

TEST_F(Mana, AHitHandsTheVictimTenThousandthsAndTheAttackerEightThousandthsOfItsShare) {
    struct Case {
        int damage, totalHealth;
        bool victim;
        std::vector<int> handed;
    };
    const Case cases[] = {
        {50, 1000, true, {500}}, {50, 1000, false, {400}}, {7, 3000, true, {23}},
        {7, 3000, false, {18}},  {50, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.damage << " of " << c.totalHealth);
        std::vector<int> handed;
        mana.CallbackPlusMana = [&](int value) { handed.push_back(value); };
        mana.PlusMana(c.damage, c.totalHealth, c.victim);
        EXPECT_EQ(handed, c.handed);
    }
    mana.CallbackPlusMana = nullptr;
    mana.PlusMana(50, 1000, true);  // no move set to take it: nothing happens
    EXPECT_EQ(mana.CurrentMana, 500);
}

TEST(ManaOnStage, TheOwnedFighterTellsTheControlLayoutAfterEveryChange) {
    std::vector<int> shown;
    ManaManager::HandleHideKeys = [&](ManaManager& m) { shown.push_back(m.CurrentMana); };
    {
        duel::test::FighterStage stage;
        Controller& me = stage.SpawnPlayer("SwordMaster", -2);
        Controller& bot = stage.SpawnOpponent("Shadow", 2);
        stage.Frames(1);
        EXPECT_EQ(shown, (std::vector<int>{500})) << "once when the fighter starts";
        me.mn->UseMana(100);
        me.mn->Plus(50);
        me.mn->ReloadMana();
        bot.mn->UseMana(100);  // the bot's fighter is not owned: no buttons for it
        bot.mn->Plus(50);
        EXPECT_EQ(shown, (std::vector<int>{500, 400, 450, 450}));
    }
    ManaManager::HandleHideKeys = nullptr;
}

TEST(ManaOnStage, AFighterNotOwnedShowsItsManaInItsOverheadBar) {
    duel::test::FighterStage stage;
    stage.SpawnPlayer("SwordMaster", -2);
    Controller& bot = stage.SpawnOpponent("Shadow", 2);
    stage.Frames(1);
    ASSERT_TRUE(bot.mn->ManaBar);
    bot.mn->CurrentMana = 250;
    stage.Frames(1);
    EXPECT_FLOAT_EQ(bot.mn->ManaBar->transform().LocalScale().x, 0.25f);
    bot.mn->CurrentMana = 1200;  // set by a peer past the total: the bar stays full
    stage.Frames(1);
    EXPECT_FLOAT_EQ(bot.mn->ManaBar->transform().LocalScale().x, 1);
}

}  // namespace
}  // namespace game
