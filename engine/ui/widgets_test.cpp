// Behaviour of the widgets through the pointer and text path.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_test_support.hpp"

namespace engine {
namespace {

// googletest builds a new fixture object for each test, so each starts with its own UiWorld and no
// widget, focus or held pointer carries over.
class WidgetsTest : public testing::Test, public test::UiWorld {};

TEST_F(WidgetsTest, AButtonShowsItsPressedPictureWhileHeld) {
    Button& b = ui::CreateButton(root, "Button", "OK", {0, 0}, {120, 40});
    b.pressedSprite = "UI/ButtonPressed";
    Image& face = *b.targetGraphic;
    Down({0, 0});
    Frame();
    EXPECT_EQ(face.ShownSprite(), "UI/ButtonPressed");
    Up({0, 0});
    Frame();
    EXPECT_EQ(face.ShownSprite(), face.sprite);
    // The same press is repeated on the disabled button: the picture must stay the normal one, and
    // only the tint tells the state.
    b.SetInteractable(false);
    Down({0, 0});
    Frame();
    EXPECT_EQ(face.ShownSprite(), face.sprite) << "a disabled button does not press";
    EXPECT_EQ(face.stateTint, b.disabledTint);
}

TEST_F(WidgetsTest, TogglesInAGroupAreExclusive) {
    ToggleGroup& group = world.CreateObject("Group")->AddComponent<ToggleGroup>();
    Toggle& a = ui::CreateToggle(root, "A", "A", {0, 60}, {100, 30}, &group);
    Toggle& b = ui::CreateToggle(root, "B", "B", {0, 0}, {100, 30}, &group);
    Toggle& lone = ui::CreateToggle(root, "Lone", "Lone", {0, -60}, {100, 30});
    // One list collects the notices of all three toggles, so it records their order across toggles
    // as well as their number.
    std::vector<std::string> notices;
    for (Toggle* t : {&a, &b, &lone})
        t->onValueChanged.AddListener([&notices, t](bool on) {
            notices.push_back(t->object().name + (on ? " on" : " off"));
        });

    Click({0, 60});
    Click({0, 0});
    EXPECT_TRUE(b.IsOn());
    EXPECT_FALSE(a.IsOn());
    // The others go off before the new one reports, so its listeners see the group settled.
    EXPECT_EQ(notices, (std::vector<std::string>{"A on", "A off", "B on"}));
    EXPECT_TRUE(b.graphic->Enabled()) << "the check mark shows the state";
    EXPECT_FALSE(a.graphic->Enabled());

    // With allowSwitchOff still false, clicking the toggle that is on changes nothing and adds no
    // notice, which is why the list checked at the end begins with "B off".
    notices.clear();
    Click({0, 0});
    EXPECT_TRUE(b.IsOn()) << "the one that is on stays on";
    group.allowSwitchOff = true;
    Click({0, 0});
    EXPECT_FALSE(b.IsOn());
    // The toggle outside the group switches both ways freely and leaves the group's members alone.
    Click({0, -60});
    Click({0, -60});
    EXPECT_EQ(notices, (std::vector<std::string>{"B off", "Lone on", "Lone off"}));
}

TEST_F(WidgetsTest, ASliderFollowsThePointerWithinZeroToOne) {
    Slider& s = ui::CreateSlider(root, "Slider", {0, 0}, {200, 20});  // x −100..100
    std::vector<float> values;
    s.onValueChanged.AddListener([&](float v) { values.push_back(v); });
    // The value is the pointer's share of the track, (x + 100) / 200: −50 gives 0.25, 50 gives
    // 0.75, and 400 would give 2.5 but is held at 1.
    Down({-50, 0});
    Frame();
    EXPECT_NEAR(s.Value(), 0.25f, 1e-3f);
    Move({50, 30});  // off the slider, still dragging
    Frame();
    EXPECT_NEAR(s.Value(), 0.75f, 1e-3f);
    Move({400, 0});
    Frame();
    EXPECT_EQ(s.Value(), 1.f);
    Up({400, 0});
    Frame();
    // One notice each for the press and the two moves; the release at the same place leaves the
    // value at 1 and reports nothing.
    EXPECT_EQ(values.size(), 3u);
    UiRect fill = s.fillRect->CanvasRect();
    UiRect track = s.fillRect->ParentRect()->CanvasRect();
    EXPECT_NEAR(fill.width, track.width, 1e-3f);
    // Values set from code are clamped as well: −3 becomes 0, the fill shrinks to nothing and the
    // handle's centre sits on the track's left end.
    s.SetValue(-3);
    EXPECT_EQ(s.Value(), 0.f);
    EXPECT_NEAR(s.fillRect->CanvasRect().width, 0, 1e-3f);
    EXPECT_NEAR(s.handleRect->CanvasRect().Center().x, -100, 1e-3f);
}

TEST_F(WidgetsTest, AnInputFieldEditsAtTheCaret) {
    InputField& field = ui::CreateInputField(root, "Field", "Nhập…", {0, 0}, {240, 36});
    std::vector<std::string> changes, ends;
    field.onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field.onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    Frame();
    EXPECT_TRUE(field.placeholder->Enabled());

    Touch().Type("abc");  // not focused yet: ignored
    Click({0, 0});
    EXPECT_TRUE(field.IsFocused());
    EXPECT_TRUE(Touch().TextEntryWanted());
    Touch().Type("Việt");
    // The caret moves by whole characters: "Việt|" becomes "Việ|t", then "Vi|t" after the deletion
    // and "Viê|t" after typing. End puts it behind the t again, so the paste goes last.
    Touch().PressEditKey(EditKey::Left);
    Touch().PressEditKey(EditKey::Backspace);  // removes the multi-byte "ệ"
    Touch().Type("ê");
    Touch().PressEditKey(EditKey::End);
    // The tab turns into a space, the line break pair into a single space, the control byte
    // disappears, and the invalid byte 0xff becomes the replacement character U+FFFD.
    Touch().Paste("\tNam\r\nxin chào\x01\xff");
    Frame();
    EXPECT_EQ(field.GetText(), "Viêt Nam xin chào\xEF\xBF\xBD") << "paste keeps one valid line";
    EXPECT_EQ(field.textComponent->text, field.GetText());
    EXPECT_FALSE(field.placeholder->Enabled());
    EXPECT_EQ(changes.front(), "Việt");
    // Typing, deleting, typing and pasting make four changes. Caret moves report none, and neither
    // does the "abc" sent before the field had focus.
    EXPECT_EQ(changes.size(), 4u);

    field.characterLimit = 5;
    // The limit applies to text set from code, which is cut to its first five characters, and to
    // typing, which is refused once the field is full.
    field.SetText("0123456789");
    EXPECT_EQ(field.GetText(), "01234");
    Touch().Type("x");
    Frame();
    EXPECT_EQ(field.GetText(), "01234");

    Touch().PressEditKey(EditKey::Return);
    Frame();
    EXPECT_FALSE(field.IsFocused());
    EXPECT_FALSE(Touch().TextEntryWanted());
    EXPECT_EQ(ends, std::vector<std::string>{"01234"});

    // A press elsewhere also ends the editing.
    Click({0, 0});
    // The field reaches only to x 120 and y 18, so this point lies outside it.
    Click({300, 150});
    EXPECT_FALSE(field.IsFocused());
    // The second end is reported although the text did not change in between.
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(WidgetsTest, AScrollListMovesByDragAndWheelWithinItsContent) {
    ScrollRect& list = ui::CreateScrollList(root, "List", {0, 0}, {200, 112});  // view 100 high
    RectTransform& content = *list.content;
    Button& row = ui::CreateButton(content, "Row", "", {0, -20}, {150, 30});
    row.targetGraphic->rect().SetAnchors({0.5f, 1}, {0.5f, 1});
    row.targetGraphic->rect().SetAnchoredPosition({0, -20});  // centre at y 30 while at the top
    row.targetGraphic->rect().SetAnchors({0.5f, 1}, {0.5f, 1});
    row.targetGraphic->rect().SetAnchoredPosition({0, -20});  // centre at y 30 while at the top
    int rowClicks = 0;
    row.onClick.AddListener([&] { ++rowClicks; });
    // Content of 400 in a view of 100 leaves 300 to scroll. The normalized position runs from 1 at
    // the top to 0 at the bottom, and the content's y from 0 to 300.
    content.SetHeight(400);
    Frame();
    EXPECT_NEAR(list.VerticalNormalizedPosition(), 1, 1e-3f) << "starts at the top";

    Touch().Wheel(Screen({0, 0}), -2);  // towards the player: further down the list
    Frame();
    // Each wheel step moves the content by 30.
    EXPECT_NEAR(content.AnchoredPosition().y, 60, 1e-3f);
    Drag({0, 0}, {0, 100});
    // The drag adds its full length to the wheel's 60; nothing is lost before the drag takes hold.
    EXPECT_NEAR(content.AnchoredPosition().y, 160, 1e-3f);
    Drag({0, 0}, {0, 1000});
    EXPECT_NEAR(list.VerticalNormalizedPosition(), 0, 1e-3f) << "stops with the bottom shown";
    // 160 + 1000 is held at 300, the content height less the view height.
    EXPECT_NEAR(content.AnchoredPosition().y, 300, 1e-3f);
    Touch().Wheel(Screen({0, 0}), 100);
    Frame();
    EXPECT_NEAR(list.VerticalNormalizedPosition(), 1, 1e-3f);

    // A drag that starts on a row scrolls and does not click it.
    Drag({0, 25}, {0, 60});
    EXPECT_EQ(rowClicks, 0);
    // The list follows the pointer from y 25 to y 60, which is 35.
    EXPECT_NEAR(content.AnchoredPosition().y, 35, 1e-3f);
    // Back to the top first: the drag carried the row's centre to y 65, above the view's edge at
    // 50, and the click at y 25 would miss it.
    list.SetVerticalNormalizedPosition(1);
    Click({0, 25});
    EXPECT_EQ(rowClicks, 1);
    list.SetVerticalNormalizedPosition(0.5f);
    // Half of the 300 that can be scrolled.
    EXPECT_NEAR(content.AnchoredPosition().y, 150, 1e-3f);
    // Content shorter than the view sits at the top and does not move.
    content.SetHeight(40);
    // The content is still at 150 from the step before, so this frame has to bring it back to 0.
    Frame();
    EXPECT_NEAR(content.AnchoredPosition().y, 0, 1e-3f);
}

}  // namespace
}  // namespace engine
