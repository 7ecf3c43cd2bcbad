// Session holders: levels and ranks, the profile, the room's player list,
// stored preferences and the picture helpers.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <climits>

#include "engine/core/resources.hpp"
#include "engine/prefs/prefs.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {
using nlohmann::json;

// Gives each test a world with its own data folder and the default settings. dir_ must stay
// declared before world_: the world's options are made from it, and members are destroyed in
// reverse order, so the world goes first.
class SessionTest : public testing::Test {
protected:
    SessionTest() : world_(Options(dir_)) {
        // These holders keep their state in statics, which would otherwise carry over from one
        // test to the next.
        Library::Reset();
        UserInfomation::Reset();
        Level::Reset();
    }
    static engine::WorldOptions Options(const duel::test::TempDir& dir) {
        engine::WorldOptions options;
        options.dataDir = dir.str();
        options.settings = *engine::Resources::ReadJson("settings/defaults.json");
        return options;
    }
    duel::test::TempDir dir_;
    engine::World world_;
};

// The upper end of a level is 75 × (2^level − 1) and still belongs to it: 75 is level 1 and 76 is
// level 2. For level 25 it is 2516582325, more than a 32-bit int holds, hence the int64_t bounds.
TEST(Level, LevelsFromExperience) {
    struct Case {
        int exp, level;
        int64_t lower, upper;
    };
    const Case cases[] = {
        {0, 1, 0, 75},
        {75, 1, 0, 75},
        {76, 2, 75, 225},
        {225, 2, 75, 225},
        {226, 3, 225, 525},
        {4726, 7, 4725, 9525},
        {38325, 9, 19125, 38325},
        {1258291126, 25, 1258291125, 2516582325},
        {INT_MAX, 25, 1258291125, 2516582325},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Level::GetCurrentLevel(c.exp), c.level) << c.exp;
        // GetCurrentLevel also leaves the bounds of the level it found in these statics, so they
        // must be read before the next call.
        EXPECT_EQ(Level::CurrentLevelExp, c.lower) << c.exp;
        EXPECT_EQ(Level::NextLevelExp, c.upper) << c.exp;
    }
}

TEST(Level, OwnProgressIsComputedAfterAFriendsLevel) {
    UserInfomation::Exp = 50;
    Level::GetCurrentLevel(100000);  // a friend's level leaves other thresholds behind
    // The own 50 points lie in level 1, which spans 0 to 75; the bounds left by 100000 must not be
    // used. The pair holds the level's span, then the points gained within it.
    EXPECT_DOUBLE_EQ(Level::GetCurrentPercent(), 50.0 / 75.0);
    EXPECT_EQ(Level::GetCurrentExpInTotal(), (std::array<int64_t, 2>{75, 50}));
    UserInfomation::Exp = 75;
    // 75 is the top of level 1, so the bar is full rather than empty at the start of level 2.
    EXPECT_DOUBLE_EQ(Level::GetCurrentPercent(), 1.0);
    UserInfomation::Exp = 0;
    EXPECT_DOUBLE_EQ(Level::GetCurrentPercent(), 0.0);
}

// Below Master each rank spans 100 points and the remainder is shown: 650 is Gold 4 with 50.
// Master begins at 2000 and has no such limit, so 2150 leaves 150.
TEST(Level, RanksFromRankPoints) {
    struct Case {
        int points;
        RankAndPoint rankAndPoint;
        const char* name;
    };
    const Case cases[] = {
        {2150, {Ranks::Master, 150}, "Master"},
        {99, {Ranks::Bronze_3, 99}, "Bronze 3"},
        {100, {Ranks::Bronze_2, 0}, "Bronze 2"},
        {650, {Ranks::Gold_4, 50}, "Gold 4"},
        {1999, {Ranks::Diamond_1, 99}, "Diamond 1"},
        {-150, {Ranks::Bronze_3, -150}, "Bronze 3"},  // never a rank below the lowest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Level::GetCurrentRankAndPoint(c.points), c.rankAndPoint) << c.points;
        EXPECT_EQ(Level::GetRankAsString(c.points), c.name) << c.points;
    }
}

