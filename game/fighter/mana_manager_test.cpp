// Mana: spending only what there is, the cap, the shares a hit hands out, the
// owned fighter showing the special buttons, and the overhead bar of the others.
#include "game/fighter/mana_manager.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/setting_controller.hpp"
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

// Every special button auto-hides here: K costs 300, O 600 and L 800 in
// both characters' tables, and the own fighter starts with 500.
TEST(ManaOnStage, TheOwnedFightersManaShowsTheSpecialButtonsItPaysFor) {
    duel::test::FighterStage stage;
    engine::Canvas& canvas = engine::Canvas::Create(stage.world(), "Touch Controls");
    SettingController& layout = SettingController::CreateFightControls(canvas.rect());
    for (auto& [name, hide] : SettingController::AutoHideKeys)
        hide = true;
    Controller& me = stage.SpawnPlayer("SwordMaster", -2);
    Controller& bot = stage.SpawnOpponent("Shadow", 2);
    stage.Frames(1);
    EXPECT_EQ(SettingController::config.Get(), me.config.Get()) << "the own fighter's costs";
    auto shown = [&] {
        std::string out;
        for (engine::Object* button :
             {layout.ButtonK.Get(), layout.ButtonO.Get(), layout.ButtonL.Get()})
            out += button->ActiveSelf() ? '1' : '0';
        return out;
    };
    EXPECT_EQ(shown(), "100") << "as the fighter starts: only K is paid for";
    me.mn->Plus(500);
    EXPECT_EQ(shown(), "111");
    me.mn->UseMana(650);
    EXPECT_EQ(shown(), "100");
    me.mn->Plus(300);
    EXPECT_EQ(shown(), "110");
    me.mn->ChangeMana(0);  // a copy's mirror call does not refresh the buttons...
    me.mn->ReloadMana();   // ...the round start does
    EXPECT_EQ(shown(), "000");
    bot.mn->Plus(1000);  // the bot's fighter is not owned: its mana shows no buttons
    bot.mn->UseMana(10);
    EXPECT_EQ(shown(), "000");
    SettingController::config = nullptr;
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
