/*
 * Draws the friends panel from a JSON look and keeps it in step with the class-wide friend store.
 * Create builds the tabs, the search fields and an empty list; OnShow then hooks the panel to
 * FriendRequest, whose callbacks lead to OnReload, SetCountRequest and OnAdded. OnReload rebuilds
 * the list rows from the store, while search results go into two fixed rows filled from the
 * server's reply. Accepting, refusing and removing go through FriendRequest, with the panel
 * covered until AfterRowRequest's callback ends the wait. Missing avatars are gathered while rows
 * are filled and then fetched together.
 */
#include "game/social/friends.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/local_storage.hpp"
#include "game/server/nickname.hpp"
#include "game/server/picture.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/info_friend.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/popup.hpp"

namespace game {
namespace {
using engine::Vec2;
using nlohmann::json;
using Texts = Languages::Current;

constexpr const char* kLookFile = "ui/friends.json";
constexpr size_t kMinSearchLength = 3;

// Decides which buttons BuildRow adds; the labels and the avatar are the same for the three kinds.
enum class RowKind { Friend, Request, Search };

using layout::Box;
using layout::ReadBox;

// Places a text from the look entry `key`, or from the fallback. It takes no presses, so a label
// cannot block the button or row beneath it.
engine::Text& Label(engine::RectTransform& parent, const char* name, const json& look,
                    const char* key, Box fallback, int fontSize, engine::TextAnchor anchor) {
    Box box = ReadBox(look, key, fallback);
    engine::Text& text = engine::ui::CreateText(parent, name, "", box.position, box.size, fontSize);
    text.alignment = anchor;
    text.raycastTarget = false;
    return text;
}

// The font size is set on the button's "Text" child, with one look value shared by the small
// buttons. Without such a child the button keeps its own size.
engine::Button& SmallButton(engine::RectTransform& parent, const char* name, const json& look,
                            const char* key, Box fallback, const std::string& label) {
    Box box = ReadBox(look, key, fallback);
    engine::Button& button = engine::ui::CreateButton(parent, name, label, box.position, box.size);
    if (auto* text = button.transform().Find("Text"))
        if (auto* t = text->object().GetComponent<engine::Text>())
            t->fontSize = static_cast<int>(layout::ReadFloat(look, "buttonFontSize", 13));
    return button;
}

// A player row with the children InfoFriend and the panel look for.
InfoFriend& BuildRow(engine::RectTransform& parent, RowKind kind, const json& look,
                     const std::string& name) {
    // One arm is a reference and the other a temporary, so the result is a copy, and binding it to
    // the const reference keeps it alive until the function returns.
    const json& r = look.contains("row") ? look["row"] : json::object();
    Vec2 size = layout::ReadVec2(r, "size", {600, 58});
    engine::Image& back = engine::ui::CreateImage(parent, name, "UI/Panel", {0, 0}, size);
    back.type = engine::Image::Type::Sliced;
    back.color = layout::ReadColor(r, "color", {0.1f, 0.14f, 0.24f, 0.95f});
    engine::RectTransform& row = back.rect();
    InfoFriend& info = back.object().AddComponent<InfoFriend>();

    Box avatar = ReadBox(r, "avatar", {{-272, 0}, {46, 46}});
    // ShowAvatar and OnReloadAvatar look for "Avatar/Picture", so these two names and their
    // nesting must stay as they are.
    engine::RectTransform& frame =
        engine::ui::CreateElement(row, "Avatar", avatar.position, avatar.size);
    engine::Image& picture =
        engine::ui::CreateImage(frame, "Picture", "EndMatch/Avatar", {0, 0}, avatar.size);
    // Pressing the picture shows the player's profile.
    engine::Button& profile = frame.object().AddComponent<engine::Button>();
    profile.targetGraphic = &picture;
    // The listeners hold a Ref rather than a pointer because a redraw can destroy the row.
    engine::Ref<InfoFriend> player = &info;
    profile.onClick.AddListener([player] {
        if (player) player->OnProfile();
    });

    engine::Color text = layout::ReadColor(r, "textColor", engine::Color::White());
    auto left = engine::TextAnchor::MiddleLeft, centre = engine::TextAnchor::MiddleCenter;
    // FillRow finds these four labels by child name and skips one it cannot find, so a rename here
    // would leave that label empty without an error.
    Label(row, "Name", r, "name", {{-150, 11}, {180, 22}}, 15, left).color = text;
    engine::Text& status = Label(row, "Status", r, "status", {{-150, -12}, {180, 18}}, 12, left);
    status.color = text;
    // Presence shows in the outline, which FillRow colours by status; the letters keep the common
    // text colour.
    status.outline = true;
    status.outlineWidth = layout::ReadFloat(r, "statusOutline", 2);
    Label(row, "Level", r, "level", {{-25, 0}, {50, 22}}, 14, centre).color =
        layout::ReadColor(r, "levelColor", text);
    Label(row, "Rank", r, "rank", {{45, 0}, {90, 22}}, 12, centre).color = text;

    // Adds one button that calls `fn` on this row's InfoFriend. By the fallbacks the buttons are
    // 64 wide and 68 apart, which leaves a gap of 4, and the last one ends at 266 + 32 = 298, just
    // inside the row's right edge at 300.
    auto button = [&](const char* child, const char* key, Box fallback, void (InfoFriend::*fn)()) {
        engine::Button& b = SmallButton(row, child, r, key, fallback, "");
        engine::Ref<InfoFriend> owner = &info;
        b.onClick.AddListener([owner, fn] {
            if (owner) (owner.Get()->*fn)();
        });
    };
    switch (kind) {
        case RowKind::Friend:
            button("Invite", "invite", {{130, 0}, {64, 30}}, &InfoFriend::OnInvite);
            button("Inbox", "inbox", {{198, 0}, {64, 30}}, &InfoFriend::OnInbox);
            button("Remove", "remove", {{266, 0}, {64, 30}}, &InfoFriend::OnDelete);
            break;
        case RowKind::Request:
            button("Accept", "accept", {{198, 0}, {64, 30}}, &InfoFriend::OnAccept);
            button("Refuse", "refuse", {{266, 0}, {64, 30}}, &InfoFriend::OnRefuse);
            break;
        case RowKind::Search:
            button("Add", "add", {{266, 0}, {64, 30}}, &InfoFriend::OnAdd);
            break;
    }
    return info;
}

// The component is not tested for null, so the row must sit on a UI element, as the rows of
// BuildRow do.
engine::RectTransform& RectOf(InfoFriend& row) {
    return *row.object().GetComponent<engine::RectTransform>();
}

// The children of a transform, safe to walk while they are being destroyed.
std::vector<engine::Transform*> ChildrenOf(const engine::Transform& parent) {
    std::vector<engine::Transform*> out;
    for (int i = 0; i < parent.ChildCount(); ++i)
        out.push_back(parent.GetChild(i));
    return out;
}

// Null when the child or its text is missing; callers must test the result.
engine::Text* ChildText(InfoFriend& row, const char* child) {
    auto* found = row.transform().Find(child);
    return found ? found->object().GetComponent<engine::Text>() : nullptr;
}

// Null is an ordinary answer here, since a row has only the buttons of its kind: a request row has
// no "Invite".
engine::Button* ChildButton(InfoFriend& row, const char* child) {
    auto* found = row.transform().Find(child);
    return found ? found->object().GetComponent<engine::Button>() : nullptr;
}

void SetButtonLabel(engine::Button& button, const std::string& label) {
    if (auto* text = button.transform().Find("Text"))
        if (auto* t = text->object().GetComponent<engine::Text>()) t->text = label;
}

// Levels below ten get a leading zero: 7 becomes "07" and 12 stays "12".
std::string LevelText(int exp) {
    int level = Level::GetCurrentLevel(exp);
    return (level < 10 ? "0" : "") + std::to_string(level);
}

// The store keeps rank points, not a rank. The points are turned into a rank first, and that
// rank's name is the key of the translated text.
std::string RankText(int points) {
    return Texts::Text("Ranks", RankName(Level::GetCurrentRank(points)));
}

// The name an avatar is registered under and then used as a sprite. It contains the ID, so two
// players never share a picture.
std::string AvatarPicture(const std::string& id) {
    return "Friend Avatar " + id;
}

// OnShow goes along with the registration because Create alone leaves the tabs without labels and
// the list without rows.
DUEL_REGISTER_FEATURE_SCREEN("Friends", popup::Open<&Friends::OnShow>);

}  // namespace

// --- building

Friends& Friends::Create(engine::World& world) {
    // Without a look file an empty object stands in, and the fallback values below make up the
    // panel.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    engine::Canvas& canvas = popup::Layer(world, kCanvasName, look);
    // The batch must be closed by EndBatch further down, so a return placed in between would leave
    // it open.
    world.BeginBatch();
    Friends& friends = canvas.object().AddComponent<Friends>();
    // Kept because rows are built and tabs are coloured from the look long after Create has
    // returned.
    friends.look_ = look;
    friends.friendRequest = &FriendRequest::Ensure(world);

    popup::Shade(canvas.rect(), look);
    engine::RectTransform& panel = popup::Panel(canvas.rect(), look, {{0, 0}, {660, 420}});

    friends.TableShow = look.value("tabShow", std::string("UI/Panel"));
    friends.TableHide = look.value("tabHide", std::string("UI/Panel"));
    // Points at the Ref members themselves, so the loop can fill Tab1 to Tab3 by index.
    std::array<engine::Ref<engine::Image>*, 3> tabs = {&friends.Tab1, &friends.Tab2, &friends.Tab3};
    for (int i = 0; i < 3; ++i) {
        std::string key = "tab" + std::to_string(i + 1);
        // By the fallback the tabs are centred at x = -200, -40 and 120, which leaves 10 between
        // tabs 150 wide.
        Box box = ReadBox(look, key.c_str(), {{-200.f + 160.f * i, 180}, {150, 34}});
        engine::Button& tab = engine::ui::CreateButton(panel, "Tab" + std::to_string(i + 1), "",
                                                       box.position, box.size);
        *tabs[i] = tab.object().GetComponent<engine::Image>();
        engine::Ref<Friends> self = &friends;
        tab.onClick.AddListener([self, i] {
            if (self) self->ChangeTable(i + 1);
        });
    }
    // The fallback puts the badge on the upper right corner of the third tab, the one for
    // requests.
    Box badgeBox = ReadBox(look, "badge", {{182, 195}, {24, 24}});
    engine::Image& badge =
        engine::ui::CreateImage(panel, "Badge", "", badgeBox.position, badgeBox.size);
    badge.color = layout::ReadColor(look, "badgeColor", {0.9f, 0.2f, 0.2f, 1});
    badge.raycastTarget = false;
    friends.CountRequestBadge = &badge.object();
    friends.CountRequest = &Label(badge.rect(), "CountRequest", look, "badgeText",
                                  {{0, 0}, badgeBox.size}, 12, engine::TextAnchor::MiddleCenter);

    engine::Ref<Friends> self = &friends;
    popup::CloseButton(panel, look,
                       [self] {
                           if (self) self->OnClose();
                       },
                       {{300, 180}, {36, 34}});

    friends.CountFriendActive =
        &Label(panel, "CountFriendActive", look, "online", {{-200, 146}, {240, 22}}, 14,
               engine::TextAnchor::MiddleLeft);
    friends.CountFriendActive->color = layout::ReadColor(look, "onlineColor", {0.6f, 1, 0.6f, 1});

    Box inputBox = ReadBox(look, "input", {{-60, 146}, {400, 32}});
    engine::InputField& input =
        engine::ui::CreateInputField(panel, "Input", "", inputBox.position, inputBox.size);
    input.characterLimit = static_cast<int>(layout::ReadFloat(look, "searchLimit", 20));
    // Typing leads to CheckTextInput, which may rewrite the field; the search button is not
    // touched here but in Update.
    input.onValueChanged.AddListener([self](const std::string&) {
        if (self) self->CheckTextInput();
    });
    friends.InputText = &input;
    friends.Input = &input.object();
    Box searchBox = ReadBox(look, "search", {{220, 146}, {120, 32}});
    engine::Button& search =
        engine::ui::CreateButton(panel, "Search", "", searchBox.position, searchBox.size);
    search.onClick.AddListener([self] {
        if (self) self->OnSearchFriends();
    });
    friends.Search = &search;

    // The result rows are made once and refilled by later searches. They hang on the panel and not
    // on the list's content, whose children OnReload destroys.
    for (int i = 0; i < 2; ++i) {
        std::string key = "result" + std::to_string(i + 1);
        Box box = ReadBox(look, key.c_str(), {{0, 90.f - 66.f * i}, {600, 58}});
        InfoFriend& row =
            BuildRow(panel, RowKind::Search, look, "FriendSearch" + std::to_string(i + 1));
        RectOf(row).SetAnchoredPosition(box.position);
        row.object().SetActive(false);
        friends.FriendSearchs[i] = &row;
    }

    // ChangeTable repeats these numbers for the tabs with a list. The two must agree, or the list
    // would jump as soon as a tab is chosen.
    constexpr Box kListFallback{{0, -30}, {630, 320}};
    Box listBox = ReadBox(look, "list", kListFallback);
    engine::ScrollRect& list = popup::ScrollList(panel, "FriendList", look, "list", kListFallback,
                                                 "listColor", {0.07f, 0.1f, 0.18f, 1});
    friends.scrollRect = &list;
    friends.FriendList = list.content;
    // A child of the list's frame, not of its content, so that it survives the redraw that removes
    // the rows.
    friends.EmptyHint = &Label(*list.object().GetComponent<engine::RectTransform>(), "EmptyHint",
                               look, "emptyHint", {{0, 0}, {listBox.size.x - 40, 60}},
                               static_cast<int>(layout::ReadFloat(look, "emptyHintSize", 16)),
                               engine::TextAnchor::MiddleCenter);
    friends.EmptyHint->color = layout::ReadColor(look, "emptyHintColor", {0.62f, 0.7f, 0.85f, 1});
    friends.EmptyHint->object().SetActive(false);

    engine::Object& cover = popup::DotsCover(canvas.rect(), look);
    friends.Loading = &cover;
    world.EndBatch();
    // Hidden until SetWaiting shows it for a running request.
    cover.SetActive(false);
    return friends;
}

// --- lifecycle

void Friends::Awake() {
    instance = this;
}

void Friends::OnDestroy() {
    // A newer panel may have taken over `instance`, so only this panel's own entry is cleared.
    if (instance.Get() == this) instance = nullptr;
    // FriendRequest outlives the panel, so the callbacks that OnShow installed are taken back
    // here.
    if (friendRequest) {
        friendRequest->CallbackReloadList = nullptr;
        friendRequest->CountRequest = nullptr;
        friendRequest->onAdded = nullptr;
    }
}

void Friends::OnShow() {
    // The colours have to be read before ChangeTable at the end, since the rows it draws take
    // their outline from them.
    MyGreen = Library::HexToColor(look_.value("green", std::string("#28FF0080")));
    MyBlue = Library::HexToColor(look_.value("blue", std::string("#008BFF80")));
    MyGray = Library::HexToColor(look_.value("gray", std::string("#74747480")));
    MyYellow = Library::HexToColor(look_.value("yellow", std::string("#C3CE0B80")));
    engine::Ref<Friends> self = this;
    if (friendRequest) {
        friendRequest->CallbackReloadList = [self] {
            if (self) self->OnReload();
        };
        friendRequest->CountRequest = [self](int delta) {
            if (self) self->SetCountRequest(delta);
        };
        friendRequest->onAdded = [self](const std::string& id, const std::string& name) {
            if (self) self->OnAdded(id, name);
        };
    }
    // Requests may have come and gone since sign-in, so the badge counts the store.
    countrequest = 0;
    // SetCountRequest adds to the count, which is why it was set to zero first: showing the panel
    // twice with one request pending gives 1, not 2.
    SetCountRequest(FriendRequest::PendingCount());
    // Labels are set here and not in Create, so that showing the panel picks up the current
    // language.
    for (auto [tab, text] :
         {std::pair{&Tab1, Texts::UI::MyFriends()}, std::pair{&Tab2, Texts::UI::AddFriends()},
          std::pair{&Tab3, Texts::UI::Requests()}})
        if (*tab) SetButtonLabel(*(*tab)->object().GetComponent<engine::Button>(), text);
    if (Search) SetButtonLabel(*Search, Texts::UI::Search());
    if (InputText && InputText->placeholder)
        InputText->placeholder->text = Texts::UI::EnterTextSearch();
    object().SetActive(true);
    // Called even though the tab does not change, because this is what sets the tab colours, shows
    // the right fields and fills the list.
    ChangeTable(CurrentTab);
}

void Friends::OnClose() {
    // The component sits on the canvas object, so the whole panel goes with it, and OnDestroy then
    // withdraws the callbacks.
    engine::Object::Destroy(&object());
}

// Checked here rather than when the text changes, so that the button also comes back when a wait
// ends.
void Friends::Update() {
    // The search needs three characters, and one search at a time.
    if (Search && Input && Input->ActiveSelf())
        Search->SetInteractable(!waiting_ && InputText &&
                                InputText->GetText().size() >= kMinSearchLength);
}

// --- tabs and the list

void Friends::ChangeTable(int Index) {
    // Tabs are numbered from 1; another number leaves the current tab as it is.
    if (Index < 1 || Index > 3) return;
    std::array<engine::Image*, 3> tabs = {Tab1.Get(), Tab2.Get(), Tab3.Get()};
    for (int i = 0; i < 3; ++i)
        if (tabs[i]) {
            tabs[i]->sprite = i + 1 == Index ? TableShow : TableHide;
            tabs[i]->color =
                layout::ReadColor(look_, i + 1 == Index ? "tabShowColor" : "tabHideColor",
                                  i + 1 == Index ? engine::Color{0.95f, 0.71f, 0.2f, 1}
                                                 : engine::Color{0.25f, 0.3f, 0.42f, 1});
        }
    // Tab 2 swaps the list and the online counter for the input field and the search button. By
    // the fallbacks the counter and the input overlap at the same height, so only one of them may
    // be visible.
    bool searching = Index == 2;
    if (Input) Input->SetActive(searching);
    if (Search) Search->object().SetActive(searching);
    if (CountFriendActive) CountFriendActive->object().SetActive(!searching);
    // Brings back the results of the last search when the player returns to the tab. With one
    // result only the first row is shown.
    for (int i = 0; i < 2; ++i)
        if (FriendSearchs[i])
            FriendSearchs[i]->object().SetActive(searching && i < CountFriendSearchs);
    if (scrollRect) {
        Box box = ReadBox(look_, searching ? "listSearching" : "list",
                          searching ? Box{{0, -100}, {630, 250}} : Box{{0, -30}, {630, 320}});
        auto* frame = scrollRect->object().GetComponent<engine::RectTransform>();
        frame->SetAnchoredPosition(box.position);
        frame->SetSizeDelta(box.size);
        scrollRect->object().SetActive(!searching);
    }
    // Has to be set before OnReload, which reads it to choose the rows and the hint.
    CurrentTab = Index;
    OnReload();
}

std::vector<InfoFriend*> Friends::Rows() const {
    std::vector<InfoFriend*> rows;
    if (!FriendList) return rows;
    // OnReload hides old rows before they are destroyed, so skipping inactive ones keeps a player
    // from being found twice within that frame.
    for (auto* child : ChildrenOf(FriendList->transform()))
        if (child->object().ActiveSelf())
            if (auto* info = child->object().GetComponent<InfoFriend>()) rows.push_back(info);
    return rows;
}

// Redraws everything that depends on the store: the online counter, the rows of the current tab
// and the empty hint. The old rows are dropped rather than updated, so a pointer to a list row
// must not be kept across this call.
void Friends::OnReload() {
    if (CountFriendActive)
        CountFriendActive->text =
            Texts::UI::Online() + ": " + std::to_string(FriendRequest::CountFriendActive);
    if (!FriendList) return;
    // Destruction waits for the end of the frame; hidden rows are no longer rows.
    for (auto* child : ChildrenOf(FriendList->transform())) {
        child->object().SetActive(false);
        engine::Object::Destroy(&child->object());
    }
    // Position 1 is the top of the list, so a redraw also scrolls back up.
    if (scrollRect) scrollRect->SetVerticalNormalizedPosition(1);
    if (CurrentTab == 2) {
        ShowEmptyHint(false);
        return FriendList->SetSizeDelta({0, 0});
    }

    bool friendsTab = CurrentTab == 1;
    float pitch = layout::ReadFloat(look_, "rowPitch", 64);
    int n = 0;
    missingAvatars_.clear();
    // `i` walks the store's parallel lists, while `n` counts only the rows drawn, so entries that
    // belong to the other tab leave no gap.
    for (size_t i = 0; i < FriendRequest::IDs.size(); ++i) {
        if (FriendRequest::Accept[i] != friendsTab) continue;
        InfoFriend& row = BuildRow(*FriendList, friendsTab ? RowKind::Friend : RowKind::Request,
                                   look_, "Row " + FriendRequest::IDs[i]);
        // Anchored to the top centre of the content, so y is measured downwards from its upper
        // edge.
        RectOf(row).SetAnchors({0.5f, 1}, {0.5f, 1});
        // With a pitch of 64 the first row is centred at -32 and the second at -96. Rows 58 high
        // then stand 6 apart.
        RectOf(row).SetAnchoredPosition({0, -pitch * (n + 0.5f)});
        FillRow(row, {FriendRequest::IDs[i], FriendRequest::Names[i], FriendRequest::Exps[i],
                      FriendRequest::Ranks[i], FriendRequest::Statuses[i]});
        if (friendsTab) {
            // An invitation needs both hooks to be set, the consent of canInvite for this player
            // and the status Online; a friend who is Busy or InGame cannot be invited. canInvite
            // is tested before it is called because it may not be set.
            if (auto* invite = ChildButton(row, "Invite"))
                invite->SetInteractable(InfoFriend::onInvite && InfoFriend::canInvite &&
                                        InfoFriend::canInvite(row.ID) &&
                                        FriendRequest::Statuses[i] == UserStatus::Online);
            // Usable once the chat screen has installed itself.
            if (auto* inbox = ChildButton(row, "Inbox"))
                inbox->SetInteractable(bool(InfoFriend::onInbox));
        }
        ++n;
    }
    // The content is as high as its rows, which sets how far the list scrolls: three rows at 64
    // make 192.
    FriendList->SetSizeDelta({0, pitch * n});
    ShowEmptyHint(n == 0);
    // Comes after the loop, when the rows have reported their missing pictures, so that one call
    // asks for them together.
    FetchAvatars();
}

// An empty list says why it is empty instead of showing a blank frame.
void Friends::ShowEmptyHint(bool empty) {
    if (!EmptyHint) return;
    // The text is chosen even when the hint stays hidden; on the search tab it does not matter, as
    // the caller passes false there.
    EmptyHint->text = CurrentTab == 1 ? Texts::UI::NoFriendsYet() : Texts::UI::NoFriendRequests();
    EmptyHint->object().SetActive(empty);
}

// Used for list rows and search results alike. The ID and name kept in the row are what its
// lookups and buttons work with later, and labels the row does not have are skipped.
void Friends::FillRow(InfoFriend& row, const RowData& data) {
    row.ID = data.id;
    row.Name = data.name;
    row.Rank = data.rank;
    if (auto* t = ChildText(row, "Name")) t->text = data.name;
    if (auto* t = ChildText(row, "Status")) {
        // The lookup takes the status by name, so the enum is turned back into its name first.
        t->text = SocketServer::GetTextCurrentStatus(UserStatusName(data.status));
        t->outlineColor = PresenceColor(data.status);
    }
    if (auto* t = ChildText(row, "Level")) t->text = LevelText(data.exp);
    if (auto* t = ChildText(row, "Rank")) t->text = RankText(data.rank);
    ShowAvatar(row, data.id);
    row.OnEnable();  // labels in the current language
}

// There is no default case, so a compiler can warn when a new status is not handled; until then it
// would be drawn gray like Offline.
engine::Color Friends::PresenceColor(UserStatus status) const {
    switch (status) {
        case UserStatus::Online:
            return MyGreen;
        case UserStatus::InGame:
        case UserStatus::Custom:
            return MyBlue;
        case UserStatus::Busy:
            return MyYellow;
        case UserStatus::Offline:
            break;
    }
    return MyGray;
}

// --- avatars

void Friends::ShowAvatar(InfoFriend& row, const std::string& id) {
    // Uses the picture in local storage when there is one. If it cannot be read or registered, the
    // row keeps its placeholder and the ID is noted for FetchAvatars.
    auto* frame = row.transform().Find("Avatar/Picture");
    auto* picture = frame ? frame->object().GetComponent<engine::Image>() : nullptr;
    if (!picture) return;
    auto path = LocalStorage::AvatarPath(id);
    auto sprite = path ? LocalStorage::ReadSprite(*path) : std::nullopt;
    if (sprite && RegisterPicture(object().world(), AvatarPicture(id), sprite->texture.get())) {
        picture->sprite = AvatarPicture(id);
        return;
    }
    // An ID is noted once, even if a list row and a search result show the same player.
    if (std::find(missingAvatars_.begin(), missingAvatars_.end(), id) == missingAvatars_.end())
        missingAvatars_.push_back(id);
}

void Friends::FetchAvatars() {
    // Without a connection the IDs stay noted, so a later call can still ask for them; OnReload
    // starts the collection afresh.
    if (missingAvatars_.empty() || !SocketServer::IsConnected()) return;
    engine::Ref<Friends> self = this;
    LocalStorage::LoadDataOnServer(
        [self](const std::string& id, const LocalStorage::Bytes& bytes) {
            if (self) self->OnReloadAvatar(id, bytes);
        },
        missingAvatars_);
    // Emptied once asked for, so the next call does not repeat these IDs unless a row reports them
    // again.
    missingAvatars_.clear();
}

void Friends::OnReloadAvatar(const std::string& ID, const std::vector<uint8_t>& bytes) {
    auto picture = LocalStorage::ConvertBytesToTexture2D(bytes);
    // Bytes that are not a picture leave the row's present image in place.
    if (!picture) return;
    auto scaled = std::make_shared<Picture>(
        Library::ScaleTexture(*picture, LocalStorage::kAvatarSide, LocalStorage::kAvatarSide));
    if (!RegisterPicture(object().world(), AvatarPicture(ID), scaled.get())) return;
    // The rows are looked up now and not when the picture was asked for, since a redraw may have
    // replaced them meanwhile. Rows covers only the list, so the two result rows are added by
    // hand.
    std::vector<InfoFriend*> rows = Rows();
    for (auto& result : FriendSearchs)
        if (result) rows.push_back(result.Get());
    for (InfoFriend* row : rows)
        if (row->ID == ID)
            if (auto* frame = row->transform().Find("Avatar/Picture"))
                if (auto* image = frame->object().GetComponent<engine::Image>())
                    image->sprite = AvatarPicture(ID);
}

// --- badge

void Friends::SetCountRequest(int value) {
    // `value` is a change to the count. The result is held between 0 and 99, so it fits two
    // digits, and a removal at 0 stays at 0.
    countrequest = std::clamp(countrequest + value, 0, 99);
    if (CountRequestBadge) CountRequestBadge->SetActive(countrequest > 0);
    if (CountRequest) CountRequest->text = std::to_string(countrequest);
}

// --- search

void Friends::CheckTextInput() {
    if (!InputText) return;
    std::string filtered = nickname::FilterInput(InputText->GetText());
    // Set without notifying, because this runs from the field's own change event and would
    // otherwise trigger itself. Unchanged text is not written back at all.
    if (filtered != InputText->GetText()) InputText->SetTextWithoutNotify(filtered);
}

void Friends::OnSearchFriends() {
    if (!InputText || waiting_) return;
    const std::string text = InputText->GetText();
    // Lowers one byte at a time; the unsigned char matters because std::tolower is undefined for
    // negative values.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    // The ID must match exactly while the name ignores case, so "aNN" counts as "Ann".
    if (text == UserInfomation::UserIDFake || lower(text) == lower(UserInfomation::UserName))
        return MsgBox::Show(Texts::MsgBox::CantFindYourself(), MsgboxButtons::OkError);
    // Set before the query goes out: if it came after and the query failed at once, the cover
    // would stay up with nothing left to remove it.
    SetWaiting(true);
    SocketServer::QueryFor(*this, {{"IDOrName", text}}, "SearchFriends",
                           &Friends::CallbackSearchFriends, &Friends::SearchFailed);
}

// Shared by searches and row requests. The flag also disables the search button through Update and
// turns away a second search, so whoever sets it must see that it is cleared on success and on
// failure.
void Friends::SetWaiting(bool waiting) {
    waiting_ = waiting;
    if (Loading) Loading->SetActive(waiting);
    if (InputText) InputText->SetInteractable(!waiting);
}

// The results of the search before stay on screen, since only a reply replaces them.
void Friends::SearchFailed(const RequestFailure& failure) {
    engine::Log::Warn("friends: search {}", failure.Describe());
    SetWaiting(false);
    MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError);
}

