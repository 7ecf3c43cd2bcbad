/*
 * Exercises the message box through its static state: text, buttons, callback slot, animation
 * scale and dimming background. The fixture makes a world in a temporary directory with Vietnamese
 * texts stored. A test shows a box, runs enough frames for the animation to end, then answers by
 * calling the handlers, by touch or by key, and looks at what ran and what is still showing.
 * Because that state is static, a test that makes a second world goes on to examine the box of
 * that later world.
 */
#include "game/ui/msg_box.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {
using engine::KeyCode;

// Reads the expected text straight from the language file, so a label is not checked against the
// same lookup that filled it. The file's root is keyed by the language again: "Vietnamese",
// "Buttons", "Ok" opens Languages/Vietnamese.json and follows those three keys. A file that can't
// be read gives "", while a missing key throws.
std::string FileText(const std::string& language, const std::string& section,
                     const std::string& key) {
    auto doc = engine::Resources::ReadJson("Languages/" + language + ".json");
    return doc ? doc->at(language).at(section).at(key).get<std::string>() : "";
}

// One client on a screen of the canvas's reference size, in a language, with
// the box built (with or without the dimming background) before the first frame.
class MsgBoxTest : public ::testing::Test {
protected:
    // Static because it runs while the fixture's own members are still being initialised.
    static engine::WorldOptions Options(const duel::test::TempDir& dir) {
        engine::WorldOptions options;
        options.dataDir = dir.str();
        return options;
    }

    void SetUp() override {
        engine::Screen::Of(world).SetSize(812, 457);
        // Stored before the loader is constructed, since constructing it is what loads the texts.
        engine::Prefs::SetString(Languages::kPrefKey, "VI");
        Languages::GetLanguage loader;
    }

    // Needed only where the box must exist before the first Show; the other tests let Show make
    // it.
    void Build(bool dimBackground = true) { MsgBox::Create(world, dimBackground); }
    void Frames(int n = 1) { world.Frames(n); }
    // Long enough for either animation to end.
    void Settle() { Frames(30); }
    // 0 when the box is hidden and 1 when it is fully open.
    float Scale() { return MsgBox::anim->transform().LocalScale().x; }
    // Asks the whole hierarchy, so a button under an inactive parent counts as not visible too.
    bool Visible(const engine::Ref<engine::Button>& button) {
        return button->object().ActiveInHierarchy();
    }
    std::string Label(const engine::Ref<engine::Button>& button) {
        return button->transform().Find("Text")->object().GetComponent<engine::Text>()->text;
    }
    // Runs one frame with the key down and one after its release, so the next call with the same
    // key is a new press.
    void Key(KeyCode code) {
        auto& input = engine::Input::Of(world);
        input.SetKey(engine::InputSource::Keyboard, code, true);
        Frames();
        input.SetKey(engine::InputSource::Keyboard, code, false);
        Frames();
    }
    // A press and release on the middle of a button, as a finger would.
    void Click(const engine::Ref<engine::Button>& button) {
        auto* rect = button->object().GetComponent<engine::RectTransform>();
        // Touches are given in screen coordinates, so the button's centre is converted from the
        // canvas's.
        engine::Vec2 at = rect->RootCanvas()->CanvasToScreen(rect->CanvasRect().Center());
        auto& touch = engine::TouchInput::Of(world);
        touch.PointerDown(engine::kMousePointer, at);
        Frames();
        touch.PointerUp(engine::kMousePointer, at);
        Frames();
    }

    // Must stay above the world: it is made first because Options reads its path, and destroyed
    // last, after the world that uses it.
    duel::test::TempDir dir;
    engine::World world{Options(dir)};
};

// "A" never runs, because the second Show takes over the single callback slot before anything is
// answered.
TEST_F(MsgBoxTest, ASecondOkShowReplacesTheFirstAndEachCallbackRunsOnce) {
    std::vector<std::string> ran;
    MsgBox::Show("first", MsgboxButtons::OkInfo, [&] { ran.push_back("A"); });
    MsgBox::Show("second", MsgboxButtons::OkInfo, [&] { ran.push_back("B"); });
    Settle();
    EXPECT_EQ(MsgBox::textUI->text, "second");

    MsgBox::OnBtOkClick();
    Settle();
    EXPECT_EQ(ran, std::vector<std::string>{"B"});

    // The slot was emptied by the answer: the short form shows a box without one.
    MsgBox::Show("again", MsgboxButtons::OkError);
    Settle();
    MsgBox::Close();
    Settle();
    EXPECT_EQ(ran, std::vector<std::string>{"B"});
    EXPECT_FALSE(MsgBox::isShowing);
}

