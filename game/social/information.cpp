#include "game/social/information.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/icon_ranks.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/local_storage.hpp"
#include "game/server/picture.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/popup.hpp"

namespace game {
namespace {
using engine::TextAnchor;
using engine::Vec2;
using nlohmann::json;
using popup::Box;
using Texts = Languages::Current;

constexpr const char* kLookFile = "ui/profile.json";
constexpr const char* kOwnAvatarPicture = "Profile Avatar";

std::string PlayerAvatarPicture(const std::string& id) {
    return "Profile Avatar " + id;
}

// Characters owned, as the bag keeps them in the session.
int OwnedCharacters() {
    if (!Library::JsonBackpack.is_array()) return 0;
    return static_cast<int>(std::count_if(
        Library::JsonBackpack.begin(), Library::JsonBackpack.end(), [](const json& item) {
            return item.is_object() && item.value("Type", json()) == "Character";
        }));
}

std::optional<int> IntMember(const json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
    int64_t value = it->get<int64_t>();
    if (value < 0 || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

DUEL_REGISTER_FEATURE_SCREEN("Profile", popup::Open<&Information::OnShow>);

}  // namespace

// --- building

Information& Information::Create(engine::World& world) {
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    engine::Canvas& canvas = popup::Canvas(world, kCanvasName, look);
    world.BeginBatch();
    Information& info = canvas.object().AddComponent<Information>();
    info.look_ = look;
    info.ranks = look.value("ranks", IconRanks::SheetIcons());
    info.DefaultAvatar = look.value("defaultAvatar", std::string("EndMatch/Avatar"));

    engine::RectTransform& panel = popup::Panel(canvas.rect(), look);
    info.Popup = &panel.object();
    auto label = [&](const char* name, const char* key, Box fallback, int size,
                     TextAnchor anchor = TextAnchor::MiddleLeft, const char* color = "textColor") {
        return &popup::Label(panel, name, look, key, fallback, size, anchor, color);
    };
    info.TextTitle = label("TextTitle", "title", {{0, 160}, {300, 30}}, 20,
                           TextAnchor::MiddleCenter, "titleColor");

    Box avatarBox = popup::ReadBox(look, "avatar", {{-200, 80}, {96, 96}});
    engine::Image& frame = engine::ui::CreateImage(panel, "Avatar Frame", "EndMatch/Frame",
                                                   avatarBox.position, avatarBox.size + Vec2{6, 6});
    frame.type = engine::Image::Type::Sliced;
    frame.color = layout::ReadColor(look, "avatarFrame", engine::Color::White());
    frame.raycastTarget = false;
    info.Avatar = &engine::ui::CreateImage(panel, "Avatar", "", avatarBox.position, avatarBox.size);
    info.Avatar->raycastTarget = false;

    info.TextName = label("TextName", "name", {{40, 112}, {300, 24}}, 18);
    info.TextID =
        label("TextID", "id", {{40, 86}, {300, 20}}, 14, TextAnchor::MiddleLeft, "mutedColor");
    info.TextLevel = label("TextLevel", "level", {{40, 58}, {160, 22}}, 16, TextAnchor::MiddleLeft,
                           "accentColor");
    Box barBox = popup::ReadBox(look, "bar", {{70, 34}, {240, 12}});
    engine::Image& track =
        engine::ui::CreateImage(panel, "Bar Track", "", barBox.position, barBox.size);
    track.color = layout::ReadColor(look, "barTrack", {1, 1, 1, 0.15f});
    track.raycastTarget = false;
    engine::Image& fill = engine::ui::CreateImage(track.rect(), "Bar", "", {0, 0}, barBox.size);
    fill.rect().SetAnchors({0, 0.5f}, {0, 0.5f});
    fill.rect().SetPivot({0, 0.5f});
    fill.rect().SetAnchoredPosition({0, 0});
    fill.color = layout::ReadColor(look, "barFill", {1, 0.8f, 0.3f, 1});
    fill.raycastTarget = false;
    info.Bar = &fill.rect();
    info.TextPercent = label("TextPercent", "percent", {{230, 58}, {120, 22}}, 13,
                             TextAnchor::MiddleRight, "mutedColor");

    // Label and number of each line of the record.
    const json& record = layout::Section(look, "record");
    Vec2 origin = layout::ReadVec2(record, "origin", {-240, -10});
    float pitch = layout::ReadFloat(record, "pitch", 30);
    float labelWidth = layout::ReadFloat(record, "labelWidth", 160);
    float numberWidth = layout::ReadFloat(record, "numberWidth", 90);
    int fontSize = static_cast<int>(layout::ReadFloat(record, "fontSize", 15));
    struct Line {
        engine::Ref<engine::Text>*label, *number;
        const char *labelName, *numberName;
    };
    std::array<Line, 5> lines = {{
        {&info.TextMatches, &info.NumberMatches, "TextMatches", "NumberMatches"},
        {&info.TextWins, &info.NumberWins, "TextWins", "NumberWins"},
        {&info.TextLoses, &info.NumberLoses, "TextLoses", "NumberLoses"},
        {&info.TextWinPercent, &info.WinPercent, "TextWinPercent", "WinPercent"},
        {&info.TextCharacters, &info.NumberCharacters, "TextCharacters", "NumberCharacters"},
    }};
    for (size_t i = 0; i < lines.size(); ++i) {
        float y = origin.y - pitch * static_cast<float>(i);
        *lines[i].label =
            label(lines[i].labelName, "", {{origin.x + labelWidth / 2, y}, {labelWidth, pitch}},
                  fontSize, TextAnchor::MiddleLeft, "mutedColor");
        *lines[i].number =
            label(lines[i].numberName, "",
                  {{origin.x + labelWidth + numberWidth / 2, y}, {numberWidth, pitch}}, fontSize,
                  TextAnchor::MiddleRight);
    }

    info.TextTitleRank = label("TextTitleRank", "rankTitle", {{160, -10}, {200, 24}}, 15,
                               TextAnchor::MiddleCenter, "mutedColor");
    Box badgeBox = popup::ReadBox(look, "badge", {{160, -70}, {72, 72}});
    info.Rank = &engine::ui::CreateImage(panel, "Rank", "", badgeBox.position, badgeBox.size);
    info.Rank->preserveAspect = true;
    info.Rank->raycastTarget = false;
    info.TextRank = label("TextRank", "rank", {{160, -126}, {200, 24}}, 17,
                          TextAnchor::MiddleCenter, "accentColor");

    info.Loading = &popup::LoadingCover(panel, look);
    engine::Ref<Information> self = &info;
    popup::CloseButton(
        panel, look,
        [self] {
            if (self) self->OnHide();
        },
        {{0, 0}, {36, 34}}, popup::kCloseColor);
    world.EndBatch();
    panel.object().SetActive(false);
    return info;
}

Information& Information::OpenPlayer(engine::World& world, const std::string& userId,
                                     engine::Object* opener) {
    Information& info = instance ? *instance.Get() : Create(world);
    info.opener_ = opener;
    info.hasOpener_ = opener != nullptr;
    if (userId == UserInfomation::UserID)
        info.OnShow();
    else
        info.ShowPlayer(userId);
    return info;
}

// --- lifecycle

void Information::Awake() {
    instance = this;
    engine::Ref<Information> self = this;
    languageListener_ = Languages::AddLanguageChangedListener([self] {
        if (self) self->Refresh();
    });
}

void Information::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
    Languages::RemoveLanguageChangedListener(languageListener_);
}

void Information::Update() {
    // Opened over another pop-up, it goes when that one goes.
    if (hasOpener_ && !opener_) OnHide();
}

void Information::OnShow() {
    Show(OwnPlayer());
}

void Information::OnHide() {
    isShowing = false;
    if (Popup) Popup->SetActive(false);
    engine::Object::Destroy(&object());
}

bool Information::IsWaiting() const {
    return Loading && Loading->ActiveSelf();
}

// --- another player's profile

void Information::ShowPlayer(const std::string& userId) {
    if (Popup) Popup->SetActive(true);
    isShowing = true;
    if (!SocketServer::IsConnected())
        return InformationFailed({RequestFailure::Reason::ConnectionLost, {}});
    if (Loading) Loading->SetActive(true);
    SocketServer::QueryFor(*this, {{"UserID", userId}}, "GetInformation",
                           &Information::CallbackInformation, &Information::InformationFailed);
}

void Information::CallbackInformation(const std::string& data) {
    if (Loading) Loading->SetActive(false);
    json doc = json::parse(data, nullptr, false);
    Player player;
    std::optional<int> numbers[5];
    const char* keys[] = {"Exp", "Rank", "Wins", "Losses", "Characters"};
    bool readable = doc.is_object() && doc.value("UserID", json()).is_string() &&
                    doc.value("UserName", json()).is_string();
    for (int i = 0; readable && i < 5; ++i)
        readable = (numbers[i] = IntMember(doc, keys[i])).has_value();
    if (!readable) {
        engine::Log::Warn("profile: an unreadable player profile was dropped");
        return InformationFailed({RequestFailure::Reason::BadReply, {}});
    }
    player.ID = doc["UserID"];
    player.UserName = doc["UserName"];
    player.Exp = *numbers[0];
    player.Rank = *numbers[1];
    player.Wins = *numbers[2];
    player.Losses = *numbers[3];
    player.Characters = *numbers[4];
    Show(player);
}

void Information::InformationFailed(const RequestFailure& failure) {
    engine::Log::Warn("profile: {}", failure.Describe());
    MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError);
    // Nothing to show of the player: the screen below takes over again.
    OnHide();
}

// --- drawing

Information::Player Information::OwnPlayer() {
    return {UserInfomation::UserID, UserInfomation::UserName, UserInfomation::Exp,
            UserInfomation::Rank,   UserInfomation::Wins,     UserInfomation::Losses,
            OwnedCharacters()};
}

void Information::Refresh() {
    if (shown_ && isShowing) Show(*shown_);
}

void Information::Show(const Player& player) {
    shown_ = player;
    bool own = player.ID == UserInfomation::UserID;
    std::string displayId = own && !UserInfomation::UserIDFake.empty()
                                ? UserInfomation::UserIDFake
                                : UserInfomation::GetIDFake(player.ID);
    if (TextName)
        TextName->text = Languages::Format("{0}: {1}", Texts::UI::Name(), player.UserName);
    if (TextID) TextID->text = Languages::Format("ID: {0}", displayId);
    // The level's thresholds are those of this computation, whoever's it is.
    int level = Level::GetCurrentLevel(player.Exp);
    int64_t span = Level::NextLevelExp - Level::CurrentLevelExp;
    int64_t earned = player.Exp - Level::CurrentLevelExp;
    if (TextLevel) TextLevel->text = Languages::Format("{0} {1}", Texts::UI::Level(), level);
    if (TextPercent) TextPercent->text = Languages::Format("{0}/{1}", earned, span);
    if (Bar)
        Bar->transform().SetLocalScale(
            {span > 0 ? static_cast<float>(earned) / static_cast<float>(span) : 0.f, 1, 1});

    for (auto [text, value] : {std::pair{TextMatches.Get(), Texts::UI::Matches()},
                               std::pair{TextWins.Get(), Texts::UI::Wins()},
                               std::pair{TextLoses.Get(), Texts::UI::Loses()},
                               std::pair{TextWinPercent.Get(), Texts::UI::WinPercent()},
                               std::pair{TextCharacters.Get(), Texts::UI::Characters()},
                               std::pair{TextTitle.Get(), Texts::UI::Information()},
                               std::pair{TextTitleRank.Get(), Texts::UI::Ranking()}})
        if (text) text->text = value;
    int matches = player.Wins + player.Losses;
    if (NumberMatches) NumberMatches->text = std::to_string(matches);
    if (NumberWins) NumberWins->text = std::to_string(player.Wins);
    if (NumberLoses) NumberLoses->text = std::to_string(player.Losses);
    if (NumberCharacters) NumberCharacters->text = std::to_string(player.Characters);
    if (WinPercent)
        WinPercent->text = Languages::Format("{0}%", WinPercentText(player.Wins, matches));
    if (TextRank)
        TextRank->text = Texts::Text("Ranks", RankName(Level::GetCurrentRank(player.Rank)));
    if (Rank) Rank->sprite = GetIconRank();
    ShowAvatar(player);

    isShowing = true;
    if (Popup) Popup->SetActive(true);
}

void Information::ShowAvatar(const Player& player) {
    if (!Avatar) return;
    Avatar->sprite = DefaultAvatar;
    engine::World& world = object().world();
    if (player.ID == UserInfomation::UserID) {
        if (RegisterPicture(world, kOwnAvatarPicture, Library::SpriteAvatar().texture.get()))
            Avatar->sprite = kOwnAvatarPicture;
        return;
    }
    // Other players' pictures as far as the avatar cache has them.
    auto path = LocalStorage::AvatarPath(UserInfomation::GetIDFake(player.ID));
    auto sprite = path ? LocalStorage::ReadSprite(*path) : std::nullopt;
    if (sprite && RegisterPicture(world, PlayerAvatarPicture(player.ID), sprite->texture.get()))
        Avatar->sprite = PlayerAvatarPicture(player.ID);
}

std::string Information::GetIconRank() const {
    static constexpr std::array<std::string_view, 5> kFamilies = {"Master", "Diamond", "Platinum",
                                                                  "Gold", "Silver"};
    int points = shown_ ? shown_->Rank : UserInfomation::Rank;
    std::string name = Level::GetRankAsString(points);
    size_t index = 0;
    for (size_t i = 0; i < kFamilies.size() && index == 0; ++i)
        if (name.find(kFamilies[i]) != std::string::npos) index = kFamilies.size() - i;
    return index < ranks.size() ? ranks[index] : std::string();
}

std::string Information::WinPercentText(int wins, int matches) {
    if (matches <= 0) return "0";
    float percent = static_cast<float>(wins) / static_cast<float>(matches) * 100.f;
    // The shortest text that reads back as the same number, in plain digits (never
    // an exponent, which the cut would turn into a wrong number).
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, percent, std::chars_format::fixed).ptr;
    return std::string(text, std::min<size_t>(static_cast<size_t>(end - text), 5));
}

}  // namespace game
