/*
 * Builds the chooser and turns a confirmed card into the account's first character. A card click
 * runs Select, the confirm button sends the pick to the game server, and the reply either fills
 * Library and opens the tutorial room or ends in ChoiceFailed. OnChoose hides the panel and raises
 * the cover, and ChoiceFailed undoes both, so a refused reply has to go through it or the player
 * stays behind the cover.
 */
#include "game/lobby/choose.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/lobby/room_manager.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
namespace {
using engine::Vec2;
using nlohmann::json;
using Texts = Languages::Current;

constexpr const char* kLookFile = "ui/choose.json";

struct Card {
    engine::Ref<engine::Image> picture;
    engine::Ref<engine::Text> name;
    engine::Ref<ChooseIdle> idle;
    engine::Ref<engine::Button> button;
};

// Builds one card and returns the parts Create wires up. The character string is also the sprite
// folder: "Shadow" gives "Shadow/Idle_0", the same path ChooseIdle builds, so both must follow one
// naming scheme.
Card BuildCard(engine::RectTransform& parent, const char* buttonName, const char* character,
               const std::string& label, const json& look, float x) {
    Vec2 size = layout::ReadVec2(look, "cardSize", {210, 260});
    engine::Image& back = engine::ui::CreateImage(parent, buttonName, "UI/Panel",
                                                  {x, layout::ReadFloat(look, "cardY", 0)}, size);
    back.type = engine::Image::Type::Sliced;
    back.color = layout::ReadColor(look, "cardColor", {0.1f, 0.14f, 0.24f, 0.95f});
    auto& button = back.object().AddComponent<engine::Button>();
    button.targetGraphic = &back;
    engine::Image& picture =
        engine::ui::CreateImage(back.rect(), "Picture", std::string(character) + "/Idle_0",
                                layout::ReadVec2(look, "picturePosition", {0, 18}),
                                layout::ReadVec2(look, "pictureSize", {128, 185}));
    picture.preserveAspect = true;
    picture.raycastTarget = false;
    engine::Text& name = engine::ui::CreateText(
        back.rect(), "Name", label, layout::ReadVec2(look, "namePosition", {0, -106}), {size.x, 32},
        static_cast<int>(layout::ReadFloat(look, "nameFontSize", 20)));
    name.alignment = engine::TextAnchor::MiddleCenter;
    name.color = layout::ReadColor(look, "nameColor", engine::Color::White());
    name.raycastTarget = false;
    name.outline = true;
    name.outlineWidth = layout::ReadFloat(look, "outlineWidth", 3);
    auto& idle = picture.object().AddComponent<ChooseIdle>();
    idle.image = &picture;
    idle.character = character;
    idle.frameSeconds = layout::ReadFloat(look, "idleFrameSeconds", 0.45f);
    // Off until Select turns it on, so neither card moves before a choice.
    idle.SetEnabled(false);
    return {&picture, &name, &idle, &button};
}

}  // namespace

// Derives the frame from the total time. At 0.45 seconds a frame, a clock of 0.5 gives 1 and shows
// Idle_1, while 1.0 gives 2, which wraps to Idle_0. The unscaled time keeps the idle moving
// whatever the game's time scale is.
void ChooseIdle::Update() {
    if (!image) return;
    clock_ += object().world().UnscaledDeltaTime();
    int frame = static_cast<int>(clock_ / frameSeconds) % 2;
    image->sprite = character + "/Idle_" + std::to_string(frame);
}

// Goes back to the first frame and a zero clock, so the card that loses the choice stands still in
// its rest pose and starts from there when picked again.
void ChooseIdle::OnDisable() {
    clock_ = 0;
    if (image) image->sprite = character + "/Idle_0";
}