// An unknown value has to be ignored before Show touches the text, the buttons or the callback. It
// is tried on a hidden box and then on an open one.
TEST_F(MsgBoxTest, AnUnknownButtonsValueChangesNothing) {
    Build();
    MsgBox::Show("hidden?", static_cast<MsgboxButtons>(7));
    Settle();
    EXPECT_FALSE(MsgBox::isShowing);
    EXPECT_EQ(Scale(), 0);
    EXPECT_EQ(MsgBox::textUI->text, "");

    int ran = 0;
    MsgBox::Show("open", MsgboxButtons::YesOrNo, [&](bool) { ++ran; });
    Settle();
    MsgBox::Show("replaced?", static_cast<MsgboxButtons>(7));
    Settle();
    EXPECT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(MsgBox::textUI->text, "open");
    EXPECT_TRUE(Visible(MsgBox::btYes));
    EXPECT_FALSE(Visible(MsgBox::btOk));
    // Answering now shows that the open box kept its callback through the ignored Show: ran goes
    // from 0 to 1.
    MsgBox::OnBtYesOrNoClick(true);
    EXPECT_EQ(ran, 1);
}

TEST_F(MsgBoxTest, ShowsAndHidesWithAndWithoutTheDimmingBackground) {
    for (bool dim : {true, false}) {
        SCOPED_TRACE(dim ? "with background" : "without background");
        duel::test::TempDir otherDir;
        // A world for each pass, as the background is chosen when the box is created.
        engine::World client(Options(otherDir));
        engine::Screen::Of(client).SetSize(812, 457);
        MsgBox::Create(client, dim);
        // An overlay screen may have frozen the game: the box animates regardless.
        client.SetTimeScale(0);
        ASSERT_EQ(static_cast<bool>(MsgBox::MsgboxBG), dim);
        auto dimmed = [] {
            return MsgBox::MsgboxBG && MsgBox::MsgboxBG->GetComponent<engine::Image>()->Enabled();
        };

        // With an empty callback, closing has nothing to run but must still hide the box.
        MsgBox::Show("hello", MsgboxButtons::OkInfo, MsgBox::OkCallback{});
        client.Frames(30);
        EXPECT_TRUE(MsgBox::isShowing);
        // Compared exactly: the animation has to land on its end value, not merely near it.
        EXPECT_EQ(MsgBox::anim->transform().LocalScale().x, 1);
        EXPECT_EQ(dimmed(), dim);

        MsgBox::Close();
        EXPECT_TRUE(MsgBox::isShowing);  // until the hide has ended
        client.Frames(30);
        EXPECT_FALSE(MsgBox::isShowing);
        EXPECT_EQ(MsgBox::anim->transform().LocalScale().x, 0);
        // The animator turns itself off once the hide is over.
        EXPECT_FALSE(MsgBox::anim->Enabled());
        EXPECT_FALSE(dimmed());
    }
}

// The callback notes isShowing at the moment it is called, which shows that the answer is
// delivered before the hide ends and not after it.
TEST_F(MsgBoxTest, YesAndNoAnswerTheCallbackWhileTheBoxIsStillShowing) {
    struct Answer {
        bool isYes;
        bool showing;
    };
    std::vector<Answer> answers;
    auto ask = [&] {
        // Runs after ask has returned, so what it refers to must live in the test body, as answers
        // does.
        MsgBox::Show("sure?", MsgboxButtons::YesOrNo, [&](bool isYes) {
            answers.push_back({isYes, MsgBox::isShowing});
        });
        Settle();
    };
    ask();
    EXPECT_FALSE(Visible(MsgBox::btOk));
    Click(MsgBox::btYes);
    Settle();
    EXPECT_FALSE(MsgBox::isShowing);
    ask();
    Click(MsgBox::btNo);
    Settle();

    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].isYes);
    EXPECT_FALSE(answers[1].isYes);
    EXPECT_TRUE(answers[0].showing);
    EXPECT_TRUE(answers[1].showing);
    // Each answer emptied the slot: a further click during no box runs nothing.
    MsgBox::OnBtYesOrNoClick(true);
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(MsgBoxTest, EnterAnswersOkOrYesAndEscapeAnswersNo) {
    std::vector<std::string> ran;
    MsgBox::Show("ok?", MsgboxButtons::OkInfo, [&] { ran.push_back("ok"); });
    Settle();
    // The ignored Escape must leave the box open, or the Return that follows would find nothing to
    // answer.
    Key(KeyCode::Escape);  // an OK box has no No
    EXPECT_TRUE(ran.empty());
    Key(KeyCode::Return);
    Settle();

    auto yesNo = [&](bool isYes) { ran.push_back(isYes ? "yes" : "no"); };
    MsgBox::Show("yes?", MsgboxButtons::YesOrNo, yesNo);
    Settle();
    Key(KeyCode::Return);
    Settle();
    MsgBox::Show("no?", MsgboxButtons::YesOrNo, yesNo);
    Settle();
    Key(KeyCode::Escape);
    Settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"ok", "yes", "no"}));
    EXPECT_FALSE(MsgBox::isShowing);
}

