/*
 * Builds the custom room's screen over the play panel and keeps its slots, ready marks, stage and
 * buttons in step with the room service and the calls members send each other. The host enters
 * through CallbackJoinedRoom and a guest through OnClientJoinedRoom; both fill a slot with
 * OnCreateSlots, then OnShowSlots. IndexOfIDs maps a user id to its slot, SlotPlayers holds who
 * sits there, and PlayersReady decides whether the host may start. Outgoing calls travel through
 * the game server, while membership comes from the room service. After a match, Start finds the
 * room still open and rebuilds the screen.
 */
#include "game/lobby/custom.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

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
#include "game/lobby/call_arguments.hpp"
#include "game/lobby/play_mode.hpp"
#include "game/server/icon_ranks.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/widgets.hpp"

namespace game {

using engine::Color;
using engine::Log;
using engine::Object;
using engine::RectTransform;
using engine::Vec2;
using engine::net::Player;
using engine::net::RoomClient;
using engine::net::Table;
using engine::net::Value;
using nlohmann::json;
using Texts = Languages::Current;
using namespace layout;

namespace {

// The stages offered in the pop-up, both ends included, and the range a random stage is drawn
// from.
constexpr int kFirstStage = 1, kLastStage = 4;
constexpr const char* kFriendsScreen = "Friends";
constexpr int kFriendsAbove = 5;  // the friend list opens this many orders above the room

// The room's properties when its match began: written back when the members
// come back, since the match scene changes them.
thread_local Table savedRoom;

// These names are also the sprite names under Stages/Icons/ and the names of the stage buttons, so
// changing one breaks its picture. The text a player reads comes from RoomManager::GetNameOfStage.
std::string StageName(Maps stage) {
    switch (stage) {
        case Maps::None:
            return "None";
        case Maps::DestroyedCity:
            return "DestroyedCity";
        case Maps::Storehouse:
            return "Storehouse";
        case Maps::CityOnFire:
            return "CityOnFire";
        case Maps::TrainingRoom:
            return "TrainingRoom";
    }
    // Reached by a number cast to Maps that matches no case; it is named like no stage.
    return "None";
}

// Null both when the path is missing and when the object there has no text, so callers test the
// result once.
engine::Text* ChildText(Object& parent, const char* path) {
    engine::Transform* found = parent.transform().Find(path);
    return found ? found->object().GetComponent<engine::Text>() : nullptr;
}

void ShowChild(Object& parent, const char* path, bool shown) {
    if (engine::Transform* found = parent.transform().Find(path)) found->object().SetActive(shown);
}

// The common look of this screen's buttons, with the press effect attached.
engine::Button& FlatButton(RectTransform& parent, const char* name, const std::string& text,
                           const json& look, Vec2 at, Vec2 size) {
    engine::Button& button = engine::ui::CreateButton(parent, name, text, at, size);
    // Coloured before the effect is added, because CustomBt::Start takes the alpha it finds as the
    // resting one.
    button.targetGraphic->color = ReadColor(look, "color", Color{0.2f, 0.27f, 0.42f, 1});
    if (engine::Text* label = widgets::ButtonLabel(button)) {
        label->fontSize = static_cast<int>(ReadFloat(look, "fontSize", 15));
        label->color = ReadColor(look, "text", Color::White());
    }
    CustomBt& effect = button.object().AddComponent<CustomBt>();
    effect.image = button.targetGraphic.Get();
    return button;
}

// Takes the entry only if it is exactly two numbers; a short list, [150] or ["a", 2] gives the
// fallback, so a layout may leave places out.
Vec2 ReadPosition(const json& list, size_t index, Vec2 fallback) {
    if (!list.is_array() || index >= list.size() || !list[index].is_array() ||
        list[index].size() != 2 || !list[index][0].is_number() || !list[index][1].is_number())
        return fallback;
    return {list[index][0].get<float>(), list[index][1].get<float>()};
}

// --- building

void BuildSlot(Custom& room, RectTransform& parent, int index, const json& look) {
    // Builds one player place, hidden until someone sits there. OnCreateSlots, OnShowSlots and
    // CallbackReady find its parts by the object names given here (Level, Name, Rank, Ready, Back,
    // Kick, Character/Icon), so a renamed part would silently stop updating.
    const json& s = Section(look, "slot");
    Vec2 size = ReadVec2(s, "size", {180, 260});
    engine::Image& back =
        engine::ui::CreateImage(parent, "Slot" + std::to_string(index), "UI/Panel", {0, 0}, size);
    back.type = engine::Image::Type::Sliced;
    // SlotOf seats team 0 in slots 1 and 3 and the other team in 2 and 4, so odd slots take the
    // green look.
    bool green = index == 1 || index == 3;
    back.color = ReadColor(s, green ? "green" : "red", Color{0.12f, 0.16f, 0.27f, 0.95f});
    RectTransform& slot = back.rect();
    room.Slots[index] = &back.object();

    RectTransform& stand =
        engine::ui::CreateElement(slot, "Character", ReadVec2(s, "character", {0, -60}), {0, 0});
    float scale = ReadFloat(s, "characterScale", 0.8f);
    stand.transform().SetLocalScale({scale, scale, 1});
    engine::Image& icon = engine::ui::CreateImage(stand, "Icon", "", {0, 0}, {0, 0});
    // A pivot at the bottom centre ties the picture's lower edge to the stand, so a taller sprite
    // grows upward.
    icon.rect().SetPivot({0.5f, 0});
    icon.raycastTarget = false;
    icon.SetEnabled(false);

    Color text = ReadColor(s, "text", Color::White());
    engine::Text& name = widgets::Label(slot, "Name", "", ReadVec2(s, "name", {0, 104}), {150, 22},
                                        static_cast<int>(ReadFloat(s, "nameSize", 15)), text);
    // A long name runs past its 150-wide box instead of breaking into a second line.
    name.horizontalOverflow = engine::HorizontalWrap::Overflow;
    // The ready marker goes on the name's open side: after a name read from the
    // left in odd slots, before one read from the right in even slots.
    name.alignment = index % 2 ? engine::TextAnchor::MiddleLeft : engine::TextAnchor::MiddleRight;
    widgets::Label(slot, "Level", "", ReadVec2(s, "level", {-52, 78}), {60, 20},
                   static_cast<int>(ReadFloat(s, "levelSize", 13)), room.OtherLevel);
    engine::Image& rank =
        engine::ui::CreateImage(slot, "Rank", "", ReadVec2(s, "rank", {40, 78}), {24, 24});
    rank.raycastTarget = false;
    IconRanks& ranks = rank.object().AddComponent<IconRanks>();
    ranks.Ranks = IconRanks::SheetIcons();
    ranks.info = 0;
    float tick = ReadFloat(s, "readySize", 20);
    engine::Image& ready = engine::ui::CreateImage(slot, "Ready", "UI/Check",
                                                   ReadVec2(s, "ready", {0, 104}), {tick, tick});
    // Uses the room's Selected colour as its fallback, so Create must read the colours before it
    // builds the slots.
    ready.color = ReadColor(s, "readyColor", room.Selected);
    ready.raycastTarget = false;

    engine::Ref<Custom> owner(&room);
    const json& kick = Section(s, "kick");
    engine::Button& kickButton = FlatButton(slot, "Kick", "X", kick, ReadVec2(kick, "position", {}),
                                            ReadVec2(kick, "size", {26, 26}));
    // Looks the player up at the click, not now, since different players use this slot during the
    // screen's life.
    kickButton.onClick.AddListener([owner, index] {
        if (owner)
            owner->OnKickPlayer(owner->SlotPlayers[index].ID, owner->SlotPlayers[index].Name);
    });
    const json& backLook = Section(s, "back");
    engine::Button& leave =
        FlatButton(slot, "Back", Texts::UI::Back(), backLook, ReadVec2(backLook, "position", {}),
                   ReadVec2(backLook, "size", {110, 28}));
    leave.onClick.AddListener([owner] {
        if (owner) owner->OnLeaveCustomRoom();
    });
    back.object().SetActive(false);
}

// A free place of the room: the team's colour, faded, and a waiting line.
void BuildEmptySlot(Custom& room, RectTransform& parent, int index, const json& look) {
    // Same size as a player slot, because LayOutSlots puts both at one position and the player's
    // slot has to cover this one.
    const json& s = Section(look, "slot");
    const json& e = Section(look, "empty");
    engine::Image& back =
        engine::ui::CreateImage(parent, "Empty" + std::to_string(index), "UI/Panel", {0, 0},
                                ReadVec2(s, "size", {180, 260}));
    back.type = engine::Image::Type::Sliced;
    bool green = index == 1 || index == 3;
    back.color = ReadColor(e, green ? "green" : "red", Color{0.12f, 0.16f, 0.27f, 0.4f});
    back.raycastTarget = false;
    engine::Text& text = widgets::Label(
        back.rect(), "Text", Texts::UI::WaitingPlayer(), ReadVec2(e, "label", {0, 0}),
        ReadVec2(e, "labelSize", {150, 60}), static_cast<int>(ReadFloat(e, "fontSize", 14)),
        ReadColor(e, "text", Color{1, 1, 1, 0.5f}));
    text.raycastTarget = false;
    room.EmptySlots[index] = &back.object();
    back.object().SetActive(false);
}

void BuildPlaceholder(Custom& room, RectTransform& parent, const json& look) {
    // Entry 0 of Slots is no player place but the card shown before a room exists, which is why
    // loops over players start at 1.
    const json& p = Section(look, "placeholder");
    engine::Image& back =
        engine::ui::CreateImage(parent, "Slot0", "UI/Panel", ReadVec2(p, "position", {0, 20}),
                                ReadVec2(p, "size", {420, 200}));
    back.type = engine::Image::Type::Sliced;
    back.color = ReadColor(p, "color", Color{0.1f, 0.14f, 0.24f, 0.9f});
    widgets::Label(back.rect(), "Text", Texts::UI::CustomRoom(), {0, 40}, {380, 30},
                   static_cast<int>(ReadFloat(p, "fontSize", 20)),
                   ReadColor(p, "text", Color::White()));
    const json& c = Section(p, "create");
    engine::Button& open =
        FlatButton(back.rect(), "Bt Create", Texts::UI::Create(), c,
                   ReadVec2(c, "position", {0, -30}), ReadVec2(c, "size", {180, 44}));
    engine::Ref<Custom> self(&room);
    open.onClick.AddListener([self] {
        if (self) self->OnShow();
    });
    room.Slots[0] = &back.object();
}

void BuildBottom(Custom& room, RectTransform& panel, const json& look) {
    engine::Ref<Custom> self(&room);
    // The stage badge reopens the pop-up. It stays hidden until SetInfoCurrentStageUI has a room's
    // stage to show.
    const json& b = Section(look, "badge");
    engine::Button& badge = FlatButton(panel, "IconStage", "", b, ReadVec2(b, "position", {}),
                                       ReadVec2(b, "size", {220, 44}));
    float icon = ReadFloat(b, "iconSize", 36);
    engine::Image& picture = engine::ui::CreateImage(badge.targetGraphic->rect(), "Icon", "",
                                                     ReadVec2(b, "icon", {-84, 0}), {icon, icon});
    picture.raycastTarget = false;
    if (engine::Text* label = widgets::ButtonLabel(badge)) {
        label->rect().SetAnchoredPosition(ReadVec2(b, "label", {20, 0}));
        room.stageLabel = label;
    }
    badge.onClick.AddListener([self] {
        if (self) self->OnShow();
    });
    room.IconStage = &badge;
    room.stageIcon = &picture;
    badge.object().SetActive(false);

    const json& f = Section(look, "friends");
    engine::Button& friends =
        FlatButton(panel, "Bt Friends", Texts::UI::Invite(), f, ReadVec2(f, "position", {}),
                   ReadVec2(f, "size", {150, 44}));
    friends.onClick.AddListener([self] {
        if (self) self->OnInviteFriends();
    });
    room.InviteBt = &friends;
    friends.object().SetActive(false);

    const json& p = Section(look, "play");
    engine::Button& play = FlatButton(panel, "Bt Play", Texts::UI::Play(), p,
                                      ReadVec2(p, "position", {}), ReadVec2(p, "size", {200, 48}));
    float iconSize = ReadFloat(p, "iconSize", 24);
    engine::Image& mark = engine::ui::CreateImage(
        play.targetGraphic->rect(), "Image", widgets::ReadText(p, "icon", "Menu/Play"),
        ReadVec2(p, "iconAt", {-72, 0}), {iconSize, iconSize});
    mark.color = ReadColor(p, "text", Color::Black());
    mark.raycastTarget = false;
    // Taken from room.play, which Create sets before this runs. The click goes to PlayMode, not to
    // this screen.
    engine::Ref<PlayMode> owner(room.play);
    play.onClick.AddListener([owner] {
        if (owner) owner->FindMatch();
    });
    room.PlayBt = &play;
    // Off until a guest may press ready or the host has everyone ready.
    play.SetInteractable(false);
}

void BuildPopup(Custom& room, RectTransform& panel, const json& look) {
    engine::Ref<Custom> self(&room);
    const json& p = Section(look, "popup");
    engine::Image& back = engine::ui::CreateImage(
        panel, "Popup", "UI/Panel", ReadVec2(p, "position", {}), ReadVec2(p, "size", {560, 330}));
    back.type = engine::Image::Type::Sliced;
    back.color = ReadColor(p, "color", Color{0.06f, 0.09f, 0.17f, 0.98f});
    RectTransform& popup = back.rect();
    room.Popup = &back.object();
    room.StageSelect = &widgets::Label(
        popup, "Title", Texts::UI::StageSelect(), ReadVec2(p, "title", {0, 138}), {400, 28},
        static_cast<int>(ReadFloat(p, "titleSize", 19)), ReadColor(p, "text", Color::White()));
    const json& x = Section(p, "close");
    engine::Button& close = FlatButton(popup, "Close", "X", x, ReadVec2(x, "position", {}),
                                       ReadVec2(x, "size", {32, 32}));
    // Closes just the pop-up; the screen's own close button goes through OnClose, which also gives
    // the play panel its button back.
    close.onClick.AddListener([self] {
        if (self && self->Popup) self->Popup->SetActive(false);
    });
    room.Close = &close;

    const json& m = Section(p, "modes");
    const std::pair<const char*, Modes> modes[] = {{"1vs1", Modes::_1vs1}, {"2vs2", Modes::_2vs2}};
    // Without positions in the layout, the two mode buttons stand at x -60 and 60.
    for (int i = 0; i < 2; ++i) {
        Modes value = modes[i].second;
        engine::Button& button =
            FlatButton(popup, modes[i].first, modes[i].first, m,
                       ReadPosition(m.value("positions", json()), i, {-60.f + 120 * i, 96}),
                       ReadVec2(m, "size", {110, 32}));
        button.onClick.AddListener([self, value] {
            if (self) self->ChangePlayMode(value);
        });
        room.modeButtons[i] = &button;
    }

    const json& s = Section(p, "stages");
    RectTransform& list = engine::ui::CreateElement(
        popup, "Stages", ReadVec2(s, "position", {0, 0}), ReadVec2(s, "size", {520, 120}));
    room.stages = &list.object();
    Vec2 size = ReadVec2(s, "buttonSize", {118, 110});
    float icon = ReadFloat(s, "iconSize", 64);
    // Index 0 is stage 1 and index 3 is stage 4. The fallback places are x -195, -65, 65 and 195.
    for (int index = 0; index < kLastStage; ++index) {
        Maps stage = static_cast<Maps>(kFirstStage + index);
        engine::Button& button = FlatButton(
            list, StageName(stage).c_str(), RoomManager::GetNameOfStage(stage), s,
            ReadPosition(s.value("positions", json()), index, {-195.f + 130 * index, 0}), size);
        button.targetGraphic->color = room.Unselected;
        if (engine::Text* label = widgets::ButtonLabel(button)) {
            // Anchored along the button's bottom edge at full width and 22 high, which leaves the
            // space above for the stage picture.
            label->rect().SetAnchors({0, 0}, {1, 0});
            label->rect().SetSizeDelta({0, 22});
            label->rect().SetAnchoredPosition({0, 14});
            label->fontSize = static_cast<int>(ReadFloat(s, "fontSize", 12));
        }
        engine::Image& picture = engine::ui::CreateImage(
            button.targetGraphic->rect(), "Icon", "Stages/Icons/" + StageName(stage),
            {0, ReadFloat(s, "iconY", 12)}, {icon, icon});
        picture.raycastTarget = false;
        // SelectStage and HighlightStage go by child index and read the stage from this component,
        // so the list must hold nothing but these buttons, in this order.
        button.object().AddComponent<StageObject>().stage = stage;
        button.onClick.AddListener([self, index] {
            if (self) self->SelectStage(index);
        });
    }

    const json& c = Section(p, "create");
    engine::Button& create =
        FlatButton(popup, "Bt Create", Texts::UI::Create(), c, ReadVec2(c, "position", {0, -120}),
                   ReadVec2(c, "size", {200, 44}));
    create.onClick.AddListener([self] {
        if (self) self->CreateCustomRoom();
    });
    room.create = &create;
    room.createLabel = widgets::ButtonLabel(create);
    back.object().SetActive(false);
}

}  // namespace

// Builds a new screen on every call; Ensure is the way to reuse one that exists.
Custom& Custom::Create(PlayMode& play) {
    engine::World& world = play.object().world();
    // Without the layout file the object is empty and the built-in fallbacks apply.
    json look = engine::Resources::ReadJson(kLayout).value_or(json::object());
    world.BeginBatch();
    auto* root = play.object().GetComponent<RectTransform>();
    // The holder stays active so the room's notices reach the screen while it is hidden.
    RectTransform& holder = engine::ui::CreateElement(*root, kObjectName, {0, 0}, {0, 0});
    engine::ui::Stretch(holder);
    Custom& room = holder.object().AddComponent<Custom>();
    room.play = &play;
    // The fields' own values are the fallbacks here. The builders below use these colours, so they
    // are read first.
    room.Selected = ReadColor(look, "selected", room.Selected);
    room.Unselected = ReadColor(look, "unselected", room.Unselected);
    room.MineLevel = ReadColor(look, "mineLevel", room.MineLevel);
    room.OtherLevel = ReadColor(look, "otherLevel", room.OtherLevel);
    // Entry i belongs to slot i + 1. Without a layout, 2vs2 puts slots 1 to 4 at x -285, -95, 95
    // and 285, and 1vs1 alternates between -150 and 150.
    for (size_t i = 0; i < 4; ++i) {
        room.Positions1vs1[i] =
            ReadPosition(look.value("slots1vs1", json()), i, {i % 2 ? 150.f : -150.f, 10});
        room.Positions2vs2[i] =
            ReadPosition(look.value("slots2vs2", json()), i, {-285.f + 190.f * i, 10});
    }

    const json& p = Section(look, "panel");
    engine::Image& dim = engine::ui::CreateImage(holder, "Panel", "", {0, 0}, {0, 0});
    engine::ui::Stretch(dim.rect());
    dim.color = ReadColor(look, "dim", Color{0, 0, 0, 0.6f});
    engine::Image& back =
        engine::ui::CreateImage(dim.rect(), "Room", "UI/Panel", ReadVec2(p, "position", {0, 0}),
                                ReadVec2(p, "size", {780, 420}));
    back.type = engine::Image::Type::Sliced;
    back.color = ReadColor(p, "color", Color{0.06f, 0.09f, 0.16f, 0.97f});
    RectTransform& panel = back.rect();
    const json& t = Section(look, "title");
    widgets::Label(panel, "Title", Texts::UI::CustomRoom(), ReadVec2(t, "position", {0, 186}),
                   {400, 28}, static_cast<int>(ReadFloat(t, "fontSize", 20)),
                   ReadColor(t, "color", Color::White()));
    const json& x = Section(look, "close");
    engine::Button& close = FlatButton(panel, "Bt Close", "X", x, ReadVec2(x, "position", {}),
                                       ReadVec2(x, "size", {34, 34}));
    engine::Ref<Custom> self(&room);
    close.onClick.AddListener([self] {
        if (self) self->OnClose();
    });
    room.ClosePanel = &close;

    BuildPlaceholder(room, panel, look);
    // The free places first, so a player's slot covers its place.
    for (int index = 1; index < kSlots; ++index)
        BuildEmptySlot(room, panel, index, look);
    for (int index = 1; index < kSlots; ++index)
        BuildSlot(room, panel, index, look);
    BuildBottom(room, panel, look);
    BuildPopup(room, panel, look);
    room.Cover = &widgets::LoadingCover(panel, Section(look, "loading"));
    // Hides the dimmed child and not the holder, and it is this child that ShowPanel and OnClose
    // switch.
    dim.object().SetActive(false);
    world.EndBatch();
    // FlatButton gave both mode buttons the same colour, so the current mode is marked here.
    room.HighlightMode();
    return room;
}

// Looks for the screen by its object name under the play panel, so repeated calls give the same
// one.
Custom& Custom::Ensure(PlayMode& play) {
    if (engine::Transform* found = play.transform().Find(kObjectName))
        if (auto* room = found->object().GetComponent<Custom>()) return *room;
    return Create(play);
}

// --- life

void Custom::Awake() {
    instance = this;
    // Fills play only when Create has not already set it.
    if (!play) play = PlayMode::instance;
    RegisterCalls();
}

// The names must match the method strings passed to SendTo and the one the server answers with.
// Arguments come from other clients, so each handler that takes them checks kind and presence
// before its method runs.
void Custom::RegisterCalls() {
    // A call whose arguments are not what it takes is dropped.
    auto dropped = [](const char* call) { Log::Warn("custom room: dropped a malformed {}", call); };
    AddRpcOperation("CallbackReady", [=, this](const Arguments& a) {
        auto id = ArgText(a, 0);
        auto ready = ArgFlag(a, 1);
        if (!id || !ready) return dropped("CallbackReady");
        CallbackReady(*id, *ready);
    });
    AddRpcOperation("CallbackNewStage", [=, this](const Arguments& a) {
        auto stage = ArgNumber(a, 0);
        // The number is cast to Maps later, so it must lie in 0 to 4; a 5 or a -1 is dropped.
        if (!stage || *stage < 0 || *stage > kLastStage) return dropped("CallbackNewStage");
        CallbackNewStage(*stage);
    });
    // Carries no arguments to check; CallbackStartMatch tests the room's state itself.
    AddRpcOperation("CallbackStartMatch", [this](const Arguments&) { CallbackStartMatch(); });
    AddRpcOperation("OnPlayerChangedCharacter", [=, this](const Arguments& a) {
        auto id = ArgText(a, 0), character = ArgText(a, 1);
        auto level = ArgNumber(a, 2);
        if (!id || !character || !level) return dropped("OnPlayerChangedCharacter");
        OnPlayerChangedCharacter(*id, *character, *level);
    });
    AddRpcOperation("RequestCallbackOtherClientsReady", [=, this](const Arguments& a) {
        if (auto id = ArgText(a, 0)) return RequestCallbackOtherClientsReady(*id);
        dropped("RequestCallbackOtherClientsReady");
    });
    AddRpcOperation("CallbackReadyToMine", [=, this](const Arguments& a) {
        if (auto id = ArgText(a, 0)) return CallbackReadyToMine(*id);
        dropped("CallbackReadyToMine");
    });
    AddRpcOperation("GetOtherUserCharacter", [=, this](const Arguments& a) {
        auto slot = ArgNumber(a, 0), level = ArgNumber(a, 3);
        auto id = ArgText(a, 1), character = ArgText(a, 2);
        if (!slot || !id || !character || !level) return dropped("GetOtherUserCharacter");
        GetOtherUserCharacter(*slot, *id, *character, *level);
    });
}

void Custom::Start() {
    // The calls were registered in Awake, so they are ready when the server learns of this object.
    if (SocketServer::IsConnected()) SocketServer::AddClassRPC(*this);
    // After a match this is a new screen in a room that is still open, so it fills itself from
    // that room.
    if (RejoinPending(object().world())) OnRejoinCustomRoom();
}

void Custom::OnDestroy() {
    // A newer screen may have taken instance already; then it must stay.
    if (instance == this) instance = nullptr;
}

RoomClient& Custom::Client() const {
    return RoomClient::Of(object().world());
}

// Tests PlayMode's flag and not the room service, because a client can also be in a room that is
// not a custom one.
bool Custom::InCustomRoom() const {
    return play && play->inCustomRoom;
}

// False for the host and also outside a custom room, so a false result does not by itself mean
// host.
bool Custom::IsGuest() const {
    return InCustomRoom() && !Client().IsMasterClient();
}

std::string Custom::OwnID() const {
    return UserInfomation::UserID;
}

// Goes by the user id stored in the player's "ID" property, not by the room service's actor
// number. Null when that player is no longer in the room.
const Player* Custom::FindPlayerByID(const std::string& ID) const {
    for (const Player* player : Client().PlayerList())
        if (player->Get("ID").Or<std::string>("") == ID) return player;
    return nullptr;
}

// Takes the bare method name: "CallbackReady" goes out as "Custom.CallbackReady". The own id is
// skipped, so a caller that wants the effect here too has to run the method itself, as OnReady
// does.
void Custom::SendTo(const std::string& ID, const char* method, std::vector<json> args) {
    // A run without the game server (the demo) has nobody to tell.
    if (ID.empty() || ID == OwnID() || !SocketServer::IsConnected()) return;
    SocketServer::RPC(ID, std::string("Custom.") + method, args);
}

// One call per member through the game server; a member without an id is skipped by SendTo.
void Custom::SendToOthers(const char* method, const std::vector<json>& args) {
    for (const Player* other : Client().PlayerListOthers())
        SendTo(other->Get("ID").Or<std::string>(""), method, args);
}

void Custom::ChangeStatus(UserStatus status) {
    if (SocketServer::IsConnected()) SocketServer::ChangeUserStatus(status);
}

bool Custom::RejoinPending(engine::World& world) {
    // Needs both: Library's flag is kept outside this screen, but the room itself may have been
    // lost during the match.
    return Library::inCustomRoom && RoomClient::Of(world).InRoom();
}

// Turns team and place into a slot: team 0 with I 1 gives slot 1 and with I 2 slot 3, while team 1
// gives 2 and 4. A player without a team yet counts as slot 1.
int Custom::SlotOf(const Player& player) {
    const Value& team = player.Get("Team");
    if (team.IsNull()) return 1;
    bool first = IntOf(player.Get("I")) == 1;
    if (IntOf(team) == 0) return first ? 1 : 3;
    return first ? 2 : 4;
}

std::string Custom::LevelText(int level) {
    // Pads to two digits: 5 gives "Lv.05", 12 gives "Lv.12" and 123 stays whole.
    return fmt::format("Lv.{:02}", level);
}

// Puts the marker just past the open end of the name. For slot 1 with nameX 0, a box 150 wide,
// text 60 wide and a marker 20 wide, the sum is -90 + 72 + 16 = -2: the text ends at -15 and the
// marker covers -12 to 8. In slot 2 the sign of s flips and the result is 2, its mirror image.
float Custom::ReadyMarkerX(int slot, float nameX, float nameWidth, float preferredWidth,
                           float markerWidth) {
    float s = slot % 2 == 0 ? 1.2f : -1.2f;
    return nameX + s * (nameWidth * 0.5f) - s * preferredWidth + (s * markerWidth) / -1.5f;
}

// --- the screen over the play panel

void Custom::ShowPanel() {
    if (engine::Transform* panel = transform().Find("Panel")) panel->object().SetActive(true);
    // A filled panelButton_ means the swap is already done. Swapping again would save this
    // screen's own button as the panel's and lose the mode to return to.
    if (!panelButton_ && play) {
        modeBefore_ = play->TextMode ? play->TextMode->text : "";
        UsePanelPlayButton(true);
    }
    LayOutSlots();
}

bool Custom::PanelShown() const {
    engine::Transform* panel = transform().Find("Panel");
    return panel && panel->object().ActiveSelf();
}

// While the screen shows, the play panel's play button is the screen's own:
// the panel's rules for its face (host, ready guest) then draw this one.
void Custom::UsePanelPlayButton(bool use) {
    if (!play || !PlayBt) return;
    if (use) {
        // Saved before the three fields are overwritten, since this is the only record of the
        // panel's own button.
        panelButton_ = PlayButton{play->ButtonPlay, play->playBt, play->playLabel};
        play->ButtonPlay = PlayBt.Get();
        play->playBt = PlayBt->targetGraphic.Get();
        play->playLabel = widgets::ButtonLabel(*PlayBt);
        // Runs after the swap, so the mode and the button face are drawn on this screen's button.
        play->SetChoosedCustom();
        play->HandleBtPlayInCustomRoom(false);
        return;
    }
    if (!panelButton_) return;
    play->ButtonPlay = panelButton_->button;
    play->playBt = panelButton_->image;
    play->playLabel = panelButton_->label;
    // Emptied so that the next ShowPanel swaps again.
    panelButton_.reset();
}

bool Custom::TwoVsTwoRoom() const {
    return RoomManager::mode == Modes::_2vs2 ||
           (InCustomRoom() && Client().CurrentRoom() && Client().CurrentRoom()->maxPlayers > 2);
}

// Moves a player slot and the free place behind it together, so either can show without a jump.
// Slot 1 uses entry 0 of the positions.
void Custom::LayOutSlots() {
    const auto& positions = TwoVsTwoRoom() ? Positions2vs2 : Positions1vs1;
    for (int index = 1; index < kSlots; ++index)
        for (const auto& shown : {Slots[index], EmptySlots[index]})
            if (shown)
                if (auto* rect = shown->GetComponent<RectTransform>())
                    rect->SetAnchoredPosition(positions[index - 1]);
    ShowEmptySlots();
}

void Custom::ShowEmptySlots() {
    // Slot 0 hidden means the screen shows a room.
    bool inRoom = Slots[0] && !Slots[0]->ActiveSelf();
    // In a 1vs1 room with one player in slot 1, place 2 shows its waiting line and places 3 and 4
    // stay hidden.
    int places = TwoVsTwoRoom() ? 4 : 2;
    for (int index = 1; index < kSlots; ++index)
        if (EmptySlots[index])
            EmptySlots[index]->SetActive(inRoom && index <= places && Slots[index] &&
                                         !Slots[index]->ActiveSelf());
}

// --- controls

void Custom::OnShow() {
    // A guest cannot choose the stage, so neither the badge nor the Create button opens the pop-up
    // for one.
    if (IsGuest()) return;
    ShowPanel();
    if (Popup) Popup->SetActive(true);
    if (create) create->SetInteractable(true);
    if (StageSelect) StageSelect->text = Texts::UI::StageSelect();
    if (createLabel) createLabel->text = InCustomRoom() ? Texts::UI::Select() : Texts::UI::Create();
    // The mode belongs to making a room; once inside one, ChangePlayMode ignores it, so its
    // buttons go away.
    for (auto& button : modeButtons)
        if (button) button->object().SetActive(!InCustomRoom());
    // Inside a room the clicks change these copies. Closing the pop-up without confirming leaves
    // the real stage alone, and reopening starts from it again.
    TempStage = CurrentStage;
    TempIndex = CurrentIndex;
    HighlightStage();
    HighlightMode();
}

void Custom::OnClose() {
    // While the room is being made the pop-up stays, because CallbackJoinedRoom is what closes it.
    if (Popup && Popup->ActiveSelf() && isCreating) return;
    if (Popup) Popup->SetActive(false);
    // In a room the screen stays: leaving goes through the own slot's Back.
    if (InCustomRoom() || isCreating || Client().InRoom()) return;
    if (engine::Transform* panel = transform().Find("Panel")) panel->object().SetActive(false);
    // Given back before ChangeModeUI, so that the restored mode is drawn on the panel's own
    // button.
    UsePanelPlayButton(false);
    if (play) play->ChangeModeUI(modeBefore_.empty() ? "1vs1" : modeBefore_, true);
    // The flag is cleared as it is read, so the play panel is closed along with the screen once
    // per opening from the menu.
    if (play && std::exchange(openedFromMenu_, false)) play->OnClose();
}

void Custom::SelectStage(int Index) {
    if (isCreating || !stages) return;
    // Before a room exists the choice takes effect at once; inside one it goes to the copies until
    // CreateCustomRoom confirms it.
    int& chosen = InCustomRoom() ? TempIndex : CurrentIndex;
    Maps& stage = InCustomRoom() ? TempStage : CurrentStage;
    // Clicking the marked stage again clears it: with 2 chosen, a click on 2 gives -1 and leaves
    // Maps::None, which later means a random stage. A click on 0 moves the mark to the first
    // stage.
    chosen = chosen == Index ? -1 : Index;
    stage = Maps::None;
    if (chosen >= 0 && chosen < stages->transform().ChildCount())
        if (auto* marked =
                stages->transform().GetChild(chosen)->object().GetComponent<StageObject>())
            stage = marked->stage;
    HighlightStage();
}

void Custom::HighlightStage() {
    if (!stages) return;
    // A chosen index of -1 matches no child, so no stage is marked.
    int chosen = InCustomRoom() ? TempIndex : CurrentIndex;
    for (int i = 0; i < stages->transform().ChildCount(); ++i)
        if (auto* button = stages->transform().GetChild(i)->object().GetComponent<engine::Button>())
            button->targetGraphic->color = i == chosen ? Selected : Unselected;
}

void Custom::ChangePlayMode(Modes NewMode) {
    // The request for the room has already taken the mode, so a change after that would show one
    // the room does not have.
    if (isCreating || InCustomRoom()) return;
    mode = NewMode;
    HighlightMode();
}

void Custom::HighlightMode() {
    const Modes values[] = {Modes::_1vs1, Modes::_2vs2};
    for (int i = 0; i < 2; ++i)
        if (modeButtons[i])
            modeButtons[i]->targetGraphic->color = values[i] == mode ? Selected : Unselected;
}

// One button does two jobs: inside a room it applies the stage picked in the pop-up, outside it
// asks for a new room.
void Custom::CreateCustomRoom() {
    if (InCustomRoom()) {
        // Off while the stage changes; UpdateMasterPlayButton then switches it back by the ready
        // states held at that moment.
        if (PlayBt) PlayBt->SetInteractable(false);
        ChangeCurrentStage();
        if (Popup) Popup->SetActive(false);
        UpdateMasterPlayButton();
        return;
    }
    if (isCreating || !play) return;
    // Ids left from an earlier room must not lead calls to the new room's slots.
    IndexOfIDs.clear();
    // From here until CallbackJoinedRoom, isCreating blocks a second request, changes of stage or
    // mode, and closing the screen.
    isCreating = isMaster = true;
    engine::Ref<Custom> self(this);
    play->OnCreateCustoRoom(mode, CurrentStage, [self] {
        if (self) self->CallbackJoinedRoom();
    });
    if (Close) Close->object().SetActive(false);
    if (createLabel) createLabel->text = Texts::UI::Creating();
    if (create) create->SetInteractable(false);
    ChangeStatus(UserStatus::Busy);
}

void Custom::ChangeCurrentStage() {
    // Confirming the same stage sends nothing, so ready guests need not agree again.
    if (!InCustomRoom() || TempStage == CurrentStage) return;
    if (Client().IsMasterClient()) {
        CurrentStage = TempStage;
        // Sends the choice itself: with no stage chosen, the guests are told None and not the
        // stage drawn below.
        SendToOthers("CallbackNewStage", {static_cast<int>(CurrentStage)});
    }
    CurrentIndex = TempIndex;
    Maps stage = CurrentStage;
    // Draws one of stages 1 to 4 for the room's "Map" property and the room manager. CurrentStage
    // stays None, so the badge does not give the drawn stage away.
    if (stage == Maps::None)
        stage = static_cast<Maps>(object().world().random().Range(kFirstStage, kLastStage + 1));
    Client().SetRoomProperties({{"Map", Value(static_cast<uint8_t>(stage))}});
    if (play && play->rooms) play->rooms->map = stage;
    SetInfoCurrentStageUI();
}

void Custom::SetInfoCurrentStageUI() {
    if (!IconStage) return;
    // A guest sees the stage but cannot press the badge, in line with OnShow turning guests away.
    IconStage->SetInteractable(Client().IsMasterClient());
    if (stageIcon) stageIcon->sprite = "Stages/Icons/" + StageName(CurrentStage);
    if (stageLabel) stageLabel->text = RoomManager::GetNameOfStage(CurrentStage);
    IconStage->object().SetActive(true);
}

void Custom::OnInviteFriends() {
    // The friends screen is found by its registered name. If there is none, or this player is not
    // the host of a custom room, the button does nothing.
    const FeatureOpener* open = FeatureScreens::Find(kFriendsScreen);
    if (!open || !Client().IsMasterClient() || !InCustomRoom()) return;
    Object* friends = (*open)(object().world());
    if (!friends) return;
    // Over the room, which stays open underneath.
    auto* mine = play ? play->object().GetComponent<engine::Canvas>() : nullptr;
    if (auto* canvas = friends->GetComponent<engine::Canvas>(); canvas && mine)
        canvas->sortingOrder = mine->sortingOrder + kFriendsAbove;
}

void Custom::OnKickPlayer(const std::string& ID, const std::string& Name) {
    if (!Client().IsMasterClient() || !InCustomRoom()) return;
    // The slot can still show a player who has already gone from the room.
    if (!FindPlayerByID(ID))
        return MsgBox::Show(Texts::MsgBox::NotExistPlayer(), MsgboxButtons::OkError);
    engine::Ref<Custom> self(this);
    // The lambda copies the id, because the reference comes from SlotPlayers, which can change
    // while the box is open.
    MsgBox::Show(Languages::Format(Texts::MsgBox::AskKick(), Name), MsgboxButtons::YesOrNo,
                 [self, ID](bool yes) {
                     if (!yes || !self) return;
                     // The player may have gone while the box was open.
                     const Player* player = self->FindPlayerByID(ID);
                     if (!player)
                         return MsgBox::Show(Texts::MsgBox::NotExistPlayer(),
                                             MsgboxButtons::OkError);
                     self->Client().KickPlayer(player->ActorNumber());
                 });
}

void Custom::OnLeaveCustomRoom() {
    if (!InCustomRoom()) return;
    engine::Ref<Custom> self(this);
    MsgBox::Show(Texts::MsgBox::ExitRoom(), MsgboxButtons::YesOrNo, [self](bool yes) {
        if (!yes || !self || !self->play) return;
        // Only asks to leave. The slots and states are cleared in OnLeftCustomRoom, not here.
        self->isLeave = true;
        self->play->CancelCustomRoom = true;
        if (self->PlayBt) self->PlayBt->SetInteractable(false);
        self->play->rooms->OnLeaveRoom();
    });
}

// --- the room

void Custom::CallbackJoinedRoom() {
    // The host's way in, both for a new room and for coming back after a match.
    if (!play) return;
    if (setActiveLeftButtons) setActiveLeftButtons(false);
    // The host counts as ready from the start, so the match waits for the guests alone. Entries
    // from before are dropped with the same assignment.
    PlayersReady = {{OwnID(), true}};
    if (PlayBt) PlayBt->SetInteractable(false);
    // The flag is kept in three places: this screen reads PlayMode's, and RejoinPending reads
    // Library's after the match. It must be set before the slots are filled, since OnShowSlots
    // returns without it.
    play->inCustomRoom = true;
    Library::inCustomRoom = true;
    if (play->rooms) play->rooms->inCustomRoom = true;
    if (reloadFriends) reloadFriends();
    isCreating = false;
    if (Close) Close->object().SetActive(true);
    if (Popup) Popup->SetActive(false);
    play->SetChoosedCustom();
    play->HandleBtPlayInCustomRoom(false);
    ShowPanel();
    int slot = SlotOf(Client().LocalPlayer());
    // Hidden before the own slot is filled, because ShowEmptySlots takes a hidden slot 0 as the
    // sign of a room.
    HideSlot(0);
    IndexOfIDs[OwnID()] = slot;
    // Goes before OnShowSlots, as it records the slot's player and sets up its texts and marks.
    OnCreateSlots(slot, OwnID(), UserInfomation::UserName, Level::GetCurrentLevel(),
                  UserInfomation::Rank, true);
    OnShowSlots(slot, std::string(CharacterName(Library::CurrentCharacter)),
                Library::LevelCharacter);
    SetInfoCurrentStageUI();
    if (InviteBt) InviteBt->object().SetActive(true);
    isMaster = true;
}

// A guest's way in. Unlike the host, a guest finds other members already seated, so slots are made
// for them as well.
void Custom::OnClientJoinedRoom() {
    if (!play) return;
    if (setActiveLeftButtons) setActiveLeftButtons(false);
    if (closePopups) closePopups();
    play->inCustomRoom = true;
    Library::inCustomRoom = true;
    if (play->rooms) play->rooms->inCustomRoom = true;
    play->isReady = true;
    // A guest comes in not ready, and OnShowSlots copies this value into PlayersReady for the own
    // id.
    play->PlayerReady = false;
    play->HandleBtPlayInCustomRoom(true);
    if (PlayBt) PlayBt->SetInteractable(true);
    play->SetChoosedCustom();
    ShowPanel();
    if (Popup) Popup->SetActive(false);
    if (InviteBt) InviteBt->object().SetActive(false);
    HideSlot(0);
    SetInfoCurrentStageUI();
    OnCreateClientSlot(Client().LocalPlayer(), true);
    for (const Player* other : Client().PlayerListOthers())
        OnCreateClientSlot(*other, false);
}

void Custom::OnCreateClientSlot(const Player& player, bool isMine) {
    // A player without "I" has no slot yet. For another player, OnPlayerPropertiesUpdate tries
    // again when it arrives.
    if (!InCustomRoom() || player.Get("I").IsNull()) return;
    int slot = SlotOf(player);
    std::string id = player.Get("ID").Or<std::string>("");
    if (id.empty()) return;
    // Keeps a slot already recorded for this id, since the same player can come through here twice
    // on the way back from a match.
    IndexOfIDs.try_emplace(id, slot);
    OnCreateSlots(slot, id, player.NickName(), Level::GetCurrentLevel(IntOf(player.Get("Exp"))),
                  IntOf(player.Get("Rank")), isMine);
    // The own character is known here, so it is drawn at once. For another player the server is
    // asked, and its answer arrives as the GetOtherUserCharacter call; until then the slot shows
    // just name, level and rank.
    if (isMine) {
        OnShowSlots(slot, std::string(CharacterName(Library::CurrentCharacter)),
                    Library::LevelCharacter);
        return;
    }
    if (SocketServer::IsConnected())
        SocketServer::QueryDatabase({{"FriendID", id}, {"Slot", slot}}, "GetOtherUserCharacter");
}

// Seats a player: records who it is and sets level, name, rank and buttons. The character picture
// comes later through OnShowSlots. An index outside 1 to 4 is ignored.
void Custom::OnCreateSlots(int Index, const std::string& ID, const std::string& Name, int Level,
                           int Rank, bool isMine) {
    if (Index < 1 || Index >= kSlots || !Slots[Index]) return;
    Object& slot = *Slots[Index];
    SlotPlayers[Index] = {ID, Name, Rank};
    if (auto* level = ChildText(slot, "Level")) {
        level->text = LevelText(Level);
        level->color = isMine ? MineLevel : OtherLevel;
    }
    if (auto* name = ChildText(slot, "Name")) name->text = Name;
    if (engine::Transform* rank = slot.transform().Find("Rank"))
        if (auto* icon = rank->object().GetComponent<IconRanks>()) {
            // SetRank comes after info, so that the icon follows this player's rank and not the
            // previous one's.
            icon->info = Rank;
            icon->SetRank();
        }
    ShowChild(slot, "Back", isMine);
    // Right for the moment of seating; ShowKickButtons sets it again when the host changes.
    ShowChild(slot, "Kick", !isMine && Client().IsMasterClient());
    ShowChild(slot, "Ready", false);
    slot.SetActive(true);
    // Comes after the slot is switched on, because ShowEmptySlots hides the free place by looking
    // at whether the slot is active.
    LayOutSlots();
}

// Draws the character of a seated player, and runs again whenever that character changes. Outside
// a custom room it does nothing, so a late answer cannot bring a slot back.
void Custom::OnShowSlots(int Index, const std::string& character, int CharLevel) {
    if (!Client().InRoom() || !InCustomRoom() || Index < 1 || Index >= kSlots || !Slots[Index])
        return;
    Object& slot = *Slots[Index];
    if (engine::Transform* icon = slot.transform().Find("Character/Icon"))
        if (auto* image = icon->object().GetComponent<engine::Image>()) {
            if (drawCharacter) drawCharacter(*image, character, CharLevel);
        }
    slot.SetActive(true);
    // The rest restores the ready mark on a guest's screen, because a state may arrive before the
    // character does. The host's marks are set by CallbackReady alone.
    if (!IsGuest()) return;
    std::string id = SlotPlayers[Index].ID;
    if (id == OwnID()) PlayersReady[id] = play->PlayerReady;
    if (auto known = PlayersReady.find(id); known != PlayersReady.end())
        CallbackReady(id, known->second);
    else
        ShowChild(slot, "Ready", false);
}

// Refreshes the free places too, so an emptied slot shows its waiting line again.
void Custom::HideSlot(int Index) {
    if (Index >= 0 && Index < kSlots && Slots[Index]) Slots[Index]->SetActive(false);
    ShowEmptySlots();
}

void Custom::ShowKickButtons() {
    bool master = Client().IsMasterClient();
    // The own slot never gets a kick button, not even for the host.
    for (int index = 1; index < kSlots; ++index)
        if (Slots[index])
            ShowChild(*Slots[index], "Kick", master && SlotPlayers[index].ID != OwnID());
}

// --- ready states

void Custom::OnReady(bool isReady) {
    // SendToOthers leaves this client out, so the same change is applied here by a direct call.
    SendToOthers("CallbackReady", {OwnID(), isReady});
    CallbackReady(OwnID(), isReady);
}

bool Custom::ReadyToStart() const {
    const auto* room = Client().CurrentRoom();
    // Counts entries as well as values, because a guest who has not reported has no entry. In a
    // room for 4, three ready entries are not enough; in a room for 2, the host and one ready
    // guest are.
    if (!room || static_cast<int>(PlayersReady.size()) < room->maxPlayers) return false;
    return std::all_of(PlayersReady.begin(), PlayersReady.end(),
                       [](const auto& entry) { return entry.second; });
}

void Custom::UpdateMasterPlayButton() {
    if (PlayBt && Client().IsMasterClient() && InCustomRoom())
        PlayBt->SetInteractable(!isStarting && ReadyToStart());
}

// Records one member's ready state and moves the mark. An id without a slot is dropped, so a call
// from outside the room cannot add to the count.
void Custom::CallbackReady(const std::string& ID, bool isReady) {
    auto known = IndexOfIDs.find(ID);
    if (known == IndexOfIDs.end()) return;
    if (Client().IsMasterClient()) {
        // The start is under way, so a late change neither alters the count nor touches the
        // button.
        if (isStarting) return;
        PlayersReady[ID] = isReady;
        if (PlayBt) PlayBt->SetInteractable(isReady && ReadyToStart());
    } else {
        PlayersReady[ID] = isReady;
    }
    int slot = known->second;
    if (slot < 1 || slot >= kSlots || !Slots[slot]) return;
    engine::Transform* marker = Slots[slot]->transform().Find("Ready");
    if (!marker) return;
    // The master is always ready; its marker says nothing.
    const Player* player = FindPlayerByID(ID);
    bool shown = isReady && !(player && player->IsMasterClient());
    // Hidden as well as shown here, so the same call also takes back an earlier mark.
    marker->object().SetActive(shown);
    if (!shown) return;
    auto* name = ChildText(*Slots[slot], "Name");
    auto* rect = marker->object().GetComponent<RectTransform>();
    if (!name || !rect) return;
    Vec2 at = rect->AnchoredPosition();
    // Worked out each time because the name's width differs from player to player; the height set
    // by the layout is kept.
    at.x = ReadyMarkerX(slot, name->rect().AnchoredPosition().x, name->rect().Size().x,
                        name->PreferredWidth(), rect->Size().x);
    rect->SetAnchoredPosition(at);
}

// Asked by a member who has come back from a match. Only a ready one answers, so silence means not
// ready.
void Custom::RequestCallbackOtherClientsReady(const std::string& ID) {
    if (play && play->PlayerReady) SendTo(ID, "CallbackReadyToMine", {OwnID()});
}

void Custom::CallbackReadyToMine(const std::string& ID) {
    // The answer may come after this client has left, and then it must not mark anything.
    if (Client().InRoom() && InCustomRoom()) CallbackReady(ID, true);
}

// A ready guest becomes not ready when what it agreed to changes.
void Custom::UnreadyGuest() {
    // The host is no guest, so its own entry stays true.
    if (!IsGuest() || !play || !play->isReady) return;
    play->HandleBtPlayInCustomRoom(true);
    OnReady(false);
}

void Custom::CallbackNewStage(int stage) {
    // A call that was still on its way when the room was left is ignored.
    if (!Client().InRoom()) return;
    // Every member tells a newcomer the stage; only a different one is a change
    // that a ready guest must agree to again.
    bool changed = static_cast<Maps>(stage) != CurrentStage;
    CurrentStage = static_cast<Maps>(stage);
    SetInfoCurrentStageUI();
    if (changed) UnreadyGuest();
}

// --- characters

void Custom::HandlePlayerChangedCharacter(const std::string& Character, int CharLevel) {
    if (!InCustomRoom()) return;
    // Each guest takes back its ready state on this news, so the host waits for them to agree
    // again.
    if (Client().IsMasterClient() && PlayBt) PlayBt->SetInteractable(false);
    // The other clients redraw the slot from the name and level sent here, without asking the
    // server.
    SendToOthers("OnPlayerChangedCharacter", {OwnID(), Character, CharLevel});
    if (auto own = IndexOfIDs.find(OwnID()); own != IndexOfIDs.end())
        OnShowSlots(own->second, Character, CharLevel);
    // The others agreed to a match against the character before.
    UnreadyGuest();
}

void Custom::OnPlayerChangedCharacter(const std::string& ID, const std::string& Character,
                                      int CharLevel) {
    auto known = IndexOfIDs.find(ID);
    Characters parsed;
    // The parsed value is not used further; parsing serves to drop a name that is no character.
    if (known == IndexOfIDs.end() || !CharacterFromName(Character, parsed)) return;
    OnShowSlots(known->second, Character, CharLevel);
    UnreadyGuest();
}

void Custom::GetOtherUserCharacter(int /*Slot*/, const std::string& ID,
                                   const std::string& Character, int CharLevel) {
    // The answer for a player who has left meanwhile is dropped; the slot is the
    // one this screen holds for the id, whatever the answer says.
    auto known = IndexOfIDs.find(ID);
    Characters parsed;
    if (known == IndexOfIDs.end() || !FindPlayerByID(ID) || !CharacterFromName(Character, parsed))
        return;
    OnShowSlots(known->second, Character, CharLevel);
}

// --- the start

void Custom::OnStartCustomMatch() {
    // Checks the room again at the press, since states can change after the button was switched
    // on.
    if (!Client().IsMasterClient() || !InCustomRoom() || isStarting || !ReadyToStart()) return;
    StopCoroutine(starting_);
    starting_ = StartCoroutine(StartRoutine());
}

// Announces the match, waits kStartCheckSeconds, and loads it if the room is still full.
// OnPlayerLeftRoom stops the routine when someone leaves during the wait.
engine::Routine Custom::StartRoutine() {
    isStarting = true;
    std::vector<Player> others;
    for (const Player* other : Client().PlayerListOthers())
        others.push_back(*other);
    play->SetInfoMatchUI(true);
    play->OnStartMatch(others);
    if (Cover) Cover->SetActive(true);
    // Sent before the wait, so the guests put up their cover while the host is still checking.
    SendToOthers("CallbackStartMatch", {});
    if (PlayBt) PlayBt->SetInteractable(false);
    co_await engine::WaitRealtime(kStartCheckSeconds);
    const auto* room = Client().CurrentRoom();
    // The room can be gone altogether after the wait, which counts as not full.
    if (room && room->playerCount == room->maxPlayers) {
        // Kept for the way back, where OnRejoinCustomRoom writes these properties to the room
        // again.
        savedRoom = room->CustomProperties();
        Library::CurrentStageInCustomRoom = CurrentStage;
        play->StartMatch();
        co_return;
    }
    // Takes back what was done before the wait, so the host can start again once the room is full
    // and ready.
    isStarting = false;
    if (Cover) Cover->SetActive(false);
    play->SetInfoMatchUI(false);
    UpdateMasterPlayButton();
    MsgBox::Show(Texts::MsgBox::SomeoneLeftRoom(), MsgboxButtons::OkError);
}

void Custom::CallbackStartMatch() {
    const auto* room = Client().CurrentRoom();
    // Ignored unless this client is a guest in a full custom room, so a stray call cannot cover
    // the screen.
    if (!InCustomRoom() || !room || room->playerCount != room->maxPlayers || !IsGuest()) return;
    if (PlayBt) PlayBt->SetInteractable(false);
    isStarting = true;
    // A guest saves the properties too, because it may be the host when the members come back.
    savedRoom = room->CustomProperties();
    Library::CurrentStageInCustomRoom = CurrentStage;
    if (Cover) Cover->SetActive(true);
    std::vector<Player> others;
    for (const Player* other : Client().PlayerListOthers())
        others.push_back(*other);
    play->SetInfoMatchUI(true);
    play->OnStartMatch(others);
}

// --- room notices

void Custom::OnPlayerEnteredRoom(const Player& player) {
    if (!InCustomRoom()) return;
    // The newcomer's screen does not know the chosen stage yet.
    SendTo(player.Get("ID").Or<std::string>(""), "CallbackNewStage",
           {static_cast<int>(CurrentStage)});
    OnCreateClientSlot(player, false);
}

void Custom::OnPlayerPropertiesUpdate(const Player& player, const Table& changed) {
    // A guest sees a newcomer's slot once the master has given it one.
    if (!InCustomRoom() || player.IsLocal() || !changed.contains("I")) return;
    std::string id = player.Get("ID").Or<std::string>("");
    // An id that already has a slot is left alone, so a later change of "I" does not seat the
    // player twice.
    if (!id.empty() && !IndexOfIDs.contains(id)) OnCreateClientSlot(player, false);
}

// First calls off a start in progress, then empties the leaver's slot.
void Custom::OnPlayerLeftRoom(const Player& player) {
    bool master = Client().IsMasterClient();
    if (isStarting) {
        StopCoroutine(starting_);
        isStarting = false;
        if (Cover) Cover->SetActive(false);
        if (play) {
            play->SetInfoMatchUI(false);
            if (master && play->playBt) play->playBt->color = play->Bt_Green;
        }
        // A guest may press ready again; the host has to wait until the room is full.
        if (PlayBt) PlayBt->SetInteractable(!master);
        if (master) MsgBox::Show(Texts::MsgBox::SomeoneLeftRoom(), MsgboxButtons::OkError);
    }
    if (!InCustomRoom()) return;
    std::string id = player.Get("ID").Or<std::string>("");
    auto known = IndexOfIDs.find(id);
    // A player who never got a slot here has no entry, so the slot is worked out from the
    // properties.
    int slot = known != IndexOfIDs.end() ? known->second : SlotOf(player);
    if (known != IndexOfIDs.end()) IndexOfIDs.erase(known);
    // erase returns the number of entries removed, so the host's button goes off only when the
    // leaver had a ready state on record.
    if (PlayersReady.erase(id) && master && PlayBt) PlayBt->SetInteractable(false);
    Library::ClearInfoPlayerInRoom(id);
    // Another player may hold that slot now; only a slot of the leaver is hidden.
    if (slot >= 1 && slot < kSlots && SlotPlayers[slot].ID == id) {
        // Cleared together with hiding, so a later kick or ready check does not meet the old id.
        SlotPlayers[slot] = {};
        HideSlot(slot);
    }
}

void Custom::OnMasterClientSwitched(const Player& newMaster) {
    if (!InCustomRoom() || !play) return;
    // The new master knows nobody's ready state: a ready guest starts over, so
    // its button, its marker and the new master's count agree.
    UnreadyGuest();
    play->PlayerReady = false;
    std::string masterId = newMaster.Get("ID").Or<std::string>("");
    // The new host may have been marked ready as a guest; hosts carry no mark.
    if (auto known = IndexOfIDs.find(masterId); known != IndexOfIDs.end() && Slots[known->second])
        ShowChild(*Slots[known->second], "Ready", false);
    ShowKickButtons();
    // What follows turns this client from guest into host: button, invitations and stage badge.
    if (!newMaster.IsLocal()) return;
    // Starts the count afresh with the host's own entry, and the others join it as they report
    // ready.
    PlayersReady = {{OwnID(), true}};
    if (reloadFriends) reloadFriends();
    play->isReady = false;
    play->HandleBtPlayInCustomRoom(false);
    if (PlayBt) PlayBt->SetInteractable(false);
    if (InviteBt) InviteBt->object().SetActive(true);
    SetInfoCurrentStageUI();
    isMaster = true;
}

// --- leaving and coming back

void Custom::OnLeftCustomRoom() {
    if (setActiveLeftButtons) setActiveLeftButtons(true);
    if (IconStage) IconStage->object().SetActive(false);
    if (InviteBt) InviteBt->object().SetActive(false);
    if (Cover) Cover->SetActive(false);
    if (play) {
        // Read before it is cleared; without a mode to go to, the panel falls back to 1vs1.
        std::string next = play->tempMode.empty() ? "1vs1" : play->tempMode;
        play->tempMode.clear();
        modeBefore_ = next;
        play->ChangeModeUI(next, true);
    }
    IndexOfIDs.clear();
    PlayersReady.clear();
    // Emptied so that the next room does not get this one's properties written into it.
    savedRoom.clear();
    Library::CustomRoomTable = nullptr;
    // With this off, RejoinPending stays false and the next opening starts without a room.
    Library::inCustomRoom = false;
    isStarting = isCreating = false;
    for (int index = 1; index < kSlots; ++index) {
        SlotPlayers[index] = {};
        HideSlot(index);
    }
    // Shown again before the last ShowEmptySlots. The calls inside the loop still took the screen
    // for a room and may have switched free places on; this last one hides them.
    if (Slots[0]) Slots[0]->SetActive(true);
    ShowEmptySlots();
    if (create) create->SetInteractable(true);
    if (createLabel) createLabel->text = Texts::UI::Create();
}

void Custom::OnRejoinCustomRoom() {
    if (!Library::inCustomRoom || !Client().InRoom() || !play) return;
    ShowPanel();
    HideSlot(0);
    play->inCustomRoom = true;
    if (play->rooms) play->rooms->inCustomRoom = true;
    play->SetChoosedCustom();
    // This screen is new after the match, so the chosen stage comes from the copy kept in Library
    // when it started.
    CurrentStage = Library::CurrentStageInCustomRoom;
    const auto* room = Client().CurrentRoom();
    // The mode follows from the room's size: 4 places give 2vs2, 2 places give 1vs1.
    if (room) RoomManager::mode = room->maxPlayers > 2 ? Modes::_2vs2 : Modes::_1vs1;
    if (Client().IsMasterClient()) {
        // Done by the host alone, before the room's properties go back to their state ahead of the
        // match.
        Client().DestroyAll();
        // Without a saved copy, the room's present properties are the starting point.
        Table table = savedRoom.empty() && room ? room->CustomProperties() : savedRoom;
        // Overrides the saved values in either case. WGreen and WRed are sent as null values and
        // not dropped from the table.
        table["InGame"] = Value(int32_t{0});
        table["ready"] = Value(int32_t{0});
        table["WGreen"] = Value();
        table["WRed"] = Value();
        Client().SetRoomProperties(table);
        CallbackJoinedRoom();
        isMaster = true;
    } else {
        isMaster = false;
        SetInfoCurrentStageUI();
        OnClientJoinedRoom();
    }
    // The host waits for the ready answers asked for below; a guest may press at once.
    if (PlayBt) PlayBt->SetInteractable(!Client().IsMasterClient());
    for (const Player* other : Client().PlayerListOthers()) {
        // CallbackJoinedRoom seats the host alone, so the other members get their slots here. The
        // slot comes first, because CallbackReady drops an answer from an id without one.
        OnCreateClientSlot(*other, false);
        if (!other->IsMasterClient())
            SendTo(other->Get("ID").Or<std::string>(""), "RequestCallbackOtherClientsReady",
                   {OwnID()});
    }
}

// --- the press effect

void CustomBt::Start() {
    if (!image) image = object().GetComponent<engine::Image>();
    // The alpha to return to after a press, taken from the colour the button was given.
    if (image) CurrentA = image->color.a;
}

void CustomBt::Update() {
    // Read every frame, so a press needs no listener on the button.
    if (auto* button = object().GetComponent<engine::Button>()) OnChange = button->IsPressed();
    engine::Transform& t = transform();
    engine::Vec3 scale = t.LocalScale();
    // Covers a fixed share of the remaining way per frame, so it slows down near the end: at a
    // rate of 0.5, going from 1 to 2 gives 1.5 and then 1.75.
    auto toward = [](float from, float to, float rate) { return from + (to - from) * rate; };
    if (OnChange) {
        if (image && image->color.a < 1) image->color.a = toward(image->color.a, 1, kAlphaRate);
        if (scale.x < kPressedScale)
            t.SetLocalScale({toward(scale.x, kPressedScale, kScaleRate),
                             toward(scale.y, kPressedScale, kScaleRate), 1});
        // Leaves before the release steps, which would pull the button back while it is held.
        return;
    }
    if (image && image->color.a != CurrentA)
        image->color.a = toward(image->color.a, CurrentA, kAlphaRate);
    if (scale.x > 1)
        t.SetLocalScale({toward(scale.x, 1, kScaleRate), toward(scale.y, 1, kScaleRate), 1});
}

// --- the menu's entry

namespace {
Object* OpenCustomRoom(engine::World& world) {
    // Read and reset in one step, so a quiet opening applies once and the next one shows the
    // pop-up again.
    bool quietly = std::exchange(Custom::openQuietly, false);
    PlayMode& play = PlayMode::Create(world);
    Custom& room = Custom::Create(play);
    room.ShowPanel();
    room.OpenedFromMenu();
    // Coming back after a match, or joining as a guest, skips the creation pop-up.
    if (!quietly && !Custom::RejoinPending(world)) room.OnShow();
    return &play.object();
}
}  // namespace

// Makes the screen available under a name, so the menu can open it without including this class.
DUEL_REGISTER_FEATURE_SCREEN("CustomRoom", OpenCustomRoom);

}  // namespace game
