/*
 * Builds the play pop-up from a JSON layout and drives what follows a press of its play button.
 * For 1vs1 the path runs from the penalty check to the search and its timer, then to a found
 * player or a bot room, the avatars and the level load. Room events return through callbacks that
 * Awake hands to the RoomManager. The play button's interactable flag, inCustomRoom and
 * IsPlayWithBot carry the state between these steps. Timers are coroutines on the panel, so each
 * StopAllCoroutines ends all of them, and a new one may be started only after that call.
 */
#include "game/lobby/play_mode.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/render/picture_library.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/lobby/custom.hpp"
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

constexpr const char* kBotNames = "match/bot_room.json";
// Two teams of two: SetAvatar computes slots 1-2 for team 0 and 3-4 for team 1, and BuildAvatars
// names its frames by the same numbers.
constexpr int kSlots = 4;

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so the leap day falls at its end and needs no special case;
    // January and February belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years too, which keeps yoe within 0..399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 in this count. For that date y becomes 1969, era 4,
    // yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// A JPEG or PNG from another player, as a picture; none when it cannot be read.
std::shared_ptr<Picture> DecodeAvatar(const std::vector<uint8_t>& bytes) {
    SDL_Surface* surface = engine::DecodePicture(bytes.data(), bytes.size());
    if (!surface) return nullptr;
    auto picture = std::make_shared<Picture>(surface->w, surface->h, Rgba{});
    for (int y = 0; y < surface->h; ++y) {
        // Rows are stepped by pitch, in bytes, because a surface row may be padded beyond w * 4.
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            // Each pixel is read as one 32-bit value with alpha in the top byte, then red, green
            // and blue, and is reordered into the picture's RGBA. This relies on DecodePicture
            // delivering that format.
            uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
            picture->At(x, y) = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb),
                                 uint8_t(argb >> 24)};
        }
    }
    SDL_FreeSurface(surface);
    return picture;
}

// (k + 100) * (v / 100) for a k in -50..49: about the player's value, in steps.
int32_t NearValue(int32_t value, engine::RandomSource& random) {
    int k = random.Range(-50, 50);
    // The integer division comes first, so the result is a multiple of value / 100: 1234 gives 12,
    // and the result lies between 50 * 12 = 600 and 149 * 12 = 1788. A value below 100 gives 0.
    return (k + 100) * (value / 100);
}

}  // namespace

std::optional<int64_t> ParseServerTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char end = 0;
    // The trailing %c catches surplus text: a one-digit month followed by an extra character can
    // still be 19 long, but then seven fields are read instead of six and the text is refused.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &end) != 6)
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 ||
        s < 0)
        return std::nullopt;
    // No time zone is applied. CallbackPunish only subtracts two such values from the same reply,
    // so a shared offset cancels out.
    return DaysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
}

