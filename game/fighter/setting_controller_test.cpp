// The control layout in the fight: the saved record applied to the controls,
// the character's button pictures, the special buttons shown by mana, and the
// avatar pictures.
#include "game/fighter/setting_controller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/touch_controls.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/fighter/config.hpp"
#include "game/server/library.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {

using engine::Vec2;
using engine::Vec3;

// The samples cover negative numbers, a small fraction and a z other than 0, so the text form must
// keep all three parts and their signs.
TEST(LayoutVector, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    for (Vec3 v : {Vec3{112.5f, -3.25f, 0}, Vec3{0, 0, 0}, Vec3{-401.125f, 1e-3f, 7}}) {
        std::string text = SettingController::ConvertVector3ToString(v);
        EXPECT_EQ(SettingController::ConvertStringToVector3(text), v) << text;
    }
    // Pins the stored form itself: whole numbers carry no decimals and z is written even when it
    // is 0. A change here would make layouts already in the preferences unreadable.
    EXPECT_EQ(SettingController::ConvertVector3ToString({112.5f, -3.25f, 0}), "112.5|-3.25|0");
    // In turn: no text, too few and too many parts, an empty last part, letters, a decimal comma,
    // numbers that are not finite, one beyond the float range (about 3.4e38), and a space at
    // either end.
    for (const char* bad : {"", "1|2", "1|2|3|4", "1|2|", "a|b|c", "1,5|2|3", "nan|0|0", "inf|0|0",
                            "1e39|0|0", " 1|2|3", "1|2|3 "})
        EXPECT_FALSE(SettingController::ConvertStringToVector3(bad)) << bad;
}

// A fight screen with its controls, in a world whose stored preferences live
// in a temporary folder; `Reopen` starts a new fight on the same preferences.
struct Fight {
    Fight() { Open(); }
    void Open() {
        engine::WorldOptions options;
        // Both fights of a test use the same folder, which is how a layout saved in the first
        // reaches the second.
        options.dataDir = data.str();
        world = std::make_unique<engine::World>(options);
        engine::Canvas& canvas = engine::Canvas::Create(*world, "HUD");
        setting = &SettingController::CreateFightControls(canvas.rect());
        // Runs a frame before a test looks at the controls, so that the start-up work of the new
        // components is behind it.
        world->Frames(1);
    }
    void Reopen() {
        // The old world goes first: the assignment in Open builds the new world before it would
        // drop the old one, and two would exist at once. References taken from Control or Rect are
        // dead after this and must be fetched again.
        world.reset();
        Open();
    }
    // Looks the control up by name in the current fight. An unknown name fails the test but still
    // returns the first control, so the caller has a valid reference to go on with.
    engine::Object& Control(const char* name) {
        for (auto& ref : setting->Buttons)
            if (ref && ref->name == name) return *ref;
        ADD_FAILURE() << "no control " << name;
        return *setting->Buttons.front();
    }
    engine::RectTransform& Rect(const char* name) { return RectOf(Control(name)); }
    // Writes the record text directly instead of through SaveController, so a test can store text
    // that is broken on purpose. The running fight is not told; the record counts from the next
    // Reopen.
    void Store(const std::string& record) {
        engine::Prefs::SetString(SettingController::kLayoutKey, record);
        engine::Prefs::Save();
    }

    // Declared before the world and so destroyed after it: the folder outlives the world that
    // keeps its preferences there.
    duel::test::TempDir data;
    std::unique_ptr<engine::World> world;
    SettingController* setting = nullptr;
};

TEST(FightLayout, WithoutASavedLayoutTheSceneLayoutStays) {
    Fight f;
    Vec2 at = f.Rect("Button J").AnchoredPosition();
    Vec2 size = f.Rect("Button J").Size();
    f.Reopen();
    EXPECT_EQ(f.Rect("Button J").AnchoredPosition(), at);
    EXPECT_EQ(f.Rect("Button J").Size(), size);
    // Opening fights alone must not create a player's layout, or the scene's layout would be
    // frozen into the preferences.
    EXPECT_FALSE(engine::Prefs::HasKey(SettingController::kLayoutKey));
    EXPECT_EQ(f.setting->Buttons.size(), 7u);
    // A Reset in the editor finds the scene's layout even if the editor never opened.
    nlohmann::json scene = SettingController::LoadDefaultController();
    EXPECT_EQ(scene.value("Button J", ""), SettingController::ConvertVector3ToString({at, 0}));
    EXPECT_EQ(scene.value("Button L_hide", false), true);
}

