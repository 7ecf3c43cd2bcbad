// The control layout and the settings pop-up as a player meets them: from the
// main menu into the layout editor, a control moved, resized and set to hide,
// saved; a later run's fight against the bot shows it so and hides the special
// buttons the mana cannot pay for. The settings pop-up keeps the music volume
// and switches the language of the open screens.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio_source.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/input/key_bindings.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/toggle.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/main_audio.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/setting_controller.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/network_gp.hpp"
#include "game/menu/key_settings.hpp"
#include "game/menu/main_menu.hpp"
#include "game/menu/settings.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/up.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/test_support.hpp"

namespace {

using engine::Object;
using engine::Vec2;
using game::SettingController;

// One run of the client on a data folder that outlives it, on a 1280 x 720 screen.
class Client {
public:
    // Builds a world on the given folder with the shipped default settings. The screen size is
    // fixed before a scene is loaded, because the pointer positions used by the tests are in
    // pixels of that screen.
    explicit Client(const std::string& dataDir) {
        engine::WorldOptions options;
        options.dataDir = dataDir;
        options.settings = *engine::Resources::ReadJson("settings/defaults.json");
        world = std::make_unique<engine::World>(options);
        engine::Screen::Of(*world).SetSize(1280, 720);
        game::UserInfomation::UserName = "Kestrel";
    }
    // Destroys the world first and then clears the static game state, so only the data folder is
    // left for the next Client. That is what lets a second Client in one test stand for a later
    // run; two must not be alive at once, since they would share these statics.
    ~Client() {
        world.reset();
        game::Languages::GetLanguage::current.reset();
        game::UserInfomation::Reset();
        game::Library::Reset();
        game::Up::Reset();
        game::SocketServer::SocketServerDisconnected() = nullptr;
        game::DevLaunch::Current() = {};
    }

    // The two frames after the load let the scene's objects start up before a test touches them.
    void Load(const char* scene) {
        world->LoadScene(scene);
        world->FlushSceneLoads();
        world->Frames(2);
    }
    // Loads the main menu and returns its instance. Entry and OpenEditor read that same instance,
    // so this has to be called first.
    game::MainMenu& Menu() {
        // After a fight the rating prompt would cover the menu on one visit in five.
        game::Library::isRated(true);
        Load(game::MainMenu::kSceneName);
        EXPECT_NE(game::MainMenu::instance, nullptr);
        return *game::MainMenu::instance;
    }
    // An unknown name is recorded as a failure, and the first entry is returned only so that the
    // reference stays valid while the test runs on to its end.
    engine::Button& Entry(const std::string& name) {
        for (game::MainMenu::Entry& entry : game::MainMenu::instance->entries)
            if (entry.name == name) return *entry.button;
        ADD_FAILURE() << "no entry " << name;
        return *game::MainMenu::instance->entries.front().button;
    }
    // The editor, opened from the menu's entry as a player would.
    SettingController& OpenEditor() {
        Click(Entry("Controller"));
        // The click only asks for the editor; one more frame brings its scene in. IsSetting tells
        // the editor's layout from the one a fight uses.
        world->Frames(1);
        EXPECT_TRUE(world->IsSceneLoaded(SettingController::kEditorScene));
        EXPECT_TRUE(SettingController::instance && SettingController::instance->IsSetting);
        return *SettingController::instance;
    }

