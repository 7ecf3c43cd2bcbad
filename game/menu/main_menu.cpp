/*
 * Runs the main menu: it fills the player panel, draws and animates the character pictures, shows
 * the ping and opens one feature screen at a time. Awake installs the hooks through which the
 * shop, the bag, the custom room and the invitations call back, then binds the entries and fills
 * the texts. Start shows what the last match left behind, draws the current character and starts
 * the idle and ping coroutines. Hooks that reach the menu go through instance and test it first.
 * IconPlayers, listic1 and listic2 run in parallel: one index means the same picture in all three.
 */
#include "game/menu/main_menu.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"
#include "engine/render/picture_library.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "game/characters/shadow_of_avatar.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/items/bag.hpp"
#include "game/items/info_character.hpp"
#include "game/items/rate.hpp"
#include "game/items/shop.hpp"
#include "game/lobby/custom.hpp"
#include "game/lobby/invite.hpp"
#include "game/lobby/play_mode.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/up.hpp"
#include "game/server/up_view.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friends.hpp"
#include "game/social/info_friend.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
namespace {
using Texts = Languages::Current;
using nlohmann::ordered_json;

constexpr const char* kAvatarPicture = "Menu Avatar";
constexpr const char* kShadowName = "Shadow";
constexpr int kSmallestFont = 8;

// The first two frames of a sprite set, in the order its file lists them.
std::vector<std::string> FirstTwoFrames(const std::string& set) {
    auto text = engine::Resources::ReadText("sprites/" + set + ".json");
    if (!text) return {};
    // The arguments turn exceptions off and allow comments, so malformed text gives a value that
    // is not an object and the result is empty. The ordered type matters: plain json would sort
    // the frames by name and lose the file's order.
    ordered_json doc = ordered_json::parse(*text, nullptr, false, true);
    auto frames = doc.is_object() ? doc.find("frames") : doc.end();
    if (frames == doc.end() || !frames->is_object()) return {};
    std::vector<std::string> names;
    for (auto it = frames->begin(); it != frames->end() && names.size() < 2; ++it)
        names.push_back(set + "/" + it.key());
    return names;
}

// Frame A is the first sprite when its name says "_0", otherwise the second.
CharacterSprites IdleFrames(const std::vector<std::string>& frames) {
    // Needs two names, which GetSpriteOfCharacters checks before calling. For the frames Idle_1,
    // Idle_0 the first name lacks _0, so frame A is Idle_0 and frame B is Idle_1.
    bool firstIsA = frames[0].find("_0") != std::string::npos;
    return firstIsA ? CharacterSprites{frames[0], frames[1]}
                    : CharacterSprites{frames[1], frames[0]};
}

// Shrinks a label's font until its one line fits its rectangle: some
// languages say "settings" in many more letters than others.
void FitWidth(engine::Text& text, int designSize) {
    // Starts again from the design size on each call, so a label shrunk for one language grows
    // back for a shorter one. At kSmallestFont the loop stops even if the text is still too wide.
    text.fontSize = designSize;
    while (text.fontSize > kSmallestFont && text.PreferredWidth() > text.rect().Size().x)
        --text.fontSize;
}

}  // namespace

// --- number formats

std::string MainMenu::AmountText(int value) {
    // Pads to at least two digits and cuts nothing: 7 gives 07 and 1250 stays 1250.
    return fmt::format("{:02}", value);
}

std::string MainMenu::LevelText(int level) {
    return "Lv." + AmountText(level);
}

// Two levels share a tier: 1 and 2 give 1, 3 and 4 give 2. A level of 0 is raised to 1 first and
// so gives tier 1.
int MainMenu::AppearanceTier(int characterLevel) {
    // A backpack whose only character is inactive leaves the level at 0; it
    // still fights at level 1, and a tier 0 set does not exist.
    return (std::max(characterLevel, 1) + 1) / 2;
}

// The bounds are exclusive, so a ping of exactly kGoodPingBelow is already Fair. The tests run in
// rising order, so kGoodPingBelow must be the smaller bound.
PingQuality MainMenu::QualityOfPing(int milliseconds) {
    if (milliseconds < kGoodPingBelow) return PingQuality::Good;
    if (milliseconds < kFairPingBelow) return PingQuality::Fair;
    return PingQuality::Poor;
}