std::string MinutesSeconds(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

// --- building

namespace {

// Creates a button and then paints its graphic and label. The label is looked up afterwards and
// may be absent, in which case only the button's own colour is set.
engine::Button& FlatButton(RectTransform& parent, const char* name, const std::string& text,
                           Vec2 at, Vec2 size, int fontSize, Color color, Color textColor) {
    engine::Button& button = engine::ui::CreateButton(parent, name, text, at, size);
    button.targetGraphic->color = color;
    if (engine::Text* label = widgets::ButtonLabel(button)) {
        label->fontSize = fontSize;
        label->color = textColor;
    }
    return button;
}

// Lays out the header and the mode rows as siblings under one element, which ShowChooseMode later
// walks by child name. The names "Mode", "Image" and "Text" are therefore part of the contract
// between the two functions.
void BuildModes(PlayMode& play, RectTransform& panel, const json& look) {
    const json& m = Section(look, "modes");
    RectTransform& list = engine::ui::CreateElement(panel, "Modes", ReadVec2(m, "position", {}),
                                                    ReadVec2(m, "rowSize", {200, 34}));
    play.playModeUI = &list.object();
    Vec2 row = ReadVec2(m, "rowSize", {200, 34});
    int font = static_cast<int>(ReadFloat(m, "fontSize", 17));
    float tick = ReadFloat(m, "tickSize", 14);
    play.OpenColor = ReadColor(m, "open", play.OpenColor);
    play.ClosedColor = ReadColor(m, "closed", play.ClosedColor);
    play.ArrowOpen = ReadVec2(m, "arrowOpen", play.ArrowOpen);
    play.ArrowClosed = ReadVec2(m, "arrowClosed", play.ArrowClosed);

    // The header's text is also the current choice: FindMatch compares it with "1vs1", "Tutorial"
    // and "Custom" in exactly that spelling, so the mode names in the layout must match in case.
    engine::Button& header =
        FlatButton(list, "Mode", "1vs1", {0, 0}, row, font,
                   ReadColor(m, "headerColor", Color::Black()), play.ClosedColor);
    play.TextMode = widgets::ButtonLabel(header);
    engine::Image& arrow = engine::ui::CreateImage(
        header.targetGraphic->rect(), "Image", widgets::ReadText(m, "arrow", "PlayMode/Arrow"),
        play.ArrowClosed, ReadVec2(m, "arrowSize", {14, 14}));
    // The picture points down while the list is closed; ShowChooseMode mirrors it.
    arrow.color = play.ClosedColor;
    // The arrow lies on top of the header button; as a raycast target it would take the clicks
    // meant for the button.
    arrow.raycastTarget = false;
    // The listeners hold a Ref and test it, so a click that arrives after the panel is destroyed
    // does nothing.
    engine::Ref<PlayMode> self(&play);
    header.onClick.AddListener([self] {
        if (self) self->ShowChooseMode();
    });

    float spacing = ReadFloat(m, "rowSpacing", 36);
    // Counting starts at 1 because the header takes offset 0. With the default spacing of 36 the
    // rows sit at -36, -72 and so on.
    int index = 1;
    auto names = m.find("names");
    // Without a list of names in the layout the panel still works, with the header alone and its
    // initial mode.
    if (names == m.end() || !names->is_array()) return;
    for (const json& name : *names) {
        if (!name.is_string()) continue;
        std::string mode = name.get<std::string>();
        engine::Button& button =
            FlatButton(list, mode.c_str(), mode, {0, -spacing * index++}, row, font,
                       ReadColor(m, "rowColor", Color::Black()), play.OpenColor);
        engine::Image& mark = engine::ui::CreateImage(
            button.targetGraphic->rect(), "Image", "UI/Check", {row.x / 2 - 16, 0}, {tick, tick});
        mark.raycastTarget = false;
        mark.object().SetActive(false);
        // Rows start hidden to agree with Show being false; ShowChooseMode flips both together
        // from then on.
        button.object().SetActive(false);
        button.onClick.AddListener([self, mode] {
            if (self) self->OnClickChangeMode(mode);
        });
    }
}

// Creates the play button and keeps its colours and icon positions on the panel, because
// HandleBtPlayInCustomRoom switches between them at run time. The values already in the fields
// serve as defaults for keys the layout lacks.
void BuildPlayButton(PlayMode& play, RectTransform& panel, const json& look) {
    const json& p = Section(look, "play");
    play.Bt_Green = ReadColor(p, "green", play.Bt_Green);
    play.Bt_Orange = ReadColor(p, "orange", play.Bt_Orange);
    play.IconHost = ReadVec2(p, "iconHost", play.IconHost);
    play.IconGuest = ReadVec2(p, "iconGuest", play.IconGuest);
    engine::Button& button =
        FlatButton(panel, "Bt Play", Texts::UI::Play(), ReadVec2(p, "position", {}),
                   ReadVec2(p, "size", {210, 52}), static_cast<int>(ReadFloat(p, "fontSize", 24)),
                   play.Bt_Green, ReadColor(p, "text", Color::Black()));
    play.ButtonPlay = &button;
    play.playBt = button.targetGraphic.Get();
    play.playLabel = widgets::ButtonLabel(button);
    float icon = ReadFloat(p, "iconSize", 26);
    engine::Image& image =
        engine::ui::CreateImage(button.targetGraphic->rect(), "Image", widgets::ReadText(p, "icon"),
                                play.IconHost, {icon, icon});
    image.color = ReadColor(p, "text", Color::Black());
    image.raycastTarget = false;
    engine::Ref<PlayMode> self(&play);
    button.onClick.AddListener([self] {
        if (self) self->FindMatch();
    });
}

// Creates one hidden frame per slot, named "1" to "4" so that SetAvatar can find it from the slot
// number. The whole group stays hidden until SetInfoMatchUI shows it.
void BuildAvatars(PlayMode& play, RectTransform& panel, const json& look) {
    const json& a = Section(look, "avatars");
    RectTransform& avatars =
        engine::ui::CreateElement(panel, "Avatars", ReadVec2(a, "position", {}), {480, 120});
    play.Avatars = &avatars.object();
    play.PlaceholderAvatar = widgets::ReadText(a, "placeholder", play.PlaceholderAvatar);
    Vec2 size = ReadVec2(a, "size", {64, 64});
    const json& slots = Section(a, "slots");
    for (int slot = 1; slot <= kSlots; ++slot) {
        std::string name = std::to_string(slot);
        Color team = ReadColor(a, slot <= 2 ? "green" : "red", Color::White());
        // The frame is 6 units larger than the picture inside it, which leaves a 3 unit border in
        // the team's colour on each side.
        engine::Image& frame = engine::ui::CreateImage(
            avatars, name, "UI/Panel", ReadVec2(slots, name.c_str(), {}), {size.x + 6, size.y + 6});
        frame.color = team;
        engine::ui::CreateImage(frame.rect(), "Image", play.PlaceholderAvatar, {0, 0}, size);
        widgets::Label(frame.rect(), "Name", "", {0, ReadFloat(a, "nameY", -44)}, {96, 18},
                       static_cast<int>(ReadFloat(a, "nameSize", 12)),
                       ReadColor(a, "nameColor", Color::White()));
        frame.object().SetActive(false);
    }
    const json& vs = Section(a, "versus");
    widgets::Label(avatars, "Versus", widgets::ReadText(vs, "text", "VS"), {0, 0}, {80, 40},
                   static_cast<int>(ReadFloat(vs, "fontSize", 30)),
                   ReadColor(vs, "color", Color::White()));
    avatars.object().SetActive(false);
}

// Creates the search box with its title, timer and cancel button, hidden until SetFindMatch(true).
// Cancelling goes through SetFindMatch(false), which leaves the room rather than just hiding the
// box.
void BuildSearch(PlayMode& play, RectTransform& panel, const json& look) {
    const json& s = Section(look, "search");
    RectTransform& search = engine::ui::CreateElement(panel, "Search", {0, 0}, {0, 0});
    engine::ui::Stretch(search);
    play.SearchPanel = &search.object();
    engine::Image& box = engine::ui::CreateImage(
        search, "Box", "UI/Panel", ReadVec2(s, "position", {}), ReadVec2(s, "size", {500, 62}));
    box.type = engine::Image::Type::Sliced;
    box.color = ReadColor(s, "color", Color::Black());
    Color text = ReadColor(s, "text", Color::White());
    play.textFindMatch = &widgets::Label(
        box.rect(), "Title", Texts::UI::FindMatch(), ReadVec2(s, "titlePosition", {}),
        ReadVec2(s, "titleSize", {}), static_cast<int>(ReadFloat(s, "titleFontSize", 16)), text);
    // Title and textFindMatch refer to the same text: StartSearch sets its words through one,
    // while OnStartMatch hides it through the other.
    play.Title = play.textFindMatch;
    play.time = &widgets::Label(
        box.rect(), "Time", "00:00", ReadVec2(s, "timePosition", {}), ReadVec2(s, "timeSize", {}),
        static_cast<int>(ReadFloat(s, "timeFontSize", 22)), ReadColor(s, "timeColor", text));
    engine::Button& cancel = FlatButton(
        box.rect(), "Bt Cancel", Texts::UI::Cancel(), ReadVec2(s, "cancelPosition", {}),
        ReadVec2(s, "cancelSize", {140, 42}), static_cast<int>(ReadFloat(s, "cancelFontSize", 18)),
        ReadColor(s, "cancelColor", Color::Black()), text);
    play.ButtonCancel = &cancel;
    play.textCancel = widgets::ButtonLabel(cancel);
    engine::Ref<PlayMode> self(&play);
    cancel.onClick.AddListener([self] {
        if (self) self->SetFindMatch(false);
    });
    search.object().SetActive(false);
}

}  // namespace

PlayMode& PlayMode::Create(engine::World& world) {
    // A missing or unreadable layout becomes an empty object, so the builders below fall back to
    // their default values.
    json look = engine::Resources::ReadJson(kLayout).value_or(json::object());
    world.BeginBatch();
    engine::Image& panelImage = widgets::PopUp(world, "Play Mode", look, {540, 330});
    RectTransform& panel = panelImage.rect();
    engine::Object& root = panelImage.transform().Root().object();
    RoomManager& rooms = root.AddComponent<RoomManager>();
    PlayMode& play = root.AddComponent<PlayMode>();
    // The builder sets the room manager directly; Awake looks for one, or adds it, only when this
    // pointer is unset.
    play.rooms = &rooms;
    const json& t = Section(look, "title");
    widgets::Label(panel, "Header", Texts::UI::Play(), ReadVec2(t, "position", {}),
                   ReadVec2(t, "size", {300, 30}), static_cast<int>(ReadFloat(t, "fontSize", 20)),
                   ReadColor(t, "color", Color::White()));
    const json& c = Section(look, "close");
    engine::Button& close =
        FlatButton(panel, "Bt Close", "X", ReadVec2(c, "position", {}),
                   ReadVec2(c, "size", {34, 34}), static_cast<int>(ReadFloat(c, "fontSize", 18)),
                   ReadColor(c, "color", Color::Black()), ReadColor(c, "text", Color::White()));
    play.ButtonClose = &close;
    engine::Ref<PlayMode> self(&play);
    close.onClick.AddListener([self] {
        if (self) self->OnClose();
    });
    BuildAvatars(play, panel, look);
    BuildSearch(play, panel, look);
    BuildModes(play, panel, look);
    BuildPlayButton(play, panel, look);
    play.LoadMatch = &widgets::LoadingCover(panel, Section(look, "loading"));
    world.EndBatch();
    return play;
}

// --- life

void PlayMode::Awake() {
    instance = this;
    if (!rooms) rooms = object().GetComponent<RoomManager>();
    if (!rooms) rooms = &object().AddComponent<RoomManager>();
    engine::Ref<PlayMode> self(this);
    // These callbacks are how control returns from the room manager. Each goes through a Ref,
    // since a room event may come after the panel has been destroyed.
    rooms->CallbackLeaveRoom = [self](bool isReady) {
        if (self) self->OnLeaveRoom(isReady);
    };
    rooms->CallbackSomeoneLeft = [self] {
        if (self) self->OnSomeoneLeft();
    };
    rooms->CallbackRoomFailed = [self] {
        if (self) self->OnRoomFailed();
    };
    // StartMatch loads the level on the master client only; with scene syncing on, the other
    // clients follow it.
    RoomClient::Of(object().world()).SetAutomaticallySyncScene(true);
    Library::ClearInfoPlayersInRoom();
    json names = engine::Resources::ReadJson(kBotNames).value_or(json::object());
    if (auto it = names.find("nicknames"); it != names.end() && it->is_array())
        for (const json& name : *it)
            if (name.is_string()) infoBot.push_back(name.get<std::string>());
    // The list must not be empty, because CallbackJoinedBotRoom picks an entry by a random index
    // without checking.
    if (infoBot.empty()) infoBot.push_back("Bot");
}

void PlayMode::OnDestroy() {
    // Cleared only if it still points here, so that destroying an old panel does not wipe the
    // pointer of a newer one.
    if (instance == this) instance = nullptr;
}

void PlayMode::ChangeStatus(UserStatus status) {
    // A run without the game server has nobody to tell.
    if (SocketServer::IsConnected()) SocketServer::ChangeUserStatus(status);
}

int PlayMode::Ping() const {
    return pingSource ? pingSource() : RoomClient::Of(object().world()).Ping();
}

int PlayMode::PlayersOnline() const {
    return playersSource ? playersSource() : RoomClient::Of(object().world()).CountOfPlayers();
}

bool PlayMode::IsGuest() const {
    return inCustomRoom && !RoomClient::Of(object().world()).IsMasterClient();
}

void PlayMode::OnClose() {
    // Only an idle panel closes: a search or a room would be left behind.
    if (inCustomRoom || (SearchPanel && SearchPanel->ActiveSelf())) return;
    // FindMatch switches the play button off for as long as a penalty check, search or tutorial
    // start is under way, so the flag covers the stretch before the search box appears.
    if (ButtonPlay && !ButtonPlay->Interactable()) return;
    Object::Destroy(&object());
}

// --- mode list

void PlayMode::ShowChooseMode() {
    // Returning before the toggle keeps Show, the arrow and the rows in step while a custom room
    // is being cancelled.
    if (CancelCustomRoom || !playModeUI) return;
    Show = !Show;
    std::string current = TextMode ? TextMode->text : "";
    engine::Transform& list = playModeUI->transform();
    for (int i = 0; i < list.ChildCount(); ++i) {
        engine::Transform* child = list.GetChild(i);
        Object& row = child->object();
        engine::Transform* image = child->Find("Image");
        auto* text = child->Find("Text")
                         ? child->Find("Text")->object().GetComponent<engine::Text>()
                         : nullptr;
        if (row.name == "Mode") {
            if (image) {
                auto* rect = image->object().GetComponent<RectTransform>();
                engine::Vec3 scale = image->LocalScale();
                // The mirroring is relative: each call flips the arrow once more. It stays right
                // only because Show changes in the same call, so two calls in a row restore the
                // picture.
                image->SetLocalScale({scale.x, -scale.y, scale.z});
                if (rect) rect->SetAnchoredPosition(Show ? ArrowOpen : ArrowClosed);
                if (auto* img = image->object().GetComponent<engine::Image>())
                    img->color = Show ? OpenColor : ClosedColor;
            }
            if (TextMode) TextMode->color = Show ? OpenColor : ClosedColor;
            continue;
        }
        bool chosen = text && text->text == current;
        if (image) image->object().SetActive(chosen);
        if (text) text->color = chosen ? ClosedColor : OpenColor;
        row.SetActive(Show);
    }
}

// Handles a click on a mode row, ignoring case. Custom opens its own panel at once, while other
// names become the header text, unless a custom room has to be left first.
void PlayMode::OnClickChangeMode(const std::string& newMode) {
    std::string lower = newMode;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (lower == "custom") {
        Custom& room = Custom::Ensure(*this);
        room.ShowPanel();
        room.OnShow();
        SetChoosedCustom();
        return;
    }
    if ((lower == "1vs1" || lower == "tutorial") && inCustomRoom) {
        // Inside a custom room the header is not changed yet: the wanted mode is kept in tempMode
        // and the leave is started.
        tempMode = newMode;
        if (Custom::instance) Custom::instance->OnLeaveCustomRoom();
        return;
    }
    ChangeModeUI(newMode, false);
}

void PlayMode::ChangeModeUI(const std::string& newMode, bool isHide) {
    if (TextMode) TextMode->text = newMode;
    ShowChooseMode();
    // ShowChooseMode only toggles, so the first call may have opened a closed list. The second
    // closes it again, which with isHide leaves the list closed whatever state it was in before.
    if (isHide && Show) ShowChooseMode();
}

void PlayMode::SetChoosedCustom() {
    if (TextMode) TextMode->text = "Custom";
    ShowChooseMode();
    if (Show) ShowChooseMode();
}

// --- the play button

void PlayMode::FindMatch() {
    std::string current = TextMode ? TextMode->text : "";
    RoomClient& client = RoomClient::Of(object().world());
    if (current == "1vs1") {
        if (client.InRoom()) {
            rooms->OnLeaveRoom();
            return;
        }
        Library::inCustomRoom = false;
        mode = Modes::_1vs1;
        // The search does not start here. It follows from CallbackPunish once the reply has come,
        // and until then the button stays off so that a second press cannot begin another check.
        CheckPunish();
        ChangeStatus(UserStatus::Busy);
        if (ButtonPlay) ButtonPlay->SetInteractable(false);
    } else if (current == "Tutorial") {
        if (client.InRoom()) {
            rooms->OnLeaveRoom();
            return;
        }
        Library::inCustomRoom = false;
        ChangeStatus(UserStatus::Busy);
        if (ButtonPlay) ButtonPlay->SetInteractable(false);
        rooms->CreateTutorialRoom();
    } else if (current == "Custom" && inCustomRoom && Custom::instance) {
        if (client.IsMasterClient()) return Custom::instance->OnStartCustomMatch();
        // For a guest the button toggles readiness. isReady is flipped here first, so the line
        // below reports the new value and not the old one.
        HandleBtPlayInCustomRoom(true);
        Custom::instance->OnReady(isReady);
    }
}

void PlayMode::OneVsOne() {
    mode = Modes::_1vs1;
    CheckPunish();
}

// --- the penalty check

void PlayMode::CheckPunish() {
    if (LoadMatch) LoadMatch->SetActive(true);
    engine::Ref<PlayMode> self(this);
    SocketServer::QueryDatabase(
        {{"Alert", "PUNISH"}}, "GetAlertCallback",
        [self](const std::string& reply) {
            if (self) self->CallbackPunish(reply);
        },
        [self](const RequestFailure& failure) {
            if (!self) return;
            Log::Warn("play: the penalty check {}", failure.Describe());
            if (self->LoadMatch) self->LoadMatch->SetActive(false);
            self->ChangeStatus(UserStatus::Online);
            // After a failed request the play button is still off; pressing OK runs
            // CloseMsgboxPunish, which switches it on again.
            MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError, MsgBox::OkCallback([self] {
                             if (self) self->CloseMsgboxPunish();
                         }));
        });
}

