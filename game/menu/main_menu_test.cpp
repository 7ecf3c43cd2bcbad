// The main menu as a player meets it: the panel's numbers, the character's
// idle, the ping colours, the messages left by the last match, the back key,
// the lost game server, and the entries of the feature screens.
#include "game/menu/main_menu.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/items/info_character.hpp"
#include "game/items/shop.hpp"
#include "game/server/icon_ranks.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/up.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/screen_fixture.hpp"

namespace game {
namespace {
using engine::KeyCode;
using Texts = Languages::Current;

// Each pair of rows sits on a place where the result changes. The expected tiers fit half the
// level rounded up and at least 1: levels 1 and 2 give 1, 5 gives 3, 10 gives 5 and 11 gives 6,
// while level 0 is lifted from 0 to 1.
TEST(MainMenuFormats, NumbersLevelsAndTiers) {
    struct Amount {
        int value;
        const char* shown;
    };
    for (Amount c : {Amount{3, "03"}, {0, "00"}, {42, "42"}, {1500, "1500"}})
        EXPECT_EQ(MainMenu::AmountText(c.value), c.shown) << c.value;

    struct Tier {
        int level;
        const char* label;
        int tier;
    };
    // The labels are padded to two digits like the amounts, so 9 and 10 show both sides of the
    // padding.
    for (Tier c : {Tier{0, "Lv.00", 1},
                   {1, "Lv.01", 1},
                   {2, "Lv.02", 1},
                   {5, "Lv.05", 3},
                   {9, "Lv.09", 5},
                   {10, "Lv.10", 5},
                   {11, "Lv.11", 6}}) {
        EXPECT_EQ(MainMenu::LevelText(c.level), c.label);
        EXPECT_EQ(MainMenu::AppearanceTier(c.level), c.tier) << "level " << c.level;
    }
}

// A signed-in player (level 5, a level-5 Shadow) on the menu scene.
class MainMenuTest : public duel::test::ScreenFixture {
protected:
    // The profile lives in static members, so it has to be filled before Visit builds a menu that
    // reads it. Each test starts from these values, whatever the previous one changed.
    MainMenuTest() {
        UserInfomation::UserName = "Kestrel";
        UserInfomation::Exp = 1500;
        UserInfomation::Coins = 3;
        UserInfomation::Diamond = 1500;
        Library::CurrentCharacter = Characters::Shadow;
        Library::LevelCharacter = 5;
    }
    ~MainMenuTest() override {
        // what the test left pending runs before these stores go
        world.Frames(1);
        // Up remembers the level across visits in static state; forgetting it makes the next
        // test's first visit a first visit again.
        Up::Reset();
        // The disconnect handler is shared static state too, and would otherwise outlive the world
        // of this test.
        SocketServer::SocketServerDisconnected() = nullptr;
    }