// --- lifecycle

// The screens below the menu reach it, and each other, through these hooks.
void MainMenu::InstallScreenHooks() {
    // The hooks capture no menu and look instance up on each call, because OnDestroy leaves them
    // installed after the menu has gone.
    InfoCharacter::drawCharacter = [](engine::Image& icon, const std::string& name, int level) {
        if (instance) instance->SetPlayer(icon, name, level);
    };
    Shop::UpdateCoinsOrGems = [](int value, bool isGems) {
        if (instance) instance->UpdateCoinsOrGems(value, isGems);
    };
    Bag::onCurrentCharacterChanged = [](const std::string& name, int level) {
        // Passing false for isStart redraws the main picture without restarting the idle loop,
        // which picks up the new frames by itself.
        if (instance) instance->SetPlayer(0, name, level, false);
        if (Custom::instance) Custom::instance->HandlePlayerChangedCharacter(name, level);
    };
    InstallRoomHooks();
    // Changing character is locked only while the player is in a custom room and has declared
    // ready.
    Bag::switchLocked = [] {
        return PlayMode::instance && PlayMode::instance->inCustomRoom &&
               PlayMode::instance->isReady;
    };
}

// The custom room and the invitations meet the friend list and the menu here.
void MainMenu::InstallRoomHooks() {
    Custom::drawCharacter = [](engine::Image& icon, const std::string& name, int level) {
        if (instance) instance->SetPlayer(icon, name, level);
    };
    Custom::setActiveLeftButtons = [](bool active) {
        if (instance) instance->SetActiveLeftButtons(active);
    };
    Custom::closePopups = [] {
        if (Friends::instance) Friends::instance->OnClose();
    };
    Custom::reloadFriends = [] {
        if (Friends::instance) Friends::instance->OnReload();
    };
    InfoFriend::onInvite = [](const std::string& id) {
        if (Invite::instance) Invite::instance->OnInvite(id);
    };
    InfoFriend::canInvite = [](const std::string& id) {
        return Invite::instance && Invite::instance->CanInvite(id);
    };
    Invite::setInviteButton = [](const std::string& id, bool usable) {
        if (!Friends::instance) return;
        // The row is null when the list has none for this friend, and then there is no button to
        // change.
        if (engine::Object* row = Friends::instance->GetComponentOfObjectFriend("Invite", id))
            if (auto* button = row->GetComponent<engine::Button>()) button->SetInteractable(usable);
    };
    Invite::openRoomScreens = [] {
        if (!instance) return;
        if (Friends::instance) Friends::instance->OnClose();
        // Has to come before OpenFeature, which refuses while a screen is held. CloseFeature
        // clears the reference at once, so the next line can open the room.
        instance->CloseFeature();
        instance->OpenFeature("CustomRoom");
    };
    Invite::closeRoomScreens = [] {
        // While the client is still in a room the screen stays open.
        if (instance && !engine::net::RoomClient::Of(instance->object().world()).InRoom())
            instance->CloseFeature();
    };
}

void MainMenu::Awake() {
    instance = this;
    InstallScreenHooks();
    // DrawPicture and Idle index these lists with positions in IconPlayers, so they must have its
    // length before the first picture is drawn.
    listic1.resize(IconPlayers.size());
    listic2.resize(IconPlayers.size());
    if (Avatar) {
        // The sprite's name changes only if the picture was registered; otherwise the image keeps
        // the one it had.
        if (RegisterPicture(object().world(), kAvatarPicture,
                            Library::SpriteAvatar().texture.get()))
            Avatar->sprite = kAvatarPicture;
    }
    if (Nickname) Nickname->text = UserInfomation::UserName;
    ShowAmount(Coins.Get(), UserInfomation::Coins);
    ShowAmount(Diamond.Get(), UserInfomation::Diamond);
    if (ServerName) ServerName->text = RegionName;
    // Measures the region's name, so it has to follow the line that sets that text.
    PlacePingIndicator();
    for (Entry& entry : entries) {
        if (!entry.button) continue;
        // The listener keeps its own copy of the name and does not depend on the entry staying
        // where it is in the list.
        std::string name = entry.name;
        entry.button->onClick.AddListener([this, name] { OpenFeature(name); });
    }
    UpdateLevel();
    SetLanguage();
    // Also gives each entry's button its first state, so a feature without a registered opener
    // starts out disabled.
    SetActiveLeftButtons(true);
}