void Friends::CallbackSearchFriends(const std::string& data) {
    SetWaiting(false);
    // The old results go before the reply is read, so a search that finds nobody does not leave
    // earlier players on show.
    CountFriendSearchs = 0;
    for (auto& row : FriendSearchs)
        if (row) row->object().SetActive(false);
    // Parsing without exceptions turns broken JSON into a discarded value, which is not an array
    // and so ends as "player not found".
    json results = json::parse(data, nullptr, false);
    if (!results.is_array() || results.empty())
        return MsgBox::Show(Texts::MsgBox::CantFindPlayer(), MsgboxButtons::OkError);
    for (const json& r : results) {
        // There are two result rows, so further results are ignored.
        if (CountFriendSearchs >= 2) break;
        // value() throws on anything but an object, so is_object comes first. For a non-object the
        // status is empty, and `!status` below stops the test before it reads the other fields.
        auto status = r.is_object() && r.value("Status", json()).is_string()
                          ? UserStatusFromName(r["Status"].get<std::string>())
                          : std::nullopt;
        if (!status || !r.value("UserID", json()).is_string() ||
            !r.value("UserName", json()).is_string() ||
            !r.value("Exp", json()).is_number_integer() ||
            !r.value("Rank", json()).is_number_integer())
            continue;  // an unreadable result is left out
        // The index counts the results shown, not those received: if the first is unreadable, the
        // second goes into the first row.
        InfoFriend* row = FriendSearchs[CountFriendSearchs].Get();
        if (!row) break;
        FillRow(*row,
                {r["UserID"], r["UserName"], r["Exp"].get<int>(), r["Rank"].get<int>(), *status});
        LabelAddButton(*row);
        // The player may have changed tabs during the wait. The row then stays hidden, and
        // ChangeTable shows it on return because the result has been counted.
        row->object().SetActive(CurrentTab == 2);
        ++CountFriendSearchs;
    }
    // Reached when the reply had entries but none of them could be read.
    if (CountFriendSearchs == 0)
        MsgBox::Show(Texts::MsgBox::CantFindPlayer(), MsgboxButtons::OkError);
    FetchAvatars();
}