// Moved and resized in the editor (size slider 0.5: 75 x 1.5), saved, and
// shown so in the next fight; the flags of the special buttons come along.
TEST(FightLayout, TheSavedLayoutMovesAndResizesTheControlsInTheNextFight) {
    Fight f;
    f.Rect("Button J").SetAnchoredPosition({-300, 140});
    f.Rect("Button J").SetSize({112.5f, 112.5f});
    f.Rect("Joystick").SetAnchoredPosition({150, 120});
    // Both flags are the reverse of their defaults (K shown, L hiding), so finding them again in
    // the next fight shows that they came from the record.
    SettingController::AutoHideKeys["Button K"] = true;
    SettingController::AutoHideKeys["Button L"] = false;
    // With false the record goes under the player's key, the one the next fight prefers to the
    // scene's own.
    f.setting->SaveController(f.setting->Buttons, false);

    f.Reopen();
    EXPECT_TRUE(SettingController::AutoHideKeys["Button K"]);
    EXPECT_FALSE(SettingController::AutoHideKeys["Button L"]);
    EXPECT_FALSE(SettingController::AutoHideKeys["Button O"]);
    EXPECT_EQ(f.Rect("Button J").AnchoredPosition(), (Vec2{-300, 140}));
    EXPECT_EQ(f.Rect("Button J").Size(), (Vec2{112.5f, 112.5f}));
    EXPECT_EQ(f.Rect("Joystick").AnchoredPosition(), (Vec2{150, 120}));
}

// A control whose entry is unreadable, or would put it off the screen, keeps
// the scene's layout, with one log line for it; the other controls apply.
TEST(FightLayout, BadEntriesAreSkippedPerControlWithOneLineEach) {
    Fight f;
    // Kept for the unreadable records at the end, where J too must return to this place.
    Vec2 sceneJ = f.Rect("Button J").AnchoredPosition();
    struct Kept {
        const char* control;
        Vec2 at, size;
    };
    std::vector<Kept> kept;
    for (const char* name : {"Button K", "Button O", "Button W", "Joystick"})
        kept.push_back({name, f.Rect(name).AnchoredPosition(), f.Rect(name).Size()});
    // J is sound. K has a negative width, O lies far off the screen, W has an unreadable size, the
    // stick's flag is a string, and Z names no control. L has a flag but no position or size,
    // which is a valid entry.
    f.Store(R"({"Button J": "-250|90|0", "Button J_Size": "80|80|0",
                "Button K": "-12|60|0", "Button K_Size": "-5|70|0", "Button K_hide": true,
                "Button O": "-5000|90|0", "Button O_hide": true,
                "Button W": "-40|62|0", "Button W_Size": "70|oops|0",
                "Joystick": "100|100|0", "Joystick_hide": "yes",
                "Button Z": "1|1|0", "Button Z_Size": "1|1|0",
                "Button L_hide": false})");
    std::vector<std::string> warnings;
    // The sink is set after the first fight and the Store, so the list holds warnings from the
    // Reopen alone.
    engine::Log::SetThreadSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Warning) warnings.emplace_back(text);
    });
    f.Reopen();
    // Removed at once because the lambda refers to the local list; a later log line would write to
    // a list that no longer exists.
    engine::Log::SetThreadSink(nullptr);

    EXPECT_EQ(f.Rect("Button J").AnchoredPosition(), (Vec2{-250, 90}));
    EXPECT_EQ(f.Rect("Button J").Size(), (Vec2{80, 80}));
    for (const Kept& k : kept) {
        EXPECT_EQ(f.Rect(k.control).AnchoredPosition(), k.at) << k.control;
        EXPECT_EQ(f.Rect(k.control).Size(), k.size) << k.control;
    }
    // K's position and flag were readable on their own, yet its bad size rejects the whole entry:
    // a control is taken over completely or not at all.
    EXPECT_FALSE(SettingController::AutoHideKeys["Button K"]) << "a bad control keeps its default";
    EXPECT_FALSE(SettingController::AutoHideKeys["Button O"]);
    EXPECT_FALSE(SettingController::AutoHideKeys["Button L"]);
    // Uses count because operator[] would insert the very key whose absence is tested.
    EXPECT_EQ(SettingController::AutoHideKeys.count("Button Z"), 0u);
    // Each of K, O, W, the stick and the unknown Z once.
    ASSERT_EQ(warnings.size(), 5u) << testing::PrintToString(warnings);
    for (const char* name : {"Button K", "Button O", "Button W", "Joystick", "Button Z"})
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [&](const std::string& w) {
                                    // The quotes belong to the search, so a line counts only if it
                                    // names the control in that form.
                                    return w.find(std::string("'") + name + "'") !=
                                           std::string::npos;
                                }),
                  1)
            << name;

    // The first text is not JSON; the other two are valid JSON but not an object with entries.
    // Both kinds must leave the scene's layout and the default flags.
    for (const char* unreadable : {"{not json", "[1, 2]", "\"text\""}) {
        f.Store(unreadable);
        f.Reopen();
        EXPECT_EQ(f.Rect("Button J").AnchoredPosition(), sceneJ) << unreadable;
        EXPECT_TRUE(SettingController::AutoHideKeys["Button L"]) << "defaults stay";
    }
}