TEST_F(SessionTest, PlayersInRoomAreListedOnce) {
    auto first = std::make_shared<Picture>(1, 1, Rgba{1, 1, 1, 255});
    auto second = std::make_shared<Picture>(1, 1, Rgba{2, 2, 2, 255});
    Library::AddInfoPlayer("7", "Ann", 100, first, 0);  // works before the list exists
    // The id is already listed, so the new name, experience, team and avatar are all ignored.
    Library::AddInfoPlayer("7", "Other", 5, second, 1);
    Library::AddInfoPlayer("9", "Bob", 300, second, 1);
    EXPECT_EQ(Library::JsonInfoPlayersInRoom,
              json::parse(R"([{"ID":"7","Name":"Ann","Exp":100,"team":0},
                              {"ID":"9","Name":"Bob","Exp":300,"team":1}])"));
    // Compares pointers: the picture must be the very one given first, not an equal copy.
    EXPECT_EQ(Library::AvatarPlayersInRoom.at("7"), first);

    // Removing a player must clear both the list entry and the avatar, which are held apart.
    Library::ClearInfoPlayerInRoom("7");
    EXPECT_EQ(Library::JsonInfoPlayersInRoom.size(), 1u);
    EXPECT_EQ(Library::AvatarPlayersInRoom.count("7"), 0u);
    Library::ClearInfoPlayersInRoom();
    // A cleared list is an empty array, not null.
    EXPECT_EQ(Library::JsonInfoPlayersInRoom, json::array());
    EXPECT_TRUE(Library::AvatarPlayersInRoom.empty());
}

TEST_F(SessionTest, DisplayedIdsGoThroughTheDigitPermutation) {
    // Each digit is an index into the string at the right: 1 gives 5, 2 gives 1, 3 gives 4. Other
    // characters are dropped.
    EXPECT_EQ(UserInfomation::GetIDFake("1a2-3"), "514");  // "0514829736"
    UserInfomation::Set("123", "Ann");
    EXPECT_EQ(UserInfomation::UserIDFake, "514");
    // Computed afresh, 999 would give "666".
    UserInfomation::Set("999", "Ann");  // computed once, while it is empty
    EXPECT_EQ(UserInfomation::UserID, "999");
    EXPECT_EQ(UserInfomation::UserIDFake, "514");
}

TEST_F(SessionTest, ProfileFromSignInIsPublishedToTheRoom) {
    // Larger than the published size on purpose, so that the 32 × 32 check below proves the
    // scaling.
    Library::Avatar = std::make_shared<Picture>(64, 64, Rgba{200, 30, 30, 255});
    json published;
    std::string nickName;
    // Catches what would go to the room, so the same properties can be read back below as another
    // player's.
    UserInfomation::PublishLocalPlayer = [&](const json& properties, const std::string& name) {
        published = properties;
        nickName = name;
    };
    json profile = {{"UserID", "42"}, {"UserName", "Ann"}, {"Coins", 10}, {"Diamond", 2},
                    {"Exp", 80},      {"Rank", 650},       {"Wins", 3},   {"Losses", 1}};
    ASSERT_TRUE(UserInfomation::Set(profile));
    // 4 gives 8 and 2 gives 1 in the digit permutation.
    EXPECT_EQ(UserInfomation::UserIDFake, "81");
    EXPECT_EQ(UserInfomation::Diamond, 2);
    EXPECT_EQ(UserInfomation::Losses, 1);
    EXPECT_EQ(nickName, "Ann");

    PublishedPlayer other = UserInfomation::GetInformationOtherPlayer(published);
    EXPECT_EQ(other.ID, "42");
    EXPECT_EQ(other.Exp, 80);
    EXPECT_EQ(other.Rank, 650);
    // The stream reads straight from other.Avatar without a copy, and the JPEG loader does not
    // close it, hence the separate close.
    SDL_RWops* rw = SDL_RWFromConstMem(other.Avatar.data(), int(other.Avatar.size()));
    SDL_Surface* avatar = IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->w, 32);
    EXPECT_EQ(avatar->h, 32);
    SDL_FreeSurface(avatar);

    // 1.5 is neither an integer nor a text, so it is wrong for both members. The new UserID shows
    // that a refused profile leaves the old id in place.
    for (const char* broken : {"Coins", "UserName"}) {
        json bad = profile;
        bad["UserID"] = "43";
        bad[broken] = 1.5;
        EXPECT_FALSE(UserInfomation::Set(bad)) << broken;
        EXPECT_EQ(UserInfomation::UserID, "42") << broken;
    }
    EXPECT_FALSE(UserInfomation::Set(json::array()));
}