// Decides between search and penalty box. The text "null" means no penalty; an object gives the
// server's present time, the end time and the text to show.
void PlayMode::CallbackPunish(const std::string& reply) {
    if (LoadMatch) LoadMatch->SetActive(false);
    if (reply == "null") {
        StartSearch();
        return;
    }
    // With exceptions turned off, malformed text yields a discarded value that is not an object,
    // so it ends up in the same branch as missing times.
    json punish = json::parse(reply, nullptr, false);
    std::optional<int64_t> now, end;
    if (punish.is_object()) {
        now = ParseServerTime(widgets::ReadText(punish, "CurrentTime"));
        end = ParseServerTime(widgets::ReadText(punish, "Time"));
    }
    if (!now || !end) {
        // An answer we cannot read must not bar the player nor let the box hang.
        Log::Warn("play: unreadable penalty reply {}", reply.substr(0, 200));
        StartSearch();
        return;
    }
    std::string text = widgets::ReadText(punish, "Json");
    // Both times come from the server's reply, so a wrong clock on the player's machine does not
    // alter the remaining time.
    ShowPunish(text, *end - *now);
    StartCoroutine(PunishCountdown(text, *now, *end));
}

// Opens the box on the first call and only replaces its text on later ones, so the countdown does
// not stack up a new box each second.
void PlayMode::ShowPunish(const std::string& text, int64_t remaining) {
    std::string shown = Languages::Format(Texts::Alert::PUNISH(), text, MinutesSeconds(remaining));
    if (MsgBox::isShowing)
        MsgBox::SetNewText(shown);
    else {
        engine::Ref<PlayMode> self(this);
        MsgBox::Show(shown, MsgboxButtons::OkError, MsgBox::OkCallback([self] {
                         if (self) self->CloseMsgboxPunish();
                     }));
    }
}