// Opens a box when Enter goes down, as a screen reacting to a key would.
struct OpensOnEnter : engine::Component {
    void Update() override {
        if (engine::Input::GetKeyDown(KeyCode::Return))
            MsgBox::Show("opened", MsgboxButtons::YesOrNo, [this](bool) { ++answers; });
    }
    // Rises above 0 if the press that opened the box is also taken as its answer.
    int answers = 0;
};

TEST_F(MsgBoxTest, TheKeyThatOpenedTheBoxDoesNotAnswerIt) {
    // Made first, the screen sees the key before the box does in the same frame.
    auto& opener = world.CreateObject("Screen")->AddComponent<OpensOnEnter>();
    // Built after the opener on purpose; the other way round, the box would look at the key before
    // it was open and the test would prove nothing.
    Build();
    Key(KeyCode::Return);
    Settle();
    EXPECT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(opener.answers, 0);
}

TEST_F(MsgBoxTest, TheOkLookAndTheLabelsFollowEachShow) {
    MsgBox::Show("info", MsgboxButtons::OkInfo);
    Settle();
    engine::Image& okImage = *MsgBox::btOk->targetGraphic;
    // Copies, because later Shows restyle this same image in place.
    std::string infoSprite = okImage.sprite;
    engine::Color infoColor = okImage.color;
    EXPECT_EQ(Label(MsgBox::btOk), FileText("Vietnamese", "Buttons", "Ok"));

    MsgBox::Show("error", MsgboxButtons::OkError);
    // Checked without running a frame: the look is set by Show itself, not by the animation.
    EXPECT_NE(okImage.color, infoColor);
    // The Yes/No form leaves the OK look as it was.
    MsgBox::Show("ask", MsgboxButtons::YesOrNo);
    MsgBox::Show("info again", MsgboxButtons::OkInfo);
    EXPECT_EQ(okImage.sprite, infoSprite);
    EXPECT_EQ(okImage.color, infoColor);

    // The box is not rebuilt after the switch, so English labels prove that Show reads the texts
    // each time.
    Languages::SwitchLanguage("EN");
    MsgBox::Show("ask", MsgboxButtons::YesOrNo);
    EXPECT_EQ(Label(MsgBox::btYes), FileText("English", "Buttons", "Yes"));
    EXPECT_EQ(Label(MsgBox::btNo), FileText("English", "Buttons", "No"));
}

// Closing step 1 runs its callback, which calls Show while that close is still under way. Neither
// the hide nor the emptying of the slot that belongs to step 1 may then touch step 2.
TEST_F(MsgBoxTest, ACallbackThatOpensTheNextBoxKeepsItOpenWithItsOwnCallback) {
    std::vector<std::string> ran;
    MsgBox::Show("step 1", MsgboxButtons::OkInfo, [&] {
        ran.push_back("1");
        MsgBox::Show("step 2", MsgboxButtons::OkInfo, [&] { ran.push_back("2"); });
    });
    Settle();
    MsgBox::Close();
    Settle();
    EXPECT_TRUE(MsgBox::isShowing);  // the first box's hide did not close the second
    EXPECT_EQ(Scale(), 1);
    EXPECT_EQ(MsgBox::textUI->text, "step 2");

    // Had step 1 emptied the slot after its callback ran, "2" would be missing from the list
    // below.
    MsgBox::Close();
    Settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(MsgBox::isShowing);
}

TEST_F(MsgBoxTest, TheBoxOutlivesSceneLoadsAndStartsEmptyInANewClient) {
    engine::Scenes::Register("MsgBox Test Other", [](engine::World&) {});
    int ran = 0;
    MsgBox::Show("across", MsgboxButtons::OkInfo, [&] { ++ran; });
    world.LoadScene("MsgBox Test Other");
    Settle();
    EXPECT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(MsgBox::textUI->text, "across");
    MsgBox::Close();
    // No frame has run since Close, so the callback is called within Close itself.
    EXPECT_EQ(ran, 1);

    // Left unanswered, so its callback is still waiting when the next world is made. If it were
    // carried over, the last Close would bring ran to 2.
    MsgBox::Show("left behind", MsgboxButtons::OkInfo, [&] { ++ran; });
    duel::test::TempDir otherDir;
    engine::World next(Options(otherDir));
    MsgBox::Show("new client", MsgboxButtons::OkInfo);
    MsgBox::Close();
    EXPECT_EQ(ran, 1);  // the earlier client's callback is not carried over
}

}  // namespace
}  // namespace game
