// The profile pop-up drawn from the session or from another player's record:
// the win rate's cut, the level's progress, the badge of every rank family, and
// the texts after a language switch.
#include "game/social/information.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/top_ui.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/screen_fixture.hpp"

namespace game {
namespace {
using nlohmann::json;

TEST(WinPercentText, IsTheSinglePrecisionRateCutToFiveCharacters) {
    struct Case {
        int wins, matches;
        const char* text;
    } cases[] = {
        {0, 0, "0"},
        {1, 3, "33.33"},
        {2, 3, "66.66"},
        {1, 4, "25"},
        {3, 3, "100"},
        {0, 5, "0"},
        {1, 7, "14.28"},
        {1, 3000, "0.033"},
        // So small a rate would be written with an exponent; the cut must not
        // turn it into a rate of several percent.
        {1, 100000000, "0.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Information::WinPercentText(c.wins, c.matches), c.text)
            << c.wins << " of " << c.matches;
}

class InformationTest : public duel::test::ScreenFixture {
protected:
    InformationTest() {
        UserInfomation::UserID = "1001";
        UserInfomation::UserIDFake = "5150";
        UserInfomation::UserName = "Ann";
        UserInfomation::Exp = 825;  // level 4, 300 of its 600
        UserInfomation::Rank = 650;
        UserInfomation::Wins = 2;
        UserInfomation::Losses = 1;
        Library::JsonBackpack = json::array({
            {{"ItemID", "a"}, {"Name", "SwordMaster"}, {"Type", "Character"}},
            {{"ItemID", "b"}, {"Name", "Shadow"}, {"Type", "Character"}},
            {{"ItemID", "c"}, {"Name", "Energy Stone lv.1"}, {"Type", "Stone"}},
        });
        info = &Information::Create(world);
    }
    float BarScale() const { return info->Bar->transform().LocalScale().x; }

    Information* info = nullptr;
};

TEST_F(InformationTest, OwnProfileComesFromTheSessionAndSurvivesAnotherPlayersLevel) {
    info->OnShow();
    EXPECT_TRUE(info->isShowing);
    EXPECT_TRUE(info->Popup->ActiveSelf());
    EXPECT_EQ(info->TextName->text, "Name: Ann");
    EXPECT_EQ(info->TextID->text, "ID: 5150");
    EXPECT_EQ(info->TextLevel->text, "Level 4");
    EXPECT_EQ(info->TextPercent->text, "300/600");
    EXPECT_FLOAT_EQ(BarScale(), 0.5f);
    EXPECT_EQ(info->NumberMatches->text, "3");
    EXPECT_EQ(info->NumberWins->text, "2");
    EXPECT_EQ(info->NumberLoses->text, "1");
    EXPECT_EQ(info->WinPercent->text, "66.66%");
    EXPECT_EQ(info->NumberCharacters->text, "2");
    EXPECT_EQ(info->TextRank->text, "Gold IV");
    EXPECT_EQ(info->Rank->sprite, "Ranks/Gold");
    EXPECT_EQ(info->TextWinPercent->text, "Win rate");

    // A high-level player's thresholds are not the player's own.
    info->Show({"1007", "Mountain King", 40000, 2150, 0, 0, 1});
    EXPECT_EQ(info->TextLevel->text, "Level 10");
    EXPECT_EQ(info->WinPercent->text, "0%");
    EXPECT_EQ(info->Rank->sprite, "Ranks/Master");
    info->OnShow();
    EXPECT_EQ(info->TextPercent->text, "300/600");
    EXPECT_FLOAT_EQ(BarScale(), 0.5f);

    // A language switch redraws the open profile.
    ASSERT_TRUE(Languages::SwitchLanguage("VI"));
    EXPECT_EQ(info->TextTitle->text, Languages::Current::UI::Information());
    EXPECT_EQ(info->TextName->text, Languages::Current::UI::Name() + ": Ann");
    EXPECT_NE(info->TextName->text, "Name: Ann");
}

TEST_F(InformationTest, EachRankFamilyHasItsBadge) {
    struct Case {
        int points;
        const char* badge;
    } cases[] = {
        {0, "Ranks/Bronze"},     {299, "Ranks/Bronze"},   {300, "Ranks/Silver"},
        {650, "Ranks/Gold"},     {999, "Ranks/Gold"},     {1000, "Ranks/Platinum"},
        {1500, "Ranks/Diamond"}, {1999, "Ranks/Diamond"}, {2000, "Ranks/Master"},
        {90000, "Ranks/Master"},
    };
    for (const Case& c : cases) {
        info->Show({"1009", "Kai", 0, c.points, 1, 1, 1});
        EXPECT_EQ(info->GetIconRank(), c.badge) << c.points;
        EXPECT_EQ(info->Rank->sprite, c.badge) << c.points;
    }
}

// A menu run without the game server: both screens tell the player instead of
// failing inside the request.
TEST_F(InformationTest, WithoutTheServerBothScreensTellThePlayer) {
    std::string lost = RequestFailure{RequestFailure::Reason::ConnectionLost, {}}.PlayerText();
    TopUI& top = TopUI::Create(world);
    top.OnShow();
    EXPECT_FALSE(top.IsWaiting());
    EXPECT_TRUE(top.Popup->ActiveSelf());
    ASSERT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(MsgBox::textUI->text, lost);
    MsgBox::Close();
    world.Frames(60);

    Information::OpenPlayer(world, "1002", nullptr);
    EXPECT_TRUE(MsgBox::isShowing);
    world.Frames(1);
    EXPECT_FALSE(Information::instance) << "nothing to show of the player";
}

}  // namespace
}  // namespace game