// Counts down once a second on the server's time base. With now 10 and end 12 the box opens at
// 00:02, reads 00:01 after one second and closes after two. The text is taken by value because the
// coroutine outlives the caller's string.
engine::Routine PlayMode::PunishCountdown(std::string text, int64_t now, int64_t end) {
    while (true) {
        co_await engine::WaitRealtime(1);
        ++now;
        if (end - now <= 0) {
            MsgBox::Close();
            co_return;
        }
        ShowPunish(text, end - now);
    }
}

void PlayMode::CloseMsgboxPunish() {
    // The countdown has to stop when the box is dismissed; otherwise its next tick would find no
    // box showing and open a new one.
    StopAllCoroutines();
    ChangeStatus(UserStatus::Online);
    if (ButtonPlay) ButtonPlay->SetInteractable(true);
}

// --- searching

SearchTimeout PlayMode::DecideTimeout(bool useBot, int ping, int playersOnline,
                                      engine::RandomSource& random) {
    // Without the bot there is nothing to fall back on, so a room is searched whatever the ping.
    if (!useBot) return {true, std::nullopt};
    bool slow = ping > kMaxSearchPing || playersOnline < 2;
    int seconds = slow ? random.Range(5, 11) : random.Range(30, 46);
    return {ping <= kMaxSearchPing, seconds};
}