void MainMenu::Start() {
    SocketServer::SocketServerDisconnected() = [](TypeDisconnect type) {
        OnServerDisconnected(type);
    };
    ShowLeftOverMessage();
    SetPlayer(0, std::string(CharacterName(Library::CurrentCharacter)), Library::LevelCharacter,
              true);
    StartCoroutine(PingLoop());
    // Back from a custom room's match its members are still in the room, which
    // opens again at once; otherwise the rating prompt may follow the level-up popup.
    engine::World& world = object().world();
    bool rejoin = Custom::RejoinPending(world);
    UpView::Create(world, rejoin ? nullptr : Rate::CreateIfDue(world));
    if (rejoin) OpenFeature("CustomRoom");
}

void MainMenu::Update() {
    if (engine::Input::GetKeyDown(engine::KeyCode::Back)) OnBackKey();
}

void MainMenu::OnDestroy() {
    // Another menu may already have put itself into instance in its Awake; only this menu's own
    // pointer is cleared.
    if (instance == this) instance = nullptr;
}

// Left from the last match: a penalty notice, else a player who walked out.
void MainMenu::ShowLeftOverMessage() {
    if (Library::Alert.is_object()) {
        auto text = Library::Alert.find("Json");
        std::string detail = text != Library::Alert.end() && text->is_string()
                                 ? text->get<std::string>()
                                 : std::string();
        // Cleared before the box is shown, so the notice appears once. The detail was copied out
        // above because the iterator points into Alert.
        Library::Alert = nullptr;
        MsgBox::Show(Languages::Format(Texts::Alert::AFK(), detail), MsgboxButtons::OkError,
                     MsgBox::OkCallback());
        // The flag for a player who left is not touched on this path, so it stays set for a later
        // Start.
        return;
    }
    if (Library::SomeoneOtherPlayerDisconnected) {
        Library::SomeoneOtherPlayerDisconnected = false;
        MsgBox::Show(Texts::MsgBox::SomeoneLeftRoom(), MsgboxButtons::OkError,
                     MsgBox::OkCallback());
    }
}

// --- the player panel

void MainMenu::ShowAmount(engine::Text* text, int value) {
    if (text) text->text = AmountText(value);
}

void MainMenu::UpdateLevel() {
    if (TextLevel) TextLevel->text = LevelText(Level::GetCurrentLevel());
    // The bar's length is its x scale: a value of 0.5 draws it at half its width. Nothing here
    // clamps the value.
    if (LevelBar)
        LevelBar->transform().SetLocalScale({static_cast<float>(Level::GetCurrentPercent()), 1, 1});
}

// Value is the new total, not a difference: it is stored and shown as it stands.
void MainMenu::UpdateCoinsOrGems(int Value, bool isGems) {
    if (isGems) {
        UserInfomation::UpdateDiamond(Value);
        ShowAmount(Diamond.Get(), Value);
    } else {
        UserInfomation::UpdateCoins(Value);
        ShowAmount(Coins.Get(), Value);
    }
}

// Can be called again after the language changes. Each text is set before FitWidth, which measures
// it.
void MainMenu::SetLanguage() {
    for (Entry& entry : entries) {
        if (!entry.label) continue;
        entry.label->text = Texts::Text(entry.section, entry.key);
        FitWidth(*entry.label, entry.fontSize);
    }
}

void MainMenu::SetActiveLeftButtons(bool isActive) {
    leftButtonsActive_ = isActive;
    for (Entry& entry : entries) {
        if (!entry.button) continue;
        bool left = entry.button.Get() == BtFreeCoins.Get();
        // A button needs a registered opener in either case. The isActive flag matters only for
        // the entry whose button is BtFreeCoins; the others ignore it.
        entry.button->SetInteractable(FeatureScreens::Find(entry.name) && (!left || isActive));
    }
}