Choose& Choose::Create(engine::World& world) {
    // Without the layout file the object is empty, and the reads below use the fallback written
    // beside them.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    engine::Canvas& canvas = engine::Canvas::Create(world, "Choose Canvas");
    canvas.sortingOrder = static_cast<int>(layout::ReadFloat(look, "sortingOrder", 90));
    engine::RectTransform& root = canvas.rect();
    world.BeginBatch();
    Choose& choose = canvas.object().AddComponent<Choose>();
    choose.Gray = layout::ReadColor(look, "gray", Library::HexToColor("#969696FF"));
    choose.Blue = layout::ReadColor(look, "blue", Library::HexToColor("#000CFF80"));

    engine::RectTransform& panel = engine::ui::CreateElement(root, kPanelName, {0, 0}, {0, 0});
    engine::ui::Stretch(panel);
    panel.object().AddComponent<engine::Image>().color =
        layout::ReadColor(look, "backdrop", {0.03f, 0.05f, 0.1f, 0.92f});
    engine::Text& title = engine::ui::CreateText(
        panel, "Title", Texts::Choose::Title(), layout::ReadVec2(look, "titlePosition", {0, 190}),
        {600, 36}, static_cast<int>(layout::ReadFloat(look, "titleFontSize", 24)));
    title.alignment = engine::TextAnchor::MiddleCenter;
    title.color = layout::ReadColor(look, "titleColor", Library::HexToColor("#f2b632ff"));
    title.raycastTarget = false;

    // Half the distance between the card centres: at 130 they stand at x -130 and 130, which
    // leaves 50 between two cards 210 wide.
    float gap = layout::ReadFloat(look, "cardGap", 130);
    Card sword =
        BuildCard(panel, "Bt SwordMaster", "SwordMaster", Texts::Choose::SwordMaster(), look, -gap);
    Card shadow = BuildCard(panel, "Bt Shadow", "Shadow", Texts::Choose::Shadow(), look, gap);
    choose.ISwordMaster = sword.picture;
    choose.TSwordMaster = sword.name;
    choose.ASwordMaster = sword.idle;
    choose.IShadow = shadow.picture;
    choose.TShadow = shadow.name;
    choose.AShadow = shadow.idle;
    sword.button->onClick.AddListener([&choose] { choose.OnSwordMaster(); });
    shadow.button->onClick.AddListener([&choose] { choose.OnShadow(); });

    engine::Button& confirm =
        engine::ui::CreateButton(panel, "Bt Choose", Texts::Buttons::Accept(),
                                 layout::ReadVec2(look, "confirmPosition", {0, -186}),
                                 layout::ReadVec2(look, "confirmSize", {200, 42}));
    // SwordMasterOrShadow starts as true, but that is no choice yet; the button stays off until
    // Select has run.
    confirm.SetInteractable(false);
    confirm.onClick.AddListener([&choose] { choose.OnChoose(); });
    choose.btChoose = &confirm;

    engine::RectTransform& cover = engine::ui::CreateElement(root, "Loading", {0, 0}, {0, 0});
    engine::ui::Stretch(cover);
    cover.object().AddComponent<engine::Image>().color =
        layout::ReadColor(look, "loadingColor", {0, 0, 0, 0.55f});
    engine::Text& dots = engine::ui::CreateText(cover, "Text", "...", {0, 0}, {200, 40}, 28);
    dots.alignment = engine::TextAnchor::MiddleCenter;
    dots.color = engine::Color::White();
    choose.Loading = &cover.object();
    world.EndBatch();
    // The names are built with an outline, made fully transparent here so that neither looks
    // picked or rejected until Select colours it.
    for (engine::Ref<engine::Text>* name : {&choose.TSwordMaster, &choose.TShadow})
        (*name)->outlineColor = engine::Color{0, 0, 0, 0};
    panel.object().SetActive(false);
    cover.object().SetActive(false);
    return choose;
}

void Choose::Awake() {
    instance = this;
}

void Choose::OnDestroy() {
    // Cleared only while it still points here, so a chooser made later keeps its place.
    if (instance.Get() == this) instance = nullptr;
}

void Choose::OnSwordMaster() {
    Select(true);
}

void Choose::OnShadow() {
    Select(false);
}