bool PlayMode::GetTimeout() {
    SearchTimeout decided =
        DecideTimeout(Library::UseBot, Ping(), PlayersOnline(), object().world().random());
    // When no time was decided the old number stays in place; SearchTimer also tests
    // Library::UseBot, so it is not acted on.
    if (decided.seconds) TimeoutFindMacth = *decided.seconds;
    return decided.searchRoom;
}

void PlayMode::StartSearch() {
    // Must be reset for each search, since OnLeaveRoom reads it to tell a cancelled search from a
    // switch to a bot room.
    IsPlayWithBot = false;
    if (textFindMatch) textFindMatch->text = Texts::UI::FindMatch();
    if (textCancel) textCancel->text = Texts::UI::Cancel();
    engine::Ref<PlayMode> self(this);
    // If no room is searched, the box and timer still appear below, and the player simply waits
    // until the bot steps in.
    if (GetTimeout())
        rooms->JoinRandomRoom(mode, Maps::None, [self](const std::vector<Player>& others) {
            if (self) self->OnStartMatch(others);
        });
    SetFindMatch(true);
    StartCoroutine(SearchTimer());
}

// Shows the elapsed time and hands over to the bot when the limit is reached. With a limit of 7
// the display runs from 00:00 to 00:06, and the seventh second starts the bot room.
engine::Routine PlayMode::SearchTimer() {
    CountTime = 0;
    while (true) {
        if (time) time->text = MinutesSeconds(CountTime);
        co_await engine::WaitRealtime(1);
        ++CountTime;
        if (CountTime >= TimeoutFindMacth && Library::UseBot) {
            // From here on the search can no longer be cancelled, as a leave requested by the
            // player would collide with the change to the bot room.
            if (ButtonCancel) ButtonCancel->SetInteractable(false);
            PlayWithBot();
            co_return;
        }
    }
}