void Friends::LabelAddButton(InfoFriend& row) {
    engine::Button* add = ChildButton(row, "Add");
    if (!add) return;
    // "Sent" wins over "Added" when both are true, and the button can be pressed only when neither
    // is.
    bool sent = std::find(Sent.begin(), Sent.end(), row.ID) != Sent.end();
    bool listed = FriendRequest::IsListed(row.ID);
    SetButtonLabel(*add, sent ? Texts::UI::Sent() : listed ? Texts::UI::Added() : Texts::UI::Add());
    add->SetInteractable(!sent && !listed);
}

// --- answers to the rows

void Friends::OnAddFriends(const std::string& ID) {
    // A second press for the same player sends nothing.
    if (std::find(Sent.begin(), Sent.end(), ID) != Sent.end()) return;
    if (friendRequest) friendRequest->AddFriend(ID);
    // Noted before the rows are relabelled, because LabelAddButton looks in this list to show
    // "Sent".
    Sent.push_back(ID);
    for (auto& row : FriendSearchs)
        if (row && row->ID == ID) LabelAddButton(*row);
}

void Friends::OnAcceptFriend(const std::string& ID) {
    // Tested before the wait begins, since without a request no callback would come to end it.
    if (!friendRequest) return;
    SetWaiting(true);
    friendRequest->AcceptFriend(ID, AfterRowRequest());
}