// Sets both cards from the one flag, so they cannot both look chosen. Switching the other card's
// idle off also resets its picture through OnDisable.
void Choose::Select(bool swordMaster) {
    SwordMasterOrShadow = swordMaster;
    if (ASwordMaster) ASwordMaster->SetEnabled(swordMaster);
    if (AShadow) AShadow->SetEnabled(!swordMaster);
    if (TSwordMaster) TSwordMaster->outlineColor = swordMaster ? Blue : Gray;
    if (TShadow) TShadow->outlineColor = swordMaster ? Gray : Blue;
    if (ISwordMaster) ISwordMaster->color = swordMaster ? engine::Color::White() : Gray;
    if (IShadow) IShadow->color = swordMaster ? Gray : engine::Color::White();
    if (btChoose) btChoose->SetInteractable(true);
}

// The cover and the hidden panel keep the player from choosing twice while the request is open.
// The callbacks test self first, since the answer may come after the chooser is gone.
void Choose::OnChoose() {
    if (Loading) Loading->SetActive(true);
    if (auto* panel = object().transform().Find(kPanelName)) panel->object().SetActive(false);
    engine::Ref<Choose> self = this;
    SocketServer::QueryDatabase(
        {{"Name", SwordMasterOrShadow ? "SwordMaster" : "Shadow"}}, "ChooseCharacter",
        [self](const std::string& data) {
            if (self) self->CallbackChooseCharacter(data);
        },
        [self](const RequestFailure& failure) {
            if (self)
                self->ChoiceFailed("ChooseCharacter " + failure.Describe(), failure.PlayerText());
        });
}

void Choose::CallbackChooseCharacter(const std::string& data) {
    // With exceptions off, text that is not JSON gives a discarded value, which fails the
    // is_object test below like any other wrong reply.
    json item = json::parse(data, nullptr, false);
    Characters character = Characters::SwordMaster;
    if (!item.is_object() || !item.value("Name", json()).is_string() ||
        !CharacterFromName(item["Name"].get<std::string>(), character))
        return ChoiceFailed("ChooseCharacter answered something that is not a character",
                            Texts::Choose::Refused());
    // Asks for a real JSON true: a missing member reads as null and is refused, and so are 1 and
    // "true".
    if (item.value("bought", json()) != true)
        return ChoiceFailed("the server did not give the character", Texts::Choose::Refused());
    // The reply's "NewValue" is the coins total after the choice.
    const json newValue = item.value("NewValue", json());
    // Taken out before the rest is stored as a backpack item; NewValue was copied above because
    // this loop erases it.
    for (const char* member : {"bought", "Buyed", "Money", "NewValue"})
        item.erase(member);
    item["Active"] = true;
    item["Level"] = 1;
    // The stones a new account starts with stay beside the first character.
    if (!Library::JsonBackpack.is_array()) Library::JsonBackpack = json::array();
    // Added to the list, not put in its place. Only a Library value that is not an array is
    // replaced by an empty one first.
    Library::JsonBackpack.push_back(item);
    // A reply without a whole number here leaves the coins as they are; the character still counts
    // as given.
    if (newValue.is_number_integer()) UserInfomation::UpdateCoins(newValue.get<int>());
    Library::CurrentCharacter = character;
    Library::LevelCharacter = 1;
    // Made only now: the room manager connects the room service when it wakes,
    // which the start-up screen must not see before its own checks are done.
    if (!roomManager) roomManager = &object().AddComponent<RoomManager>();
    roomManager->CreateTutorialRoom();
}

// The way back for a failed request and for a refused reply. The reason goes to the log and the
// player sees the other text; the earlier pick and its colours stay, so confirming again sends the
// same character.
void Choose::ChoiceFailed(const std::string& why, const std::string& playerText) {
    engine::Log::Warn("first character: {}", why);
    if (Loading) Loading->SetActive(false);
    if (auto* panel = object().transform().Find(kPanelName)) panel->object().SetActive(true);
    MsgBox::Show(playerText, MsgboxButtons::OkError);
}

}  // namespace game