void PlayMode::SetFindMatch(bool set) {
    if (set) {
        if (ButtonCancel) {
            ButtonCancel->SetInteractable(true);
            ButtonCancel->object().SetActive(true);
        }
        if (SearchPanel) SearchPanel->SetActive(true);
        if (Title) Title->object().SetActive(true);
        return;
    }
    // Stays off until ResetPanel, so a second click cannot request another leave while the first
    // is under way.
    if (ButtonCancel) ButtonCancel->SetInteractable(false);
    // The timer stops first: a leave with nothing under way completes at once and
    // starts the panel's reset, which must survive.
    StopAllCoroutines();
    ChangeStatus(UserStatus::Online);
    rooms->OnLeaveRoom();
}

void PlayMode::PlayWithBot() {
    // Set before any leave is requested: OnLeaveRoom checks this flag, and without it the
    // completed leave would reset the panel instead of making the bot room.
    IsPlayWithBot = true;
    RoomClient& client = RoomClient::Of(object().world());
    engine::Ref<PlayMode> self(this);
    if (client.InRoom() || rooms->CreatingRoom ||
        client.State() == engine::net::ClientState::Joining)
        rooms->OnLeaveRoom();  // the leave completion makes the bot room
    else
        rooms->CreateBotRoom([self] {
            if (self) self->CallbackJoinedBotRoom();
        });
}

// Makes up an opponent from the local player's own properties, replacing identity, picture and
// slot and varying Exp and Rank around the player's values. It then enters the same OnStartMatch
// as a human opponent.
void PlayMode::CallbackJoinedBotRoom() {
    engine::World& world = object().world();
    RoomClient& client = RoomClient::Of(world);
    engine::RandomSource& random = world.random();
    std::string nickname = infoBot[random.Range(0, static_cast<int>(infoBot.size()))];
    Table bot = client.LocalPlayer().CustomProperties();
    bot["ID"] = Value(std::string("Bot"));
    std::string avatarPath = BotAvatarPath(nickname);
    std::optional<std::string> avatar = engine::Resources::Exists(avatarPath)
                                            ? engine::Resources::ReadText(avatarPath)
                                            : std::nullopt;
    // The file's bytes go in undecoded, the same form SetAvatar expects from a real player;
    // without a file the array is empty.
    bot["Avatar"] = Value(avatar ? std::vector<uint8_t>(avatar->begin(), avatar->end())
                                 : std::vector<uint8_t>{});
    // Team 1 with I 1 gives slot 1 * 2 + 1 = 3, the first place on the second team.
    bot["Team"] = Value(int32_t{1});
    bot["I"] = Value(int32_t{1});
    bot["Exp"] = Value(NearValue(IntOf(bot["Exp"]), random));
    bot["Rank"] = Value(NearValue(IntOf(bot["Rank"]), random));
    Library::BotPlayer = Player::Make(kBotActor, nickname, bot);
    OnStartMatch({*Library::BotPlayer});
}