// --- the ping

// The dot stands just before the region's name (drawn centred), whatever the
// name's length, so the two read as one.
void MainMenu::PlacePingIndicator() {
    if (!ServerName || !PingIndicator) return;
    // Half the name, the gap and half the dot add up to the offset. With a name 100 wide, a gap of
    // 6 and a dot 10 wide, the dot's centre lies at -50 - 6 - 5 = -61.
    float dot = PingIndicator->rect().SizeDelta().x;
    PingIndicator->rect().SetAnchoredPosition(
        {-ServerName->PreferredWidth() / 2 - PingIndicatorGap - dot / 2, 0});
}

void MainMenu::ShowPing(int milliseconds) {
    if (!PingIndicator) return;
    switch (QualityOfPing(milliseconds)) {
        case PingQuality::Good:
            PingIndicator->color = GoodPing;
            break;
        case PingQuality::Fair:
            PingIndicator->color = FairPing;
            break;
        case PingQuality::Poor:
            PingIndicator->color = PoorPing;
            break;
    }
}

engine::Routine MainMenu::PingLoop() {
    for (;;) {
        // Shows a value at once and only then waits, so the dot has its colour from the first
        // pass. A pingSource, when set, replaces the room client's figure.
        ShowPing(pingSource ? pingSource() : engine::net::RoomClient::Of(object().world()).Ping());
        co_await engine::WaitRealtime(kPingSeconds);
    }
}

// --- character pictures

CharacterSprites MainMenu::GetSpriteOfCharacters(const std::string& character, int level) {
    // The tier picks the set: a character named A at level 5 has tier 3 and reads the set
    // Sprites/A 3.
    std::string set = fmt::format("Sprites/{} {}", character, AppearanceTier(level));
    std::vector<std::string> frames = FirstTwoFrames(set);
    // A missing file, a broken one and a set with a single frame all fail this test and end in the
    // plain pictures below.
    if (frames.size() == 2) return IdleFrames(frames);
    engine::Log::Warn("main menu: no sprite set \"{}\"; the plain picture stands in", set);
    return {character + "/Idle_0", character + "/Idle_1"};
}

// Draws into a slot that is already listed; an index outside the list is logged and ignored. Only
// slot 0 with isStart set starts the idle loop, which serves all the pictures.
void MainMenu::SetPlayer(int Index, const std::string& character, int level, bool isStart) {
    if (Index < 0 || static_cast<size_t>(Index) >= IconPlayers.size()) {
        engine::Log::Warn("main menu: no character picture {}", Index);
        return;
    }
    DrawPicture(static_cast<size_t>(Index), character, level);
    if (Index == 0 && isStart) {
        // The old loop is stopped first; two running side by side would both swap the frames.
        StopCoroutine(idle_);
        idle_ = StartCoroutine(Idle());
    }
}

// Finds the slot by the image's identity and adds one on first sight, so a screen's picture joins
// the idle loop without knowing its index. Nothing here removes a slot; one whose image has gone
// is passed over when drawing.
void MainMenu::SetPlayer(engine::Image& icon, const std::string& character, int level) {
    auto listed =
        std::find_if(IconPlayers.begin(), IconPlayers.end(),
                     [&](const engine::Ref<engine::Image>& p) { return p.Get() == &icon; });
    if (listed == IconPlayers.end()) {
        // All three lists grow together, or the shared index would run past the shorter ones.
        IconPlayers.emplace_back(&icon);
        listic1.emplace_back();
        listic2.emplace_back();
        // Adding an element may move the vector's storage, so the iterator is taken afresh.
        listed = IconPlayers.end() - 1;
    }
    DrawPicture(static_cast<size_t>(listed - IconPlayers.begin()), character, level);
}

