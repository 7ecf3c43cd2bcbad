// The level-up and rank-up popup, and the rank icon.
#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "game/server/icon_ranks.hpp"
#include "game/server/localised_text.hpp"
#include "game/server/up.hpp"
#include "game/server/user_infomation.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {

// Up and UserInfomation keep their state in statics, so the constructor resets both; otherwise one
// test's level or rank would decide what the next one announces. Tests set those statics first and
// call Visit afterwards.
class UpTest : public testing::Test {
protected:
    UpTest() : world_(Options()) {
        Up::Reset();
        UserInfomation::Reset();
        // Echoes section and key, so an expected text such as "UI/Accept" shows which entry was
        // asked for without any real translation.
        LocalisedText::SetLookup([](std::string_view section, std::string_view key) {
            return std::string(section) + "/" + std::string(key);
        });
        rating_ = world_.CreateObject("Rating");
        // Starts inactive, so finding it active later proves that closing the popup switched it
        // on.
        rating_->SetActive(false);
    }
    ~UpTest() override { LocalisedText::SetLookup(nullptr); }
    engine::WorldOptions Options() {
        engine::WorldOptions options;
        options.dataDir = dir_.str();
        return options;
    }
    // Opens the popup as a visit of the main menu does.
    Up& Visit() {
        engine::Object* popup = world_.CreateObject("Up");
        Up& up = popup->AddComponent<Up>();
        up.ratingPrompt = rating_;
        popupRef_ = popup;
        // One frame lets the popup compare the stored level and rank with the profile and pick its
        // first state.
        world_.Frame(1.f / 60);
        return up;
    }
    // Both halves matter: the popup object is gone, and the prompt was handed its turn.
    bool Closed() const { return !popupRef_ && rating_->ActiveSelf(); }

    // Must stay above world_: members are built in declaration order, and world_'s initialiser
    // calls Options(), which reads this directory.
    duel::test::TempDir dir_;
    engine::World world_;
    engine::Object* rating_;
    engine::Ref<engine::Object> popupRef_;
};

TEST_F(UpTest, FirstVisitOnlyLearnsWhereThePlayerStands) {
    UserInfomation::Exp = 100;   // level 2
    UserInfomation::Rank = 650;  // Gold 4
    Visit();
    EXPECT_TRUE(Closed());  // without playing anything
    EXPECT_EQ(Up::CurrentLevel, 2);
    EXPECT_EQ(Up::CurrentRank, Ranks::Gold_4);
}

// Silver 1 to Gold 4 is a single step up, hence "+1" in the title. The level is stored as soon as
// its announcement starts.
TEST_F(UpTest, LevelUpThenRankUp) {
    Up::CurrentLevel = 1;
    Up::CurrentRank = Ranks::Silver_1;
    UserInfomation::Exp = 100;
    UserInfomation::Rank = 650;
    Up& up = Visit();
    EXPECT_EQ(up.playing, "Level up");
    EXPECT_EQ(Up::CurrentLevel, 2);

    up.OnLevelUpEnd();
    EXPECT_EQ(up.playing, "Rank up");
    EXPECT_EQ(up.title, "UI/Ranking +1");
    EXPECT_EQ(up.acceptLabel, "UI/Accept");
    EXPECT_EQ(up.rankLabel, "Ranks/Gold_4");
    EXPECT_FALSE(up.levelUpTextShown);
    world_.Frame(1.f / 60);
    EXPECT_FALSE(Closed());  // waits for the accept button

    up.OnAccept();
    world_.Frame(1.f / 60);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Up::CurrentRank, Ranks::Gold_4);
}

TEST_F(UpTest, LevelUpWithoutRankChangeClosesAfterTheAnimation) {
    Up::CurrentLevel = 1;
    Up::CurrentRank = Ranks::Gold_4;
    UserInfomation::Exp = 100;
    UserInfomation::Rank = 650;
    Up& up = Visit();
    up.OnLevelUpEnd();
    world_.Frame(1.f / 60);
    EXPECT_TRUE(Closed());
}

// 650 points give Gold 4, one step below the stored Gold 3. A drop uses the same "Rank up" state,
// and only the title's sign tells the two apart.
TEST_F(UpTest, RankDownWithoutLevelUp) {
    Up::CurrentLevel = 2;
    Up::CurrentRank = Ranks::Gold_3;
    UserInfomation::Exp = 100;
    UserInfomation::Rank = 650;
    Up& up = Visit();
    EXPECT_EQ(up.playing, "Rank up");
    EXPECT_EQ(up.title, "UI/Ranking -1");
    // OnLevelUpEnd has not run on this path, so the flag keeps its value, unlike after a level-up.
    EXPECT_TRUE(up.levelUpTextShown);
}

TEST_F(UpTest, NothingNewClosesAtOnce) {
    Up::CurrentLevel = 2;
    Up::CurrentRank = Ranks::Gold_4;
    UserInfomation::Exp = 100;
    UserInfomation::Rank = 650;
    Visit();
    EXPECT_TRUE(Closed());
}

TEST_F(UpTest, RankIconsByFamily) {
    struct Case {
        int points;
        const char* name;
        int icon;
    };
    const Case cases[] = {{0, "Bronze 3", 0},      {350, "Silver 3", 1},   {650, "Gold 4", 2},
                          {1000, "Platinum 5", 3}, {1500, "Diamond 5", 4}, {2400, "Master", 5}};
    for (const Case& c : cases) {
        UserInfomation::Rank = c.points;
        IconRanks& icon = world_.CreateObject("Icon")->AddComponent<IconRanks>();
        icon.Ranks = {"Bronze", "Silver", "Gold", "Platinum", "Diamond", "Master"};
        world_.Frame(1.f / 60);
        EXPECT_EQ(icon.NameOfRank, c.name) << c.points;
        EXPECT_EQ(icon.iconIndex, c.icon) << c.points;
        // The image is the entry at iconIndex: 650 points give index 2 and so "Gold".
        EXPECT_EQ(icon.image, icon.Ranks[c.icon]) << c.points;
    }
}

// The player's own 2400 points would read "Master", so an icon that ignored info would fail here.
TEST_F(UpTest, RankIconOfAPlayerRecordWaitsForSetRank) {
    UserInfomation::Rank = 2400;
    IconRanks& icon = world_.CreateObject("Icon")->AddComponent<IconRanks>();
    icon.info = 650;
    world_.Frame(1.f / 60);
    EXPECT_EQ(icon.NameOfRank, "");
    icon.SetRank();
    EXPECT_EQ(icon.NameOfRank, "Gold 4");
    EXPECT_EQ(icon.iconIndex, 2);
}

}  // namespace
}  // namespace game