void Friends::OnRefureFriend(const std::string& ID) {
    if (!friendRequest) return;
    SetWaiting(true);
    // Refusing uses the same call as removing a friend: both take the person's entry out of the
    // store.
    friendRequest->DeleteFriend(ID, AfterRowRequest());
}

void Friends::OnDeleteFriend(const std::string& ID, const std::string& Name, InfoFriend& info) {
    engine::Ref<Friends> self = this;
    // The box may be answered after a redraw has destroyed the row, so the row is held by Ref
    // while the ID is copied. The removal still goes out when the row is gone.
    engine::Ref<InfoFriend> row = &info;
    MsgBox::Show(Languages::Format(Texts::MsgBox::RemoveFriends(), Name), MsgboxButtons::YesOrNo,
                 [self, row, ID](bool yes) {
                     if (!yes || !self || !self->friendRequest) return;
                     if (row) row->SetInactiveBtFriend();
                     self->SetWaiting(true);
                     self->friendRequest->DeleteFriend(ID, self->AfterRowRequest());
                 });
}

FriendRequest::Ended Friends::AfterRowRequest() {
    engine::Ref<Friends> self = this;
    // A redraw brings back the buttons the row hid when no answer came.
    return [self](bool answered) {
        if (!self) return;
        // The wait ends whether or not an answer came, so the panel cannot stay covered.
        self->SetWaiting(false);
        if (!answered) self->OnReload();
    };
}

void Friends::OnAdded(const std::string& ID, const std::string& /*Name*/) {
    auto sent = std::find(Sent.begin(), Sent.end(), ID);
    // Only a player whose request is in the sent list matters here; others may become friends
    // without a change to the search rows.
    if (sent == Sent.end()) return;
    Sent.erase(sent);
    for (auto& row : FriendSearchs)
        if (row && row->ID == ID)
            if (engine::Button* add = ChildButton(*row, "Add")) {
                // Written directly and not through LabelAddButton, so the label does not depend on
                // whether the store lists the new friend yet.
                SetButtonLabel(*add, Texts::UI::Added());
                add->SetInteractable(false);
            }
}

// Finds a named child in the visible list row of a player; search results are not looked at. The
// pointer is good only until the next OnReload, and null means that there is no such row or child.
engine::Object* Friends::GetComponentOfObjectFriend(const std::string& Child,
                                                    const std::string& FriendID) {
    for (InfoFriend* row : Rows())
        if (row->ID == FriendID)
            if (auto* child = row->transform().Find(Child)) return &child->object();
    return nullptr;
}

}  // namespace game