TEST(FightLayout, ButtonsShowThePicturesOfThePlayersCharacter) {
    // Set before the fight is made, since the pictures are chosen while the controls start up.
    Library::CurrentCharacter = Characters::Shadow;
    Fight f;
    // Finds the button anew on each call, so the lambda still works after Reopen has replaced the
    // world.
    auto picture = [&](const char* name) {
        return f.Control(name).GetComponent<engine::TouchButton>()->image->sprite;
    };
    EXPECT_EQ(picture("Button J"), "HUD/ButtonJ_Shadow");
    EXPECT_EQ(picture("Button Space"), "HUD/ButtonSpace_Shadow");
    Library::CurrentCharacter = Characters::SwordMaster;
    f.Reopen();
    EXPECT_EQ(picture("Button L"), "HUD/ButtonL_SwordMaster");
    EXPECT_EQ(f.setting->ButtonL.Get(), &f.Control("Button L"));
}

// Each special button hides itself while it may and its attack costs more
// than the mana there is.
TEST(SpecialButtons, ShowExactlyWhileAffordableWhenTheyAutoHide) {
    Fight f;
    engine::Object& tables = *f.world->CreateObject("Tables");
    Config& config = tables.AddComponent<Config>();
    // Fourteen entries make index 13, the highest one used below, valid.
    config.Manas.assign(14, 0);
    config.Manas[3] = 100;   // K
    config.Manas[12] = 300;  // O
    config.Manas[13] = 500;  // L
    // L hides by default and costs 500, so mana 0 would hide it if costs were looked up. It stays
    // because the shared config is not set yet.
    SettingController::HandleHideKeys(0);
    EXPECT_TRUE(f.Control("Button L").ActiveSelf()) << "no tables yet: nothing changes";
    SettingController::config = &config;

    // The values sit on both sides of a cost: 499 hides L and 500 shows it, 99 hides K and 100
    // shows it, so mana equal to the cost is enough. O stays visible at 0 despite its cost of 300
    // because its flag is off.
    struct Case {
        bool hideK;
        int mana;
        bool o, k, l;
    } cases[] = {
        {false, 499, true, true, false},  // only L hides by default
        {false, 500, true, true, true},  {false, 0, true, true, false},
        {true, 99, true, false, false},  {true, 100, true, true, false},
    };
    for (const Case& c : cases) {
        // Written for every case because the flags are shared state; O and L keep the defaults the
        // fight started with.
        SettingController::AutoHideKeys["Button K"] = c.hideK;
        SettingController::HandleHideKeys(c.mana);
        EXPECT_EQ(f.Control("Button O").ActiveSelf(), c.o) << c.mana;
        EXPECT_EQ(f.Control("Button K").ActiveSelf(), c.k) << c.mana;
        EXPECT_EQ(f.Control("Button L").ActiveSelf(), c.l) << c.mana;
    }
    // The reference is static and outlives this world, so it is cleared to keep these tables out
    // of later tests.
    SettingController::config = nullptr;
}

TEST(Avatar, SitsInTheAvatarImageAtTheCharactersPlaceAndScale) {
    engine::World world;
    engine::Canvas& canvas = engine::Canvas::Create(world, "HUD");
    // Starts with another place and size, so the values checked below can only come from the
    // loaded character.
    engine::Image& avatar = engine::ui::CreateImage(canvas.rect(), "Avatar", "", {5, 5}, {10, 10});
    SettingController::LoadAvatarOfCharacters(avatar, "Shadow");
    std::optional<IconCharacter> icon = IconCharacter::Load("Shadow");
    ASSERT_TRUE(icon);
    EXPECT_EQ(avatar.sprite, icon->Image);
    EXPECT_EQ(avatar.rect().Size(), (Vec2{120, 120}));
    EXPECT_EQ(avatar.rect().AnchoredPosition(), icon->Position);
    // Direction multiplies the x scale alone; a direction of -1 mirrors the picture without
    // changing its height.
    EXPECT_EQ(avatar.transform().LocalScale(),
              (Vec3{icon->Direction * icon->Scale.x, icon->Scale.y, 1}));

    // A name without a character, a path that leads out of the folder and an empty name must all
    // leave the picture that was there before.
    for (const char* unknown : {"Nobody", "../SwordMaster", ""}) {
        SettingController::LoadAvatarOfCharacters(avatar, unknown);
        EXPECT_EQ(avatar.sprite, icon->Image) << unknown;
    }
}

}  // namespace
}  // namespace game