    // `towards` is a fraction of the object's rectangle, with the centre as default. For a
    // rectangle at x = 100 and 200 wide, 0.5 gives 200 and 1.3 gives 360, which is beyond its
    // right edge. The canvas point is then converted to screen pixels.
    Vec2 ScreenPoint(Object& o, Vec2 towards = {0.5f, 0.5f}) {
        auto& rect = *o.GetComponent<engine::RectTransform>();
        engine::UiRect r = rect.CanvasRect();
        return rect.RootCanvas()->CanvasToScreen(
            {r.x + r.width * towards.x, r.y + r.height * towards.y});
    }
    // Press, MoveTo and Release each run one frame, so the screens see every pointer step
    // separately and in order.
    void Press(Vec2 at) {
        engine::TouchInput::Of(*world).PointerDown(engine::kMousePointer, at);
        world->Frames(1);
    }
    void MoveTo(Vec2 at) {
        engine::TouchInput::Of(*world).PointerMove(engine::kMousePointer, at);
        world->Frames(1);
    }
    void Release(Vec2 at) {
        engine::TouchInput::Of(*world).PointerUp(engine::kMousePointer, at);
        world->Frames(1);
    }
    // The point is worked out once, before the press, so the release lands on the same pixel even
    // if the press moves or closes the object.
    void Click(Object& o, Vec2 towards = {0.5f, 0.5f}) {
        Vec2 at = ScreenPoint(o, towards);
        Press(at);
        Release(at);
    }
    void Click(engine::Component& c) { Click(c.object()); }
    // Moves in four equal steps, as a hand would, instead of one jump. A drag by (-250, -200) goes
    // in steps of (-62.5, -50), and the last step lies on the target before the release.
    void Drag(Vec2 from, Vec2 to) {
        Press(from);
        for (int i = 1; i <= 4; ++i)
            MoveTo(from + (to - from) * (static_cast<float>(i) / 4));
        Release(to);
    }
    // Holds the key for one frame and then releases it. The two frames afterwards leave time for
    // screens to close.
    void Key(engine::KeyCode code) {
        auto& input = engine::Input::Of(*world);
        input.SetKey(engine::InputSource::Keyboard, code, true);
        world->Frames(1);
        input.SetKey(engine::InputSource::Keyboard, code, false);
        world->Frames(2);
    }
    // The part before the first slash names a root object and the rest is a path below it:
    // "Settings Canvas/Popup/Panel" looks up "Settings Canvas" and then "Popup/Panel" under its
    // transform. Without a slash the root itself is returned.
    Object& Find(const std::string& path) {
        Object* o = nullptr;
        auto slash = path.find('/');
        if (Object* root = world->Find(path.substr(0, slash))) {
            engine::Transform* t = slash == std::string::npos
                                       ? &root->transform()
                                       : root->transform().Find(path.substr(slash + 1));
            o = t ? &t->object() : nullptr;
        }
        if (!o) ADD_FAILURE() << "no object " << path;
        // A missing object has already been recorded as a failure; any object of the world is
        // returned to keep the reference valid.
        return o ? *o : *world->Objects().front();
    }

