/*
 * Builds a demo scene in code: a stage of placeholder sprites, and a canvas whose panel shows the
 * widgets of ui_factory with a caption beside each. BuildStage and BuildWidgets work on the same
 * world but do not depend on each other. The panel is filled from top to bottom by lowering one y
 * value, so changing a step moves all the rows below it. Object names are part of the contract:
 * scripts find widgets by paths such as "Canvas/Panel/Button".
 */
#include "engine/ui/widget_gallery_demo.hpp"

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/widget_style.hpp"

namespace engine {
namespace {
constexpr int kListRows = 12;
constexpr float kRowHeight = 34;

// The box is 150 wide around its position, so at x = -122 the right-aligned text ends at -47 in
// every row.
Text& Caption(RectTransform& parent, std::string text, Vec2 position) {
    Text& t = ui::CreateText(parent, "Caption", std::move(text), position, {150, 20}, 13);
    t.color = {0.85f, 0.88f, 0.95f, 1};
    t.alignment = TextAnchor::MiddleRight;
    return t;
}

void BuildStage(World& world) {
    Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    Camera& camera = eye->AddComponent<Camera>();
    camera.fieldOfView = 40;
    camera.backgroundColor = {0.16f, 0.2f, 0.29f, 1};
    eye->transform().SetPosition({0, 0.8f, -10});

    // Returns the renderer so that the caller can change what the shared setup fixed, such as the
    // sorting layer.
    auto sprite = [&](const char* name, Vec3 at, Vec2 size, Color color, PlaceholderShape shape,
                      std::string picture) -> SpriteRenderer& {
        Object* o = world.CreateObject(name);
        o->transform().SetPosition(at);
        auto& s = o->AddComponent<SpriteRenderer>();
        s.size = size;
        // The pivot is the middle of the bottom edge, so `at` is where the sprite stands.
        s.pivot = {0.5f, 0};
        s.color = color;
        s.placeholder = shape;
        s.sprite = std::move(picture);
        s.sortingLayer = "Fighters";
        return s;
    };
    // Two fighters without pictures face each other; a crate stands behind them.
    sprite("Fighter A", {2.3f, -1.9f, 0}, {1.1f, 2.1f}, {0.95f, 0.55f, 0.2f, 1},
           PlaceholderShape::Fighter, "");
    SpriteRenderer& b = sprite("Fighter B", {5.1f, -1.9f, 0}, {1.1f, 2.1f}, {0.35f, 0.8f, 0.45f, 1},
                               PlaceholderShape::Fighter, "Characters/Missing");
    // Mirrored, so that it looks back at the fighter on its left.
    b.flipX = true;
    SpriteRenderer& orb = sprite("Orb", {3.7f, 0.4f, 0}, {0.8f, 0.8f}, {0.6f, 0.7f, 1, 0.9f},
                                 PlaceholderShape::Circle, "");
    orb.sortingLayer = "Effects";
    SpriteRenderer& crate = sprite("Crate", {3.7f, -1.9f, 2}, {1.2f, 1.2f}, Color::White(),
                                   PlaceholderShape::Box, "Props/Crate");
    crate.sortingLayer = "Background";
    Object* floor = world.CreateObject("Floor");
    floor->transform().SetPosition({3.7f, -1.9f, 0});
    auto& ground = floor->AddComponent<SpriteRenderer>();
    ground.size = {7, 0.35f};
    // The pivot is the middle of the top edge, so the floor's surface lies at y = -1.9, where the
    // fighters and the crate stand, and its thickness goes down from there.
    ground.pivot = {0.5f, 1};
    ground.color = {0.3f, 0.33f, 0.4f, 1};
    ground.sortingLayer = "Background";
}

void BuildWidgets(World& world) {
    Canvas& canvas = Canvas::Create(world, "Canvas");
    RectTransform& root = canvas.rect();
    const WidgetStyleValues& style = WidgetStyle::Of(world);

    Image& panel = ui::CreateImage(root, "Panel", style.panel, {0, 0}, {390, 396});
    panel.rect().SetAnchors({0, 0.5f}, {0, 0.5f});
    // Measured from the middle of the canvas's left edge. 195 is half the panel's width of 390,
    // which leaves a margin of 14 on the left.
    panel.rect().SetAnchoredPosition({14 + 195, -20});
    panel.type = Image::Type::Sliced;
    panel.color = {0.2f, 0.23f, 0.31f, 0.92f};
    RectTransform& p = panel.rect();

    Text& title =
        ui::CreateText(root, "Title", "Xin chào! Đây là bộ sưu tập tiện ích của trò chơi.",
                       {0, -14}, {780, 30}, 20);
    title.rect().SetAnchors({0.5f, 1}, {0.5f, 1});
    title.rect().SetPivot({0.5f, 1});
    // Replaces the position given at creation, which was meant for centred anchors; now the
    // title's top edge is 10 below the top of the canvas.
    title.rect().SetAnchoredPosition({0, -10});
    title.alignment = TextAnchor::MiddleCenter;
    title.color = Color::White();
    title.outline = true;
    title.outlineColor = {0.05f, 0.07f, 0.12f, 1};

    // Both are measured from the panel's centre. y is the middle of the current row and goes 160,
    // 102, 52, 8, -38, -78; the panel's own edges are at 198 and -198.
    float left = 40, y = 160;
    Caption(p, "Image", {-122, y});
    ui::CreateImage(p, "Image", "UI/Emblem", {left, y}, {56, 56});

    y -= 58;
    Caption(p, "Button", {-122, y});
    ui::CreateButton(p, "Button", "Bấm vào đây", {left + 40, y}, {180, 40});

    y -= 50;
    Caption(p, "Toggle", {-122, y});
    Object* groupObject = world.CreateObject("Toggle Group", &p.transform());
    ToggleGroup& group = groupObject->AddComponent<ToggleGroup>();
    // Two toggles of width 108 at x = 20 and x = 134 cover -34 to 74 and 80 to 188, a gap of 6
    // that also stays inside the panel's edge at 195.
    Toggle& music =
        ui::CreateToggle(p, "Toggle Music", "Âm nhạc", {left - 20, y}, {108, 26}, &group);
    Toggle& sound =
        ui::CreateToggle(p, "Toggle Sound", "Hiệu ứng", {left + 94, y}, {108, 26}, &group);
    music.SetIsOnWithoutNotify(true);
    for (Toggle* t : {&music, &sound}) {
        // Relies on CreateToggle naming its text part "Label"; a new name there must be changed
        // here too.
        Text* label = t->transform().Find("Label")->object().GetComponent<Text>();
        label->color = Color::White();
        label->fontSize = 15;
        label->horizontalOverflow = HorizontalWrap::Overflow;
    }

    y -= 44;
    Caption(p, "Slider", {-122, y});
    Slider& slider = ui::CreateSlider(p, "Slider", {left + 40, y}, {180, 24});
    slider.SetValueWithoutNotify(0.6f);

    y -= 46;
    Caption(p, "Input field", {-122, y});
    ui::CreateInputField(p, "Input Field", "Nhập tin nhắn…", {left + 40, y}, {180, 36});

    y -= 40;
    Caption(p, "Scroll list", {-122, y - 50});
    // Centred at y = -128 with a height of 104, the list ends at -180, 18 above the panel's bottom
    // edge.
    ScrollRect& list = ui::CreateScrollList(p, "Scroll List", {left + 40, y - 50}, {180, 104});
    RectTransform& content = *list.content;
    for (int i = 0; i < kListRows; ++i) {
        Text& row = ui::CreateText(content, "Row", "Hàng số " + std::to_string(i + 1), {0, 0},
                                   {0, kRowHeight}, 15);
        row.rect().SetAnchors({0, 1}, {1, 1});
        row.rect().SetPivot({0.5f, 1});
        // The anchors span the content's width, so the width here is a difference: each row is 12
        // narrower than the content, 6 on each side.
        row.rect().SetSizeDelta({-12, kRowHeight});
        // Rows hang down from the content's top: row 0 starts at 0 and row 11 at -374, ending at
        // -408.
        row.rect().SetAnchoredPosition({0, -kRowHeight * static_cast<float>(i)});
        row.alignment = TextAnchor::MiddleLeft;
        // `i` counts from 0, so the rows labelled 1, 3, 5 and so on get the blue.
        row.color = i % 2 ? style.text : Color{0.2f, 0.4f, 0.75f, 1};
    }
    // 12 rows of 34 make 408, just enough for the last row. It is set before the scroll position,
    // which is a fraction of the content's overflow.
    content.SetHeight(kRowHeight * kListRows);
    list.SetVerticalNormalizedPosition(0.75f);

    Text& note = ui::CreateText(
        root, "Stage Note",
        "Hai nhân vật thiếu hình được vẽ bằng khối giữ chỗ có viền và dấu hướng nhìn.", {0, 0},
        {330, 60}, 15);
    note.rect().SetAnchors({1, 1}, {1, 1});
    note.rect().SetPivot({1, 1});
    // Anchor and pivot are both the top right corner, so the note keeps 24 from the right edge and
    // 60 from the top at any canvas size.
    note.rect().SetAnchoredPosition({-24, -60});
    note.color = {0.9f, 0.92f, 0.97f, 1};
    note.alignment = TextAnchor::UpperCenter;
}
}  // namespace

void BuildWidgetGallery(World& world) {
    BuildStage(world);
    BuildWidgets(world);
}

void RegisterWidgetGallery() {
    Scenes::Register("Widget Gallery", BuildWidgetGallery);
}

DUEL_REGISTER_SCENE("Widget Gallery", BuildWidgetGallery);

}  // namespace engine
