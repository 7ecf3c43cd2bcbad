/*
 * Builds the inbox pop-up, which holds a conversation list and a chat view on one panel, and runs
 * the chat. Create wires both views to the message store and leaves them hidden; the list's OnShow
 * or Settup then brings one up. Settup clears the chat, draws the stored messages as bubbles
 * stacked downwards, sizes the scroll content and places the seen line. Sent and pushed messages
 * go through the same three drawing steps, in that order, because each uses the running heights
 * left by the one before. Calls that arrive for another friend only redraw the list.
 */
#include "game/social/inbox.hpp"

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
#include "game/server/chat_text.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/friends.hpp"
#include "game/social/inbox_request.hpp"
#include "game/social/info_friend.hpp"
#include "game/social/list_inbox.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/popup.hpp"

namespace game {
namespace {
using engine::Vec2;
using nlohmann::json;
using Texts = Languages::Current;

constexpr const char* kLookFile = "ui/inbox.json";
constexpr const char* kSeenName = "Seen";

using layout::Box;
using layout::ReadBox;

// The button must have a child "Text" carrying a Text component; neither lookup is checked.
engine::Text& ButtonText(engine::Button& button) {
    return *button.transform().Find("Text")->object().GetComponent<engine::Text>();
}

// A snapshot of the children, so that a caller can destroy them while looping without disturbing
// the walk.
std::vector<engine::Transform*> ChildrenOf(const engine::Transform& parent) {
    std::vector<engine::Transform*> out;
    for (int i = 0; i < parent.ChildCount(); ++i)
        out.push_back(parent.GetChild(i));
    return out;
}

// The name a conversation shows: the store's, else the friend list's.
std::string NameOf(const std::string& id) {
    int index = InboxRequest::GetIndexOf(id);
    if (index >= 0) return InboxRequest::Names[index];
    index = FriendRequest::IndexOf(id);
    // An id known to neither store is shown as it is.
    return index >= 0 ? FriendRequest::Names[index] : id;
}

engine::Object* OpenInboxList(engine::World& world) {
    Inbox& inbox = Inbox::Create(world);
    if (inbox.listInbox) inbox.listInbox->OnShow();
    return &inbox.object();
}
DUEL_REGISTER_FEATURE_SCREEN("Inbox", OpenInboxList);

}  // namespace

// --- building

Inbox& Inbox::Create(engine::World& world) {
    // Without a readable look file an empty object is used, and the defaults written beside each
    // read below apply.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    InboxRequest& requests = InboxRequest::Ensure(world);
    engine::Canvas& canvas = popup::Layer(world, kCanvasName, look, 42);
    world.BeginBatch();
    Inbox& inbox = canvas.object().AddComponent<Inbox>();
    ListInbox& list = canvas.object().AddComponent<ListInbox>();
    inbox.look_ = look;
    inbox.listInbox = &list;
    list.inbox = &inbox;
    inbox.inboxRequest = &requests;
    list.Configure(look);
    // The callbacks below hold this reference instead of a raw pointer and test it first, as they
    // may run after the pop-up is gone.
    engine::Ref<Inbox> self = &inbox;
    // Arrivals redraw the list and the open chat while the pop-up lives.
    requests.CallbackNewMessage = [self](const std::string& id, const std::string& text) {
        if (self) self->OnNewMessage(id, text);
    };
    requests.CallbackSeen = [self](const std::string& id) {
        if (self) self->OnSeenReceipt(id);
    };

    popup::Shade(canvas.rect(), look);
    engine::RectTransform& panel = popup::Panel(canvas.rect(), look, {{0, 0}, {660, 420}});
    Vec2 panelSize = panel.SizeDelta();
    inbox.PopupUI = &panel.object();
    list.PopupUI = &panel.object();

    inbox.Title = &popup::Label(panel, "Title", look, "title", {{0, 182}, {360, 34}},
                                static_cast<int>(layout::ReadFloat(look, "titleSize", 20)),
                                engine::TextAnchor::MiddleCenter, "titleColor");
    popup::CloseButton(panel, look,
                       [self] {
                           if (self) self->OnClose();
                       },
                       {{300, 182}, {40, 34}});

    // --- the list
    engine::RectTransform& listView = engine::ui::CreateElement(panel, "List", {0, 0}, panelSize);
    list.ListInboxUI = &listView.object();
    list.count = &popup::Label(listView, "Count", look, "count", {{-230, 182}, {150, 24}},
                               static_cast<int>(layout::ReadFloat(look, "countSize", 13)),
                               engine::TextAnchor::MiddleLeft, "countColor", {1, 0.8f, 0.3f, 1});
    engine::ScrollRect& rows =
        popup::ScrollList(listView, "Conversations", look, "list", {{0, -22}, {632, 356}},
                          "listColor", {0.06f, 0.09f, 0.16f, 1});
    list.scrollRect = &rows;
    list.Content = rows.content;
    popup::Label(*rows.object().GetComponent<engine::RectTransform>(), "Empty", look, "empty",
                 {{0, 0}, {500, 30}}, 15, engine::TextAnchor::MiddleCenter, "emptyColor",
                 {0.6f, 0.65f, 0.75f, 1});

    // --- the chat view
    engine::RectTransform& chatView = engine::ui::CreateElement(panel, "Chat", {0, 0}, panelSize);
    inbox.InboxUI = &chatView.object();
    Box backBox = ReadBox(look, "back", {{-280, 182}, {80, 34}});
    engine::ui::CreateButton(chatView, "Back", "", backBox.position, backBox.size)
        .onClick.AddListener([self] {
            if (self) self->OnBack();
        });
    engine::ScrollRect& chat =
        popup::ScrollList(chatView, "Messages", look, "chat", {{0, 10}, {632, 300}}, "chatColor",
                          {0.06f, 0.09f, 0.16f, 1});
    inbox.scrollRect = &chat;
    inbox.Content = chat.content;
    const json& seenLook = layout::Section(look, "seen");
    // The seen line lives among the bubbles so that it scrolls with them. ClearChat recognises it
    // by its name and spares it.
    engine::Text& seen = engine::ui::CreateText(
        *chat.content, kSeenName, "", {0, 0},
        {layout::ReadFloat(seenLook, "width", 300), layout::ReadFloat(seenLook, "height", 20)},
        static_cast<int>(layout::ReadFloat(seenLook, "fontSize", 12)));
    seen.alignment = engine::TextAnchor::MiddleRight;
    seen.color = layout::ReadColor(seenLook, "color", {0.6f, 0.65f, 0.75f, 1});
    seen.raycastTarget = false;
    // Anchored and pivoted at the top right corner, so SetSeen can place it with a negative margin
    // and a negative depth.
    seen.rect().SetAnchors({1, 1}, {1, 1});
    seen.rect().SetPivot({1, 1});
    inbox.SeenTime = &seen;

    Box inputBox = ReadBox(look, "input", {{-62, -170}, {500, 38}});
    engine::InputField& input =
        engine::ui::CreateInputField(chatView, "Input", "", inputBox.position, inputBox.size);
    input.characterLimit =
        static_cast<int>(layout::ReadFloat(look, "inputLimit", chat::kDefaultMaxLength));
    inbox.Input = &input;
    inbox.textEnterMessage = input.placeholder;
    Box sendBox = ReadBox(look, "send", {{255, -170}, {110, 38}});
    engine::Button& send =
        engine::ui::CreateButton(chatView, "Send", "", sendBox.position, sendBox.size);
    send.onClick.AddListener([self] {
        if (self) self->SendMessage();
    });
    inbox.BtSend = &send;
    inbox.textSend = &ButtonText(send);

    engine::Object& cover = popup::DotsCover(canvas.rect(), look);
    inbox.Loading = &cover;
    world.EndBatch();
    // Everything starts hidden. The caller has to follow Create with the list's OnShow or with
    // Settup, or only the bare panel is seen.
    cover.SetActive(false);
    chatView.object().SetActive(false);
    listView.object().SetActive(false);
    return inbox;
}

// The friends panel is hidden, not destroyed, so that OnBack can show it again. hosted_ records
// that there was a host, which lets Update tell a panel that has vanished from one that never
// existed.
Inbox& Inbox::OpenFromFriends(engine::World& world, engine::Object& friendsPanel,
                              const std::string& ID, const std::string& Name) {
    Inbox& inbox = Create(world);
    inbox.host = &friendsPanel;
    inbox.hosted_ = true;
    friendsPanel.SetActive(false);
    inbox.Settup(ID, Name, false);
    return inbox;
}

// With closePanel the chat opens over the live friends panel, in a new pop-up; otherwise it opens
// inside the inbox already on screen, and Back leads to its list. If the panel or inbox needed is
// not there, nothing happens.
void Inbox::OpenFor(const std::string& ID, bool closePanel) {
    if (closePanel) {
        if (Friends::instance)
            OpenFromFriends(Friends::instance->object().world(), Friends::instance->object(), ID,
                            NameOf(ID));
        return;
    }
    if (instance) instance->Settup(ID, NameOf(ID), true);
}

// --- lifecycle

void Inbox::Awake() {
    instance = this;
}

void Inbox::OnDestroy() {
    // Cleared only while it still points here, so a newer inbox that has taken the slot keeps it.
    if (instance.Get() == this) instance = nullptr;
    if (inboxRequest) {
        inboxRequest->CallbackNewMessage = nullptr;
        inboxRequest->CallbackSeen = nullptr;
    }
}

void Inbox::Update() {
    // The menu closes the friends panel it knows; this view goes with it.
    if (hosted_ && !host) return OnClose();
    // The same conditions SendMessage checks: no request under way, and text left after cleaning.
    if (BtSend && Input)
        BtSend->SetInteractable(!waiting_ && !chat::Clean(Input->GetText()).empty());
}

// Closing from a chat opened on a friend row takes the hidden friends panel along, whereas OnBack
// brings that panel back.
void Inbox::OnClose() {
    if (host) engine::Object::Destroy(host.Get());
    engine::Object::Destroy(&object());
}

// Covers the pop-up and locks the input while a message is on its way; waiting_ also makes
// SendMessage refuse a second one.
void Inbox::SetWaiting(bool waiting) {
    waiting_ = waiting;
    if (Loading) Loading->SetActive(waiting);
    if (Input) Input->SetInteractable(!waiting);
}

// --- opening and drawing

void Inbox::Show() {
    // The captions were created empty, so they are filled in at each opening. The title joins the
    // caption and the friend's name with " - ".
    if (Title) Title->text = Texts::UI::Inbox() + " - " + CurrentName;
    if (textSend) textSend->text = Texts::UI::Send();
    if (textEnterMessage) textEnterMessage->text = Texts::UI::Entermessage();
    if (auto* back = InboxUI ? InboxUI->transform().Find("Back/Text") : nullptr)
        back->object().GetComponent<engine::Text>()->text = Texts::UI::Back();
    if (InboxUI) InboxUI->SetActive(true);
    if (PopupUI) PopupUI->SetActive(true);
}

// Switches the chat to one friend. The id must be set and the old bubbles cleared before
// HandleUIChat, which looks the conversation up by CurrentID and stacks onto whatever heights it
// finds. fromList decides where OnBack leads.
void Inbox::Settup(const std::string& ID, const std::string& Name, bool fromList) {
    if (scrollRect) scrollRect->SetVerticalNormalizedPosition(1);
    CurrentID = ID;
    CurrentName = Name;
    isListCall = fromList;
    ClearChat();
    HandleUIChat();
    Show();
    if (fromList && listInbox && listInbox->ListInboxUI) listInbox->ListInboxUI->SetActive(false);
}

// A friend without a conversation gives index -1: no bubbles are made, the content gets height 0
// and the seen line stays hidden.
void Inbox::HandleUIChat() {
    CurrentIndex = InboxRequest::GetIndexOf(CurrentID);
    const json* messages = CurrentIndex >= 0 ? &InboxRequest::Messages[CurrentIndex] : nullptr;
    if (messages && !messages->empty()) {
        for (const json& line : *messages) {
            // Each stored line is an object whose first value is the text. The key "i" marks the
            // player's own message, as in {"i": "hello"}; a line without it is the friend's.
            bool mine = line.contains("i");
            CreateChatObject(line.begin()->get<std::string>(), mine);
        }
    }
    HandleContentSize();
    SetSeen(CurrentIndex);
}

// Adds one bubble below the last and advances the running heights. With the default look, a first
// text of 100 by 18 gives a bubble of 128 by 36 placed 10 below the top, so CurrentY becomes 46
// and heightUI 56; the next bubble starts at 56.
engine::RectTransform& Inbox::CreateChatObject(const std::string& content, bool mine) {
    const json& b = layout::Section(look_, "bubble");
    float maxWidth = layout::ReadFloat(b, "maxTextWidth", 380);
    Vec2 padding = layout::ReadVec2(b, "padding", {14, 9});
    float gap = layout::ReadFloat(b, "gap", 10), margin = layout::ReadFloat(b, "margin", 12);
    engine::Image& back = engine::ui::CreateImage(*Content, mine ? "MChatObject" : "UChatObject",
                                                  "UI/Panel", {0, 0}, {maxWidth, 10});
    back.type = engine::Image::Type::Sliced;
    back.color = layout::ReadColor(
        b, mine ? "mineColor" : "theirsColor",
        mine ? engine::Color{0.2f, 0.45f, 0.85f, 1} : engine::Color{0.17f, 0.21f, 0.31f, 1});
    back.raycastTarget = false;
    engine::Text& text =
        engine::ui::CreateText(back.rect(), "Text", content, {0, 0}, {maxWidth, 999},
                               static_cast<int>(layout::ReadFloat(b, "fontSize", 15)));
    text.color = layout::ReadColor(b, mine ? "mineText" : "theirsText", engine::Color::White());
    text.raycastTarget = false;
    // Measured at the widest a bubble may be: a short line stays centred, a
    // longer one wraps at that width and reads from the left.
    float w = text.PreferredWidth(), h = text.PreferredHeightFor(maxWidth);
    text.alignment = engine::TextAnchor::MiddleCenter;
    if (w > maxWidth) {
        w = maxWidth;
        text.alignment = engine::TextAnchor::MiddleLeft;
    }
    Vec2 size{w + 2 * padding.x, h + 2 * padding.y};
    text.rect().SetSizeDelta({w, h});
    engine::RectTransform& bubble = back.rect();
    bubble.SetSizeDelta(size);
    // Own bubbles hang from the right edge and the friend's from the left, with the pivot on the
    // same side, so a wider text grows towards the middle.
    bubble.SetAnchors({mine ? 1.f : 0.f, 1}, {mine ? 1.f : 0.f, 1});
    bubble.SetPivot({mine ? 1.f : 0.f, 1});
    float top = LastChatObject ? CurrentY + gap : gap;
    bubble.SetAnchoredPosition({mine ? -margin : margin, -top});
    LastChatObject = &bubble;
    isMine = mine;
    // CurrentY is the lower edge of the last bubble, where the seen line attaches; heightUI adds a
    // gap below it and is the content's height.
    CurrentY = top + size.y;
    heightUI = CurrentY + gap;
    return bubble;
}

void Inbox::HandleContentSize() {
    if (!Content) return;
    // The height has to be set before clamping and scrolling, which work on the content's size.
    Content->SetSizeDelta({0, heightUI});
    if (scrollRect) {
        scrollRect->Clamp();
        scrollRect->SetVerticalNormalizedPosition(0);  // the newest message
    }
}

// Settles both directions of "seen" from the last bubble. If it is the player's and the friend has
// read it, the line with the time appears; if it is the friend's and not yet marked as read, the
// server request is made. An index outside the store, such as -1, only hides the line.
void Inbox::SetSeen(int Index) {
    if (!SeenTime) return;
    bool valid = Index >= 0 && Index < static_cast<int>(InboxRequest::IDs.size());
    bool show = valid && LastChatObject && isMine && InboxRequest::Seens[Index];
    if (valid && LastChatObject && !isMine && !InboxRequest::YouSeens[Index] && inboxRequest)
        inboxRequest->OnSeen(InboxRequest::IDs[Index]);
    SeenTime->object().SetActive(show);
    if (!show) return;
    const json& seenLook = layout::Section(look_, "seen");
    float lineHeight = layout::ReadFloat(seenLook, "height", 20);
    float margin = layout::ReadFloat(layout::Section(look_, "bubble"), "margin", 12);
    SeenTime->text = Languages::Format(Texts::Inbox::SeenAt(), InboxRequest::Times[Index]);
    // With CurrentY 46 and heightUI 56, the default line of height 20 runs from 50 to 70, and the
    // content grows to 76 to make room for it.
    SeenTime->rect().SetAnchoredPosition({-margin, -(CurrentY + 4)});
    if (Content) Content->SetSizeDelta({0, heightUI + lineHeight});
    if (scrollRect) {
        // The content has just grown, so the view is moved to the bottom again; otherwise the line
        // could stay below the edge.
        scrollRect->Clamp();
        scrollRect->SetVerticalNormalizedPosition(0);
    }
}

void Inbox::ClearChat() {
    if (Content)
        for (auto* child : ChildrenOf(Content->transform())) {
            if (child->object().name == kSeenName) continue;
            // Switched off first, so an old bubble is hidden at once, whenever the destruction
            // itself takes effect.
            child->object().SetActive(false);
            engine::Object::Destroy(&child->object());
        }
    // With no last bubble, the next one starts a single gap from the top instead of below the old
    // conversation.
    LastChatObject = nullptr;
    CurrentY = heightUI = 0;
    isMine = false;
    if (Content) Content->SetSizeDelta({0, 0});
    if (SeenTime) SeenTime->object().SetActive(false);
}

// --- sending

void Inbox::SendMessage() {
    if (!Input || waiting_) return;
    std::string text = chat::Clean(Input->GetText());
    if (text.empty()) return;
    // Checked before the cover goes up, since without a request no answer would come to lift it.
    if (!inboxRequest) return;
    SetWaiting(true);
    engine::Ref<Inbox> self = this;
    // Copied for the answer, which must be filed under the friend the message was sent to even if
    // the chat has moved on to another.
    std::string id = CurrentID, name = CurrentName;
    inboxRequest->SendMessageToFriend(id, text, [self, id, name, text](bool sent) {
        if (!self) return;
        // The cover is lifted on failure too. The typed text then stays in the input, as only Sent
        // empties it.
        self->SetWaiting(false);
        if (sent) self->Sent(id, name, text);
    });
}

// The server took the message: it joins the conversation (looked up by the
// friend's id, so a conversation that began meanwhile is not made twice).
void Inbox::Sent(const std::string& id, const std::string& name, const std::string& text) {
    int index = InboxRequest::Open(id, name);
    // A new message is unread, so the receipt of an earlier one must not show beneath it.
    InboxRequest::Seens[index] = false;
    // The double braces make a one-entry object, the form HandleUIChat reads back as the player's
    // own line.
    InboxRequest::Messages[index].push_back({{"i", text}});
    if (listInbox) listInbox->Redraw(id);
    // The store and the list are up to date by now; a bubble is drawn only if this friend's chat
    // is the one on screen.
    if (id != CurrentID || !InboxUI || !InboxUI->ActiveSelf()) return;
    CurrentIndex = index;
    if (Input) Input->SetText("");
    CreateChatObject(text, true);
    HandleContentSize();
    SetSeen(CurrentIndex);
}

// --- pushed calls

void Inbox::OnNewMessage(const std::string& id, const std::string& text) {
    // Draws an arrival without adding it to Messages. An id with no conversation in the store is
    // ignored.
    int index = InboxRequest::GetIndexOf(id);
    if (index < 0) return;
    // Must come before SetSeen, which reports the message as read only while this flag is false.
    InboxRequest::YouSeens[index] = false;
    if (listInbox) listInbox->Redraw(id);
    if (id != CurrentID || !InboxUI || !InboxUI->ActiveSelf()) return;
    CurrentIndex = index;
    CreateChatObject(text, false);
    HandleContentSize();
    SetSeen(CurrentIndex);  // read at once: the conversation is on the screen
}

// The list row is redrawn in any case. In the open chat SetSeen shows the line only if the last
// bubble is the player's own.
void Inbox::OnSeenReceipt(const std::string& id) {
    if (listInbox) listInbox->Redraw(id);
    if (id != CurrentID || !InboxUI || !InboxUI->ActiveSelf()) return;
    CurrentIndex = InboxRequest::GetIndexOf(id);
    SetSeen(CurrentIndex);
}

// --- closing

void Inbox::Close() {
    // Only hides the view. CurrentID remains, which is why the pushed calls also check that
    // InboxUI is active before drawing.
    ClearChat();
    if (InboxUI) InboxUI->SetActive(false);
}

void Inbox::OnBack() {
    Close();
    // A chat reached from the list returns to it and the pop-up lives on; otherwise the whole
    // pop-up is destroyed below.
    if (isListCall) {
        if (listInbox) listInbox->OnShow();
        return;
    }
    // Opened from a friend row: back to the friends panel it hid.
    if (host) {
        host->SetActive(true);
        if (Friends::instance) Friends::instance->OnShow();
        // Letting go of the host and clearing hosted_ go together: an empty host with hosted_
        // still set would make Update treat the panel as closed and call OnClose.
        host = nullptr;
    }
    hosted_ = false;
    engine::Object::Destroy(&object());
}

}  // namespace game