std::string PlayMode::BotAvatarPath(const std::string& nickname) {
    return "UserAvatar/" + nickname + ".png";
}

// --- the match

void PlayMode::OnStartMatch(const std::vector<Player>& otherPlayers) {
    RoomClient& client = RoomClient::Of(object().world());
    client.SetBackgroundTimeout(kMatchBackgroundTimeout);
    // Stops the search timer, which could otherwise still reach its limit and send the player to a
    // bot although an opponent was found.
    StopAllCoroutines();
    if (ButtonCancel) ButtonCancel->object().SetActive(false);
    SetInfoMatchUI(true);
    if (time) time->text.clear();
    if (Title) Title->object().SetActive(false);
    // With its timer, title and button gone the search box would stand empty.
    if (SearchPanel) SearchPanel->SetActive(false);
    // SetAvatar adds an entry for each other player, so those of an earlier match have to go
    // first.
    Library::ClearInfoPlayersInRoom();
    for (const Player& other : otherPlayers)
        SetAvatar(other, true);
    SetAvatar(client.LocalPlayer(), true);
    ChangeStatus(inCustomRoom ? UserStatus::Custom : UserStatus::InGame);
    engine::Ref<PlayMode> self(this);
    // Outside a custom room the match starts after kStartDelay, leaving the avatars visible for a
    // moment. The name "StartMatch" is the key by which OnSomeoneLeft cancels it.
    if (!inCustomRoom)
        Invoke("StartMatch", kStartDelay, [self] {
            if (self) self->StartMatch();
        });
}

// Fills the slots for a custom room. Unlike OnStartMatch it neither shows the avatar group nor
// schedules a start.
void PlayMode::OnReadyToStartCustom(const std::vector<Player>& otherPlayers) {
    RoomClient& client = RoomClient::Of(object().world());
    for (const Player& other : otherPlayers)
        SetAvatar(other, true);
    SetAvatar(client.LocalPlayer(), true);
}

void PlayMode::SetInfoMatchUI(bool isActive) {
    if (Avatars) Avatars->SetActive(isActive);
    // Hiding also switches off the single frames, so the next match shows only slots that
    // SetAvatar fills anew. "Versus" stays on because nothing would switch it on again.
    if (isActive || !Avatars) return;
    engine::Transform& slots = Avatars->transform();
    for (int i = 0; i < slots.ChildCount(); ++i)
        if (slots.GetChild(i)->object().name != "Versus")
            slots.GetChild(i)->object().SetActive(false);
}

// Records a player for the match and, if wanted, shows picture and name in the matching frame. The
// Library entries are written before the display checks, so they are kept even when nothing is
// drawn.
void PlayMode::SetAvatar(const Player& player, bool isShowAvatar) {
    int team = IntOf(player.Get("Team")), position = IntOf(player.Get("I"));
    // Team 0 with I 1 or 2 gives slots 1 and 2, and team 1 gives 3 and 4. Anything outside 1-4 is
    // logged and skipped, as no frame exists for it.
    int slot = team * 2 + position;
    if (slot < 1 || slot > kSlots) {
        Log::Warn("play: player {} has no slot (Team {}, I {})", player.ActorNumber(), team,
                  position);
        return;
    }
    if (player.IsLocal()) Library::MyIndexInMatch = slot;
    std::shared_ptr<Picture> picture;
    if (const auto* bytes = player.Get("Avatar").As<std::vector<uint8_t>>())
        picture = DecodeAvatar(*bytes);
    if (!player.IsLocal()) {
        std::string id = player.Get("ID").Or<std::string>("");
        Library::AddInfoPlayer(id, player.NickName(), IntOf(player.Get("Exp")), picture, team);
    }
    if (!Avatars || !isShowAvatar) return;
    engine::Transform* frame = Avatars->transform().Find(std::to_string(slot));
    if (!frame) return;
    frame->object().SetActive(true);
    if (engine::Transform* image = frame->Find("Image"))
        if (auto* img = image->object().GetComponent<engine::Image>()) {
            std::string name = "PlayMode Avatar " + std::to_string(slot);
            // The picture is registered under a name tied to the slot; if that fails, as with an
            // avatar that cannot be decoded, the placeholder is shown.
            img->sprite =
                RegisterPicture(object().world(), name, picture.get()) ? name : PlaceholderAvatar;
        }
    if (engine::Transform* label = frame->Find("Name"))
        if (auto* text = label->object().GetComponent<engine::Text>())
            text->text = player.NickName();
}

void PlayMode::StartMatch() {
    if (LoadMatch) LoadMatch->SetActive(true);
    RoomClient& client = RoomClient::Of(object().world());
    // Only the master client issues the load. IsPlayWithBot must still hold its value here, as it
    // picks the level.
    if (client.IsMasterClient()) client.LoadLevel(IsPlayWithBot ? "Bot" : "Gameplay");
}