// The defaults are read first, before anything has been stored.
TEST_F(SessionTest, PreferencesHaveDefaultsAndSurviveARestart) {
    EXPECT_EQ(Library::CurrentLanguage(), "");
    EXPECT_FALSE(Library::CompletedTutorial());
    EXPECT_FALSE(Library::isRated());
    EXPECT_FALSE(Library::isPlayed());
    EXPECT_FLOAT_EQ(Library::GetMainAudioVolume(), 0.4f);
    EXPECT_FLOAT_EQ(Library::GetAudioVolume(), 1.f);

    Library::CurrentLanguage("VI");
    Library::CompletedTutorial(true);
    Library::isRated(true);
    Library::SetMainAudioVolume(0.25f);
    world_.Frame(1.f / 60);  // written at the end of the frame

    // Opens the file on its own, so the values are known to be on disk and not just in the running
    // world's memory.
    engine::PrefsStore stored(dir_.path() / "prefs.json");
    EXPECT_EQ(stored.GetString("CurrentLanguage"), "VI");
    EXPECT_EQ(stored.GetInt("CompletedTutorial"), 1);
    EXPECT_EQ(stored.GetInt("isReted"), 1);
    // Reading the default of isPlayed above must not have stored it.
    EXPECT_FALSE(stored.HasKey("isPlayed"));
    EXPECT_FLOAT_EQ(stored.GetFloat("MainAudioVolume"), 0.25f);

    stored.SetInt("CompletedTutorial", 7);  // any non-zero value is true
    stored.Save();
    // A second world on the same folder plays the part of the restart.
    engine::World restarted(Options(dir_));
    EXPECT_TRUE(Library::CompletedTutorial());
    EXPECT_EQ(Library::CurrentLanguage(), "VI");
}

// Accepts # with six or eight hex digits; with six, alpha is 1. A missing #, a wrong digit, a
// wrong length or an empty text gives white instead of an error.
TEST(Library, HexColours) {
    struct Case {
        const char* text;
        engine::Color color;
    };
    const Case cases[] = {
        {"#969696FF", {150 / 255.f, 150 / 255.f, 150 / 255.f, 1}},
        {"#9F9B9BFF", {159 / 255.f, 155 / 255.f, 155 / 255.f, 1}},
        {"#ff000080", {1, 0, 0, 128 / 255.f}},
        {"#00FF00", {0, 1, 0, 1}},
        {"969696", engine::Color::White()},
        {"#GG0000", engine::Color::White()},
        {"#12345", engine::Color::White()},
        {"", engine::Color::White()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Library::HexToColor(c.text), c.color) << c.text;
}

TEST(Library, ScaleTextureSamplesBilinearly) {
    Picture source(2, 1);
    source.At(0, 0) = {0, 0, 0, 255};
    source.At(1, 0) = {255, 255, 255, 255};
    Picture wide = Library::ScaleTexture(source, 4, 1);
    ASSERT_EQ(wide.width, 4);
    ASSERT_EQ(wide.height, 1);
    // Target x samples u = x / 4; the source's texel centres sit at u = 0.25 and 0.75.
    std::vector<uint8_t> reds;
    for (const Rgba& p : wide.pixels)
        reds.push_back(p.r);
    // x = 0 lies before the first centre and x = 1 on it, so both are 0. x = 2 is halfway, 127.5
    // rounded to 128, and x = 3 meets the second centre at 255.
    EXPECT_EQ(reds, (std::vector<uint8_t>{0, 0, 128, 255}));

    // One colour must survive scaling unchanged in every channel, even at the uneven ratio 64 to
    // 17.
    Picture uniform(64, 64, Rgba{10, 20, 30, 40});
    Picture small = Library::ScaleTexture(uniform, 32, 17);
    EXPECT_EQ(small.pixels, std::vector<Rgba>(32 * 17, Rgba{10, 20, 30, 40}));
    // An empty source still gives a picture of the full target size, 3 × 3 = 9 pixels.
    EXPECT_TRUE(Library::ScaleTexture(Picture(), 3, 3).pixels.size() == 9);
}

}  // namespace
}  // namespace game
