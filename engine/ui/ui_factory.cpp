/*
 * Builds ready-wired widgets under a parent element, with sprites and colours from the world's
 * widget style. CreateElement makes the bare object, CreateImage and CreateText add one component
 * to it, and the larger builders put these together. Those create the visible parts first, then
 * adjust their anchors, and add the behaviour component near the end, when the parts it refers to
 * exist. The objects belong to the parent's world; callers get references.
 */
#include "engine/ui/ui_factory.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/widget_style.hpp"

namespace engine::ui {
namespace {
const WidgetStyleValues& StyleOf(RectTransform& r) {
    return WidgetStyle::Of(r.object().world());
}
}  // namespace

// With the anchors on the parent's corners, the size delta is the difference from the parent's
// size. An inset of 4 gives -8, so a 200 by 50 parent holds a 192 by 42 child.
void Stretch(RectTransform& rect, float inset) {
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({-2 * inset, -2 * inset});
    rect.SetAnchoredPosition({0, 0});
}

// The size is stored as a size delta, so it is the real size only while the anchors coincide.
// Builders that spread the anchors afterwards set the delta again.
RectTransform& CreateElement(RectTransform& parent, std::string name, Vec2 position, Vec2 size) {
    Object* o = parent.object().world().CreateObject(std::move(name), &parent.transform());
    RectTransform& r = RectOf(*o);
    r.SetSizeDelta(size);
    r.SetAnchoredPosition(position);
    return r;
}

Image& CreateImage(RectTransform& parent, std::string name, std::string sprite, Vec2 position,
                   Vec2 size) {
    RectTransform& r = CreateElement(parent, std::move(name), position, size);
    Image& image = r.object().AddComponent<Image>();
    image.sprite = std::move(sprite);
    return image;
}

Text& CreateText(RectTransform& parent, std::string name, std::string text, Vec2 position,
                 Vec2 size, int fontSize) {
    const WidgetStyleValues& style = StyleOf(parent);
    RectTransform& r = CreateElement(parent, std::move(name), position, size);
    Text& t = r.object().AddComponent<Text>();
    t.text = std::move(text);
    // Zero or a negative size asks for the style's own font size.
    t.fontSize = fontSize > 0 ? fontSize : style.fontSize;
    t.color = style.text;
    return t;
}

Button& CreateButton(RectTransform& parent, std::string name, std::string label, Vec2 position,
                     Vec2 size) {
    const WidgetStyleValues& style = StyleOf(parent);
    Image& background = CreateImage(parent, std::move(name), style.button, position, size);
    background.type = Image::Type::Sliced;
    background.color = style.buttonColor;
    Button& button = background.object().AddComponent<Button>();
    button.targetGraphic = &background;
    button.pressedSprite = style.buttonPressed;
    Text& text = CreateText(background.rect(), "Text", std::move(label), {0, 0}, size);
    Stretch(text.rect(), 4);
    text.alignment = TextAnchor::MiddleCenter;
    text.color = style.buttonText;
    // The label covers most of the button, so it must let clicks through to the background, where
    // the Button sits.
    text.raycastTarget = false;
    return button;
}

Toggle& CreateToggle(RectTransform& parent, std::string name, std::string label, Vec2 position,
                     Vec2 size, ToggleGroup* group) {
    const WidgetStyleValues& style = StyleOf(parent);
    RectTransform& root = CreateElement(parent, std::move(name), position, size);
    // The box is a square as high as the toggle, placed from the left edge: at height 30 its
    // centre is at x = 15 and it spans 0 to 30.
    Image& box = CreateImage(root, "Background", style.box, {size.y / 2, 0}, {size.y, size.y});
    box.rect().SetAnchors({0, 0.5f}, {0, 0.5f});
    box.type = Image::Type::Sliced;
    Image& check = CreateImage(box.rect(), "Checkmark", style.check, {0, 0}, {size.y, size.y});
    // A tenth of the height is left free on each side, so a box of 30 gets a mark of 24.
    Stretch(check.rect(), size.y * 0.1f);
    check.color = style.checkColor;
    check.raycastTarget = false;
    Text& text = CreateText(root, "Label", std::move(label), {0, 0}, size);
    Stretch(text.rect());
    // Makes room for the box and a gap of 8. At 200 by 30 the label is 200 - 38 = 162 wide, and
    // moving it right by 19 makes it span 38 to 200.
    text.rect().SetSizeDelta({-(size.y + 8), 0});
    text.rect().SetAnchoredPosition({(size.y + 8) / 2, 0});
    text.alignment = TextAnchor::MiddleLeft;
    Toggle& toggle = root.object().AddComponent<Toggle>();
    toggle.targetGraphic = &box;
    toggle.graphic = &check;
    // May be null, which leaves the toggle on its own.
    toggle.group = group;
    // A new toggle is off, so the mark is hidden here already and does not wait for Start to do
    // it.
    check.SetEnabled(false);
    return toggle;
}

Slider& CreateSlider(RectTransform& parent, std::string name, Vec2 position, Vec2 size) {
    const WidgetStyleValues& style = StyleOf(parent);
    RectTransform& root = CreateElement(parent, std::move(name), position, size);
    Image& track = CreateImage(root, "Background", style.track, {0, 0}, size);
    // The track takes the middle 40% of the height, 8 units of 20. The delta must then go to zero,
    // or the size given at creation would be added on top of the anchored span.
    track.rect().SetAnchors({0, 0.3f}, {1, 0.7f});
    track.rect().SetSizeDelta({0, 0});
    track.type = Image::Type::Sliced;
    track.color = style.trackColor;
    Image& fill = CreateImage(track.rect(), "Fill", style.track, {0, 0}, {0, 0});
    fill.type = Image::Type::Sliced;
    fill.color = style.fillColor;
    fill.raycastTarget = false;
    Image& handle = CreateImage(root, "Handle", style.knob, {0, 0}, {size.y, size.y});
    handle.color = style.knobColor;
    // The handle keeps a width of size.y, while a height delta of 0 leaves its height to the
    // anchors alone.
    handle.rect().SetSizeDelta({size.y, 0});
    Slider& slider = root.object().AddComponent<Slider>();
    slider.targetGraphic = &handle;
    slider.fillRect = &fill.rect();
    slider.handleRect = &handle.rect();
    // Comes last, when the slider already has its fill and handle.
    slider.SetValueWithoutNotify(0);
    return slider;
}

InputField& CreateInputField(RectTransform& parent, std::string name, std::string placeholder,
                             Vec2 position, Vec2 size) {
    const WidgetStyleValues& style = StyleOf(parent);
    Image& background = CreateImage(parent, std::move(name), style.field, position, size);
    background.type = Image::Type::Sliced;
    background.color = style.fieldColor;
    // The lines inside do not wrap, so a long entry runs past the field's edge and has to be
    // clipped there.
    background.object().AddComponent<RectMask>();
    // Hint and typed text share this builder, so they lie in the same place and look the same but
    // for their colour.
    auto line = [&](const char* part, std::string text, Color color) -> Text& {
        Text& t = CreateText(background.rect(), part, std::move(text), {0, 0}, size);
        Stretch(t.rect(), 0);
        // Replaces the delta from Stretch with uneven margins: 10 at each side, 4 above and below.
        // A 300 by 40 field leaves 280 by 32 for the text.
        t.rect().SetSizeDelta({-20, -8});
        t.alignment = TextAnchor::MiddleLeft;
        t.horizontalOverflow = HorizontalWrap::Overflow;
        t.color = color;
        t.raycastTarget = false;
        return t;
    };
    Text& hint = line("Placeholder", std::move(placeholder), style.placeholderText);
    Text& text = line("Text", "", style.text);
    text.caretColor = style.caret;
    InputField& field = background.object().AddComponent<InputField>();
    field.targetGraphic = &background;
    field.textComponent = &text;
    field.placeholder = &hint;
    return field;
}

ScrollRect& CreateScrollList(RectTransform& parent, std::string name, Vec2 position, Vec2 size) {
    const WidgetStyleValues& style = StyleOf(parent);
    Image& background = CreateImage(parent, std::move(name), style.panel, position, size);
    background.type = Image::Type::Sliced;
    background.color = style.listColor;
    RectTransform& viewport = CreateElement(background.rect(), "Viewport", {0, 0}, size);
    // The mask goes on this inset area and not on the background, so rows are cut 6 units before
    // the panel's edge.
    Stretch(viewport, 6);
    viewport.object().AddComponent<RectMask>();
    RectTransform& content = CreateElement(viewport, "Content", {0, 0}, {0, 0});
    // Anchored along the viewport's top edge with the pivot there too, the content keeps the
    // viewport's width, and any height given to it later extends downwards. It starts with a
    // height of 0.
    content.SetAnchors({0, 1}, {1, 1});
    content.SetPivot({0.5f, 1});
    content.SetSizeDelta({0, 0});
    content.SetAnchoredPosition({0, 0});
    ScrollRect& scroll = background.object().AddComponent<ScrollRect>();
    scroll.content = &content;
    scroll.viewport = &viewport;
    return scroll;
}

}  // namespace engine::ui