    // Loads the scene by name, so the registered builder runs as in the game, and then gives the
    // menu two frames to start and draw. A second call replaces the scene, so a reference from an
    // earlier call must not be used after it.
    MainMenu& Visit() {
        world.LoadScene(MainMenu::kSceneName);
        world.FlushSceneLoads();
        world.Frames(2);
        EXPECT_NE(MainMenu::instance, nullptr);
        return *MainMenu::instance;
    }
    // The key stays down for one frame and up for the next, so the menu sees one complete press
    // and a second Key call counts as a new one.
    void Key(KeyCode code) {
        auto& input = engine::Input::Of(world);
        input.SetKey(engine::InputSource::Keyboard, code, true);
        world.Frames(1);
        input.SetKey(engine::InputSource::Keyboard, code, false);
        world.Frames(1);
    }
    // Goes through the real pointer path: the centre of the button is turned from canvas to screen
    // coordinates, then pressed and released in separate frames. Unlike a direct OpenFeature call,
    // this also proves that the button is wired to its entry.
    void Click(engine::Button& button) {
        auto& rect = *button.object().GetComponent<engine::RectTransform>();
        engine::Vec2 at = rect.RootCanvas()->CanvasToScreen(rect.CanvasRect().Center());
        auto& touch = engine::TouchInput::Of(world);
        touch.PointerDown(engine::kMousePointer, at);
        world.Frames(1);
        touch.PointerUp(engine::kMousePointer, at);
        world.Frames(1);
    }
    // Lets an answered box finish hiding.
    void Settle() { world.Frames(30); }
    // The placeholder lets a comparison fail with a readable message when no box is up, instead of
    // reading a null text.
    std::string BoxText() const {
        return MsgBox::isShowing && MsgBox::textUI ? MsgBox::textUI->text : "<no box>";
    }
    MainMenu::Entry* EntryNamed(MainMenu& menu, const std::string& name) {
        for (MainMenu::Entry& entry : menu.entries)
            if (entry.name == name) return &entry;
        return nullptr;
    }
};

TEST_F(MainMenuTest, PanelShowsTheProfile) {
    MainMenu& menu = Visit();
    EXPECT_EQ(menu.Nickname->text, "Kestrel");
    EXPECT_EQ(menu.Coins->text, "03");
    EXPECT_EQ(menu.Diamond->text, "1500");
    EXPECT_EQ(menu.TextLevel->text, "Lv.05");
    // 1500 experience is 375 of level 5's 1200 (1126 to 2325).
    EXPECT_NEAR(menu.LevelBar->transform().LocalScale().x, 375.0 / 1200, 1e-6);

    // The old total is 7 so that replacing can be told from adding: the call must leave 250, not
    // 257. The coins beside it must stay as they were.
    UserInfomation::Diamond = 7;
    menu.UpdateCoinsOrGems(250, true);
    EXPECT_EQ(UserInfomation::Diamond, 250);
    EXPECT_EQ(menu.Diamond->text, "250");
    EXPECT_EQ(menu.Coins->text, "03");
    // The shop and the free coins report new totals through the menu's hook.
    Shop::SetTotal(180, false);
    EXPECT_EQ(UserInfomation::Coins, 180);
    EXPECT_EQ(menu.Coins->text, "180");
}

// The profile's level 5 gives tier 3, hence the set "Shadow 3". If a frame lasts a sixtieth of a
// second, 22 frames are about 0.37 s, just past one swap, and the next 21 reach the second.
TEST_F(MainMenuTest, CharacterIdlesBetweenTheTwoFramesOfItsTierSet) {
    MainMenu& menu = Visit();
    engine::Image& picture = *menu.IconPlayers[0];
    EXPECT_TRUE(picture.Enabled());
    EXPECT_EQ(picture.sprite, "Sprites/Shadow 3/Idle_0");
    world.Frames(22);  // past 0.35 s
    EXPECT_EQ(picture.sprite, "Sprites/Shadow 3/Idle_1");
    world.Frames(21);
    EXPECT_EQ(picture.sprite, "Sprites/Shadow 3/Idle_0");
}

TEST_F(MainMenuTest, LevelsWithoutTheirOwnSetStillDrawTheCharacter) {
    struct Case {
        int level;
        const char* frame;
    };
    MainMenu& menu = Visit();
    // 0: a backpack whose only character is inactive; 11: past the sets drawn.
    for (Case c : {Case{0, "Sprites/SwordMaster 1/Idle_0"}, {11, "SwordMaster/Idle_0"}}) {
        menu.SetPlayer(0, "SwordMaster", c.level, true);
        EXPECT_EQ(menu.IconPlayers[0]->sprite, c.frame) << "level " << c.level;
        // The view creates this picture with size zero, so its height has to come from drawing a
        // frame.
        EXPECT_GT(menu.IconPlayers[0]->rect().Size().y, 0) << "level " << c.level;
    }
}

TEST_F(MainMenuTest, PingIndicatorColourFollowsTheLimits) {
    MainMenu& menu = Visit();
    struct Case {
        int ping;
        PingQuality quality;
        engine::Color MainMenu::*colour;
    };
    // Both sides of each limit are tried, because the limits are exclusive: 199 is still good and
    // 200 already fair, 319 is fair and 320 poor.
    const Case cases[] = {{199, PingQuality::Good, &MainMenu::GoodPing},
                          {200, PingQuality::Fair, &MainMenu::FairPing},
                          {319, PingQuality::Fair, &MainMenu::FairPing},
                          {320, PingQuality::Poor, &MainMenu::PoorPing}};
    // If two neighbouring colours were equal, the colour check below could pass with the wrong
    // quality.
    EXPECT_NE(menu.GoodPing, menu.FairPing);
    EXPECT_NE(menu.FairPing, menu.PoorPing);
    for (const Case& c : cases) {
        EXPECT_EQ(MainMenu::QualityOfPing(c.ping), c.quality) << c.ping;
        int ping = c.ping;
        // The number is captured by value because the menu keeps the function after this loop
        // turn, and the fixture's destructor still runs a frame after the test body has ended.
        menu.pingSource = [ping] { return ping; };
        world.Frames(62);  // the indicator looks once a second
        EXPECT_EQ(menu.PingIndicator->color, menu.*c.colour) << c.ping;
    }
    // The view reads a region code, "asia" when the setting is missing, and looks up the name to
    // show in the look file.
    EXPECT_EQ(menu.ServerName->text, "Asia");
}

TEST_F(MainMenuTest, ReturningWithAHigherLevelAnnouncesIt) {
    Visit();  // the run's first visit only learns the level
    EXPECT_TRUE(world.FindObjectsOfType<Up>().empty());
    // Level 5 ends at 2325 experience, so 2400 lies in level 6.
    UserInfomation::Exp = 2400;  // level 6
    Visit();
    std::vector<Up*> popups = world.FindObjectsOfType<Up>();
    // Stops the test here when there is no pop-up, since the next line reads the first element.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->playing, Up::kLevelUp);
    EXPECT_EQ(Up::CurrentLevel, 6);
}

TEST_F(MainMenuTest, AlertFromTheLastMatchIsShownOnceAcrossVisits) {
    Library::Alert = {{"Json", "Away for 40 s"}};
    Visit();
    EXPECT_EQ(BoxText(), Languages::Format(Texts::Alert::AFK(), "Away for 40 s"));
    MsgBox::Close();
    // The box needs its frames to hide; otherwise the check after the second visit could see the
    // first box instead of a new one.
    Settle();

    Visit();
    EXPECT_FALSE(MsgBox::isShowing);
}

TEST_F(MainMenuTest, PlayerWhoLeftTheLastMatchIsToldOfOnce) {
    Library::SomeoneOtherPlayerDisconnected = true;
    Visit();
    EXPECT_EQ(BoxText(), Texts::MsgBox::SomeoneLeftRoom());
    EXPECT_FALSE(Library::SomeoneOtherPlayerDisconnected);
    MsgBox::Close();
    Settle();
    Visit();
    EXPECT_FALSE(MsgBox::isShowing);
}

// Both answers are tried in one run: No must leave the menu alive and the run going, and only then
// does Yes end it, with exit code 0.
TEST_F(MainMenuTest, BackKeyAsksBeforeQuitting) {
    Visit();
    Key(KeyCode::Back);
    EXPECT_EQ(BoxText(), Texts::MsgBox::Quit());
    MsgBox::OnBtYesOrNoClick(false);
    Settle();
    EXPECT_FALSE(world.QuitRequested());
    EXPECT_NE(MainMenu::instance, nullptr);

    Key(KeyCode::Back);
    MsgBox::OnBtYesOrNoClick(true);
    EXPECT_TRUE(world.QuitRequested());
    EXPECT_EQ(world.ExitCode(), 0);
}

TEST_F(MainMenuTest, KickedByTheGameServerEndsTheRunAfterOk) {
    Visit();
    // The menu installs this handler during the visit; the test calls it directly in place of a
    // real lost connection, so it must be set first.
    ASSERT_TRUE(SocketServer::SocketServerDisconnected());
    SocketServer::SocketServerDisconnected()(TypeDisconnect::Kick);
    EXPECT_EQ(BoxText(), Texts::MsgBox::LostConnection());
    EXPECT_FALSE(world.QuitRequested());
    MsgBox::Close();
    // Checked without running a frame after Close, so the quit request has to come from closing
    // the box itself.
    EXPECT_TRUE(world.QuitRequested());
}

// Puts `opener` (nothing: no screen) in place of a registered screen for a test,
// and the real one back afterwards.
class ScopedFeature {
public:
    // Has to exist before Visit, because the view looks each entry up while building it and adds
    // the lock then. The parameter is moved into the member first, so the body works with name_.
    ScopedFeature(std::string name, FeatureOpener opener) : name_(std::move(name)) {
        const FeatureOpener* real = FeatureScreens::Find(name_);
        // Takes a copy before Unregister removes the entry that the pointer leads to. With no
        // screen registered the copy stays empty, and the destructor then leaves the name
        // unregistered.
        saved_ = real ? *real : nullptr;
        FeatureScreens::Unregister(name_);
        if (opener) FeatureScreens::Register(name_, std::move(opener));
    }
    ~ScopedFeature() {
        FeatureScreens::Unregister(name_);
        if (saved_) FeatureScreens::Register(name_, saved_);
    }

private:
    std::string name_;
    FeatureOpener saved_;
};

TEST_F(MainMenuTest, EntriesOpenTheirScreenOverTheMenuAndComeBack) {
    int opened = 0;
    // A stand-in takes the inbox's place; the leaderboard has no screen.
    ScopedFeature inboxStandIn("Inbox", [&](engine::World& w) {
        ++opened;
        return w.CreateObject("Inbox Screen");
    });
    ScopedFeature noTop("Top", nullptr);
    MainMenu& menu = Visit();

    MainMenu::Entry* inbox = EntryNamed(menu, "Inbox");
    MainMenu::Entry* top = EntryNamed(menu, "Top");
    ASSERT_TRUE(inbox && top);
    EXPECT_TRUE(inbox->button->Interactable());
    EXPECT_FALSE(inbox->button->transform().Find("Lock"));
    // A screen that does not exist yet shows its entry locked and opens nothing.
    EXPECT_FALSE(top->button->Interactable());
    EXPECT_TRUE(top->button->transform().Find("Lock"));
    EXPECT_FALSE(menu.OpenFeature("Top"));

    Click(*inbox->button);
    ASSERT_EQ(opened, 1);
    ASSERT_TRUE(menu.OpenScreen());
    EXPECT_FALSE(menu.OpenFeature("Inbox"));  // one pop-up at a time
    Key(KeyCode::Back);                       // closes the pop-up, asks nothing
    EXPECT_FALSE(menu.OpenScreen());
    EXPECT_FALSE(MsgBox::isShowing);
    // Still 1: the refused OpenFeature call did not run the opener a second time.
    EXPECT_EQ(opened, 1);
}

TEST_F(MainMenuTest, LabelsFollowTheLanguage) {
    MainMenu& menu = Visit();
    MainMenu::Entry* settings = EntryNamed(menu, "Settings");
    ASSERT_TRUE(settings && settings->label);
    EXPECT_EQ(settings->label->text, Texts::UI::Settings());
    Languages::GetLanguage::LoadJson("Vietnamese");
    menu.SetLanguage();
    // The expected text is fetched again after the load, so this compares with the newly loaded
    // language and not with the earlier string.
    EXPECT_EQ(settings->label->text, Texts::UI::Settings());
    // An entry can lack a label; the player panel is listed with none.
    for (MainMenu::Entry& entry : menu.entries)
        if (entry.label) {
            EXPECT_FALSE(entry.label->text.empty()) << entry.name;
            // Labels are set to overflow rather than wrap, so a long translation would run out of
            // its button unless its font shrinks.
            EXPECT_LE(entry.label->PreferredWidth(), entry.label->rect().Size().x) << entry.name;
        }
}

// The bag's character panel, drawn with the menu's pictures.
TEST_F(MainMenuTest, CharacterInformationShowsTheValuesItIsGiven) {
    MainMenu& menu = Visit();
    // OnSetup takes no rank, so the badge text expected below has to come from the profile.
    UserInfomation::Rank = 650;
    engine::Canvas& canvas = engine::Canvas::Create(world, "Bag");
    engine::RectTransform& root = engine::ui::CreateElement(canvas.rect(), "Info", {}, {300, 300});
    engine::RectTransform& panel = engine::ui::CreateElement(root, "Panel", {}, {300, 300});
    auto text = [&](const char* name) {
        return &engine::ui::CreateText(panel, name, "", {}, {200, 20});
    };
    engine::Object* stone = world.CreateObject("Stone Info");
    auto& info = root.object().AddComponent<InfoCharacter>();
    info.TextName = text("Name");
    info.TextRank = text("Rank");
    info.TextLevel = text("Level");
    info.TextCharLevel = text("CharLevel");
    info.TextHP = text("HP");
    info.Icon = &engine::ui::CreateImage(panel, "Icon", "", {}, {10, 10});
    info.rank = &engine::ui::CreateImage(panel, "Badge", "", {}, {10, 10})
                     .object()
                     .AddComponent<IconRanks>();
    info.infoStone = stone;
    world.Frames(1);

    // The player level 4 and the character level 7 differ from each other and from the profile's
    // 5, so a swapped or wrongly sourced value shows. Character level 7 gives tier 4, the set
    // expected for the icon.
    info.OnSetup(Characters::SwordMaster, 4, 7, 640000);
    world.Frames(2);
    EXPECT_EQ(info.TextName->text, "Sword Master");
    EXPECT_EQ(info.TextLevel->text, Texts::UI::Level() + ": 4");
    EXPECT_EQ(info.TextCharLevel->text, Texts::UI::CharacterLevel() + ": 7");
    EXPECT_EQ(info.TextHP->text, Texts::UI::HP() + ": 640000");
    EXPECT_EQ(info.TextRank->text, Texts::UI::Ranking() + ": Gold 4");
    EXPECT_EQ(info.Icon->sprite, "Sprites/SwordMaster 4/Idle_0");
    EXPECT_FLOAT_EQ(info.Icon->rect().SizeDelta().y, 10) << "the picture keeps to its box";
    EXPECT_FALSE(stone->ActiveSelf());
    // The menu starts with its own picture at index 0, and the panel's icon becomes the second.
    // Reloading must find that icon in the list and not append it again.
    EXPECT_EQ(menu.IconPlayers.size(), 2u);  // appended once, redrawn in place
    info.OnReload();
    EXPECT_EQ(menu.IconPlayers.size(), 2u);
}

}  // namespace
}  // namespace game