    std::unique_ptr<engine::World> world;
};

// Finds a control of the layout by its object's name, passing over empty references. As in Entry,
// a wrong name fails the test and yields the first control.
engine::RectTransform& Control(SettingController& layout, const std::string& name) {
    for (auto& ref : layout.Buttons)
        if (ref && ref->name == name) return *ref->GetComponent<engine::RectTransform>();
    ADD_FAILURE() << "no control " << name;
    return *layout.Buttons.front()->GetComponent<engine::RectTransform>();
}

// The controls are square, so one length is checked on both axes, with a small tolerance for float
// scaling.
void ExpectSize(engine::RectTransform& control, float side) {
    EXPECT_NEAR(control.Size().x, side, 1e-3f);
    EXPECT_NEAR(control.Size().y, side, 1e-3f);
}

// The own fighter of a "Bot" fight once the round has started, and the fight's layout.
struct BotFight {
    // Both pointers refer to objects of the client's world and must not be used after that Client
    // is gone.
    game::Controller* me = nullptr;
    SettingController* layout = nullptr;
};
// Runs frames until the round has started and the player's own fighter exists, for at most 60
// seconds. If that fails, `me` may be null, so callers check the result before using it.
BotFight StartBotFight(Client& run) {
    run.Load("Bot");
    BotFight fight;
    bool started = duel::test::FramesUntil(
        *run.world,
        [&] {
            // The director may not exist during the first frames, so it is checked before
            // StartMatch is read.
            game::NetworkGP* director = game::NetworkGP::instance;
            if (!director || !director->StartMatch) return false;
            for (game::Controller* c : run.world->FindObjectsOfType<game::Controller>())
                if (c->IsMine()) fight.me = c;
            return fight.me != nullptr;
        },
        std::chrono::seconds(60), std::chrono::microseconds(0));
    EXPECT_TRUE(started) << "the round never started";
    fight.layout = SettingController::instance;
    EXPECT_TRUE(fight.layout && !fight.layout->IsSetting);
    return fight;
}

// The first Client edits and saves, the second fights on the same data folder. The inner block
// ends the first before the second begins, so the layout can only arrive through what was saved.
TEST(ControlLayout, TheEditedLayoutIsTheOneTheNextFightUses) {
    duel::test::TempDir data;
    Vec2 savedAt, savedSize;
    {
        Client run(data.str());
        run.Menu();
        SettingController& editor = run.OpenEditor();
        engine::RectTransform& j = Control(editor, "Button J");
        Vec2 sceneAt = j.AnchoredPosition();
        Vec2 from = run.ScreenPoint(j.object());
        // Screen y grows downwards while the anchored position grows upwards, so a drag of -200
        // pixels raises y. The limits below are looser than the drag, because canvas units need
        // not equal screen pixels.
        run.Drag(from, from + Vec2{-250, -200});  // screen pixels, y down
        EXPECT_LT(j.AnchoredPosition().x, sceneAt.x - 100);
        EXPECT_GT(j.AnchoredPosition().y, sceneAt.y + 80);
        // The slider's middle is 0.5: 75 x 1.5.
        run.Click(*editor.slider);
        EXPECT_NEAR(editor.slider->Value(), 0.5f, 1e-4f);
        // The slider acts on the control touched last, which is J after the drag. Its middle adds
        // half of the base size: 75 x (1 + 0.5) = 112.5.
        ExpectSize(j, 112.5f);
        savedAt = j.AnchoredPosition();
        savedSize = j.Size();

        // The click selects K first, so the toggle after it applies to K and not to J.
        run.Click(Control(editor, "Button K").object());
        run.Click(*editor.toggle);
        EXPECT_TRUE(SettingController::AutoHideKeys["Button K"]);
        run.Click(run.Find("SettingController Canvas/Tools/Save"));
        // The editor closes with the frame after Save, and its static instance must be gone as
        // well.
        run.world->Frames(1);
        EXPECT_FALSE(run.world->IsSceneLoaded(SettingController::kEditorScene));
        EXPECT_EQ(SettingController::instance, nullptr);
        EXPECT_FALSE(game::MainMenu::instance->OpenScreen()) << "the menu takes over again";
    }

    Client next(data.str());
    BotFight fight = StartBotFight(next);
    ASSERT_TRUE(fight.me && fight.layout);
    engine::RectTransform& j = Control(*fight.layout, "Button J");
    EXPECT_EQ(j.AnchoredPosition(), savedAt);
    EXPECT_EQ(j.Size(), savedSize);
    ExpectSize(j, 112.5f);

    // K costs 300, L 800 (L hides by default); the fighter starts with 500.
    game::ManaManager& mana = *fight.me->mn;
    Object& k = *fight.layout->ButtonK;
    Object& l = *fight.layout->ButtonL;
    Object& o = *fight.layout->ButtonO;
    // 500 mana pays for K at 300 but not for L at 800, so K shows and L is hidden.
    EXPECT_TRUE(k.ActiveSelf() && o.ActiveSelf());
    EXPECT_FALSE(l.ActiveSelf());
    mana.Plus(1000);
    EXPECT_TRUE(k.ActiveSelf() && l.ActiveSelf() && o.ActiveSelf());
    // Spends everything except 50, which is too little for either of them.
    ASSERT_TRUE(mana.UseMana(mana.CurrentMana - 50));
    EXPECT_FALSE(k.ActiveSelf());
    EXPECT_FALSE(l.ActiveSelf());
    EXPECT_TRUE(o.ActiveSelf()) << "O does not hide unless asked";
    // 50 + 260 = 310, just over K's cost and far below L's, so only K comes back.
    mana.Plus(260);
    EXPECT_TRUE(k.ActiveSelf());
    EXPECT_FALSE(l.ActiveSelf());
    // Another 1000 lifts the mana past 800, and L returns too.
    mana.Plus(1000);
    EXPECT_TRUE(l.ActiveSelf());
}

// A player who never opened the editor: the fight keeps the scene's layout
// for a later Reset, which brings it back over a saved one.
TEST(ControlLayout, ResetRestoresTheScenesLayout) {
    // The first run only fights, which records the scene's layout; the second starts from a
    // different saved layout and resets it.
    duel::test::TempDir data;
    Vec2 sceneAt;
    {
        Client run(data.str());
        BotFight fight = StartBotFight(run);
        ASSERT_TRUE(fight.layout);
        sceneAt = Control(*fight.layout, "Button J").AnchoredPosition();
        // The fight stores the scene's layout under the default key only. The player's own key
        // stays unset, since nothing was edited.
        EXPECT_TRUE(engine::Prefs::HasKey(SettingController::kDefaultLayoutKey));
        EXPECT_FALSE(engine::Prefs::HasKey(SettingController::kLayoutKey));
    }
    Client run(data.str());
    run.Menu();
    // An older layout, saved before the scene's own was ever recorded here.
    nlohmann::json moved = SettingController::LoadDefaultController();
    // An entry is text with fields separated by bars, of which the first two are the anchored x
    // and y: "-300|200|0" puts J at (-300, 200).
    moved["Button J"] = "-300|200|0";
    // Written before the editor opens, because the editor places its controls from the saved
    // layout when it starts.
    engine::Prefs::SetString(SettingController::kLayoutKey, moved.dump());
    SettingController& editor = run.OpenEditor();
    engine::RectTransform& j = Control(editor, "Button J");
    EXPECT_EQ(j.AnchoredPosition(), (Vec2{-300, 200}));
    run.Click(run.Find("SettingController Canvas/Tools/Reset"));
    // Reset moves the controls at once, while the editor is still open. Save then makes the stored
    // layout equal to the default one.
    EXPECT_EQ(j.AnchoredPosition(), sceneAt);
    run.Click(run.Find("SettingController Canvas/Tools/Save"));
    EXPECT_EQ(SettingController::LoadController(), SettingController::LoadDefaultController());
}

TEST(SettingsPopup, KeepsTheMusicVolumeAndSwitchesTheLanguageOfTheOpenScreens) {
    duel::test::TempDir data;
    Client run(data.str());
    // Loaded before the menu, so its labels begin in a known language and the later switch can be
    // seen.
    game::Languages::GetLanguage::LoadJson("English");
    game::MainMenu& menu = run.Menu();
    run.Click(run.Entry("Settings"));
    ASSERT_TRUE(game::Settings::instance);
    game::Settings& settings = *game::Settings::instance;
    ASSERT_TRUE(settings.popupUI->ActiveSelf());
    // Any press while it is open clicks.
    ASSERT_TRUE(game::MainAudio::instance && game::MainAudio::instance->audios[1]);
    engine::AudioSource& click = *game::MainAudio::instance->audios[1];
    EXPECT_FALSE(click.IsPlaying());
    // The title is plain text and not a button, which shows that the click sound does not depend
    // on hitting a control.
    Vec2 title = run.ScreenPoint(settings.title->object());
    run.Press(title);
    EXPECT_TRUE(click.IsPlaying());
    run.Release(title);

    // Music all the way up is 0.6 of the music volume.
    run.Drag(run.ScreenPoint(settings.sMusic->object(), {0.5f, 0.5f}),
             run.ScreenPoint(settings.sMusic->object(), {1.3f, 0.5f}));
    // The drag ends at 1.3 times the slider's width, past its right end, and the value stops at 1.
    // The stored volume is then 1 x 0.6.
    EXPECT_FLOAT_EQ(settings.sMusic->Value(), 1);
    EXPECT_FLOAT_EQ(game::Library::GetMainAudioVolume(), 0.6f);
    run.Click(run.Find("Settings Canvas/Popup/Panel/Close"));
    run.world->Frames(1);
    EXPECT_FALSE(game::Settings::instance);
    // Opened a second time, the pop-up is a new instance, so its slider position must come from
    // the stored volume.
    run.Click(run.Entry("Settings"));
    ASSERT_TRUE(game::Settings::instance);
    EXPECT_FLOAT_EQ(game::Settings::instance->sMusic->Value(), 1);

    // A label of the menu behind the pop-up, taken before the switch, to show that screens already
    // open are translated too.
    engine::Text* menuLabel = nullptr;
    for (game::MainMenu::Entry& entry : menu.entries)
        if (entry.name == "Friends") menuLabel = entry.label.Get();
    ASSERT_TRUE(menuLabel);
    EXPECT_EQ(menuLabel->text, "Friends");
    run.Click(run.Find("Settings Canvas/Popup/Panel/Languages/VI"));
    EXPECT_EQ(game::Library::CurrentLanguage(), "VI");
    EXPECT_EQ(menuLabel->text, game::Languages::Current::UI::Friends());
    // The comparison above would also hold if neither the text nor the language table had changed;
    // this one proves that the label is different.
    EXPECT_NE(menuLabel->text, "Friends");
    EXPECT_EQ(game::Settings::instance->title->text, game::Languages::Current::UI::Settings());
    EXPECT_EQ(game::Settings::instance->textMusic->text, "Nhạc nền");

    // The way into the editor, over the pop-up.
    run.Click(run.Find("Settings Canvas/Popup/Panel/Controller"));
    run.world->Frames(1);
    EXPECT_TRUE(run.world->IsSceneLoaded(SettingController::kEditorScene));
    ASSERT_TRUE(SettingController::instance);
    EXPECT_EQ(SettingController::instance->textSave->text, "Lưu");

    // The back key goes back to the menu, past both.
    run.Key(engine::KeyCode::Back);
    // One press of Back must close both the editor and the pop-up under it, leaving the menu with
    // no open screen.
    EXPECT_FALSE(run.world->IsSceneLoaded(SettingController::kEditorScene));
    EXPECT_FALSE(game::Settings::instance);
    EXPECT_FALSE(menu.OpenScreen());
}

// The keys page: an action moves to the key pressed next, a key another action
// uses is refused, and the choice is there again in the next run.
TEST(SettingsPopup, KeysPageMovesAnActionRefusesATakenKeyAndKeepsTheChoice) {
    using engine::KeyCode;
    duel::test::TempDir data;
    // Ends in a slash, so the name of a row or button can be appended directly.
    const std::string page = "Settings Canvas/Popup/Keys/Panel/";
    {
        Client run(data.str());
        game::Languages::GetLanguage::LoadJson("English");
        run.Menu();
        run.Click(run.Entry("Settings"));
        run.Click(run.Find("Settings Canvas/Popup/Panel/Keys"));
        ASSERT_TRUE(game::Settings::instance && game::Settings::instance->keys);
        game::KeySettings& keys = *game::Settings::instance->keys;
        ASSERT_TRUE(keys.Shown());
        // Takes the key that names the row and returns the key the row displays now; the two
        // differ once the action has been moved.
        auto shown = [&](const std::string& key) {
            return run.Find(page + "Key " + key + "/Text").GetComponent<engine::Text>()->text;
        };
        engine::KeyBindings& bindings = engine::KeyBindings::Of(*run.world);
        EXPECT_EQ(shown("J"), "J");
        run.Click(run.Find(page + "Key J"));
        EXPECT_EQ(shown("J"), "Press a key…");
        // Goes straight to the bindings, because the page waits for a physical key before it is
        // translated into an action.
        bindings.PhysicalKey(KeyCode::U, true);  // as the window hands it over
        EXPECT_EQ(shown("J"), "U");
        run.Click(run.Find(page + "Key K"));
        bindings.PhysicalKey(KeyCode::D, true);
        // D already belongs to another action, so the choice is refused with a message and row K
        // keeps its old key.
        EXPECT_EQ(keys.message->text, "D is already used by another action");
        EXPECT_EQ(shown("K"), "K");

        // Outside the page, U now drives the combo and J nothing.
        bindings.PhysicalKey(KeyCode::U, false);
        // Bindings translate a physical key into the code the game listens for. After the move J
        // reaches nothing, while U arrives as J, which is why both checks below ask for J. Each
        // key is released before the next is tried, so neither result comes from a key still held.
        bindings.PhysicalKey(KeyCode::J, true);
        run.world->Frames(1);
        EXPECT_FALSE(engine::Input::Of(*run.world).Held(KeyCode::J));
        bindings.PhysicalKey(KeyCode::J, false);
        bindings.PhysicalKey(KeyCode::U, true);
        run.world->Frames(1);
        EXPECT_TRUE(engine::Input::Of(*run.world).Held(KeyCode::J));
        bindings.PhysicalKey(KeyCode::U, false);
    }
    // A new run on the same folder. The first Client has ended with its block, so the binding
    // found here was read back from the saved data.
    Client again(data.str());
    game::Library::LoadKeyBindings(*again.world);
    EXPECT_EQ(engine::KeyBindings::Of(*again.world).FromKeyboard(KeyCode::U), KeyCode::J);
    again.Menu();
    again.Click(again.Entry("Settings"));
    again.Click(again.Find("Settings Canvas/Popup/Panel/Keys"));
    again.Click(again.Find(page + "Reset"));
    // Reset undoes the move, so the physical J drives its own action again.
    EXPECT_EQ(engine::KeyBindings::Of(*again.world).FromKeyboard(KeyCode::J), KeyCode::J);
}

}  // namespace
