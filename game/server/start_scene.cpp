// Builds the start-up scene from its look data (assets/ui/start.json).
#include "game/server/start_scene.hpp"

#include <cmath>
#include <map>
#include <numbers>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/analytics.hpp"
#include "game/server/connect_to_servers.hpp"
#include "game/server/country.hpp"
#include "game/server/start_panel.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/set_text.hpp"

namespace game {
namespace {
using namespace engine;
using layout::ReadColor;
using layout::ReadFloat;
using layout::ReadVec2;
using layout::Section;
using nlohmann::json;
using Texts = Languages::Current;

constexpr const char* kLookFile = "ui/start.json";

// A function-local static is built on first use, so static initialisers in other source files can
// register extensions whatever order they run in. The map's key order is the order in which the
// extensions run.
std::map<std::string, StartSceneExtension>& Extensions() {
    static std::map<std::string, StartSceneExtension> extensions;
    return extensions;
}

// A bad file yields an empty object instead of a failure, so the scene is still built, from the
// fallback values passed with each read below.
json ReadLook() {
    auto doc = Resources::ReadJson(kLookFile);
    if (doc && doc->is_object()) return *doc;
    Log::Warn("{}: missing or not an object; the built-in look is used", kLookFile);
    return json::object();
}

// Decoration must not be a raycast target, or it could take touches meant for the buttons.
Image& Plain(RectTransform& parent, const char* name, const char* sprite, Vec2 position, Vec2 size,
             Color color) {
    Image& image = ui::CreateImage(parent, name, sprite, position, size);
    image.color = color;
    image.raycastTarget = false;
    return image;
}

Text& Label(RectTransform& parent, const char* name, const std::string& text, Vec2 position,
            Vec2 size, int fontSize, Color color) {
    Text& label = ui::CreateText(parent, name, text, position, size, fontSize);
    label.alignment = TextAnchor::MiddleCenter;
    label.color = color;
    label.raycastTarget = false;
    return label;
}

void BuildBackdrop(RectTransform& root, const json& look) {
    Image& sky = Plain(root, "Background", "", {0, 0}, {0, 0},
                       ReadColor(look, "background", {0.04f, 0.07f, 0.13f, 1}));
    ui::Stretch(sky.rect());
    const json& horizon = Section(look, "horizon");
    Image& ground = Plain(root, "Horizon", "", {0, 0}, {0, 0},
                          ReadColor(horizon, "color", {0.09f, 0.13f, 0.23f, 1}));
    // Across the whole width, from the bottom edge up.
    ground.rect().SetAnchors({0, 0}, {1, 0});
    ground.rect().SetPivot({0.5f, 0});
    ground.rect().SetSizeDelta({0, ReadFloat(horizon, "height", 260)});
    ground.rect().SetAnchoredPosition({0, 0});

    const json& glow = Section(look, "glow");
    Plain(root, "Glow", "EndMatch/Glow", {0, ReadFloat(glow, "y", 112)},
          ReadVec2(glow, "size", {560, 230}), ReadColor(glow, "color", {0.95f, 0.71f, 0.2f, 0.2f}));
    const json& blades = Section(look, "blades");
    // The gap runs from the centre line to a blade's inner end, not from blade to blade. With the
    // defaults the centres lie at 150 + 85 = 235 on either side, so each blade covers 150 to 320.
    float width = ReadFloat(blades, "width", 170);
    float gap = ReadFloat(blades, "gap", 150);
    for (float side : {-1.f, 1.f})
        Plain(root, "Blade", "", {side * (gap + width / 2), ReadFloat(blades, "y", 112)},
              {width, ReadFloat(blades, "height", 4)},
              ReadColor(blades, "color", {0.95f, 0.71f, 0.2f, 0.67f}));
    const json& title = Section(look, "title");
    // Only a string is accepted as the title; a number or a missing entry gives the fallback.
    auto name = title.find("text");
    Text& logo = Label(root, "Title",
                       name != title.end() && name->is_string() ? name->get<std::string>() : "DUEL",
                       {0, ReadFloat(title, "y", 112)}, {500, 110},
                       static_cast<int>(ReadFloat(title, "fontSize", 84)),
                       ReadColor(title, "color", {0.95f, 0.71f, 0.2f, 1}));
    logo.outline = true;
    logo.outlineColor = ReadColor(title, "outline", {0.16f, 0.09f, 0, 1});
    logo.outlineWidth = ReadFloat(title, "outlineWidth", 4);
}

Button& SignInButton(RectTransform& panel, const char* name, const json& look,
                     Color fallbackColor) {
    Vec2 size = ReadVec2(look, "size", {300, 42});
    Button& button = ui::CreateButton(panel, name, "", ReadVec2(look, "position", {0, 0}), size);
    if (auto* image = button.object().GetComponent<Image>())
        image->color = ReadColor(look, "color", fallbackColor);
    // The caption is looked up as the button's child named "Text". A button without one keeps
    // working and just goes without this styling.
    if (auto* text = button.transform().Find("Text")) {
        if (auto* label = text->object().GetComponent<Text>()) {
            label->color = ReadColor(look, "text", Color::White());
            label->fontSize = static_cast<int>(ReadFloat(look, "fontSize", 17));
        }
    }
    return button;
}

// Null when the button has no child "Text" or that child has no Text component; refreshTexts
// checks for this through its Refs.
Text* ButtonLabel(Button& button) {
    Transform* text = button.transform().Find("Text");
    return text ? text->object().GetComponent<Text>() : nullptr;
}

// Builds the panel hidden and hands its parts to cts. It writes through cts.setText, so the caller
// must have set that before calling.
void BuildLoginPanel(ConnectToServers& cts, RectTransform& root, const json& look) {
    const json& card = Section(look, "panel");
    Vec2 size = ReadVec2(card, "size", {360, 168});
    Image& panel =
        ui::CreateImage(root, "Login UI", "UI/Panel", ReadVec2(card, "position", {0, -92}), size);
    panel.type = Image::Type::Sliced;
    panel.color = ReadColor(card, "color", {0.06f, 0.09f, 0.16f, 0.93f});
    CanvasGroup& group = panel.object().AddComponent<CanvasGroup>();
    // Starts transparent, so that activating the panel does not flash it at full strength before
    // the fade begins.
    group.alpha = 0;
    Text& heading = Label(panel.rect(), "Heading", "", {0, ReadFloat(card, "headingY", 56)},
                          {size.x - 20, 30}, static_cast<int>(ReadFloat(card, "headingSize", 18)),
                          ReadColor(card, "headingColor", {0.9f, 0.93f, 0.96f, 1}));

    // The click handlers hold a Ref and test it on each click, instead of capturing the reference
    // cts, which would dangle if the component went away before the button.
    Ref<ConnectToServers> self = &cts;
    Button& social = SignInButton(panel.rect(), "Bt Facebook", Section(look, "social"),
                                  {0.23f, 0.36f, 0.86f, 1});
    social.onClick.AddListener([self] {
        if (self) self->OnSocialButton();
    });
    Button& services = SignInButton(panel.rect(), "Bt Google", Section(look, "gameServices"),
                                    {0.18f, 0.62f, 0.27f, 1});
    services.onClick.AddListener([self] {
        if (self) self->OnGameServicesButton();
    });

    auto& animation = panel.object().AddComponent<LoginPanelAnimation>();
    animation.group = &group;
    animation.panel = &panel.rect();
    // The component's own initial values serve as fallbacks here, so these defaults are kept in
    // one place, start_panel.hpp.
    animation.showSeconds = ReadFloat(look, "showSeconds", animation.showSeconds);
    animation.riseDistance = ReadFloat(look, "riseDistance", animation.riseDistance);
    // Stays inactive until LoginPanelAnimation::Play activates it.
    panel.object().SetActive(false);
    cts.LoginUI = &panel.object();
    cts.AnimatorShowUILogin = &animation;

    cts.setText->textLogin = SetText::Label(heading);
    Ref<Text> socialLabel = ButtonLabel(social), servicesLabel = ButtonLabel(services);
    // The texts are looked up at each call, not captured, so calling this again after a change of
    // language updates both buttons. The labels are captured as Refs and tested because the
    // function is kept in cts beyond this build.
    cts.refreshTexts = [socialLabel, servicesLabel] {
        if (socialLabel) socialLabel->text = Texts::Start::SocialNetwork();
        if (servicesLabel) servicesLabel->text = Texts::Start::GameServices();
    };
    // Both buttons were created with empty captions, so they are filled once right away.
    cts.refreshTexts();
}

// Builds a tinted sheet over the whole screen and leaves it inactive; cts.HideUI is the handle for
// switching it on and off.
void BuildCover(ConnectToServers& cts, RectTransform& root, const json& look) {
    Image& cover = ui::CreateImage(root, "HideUI", "", {0, 0}, {0, 0});
    ui::Stretch(cover.rect());
    cover.color = ReadColor(look, "cover", {0.02f, 0.04f, 0.08f, 0.69f});
    cover.raycastTarget = true;  // no touch reaches the panel while a sign-in runs
    cover.object().SetActive(false);
    cts.HideUI = &cover.object();
}

void BuildLoading(ConnectToServers& cts, RectTransform& root, const json& look) {
    const json& loadingLook = Section(look, "loading");
    float radius = ReadFloat(loadingLook, "radius", 15);
    float dotSize = ReadFloat(loadingLook, "dotSize", 7);
    // The dots' centres lie on the radius, so half a dot sticks out on each side: 2 * 15 + 7 = 37
    // encloses the default ring.
    float extent = 2 * radius + dotSize;
    RectTransform& holder = ui::CreateElement(root, "Loading", {0, 0}, {extent, extent});
    // Anchored to the bottom right corner, so the ring stays 60 units in from both edges at any
    // canvas size.
    holder.SetAnchors({1, 0}, {1, 0});
    holder.SetAnchoredPosition({-60, 60});
    auto& indicator = holder.object().AddComponent<LoadingIndicator>();
    indicator.turnSeconds = ReadFloat(loadingLook, "turnSeconds", indicator.turnSeconds);
    indicator.dimAlpha = ReadFloat(loadingLook, "dimAlpha", indicator.dimAlpha);
    Color color = ReadColor(loadingLook, "color", {0.95f, 0.71f, 0.2f, 1});
    // At least 3 dots, whatever the look data says, which also keeps the division by count below
    // from being by zero.
    int count = std::max(3, static_cast<int>(ReadFloat(loadingLook, "dots", 8)));
    for (int i = 0; i < count; ++i) {
        // Clockwise from the top.
        float angle = std::numbers::pi_v<float> / 2 - 2 * std::numbers::pi_v<float> * i / count;
        // The order matters: LoadingIndicator::Update takes a dot's index as its place round the
        // ring. With 8 dots, index 0 is at the top, 2 at the right and 4 at the bottom, so the
        // bright head travels clockwise.
        indicator.dots.push_back(&Plain(holder, "Dot", "UI/Disc",
                                        {radius * std::cos(angle), radius * std::sin(angle)},
                                        {dotSize, dotSize}, color));
    }
    // Both fields refer to the same object: rect to its transform, Loading to the object that is
    // switched on and off.
    cts.rect = &holder;
    cts.Loading = &holder.object();
}

void BuildVersion(RectTransform& root, const json& look) {
    const json& versionLook = Section(look, "version");
    Text& version = Label(root, "Version", ConnectToServers::kAppVersion, {0, 0}, {120, 16},
                          static_cast<int>(ReadFloat(versionLook, "fontSize", 11)),
                          ReadColor(versionLook, "color", {0.36f, 0.42f, 0.53f, 1}));
    version.alignment = TextAnchor::LowerLeft;
    // Anchors and pivot all sit at the bottom left, so the position is the offset of the text's
    // own corner from the screen's corner.
    version.rect().SetAnchors({0, 0}, {0, 0});
    version.rect().SetPivot({0, 0});
    version.rect().SetAnchoredPosition(ReadVec2(versionLook, "position", {12, 10}));
}

}  // namespace

// A second extension under the same name replaces the first. Registering affects only later
// builds; a scene already built does not change.
bool ExtendStartScene(const std::string& name, StartSceneExtension extension) {
    Extensions()[name] = std::move(extension);
    return true;
}

// Builds the scene in a fixed order: the object with the start-up components first, then the
// canvas parts that store their handles in cts, and last the extensions, which can therefore rely
// on those handles being set.
void BuildStartScene(World& world) {
    // The screen waits on servers: a headless run keeps the wall clock's pace.
    world.KeepWallClockPace();
    Analytics::Create(world);
    // Kept in a local for the whole build, because the builders work on references into it that
    // Section returns.
    json look = ReadLook();

    Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    eye->AddComponent<Camera>().backgroundColor =
        ReadColor(look, "background", {0.04f, 0.07f, 0.13f, 1});

    Object* holder = world.CreateObject("ConnectToServers");
    holder->AddComponent<Country>();
    SetText& labels = holder->AddComponent<SetText>();
    ConnectToServers& cts = holder->AddComponent<ConnectToServers>();
    // Has to come before BuildLoginPanel, which stores the panel's heading through this pointer.
    cts.setText = &labels;

    Canvas& canvas = Canvas::Create(world, "Start");
    RectTransform& root = canvas.rect();
    BuildBackdrop(root, look);
    BuildLoginPanel(cts, root, look);
    BuildVersion(root, look);
    // The cover comes after the panel so that it lies over it and catches its touches; the loading
    // ring comes later still, so the cover does not dim it.
    BuildCover(cts, root, look);
    BuildLoading(cts, root, look);

    // Lives only until this function returns. An extension that needs the world, cts or canvas
    // later must keep its own handle to them, not a reference to this struct.
    StartScene scene{world, cts, root};
    for (auto& entry : Extensions())  // not a structured binding: clang 14 cannot capture one
        World::Guard("start scene extension", [&] { entry.second(scene); });
}

namespace {
DUEL_REGISTER_SCENE("Start", BuildStartScene);
}  // namespace

}  // namespace game