void PlayMode::OnCreateCustoRoom(Modes newMode, Maps map,
                                 std::function<void()> CallbackJoinedRoom) {
    engine::Ref<PlayMode> self(this);
    rooms->CreateCustomRoom(
        newMode, map,
        [self](const std::vector<Player>& others) {
            if (self) self->OnReadyToStartCustom(others);
        },
        std::move(CallbackJoinedRoom));
}

// --- the play button's face

void PlayMode::HandleBtPlayInCustomRoom(bool handleCustom) {
    bool guest = IsGuest();
    if (!guest && handleCustom) return;
    if (guest) isReady = !isReady;
    PlayerReady = handleCustom ? isReady : false;
    if (playBt) playBt->color = guest && isReady ? Bt_Orange : Bt_Green;
    // Has to come after isReady is flipped, since the label is chosen from it: "Cancel" for a
    // ready guest, "Ready" for one who is not.
    HandleChangeBtName();
    if (playBt)
        if (engine::Transform* image = playBt->transform().Find("Image"))
            if (auto* rect = image->object().GetComponent<RectTransform>())
                rect->SetAnchoredPosition(guest ? IconGuest : IconHost);
}

void PlayMode::HandleChangeBtName() {
    if (!playLabel) return;
    bool guest = IsGuest();
    playLabel->text = !guest    ? Texts::UI::Play()
                      : isReady ? Texts::UI::Cancel()
                                : Texts::UI::Ready();
}

// --- leaving

void PlayMode::OnLeaveRoom(bool isReady) {
    // A leave requested by PlayWithBot continues with the bot room; every other one leads to the
    // delayed reset.
    if (IsPlayWithBot) {
        engine::Ref<PlayMode> self(this);
        rooms->CreateBotRoom([self] {
            if (self) self->CallbackJoinedBotRoom();
        });
        return;
    }
    StartCoroutine(ResetAfterLeave(isReady));
}

engine::Routine PlayMode::ResetAfterLeave(bool wasReady) {
    co_await engine::WaitRealtime(kResetDelay);
    if (inCustomRoom) {
        bool kicked =
            RoomClient::Of(object().world()).LastLeaveReason() == engine::net::LeaveReason::Kicked;
        ChangeStatus(UserStatus::Online);
        // Cleared before the button is redrawn: IsGuest reads inCustomRoom, and while it was still
        // set a former guest would have isReady flipped and keep the guest's face.
        inCustomRoom = CancelCustomRoom = false;
        if (ButtonPlay) ButtonPlay->SetInteractable(true);
        HandleBtPlayInCustomRoom(false);
        Library::ClearInfoPlayersInRoom();
        if (Custom::instance) {
            if (Custom::reloadFriends) Custom::reloadFriends();
            Custom::instance->OnLeftCustomRoom();
            Custom::instance->isLeave = false;
        }
        if (kicked) MsgBox::Show(Texts::MsgBox::Kicked(), MsgboxButtons::OkError);
        co_return;
    }
    // A plain leave restores the idle panel; with wasReady set it is left as it stands.
    if (!wasReady) ResetPanel();
}

// Brings the panel back to idle, undoing what the search and OnStartMatch changed: buttons usable,
// search box, avatars and cover hidden, clock at 00:00. The title is not touched, since
// SetFindMatch(true) shows it again.
void PlayMode::ResetPanel() {
    if (ButtonPlay) ButtonPlay->SetInteractable(true);
    if (SearchPanel) SearchPanel->SetActive(false);
    if (ButtonCancel) {
        ButtonCancel->SetInteractable(true);
        ButtonCancel->object().SetActive(true);
    }
    SetInfoMatchUI(false);
    if (LoadMatch) LoadMatch->SetActive(false);
    if (time) time->text = MinutesSeconds(0);
}

void PlayMode::OnSomeoneLeft() {
    // The delayed start is cancelled by the name it was scheduled under in OnStartMatch; otherwise
    // the level would load without the player who left.
    CancelInvoke("StartMatch");
    StopAllCoroutines();
    ChangeStatus(UserStatus::Online);
    MsgBox::Show(Texts::MsgBox::SomeoneLeftRoom(), MsgboxButtons::OkInfo);
}

void PlayMode::OnRoomFailed() {
    // Cleared so that a later leave resets the panel instead of trying to make another bot room.
    if (IsPlayWithBot) IsPlayWithBot = false;
    StopAllCoroutines();
    ChangeStatus(UserStatus::Online);
    ResetPanel();
    MsgBox::Show(Texts::MsgBox::RoomError(), MsgboxButtons::OkError);
}

// --- the menu's entry

namespace {
// Adapts Create to the form the registration needs, returning the pop-up's root object, which
// OnClose also destroys.
Object* OpenPlayMode(engine::World& world) {
    return &PlayMode::Create(world).object();
}
}  // namespace

DUEL_REGISTER_FEATURE_SCREEN("Play", OpenPlayMode);

}  // namespace game