// The index must lie within all three lists, as both SetPlayer overloads see to. The frames are
// stored even when the picture has no shadow beside it; only the placing below depends on the
// shadow.
void MainMenu::DrawPicture(size_t index, const std::string& character, int level) {
    engine::Image* picture = IconPlayers[index].Get();
    if (!picture) return;
    CharacterSprites sprites = GetSpriteOfCharacters(character, level);
    listic1[index] = sprites.frameA;
    listic2[index] = sprites.frameB;
    picture->sprite = sprites.frameA;
    // Takes its size from the sprite, so the sprite has to be set first.
    picture->SetNativeSize();
    picture->SetEnabled(true);
    engine::Transform* parent = picture->transform().Parent();
    ShadowOfAvatar* shadow =
        parent ? parent->object().GetComponentInChildren<ShadowOfAvatar>() : nullptr;
    if (!shadow) return;
    auto y = [](const std::map<std::string, float>& table, const std::string& name) {
        auto it = table.find(name);
        // A character that is not in the table stands at height 0.
        return it != table.end() ? it->second : 0.f;
    };
    picture->rect().SetAnchoredPosition({0, y(listOfAvatarPosY, character)});
    if (engine::Transform* holder = shadow->transform().Parent())
        if (engine::Transform* image = holder->Find(kShadowName))
            if (auto* shade = image->object().GetComponent<engine::Image>()) {
                // The shade gets frame A here, while Idle swaps only the pictures listed in
                // IconPlayers.
                shade->sprite = sprites.frameA;
                shade->SetNativeSize();
            }
    if (auto* rect = shadow->object().GetComponent<engine::RectTransform>())
        rect->SetAnchoredPosition({0, y(listOfShadowPosY, character)});
}

// Every picture that is showing swaps between its two frames.
engine::Routine MainMenu::Idle() {
    // DrawPicture leaves frame A showing, so the first swap goes to B. One flag serves the whole
    // list and keeps the pictures in step.
    for (bool showB = true;; showB = !showB) {
        co_await engine::WaitRealtime(kIdleSwapSeconds);
        // The length is read again on each pass, because SetPlayer may add pictures during the
        // wait.
        for (size_t i = 0; i < IconPlayers.size(); ++i) {
            engine::Image* picture = IconPlayers[i].Get();
            if (!picture || !picture->object().ActiveSelf()) continue;
            const std::string& frame = showB ? listic2[i] : listic1[i];
            // A slot that was added but never drawn has empty names and keeps its sprite.
            if (!frame.empty()) picture->sprite = frame;
        }
    }
}

// --- the feature screens

bool MainMenu::OpenFeature(const std::string& name) {
    // This relies on the reference reading as empty once a screen has destroyed itself, as the
    // layout editor's entry does; otherwise the menu would open nothing more.
    if (openScreen_) return false;  // one pop-up at a time
    const FeatureOpener* open = FeatureScreens::Find(name);
    if (!open) return false;
    // An opener may return null, as the layout editor's does when its scene is already loaded. The
    // result is then false and no screen is held.
    openScreen_ = (*open)(object().world());
    return openScreen_ != nullptr;
}

void MainMenu::CloseFeature() {
    if (openScreen_) engine::Object::Destroy(openScreen_.Get());
    // Cleared here and not left to the destruction, so OpenFeature can be called straight
    // afterwards.
    openScreen_ = nullptr;
}

// --- the run

void MainMenu::OnServerDisconnected(TypeDisconnect /*type*/) {
    // Either way the connection is gone for good: nothing reopens it.
    MsgBox::Show(Texts::MsgBox::LostConnection(), MsgboxButtons::OkError,
                 MsgBox::OkCallback([] { ExitGame(); }));
}

void MainMenu::ExitGame() {
    engine::World::Current().RequestQuit(0);
}

// One press answers one layer: a message box first, then the open screen, and only on the bare
// menu the question whether to quit. An answer of no leaves the menu as it was.
void MainMenu::OnBackKey() {
    if (MsgBox::isShowing) return;  // the box answers the key itself
    if (openScreen_) return CloseFeature();
    MsgBox::Show(Texts::MsgBox::Quit(), MsgboxButtons::YesOrNo, [](bool isYes) {
        if (isYes) ExitGame();
    });
}

}  // namespace game
