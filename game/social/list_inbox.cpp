/*
 * Draws the conversations held in InboxRequest as a scrolling list of rows, with a counter of the
 * unread ones. OnShow goes through the whole store, makes or redraws a row per conversation and
 * sizes the content; Redraw does the same for one conversation while the list is open. Rows are
 * kept in Objects by conversation index and reused on the next show. The counter also follows the
 * store through a callback that Start sets and OnDestroy clears.
 */
#include "game/social/list_inbox.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/library.hpp"
#include "game/server/local_storage.hpp"
#include "game/server/picture.hpp"
#include "game/social/inbox.hpp"
#include "game/social/inbox_request.hpp"
#include "game/social/info_friend.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"

namespace game {
namespace {
using engine::Vec2;
using nlohmann::json;
using Texts = Languages::Current;

// Null when the row has no such child or the child carries no Text, so callers test the result.
engine::Text* ChildText(engine::Object& row, const char* child) {
    auto* found = row.transform().Find(child);
    return found ? found->object().GetComponent<engine::Text>() : nullptr;
}

// The place is read under `key` and the size under `key` plus "Size", so "name" goes with
// "nameSize".
engine::Text& RowText(engine::RectTransform& row, const char* name, const json& look,
                      const char* key, Vec2 position, Vec2 size, int fontSize) {
    engine::Text& text = engine::ui::CreateText(
        row, name, "", layout::ReadVec2(look, key, position),
        layout::ReadVec2(look, (std::string(key) + "Size").c_str(), size), fontSize);
    text.alignment = engine::TextAnchor::MiddleLeft;
    text.horizontalOverflow = engine::HorizontalWrap::Overflow;
    text.raycastTarget = false;
    return text;
}

// The last message on one line, cut to fit the row.
std::string Preview(const std::string& text, size_t maxCharacters) {
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut
        // falls between characters: "héllo" with a limit of 3 gives "hél...", while a text of
        // exactly the limit is returned whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > maxCharacters)
            return out + "...";
        out += text[i];
    }
    return out;
}
}  // namespace

void ListInbox::Start() {
    // The callback is static and can outlive this component, so it holds a Ref and checks it
    // before use.
    engine::Ref<ListInbox> self = this;
    InboxRequest::CallbackCountNewInbox = [self](int value) {
        if (self) self->ShowCount(value);
    };
    ShowCount(InboxRequest::CountNewInbox);
}

void ListInbox::OnDestroy() {
    InboxRequest::CallbackCountNewInbox = nullptr;
}

void ListInbox::ShowCount(int value) {
    if (count) count->text = value > 0 ? Languages::Format(Texts::Inbox::Unread(), value) : "";
}

void ListInbox::OnShow() {
    // The colours are read before the loop because CreateInboxObject paints the rows with them.
    MyGray = layout::ReadColor(look_, "MyGray", {0.45f, 0.45f, 0.45f, 1});
    MyText = layout::ReadColor(look_, "unreadColor", engine::Color::White());
    if (PopupUI) PopupUI->SetActive(true);
    if (ListInboxUI) ListInboxUI->SetActive(true);
    if (inbox) {
        if (inbox->Title) inbox->Title->text = Texts::UI::Inbox();
        inbox->Close();
    }
    ShowCount(InboxRequest::CountNewInbox);
    for (size_t i = 0; i < InboxRequest::IDs.size(); ++i)
        CreateInboxObject(static_cast<int>(i));
    SizeList();
    if (scrollRect) scrollRect->SetVerticalNormalizedPosition(1);
}

void ListInbox::OnClose() {
    if (PopupUI) PopupUI->SetActive(false);
    if (ListInboxUI) ListInboxUI->SetActive(false);
    if (inbox) inbox->Close();
}

void ListInbox::Redraw(const std::string& id) {
    // A hidden list can wait: OnShow redraws every conversation when it opens.
    if (!ListInboxUI || !ListInboxUI->ActiveSelf()) return;
    int index = InboxRequest::GetIndexOf(id);
    if (index < 0) return;
    CreateInboxObject(index);
    SizeList();
}

void ListInbox::CreateInboxObject(int Index) {
    // Only IDs is checked for range; Names, Messages, Seens and YouSeens are read at the same
    // index and must be as long.
    if (!Content || Index < 0 || Index >= static_cast<int>(InboxRequest::IDs.size())) return;
    const json& r = layout::Section(look_, "row");
    float pitch = layout::ReadFloat(r, "pitch", 70);
    auto& slot = Objects[Index];
    if (!slot) {
        Vec2 size = layout::ReadVec2(r, "size", {600, 62});
        engine::Button& button =
            engine::ui::CreateButton(*Content, "Row " + InboxRequest::IDs[Index], "", {0, 0}, size);
        button.targetGraphic->color = layout::ReadColor(r, "color", {0.1f, 0.14f, 0.24f, 0.95f});
        engine::RectTransform& row = button.targetGraphic->rect();
        row.SetAnchors({0.5f, 1}, {0.5f, 1});
        // The lookup in Objects has already added the new entry, so size() counts this row: at a
        // pitch of 70 the first row is at -35, the second at -105. The place follows the number of
        // rows, not `Index`, so rows must be made in ascending order to match the store.
        height = -pitch * (static_cast<float>(Objects.size()) - 0.5f);
        row.SetAnchoredPosition({0, height});
        InfoFriend& info = row.object().AddComponent<InfoFriend>();
        engine::Ref<InfoFriend> owner = &info;
        button.onClick.AddListener([owner] {
            if (owner) owner->OpenInbox();
        });
        float side = layout::ReadFloat(r, "avatarSize", 46);
        engine::RectTransform& frame = engine::ui::CreateElement(
            row, "Avatar", layout::ReadVec2(r, "avatar", {-268, 0}), {side, side});
        engine::ui::CreateImage(frame, "Picture", "EndMatch/Avatar", {0, 0}, {side, side})
            .raycastTarget = false;
        RowText(row, "Name", r, "name", {-95, 12}, {300, 22}, 16);
        RowText(row, "Message", r, "message", {-95, -12}, {440, 20}, 13);
        engine::Text& tick = engine::ui::CreateText(
            row, "Tick", "\u2713", layout::ReadVec2(r, "tick", {272, 0}), {28, 28}, 20);
        tick.alignment = engine::TextAnchor::MiddleCenter;
        tick.color = layout::ReadColor(r, "tickColor", {0.35f, 0.85f, 0.45f, 1});
        tick.raycastTarget = false;
        slot = &info;
    }
    InfoFriend& info = *slot;
    engine::Object& row = info.object();
    const std::string& id = InboxRequest::IDs[Index];
    info.ID = id;
    info.Name = InboxRequest::Names[Index];
    const json& messages = InboxRequest::Messages[Index];
    bool lastMine = !messages.empty() && messages.back().contains("i");
    // The text is the value of the message's first entry, whatever its key, and must be a string;
    // a conversation without messages gives an empty preview.
    std::string last = messages.empty() ? "" : messages.back().begin()->get<std::string>();
    // An own last message counts as read even when YouSeens is false.
    bool read = lastMine || InboxRequest::YouSeens[Index];
    engine::Color color = read ? MyGray : MyText;
    if (auto* t = ChildText(row, "Name")) {
        t->text = InboxRequest::Names[Index];
        t->color = color;
    }
    if (auto* t = ChildText(row, "Message")) {
        t->text = Preview(last, static_cast<size_t>(layout::ReadFloat(r, "previewLength", 48)));
        t->color = color;
    }
    if (auto* tick = row.transform().Find("Tick"))
        tick->object().SetActive(lastMine && InboxRequest::Seens[Index]);
    // Without a stored picture, or when registering it fails, the row keeps the sprite it has, at
    // first the placeholder.
    if (auto* picture = row.transform().Find("Avatar/Picture")) {
        auto path = LocalStorage::AvatarPath(id);
        auto sprite = path ? LocalStorage::ReadSprite(*path) : std::nullopt;
        std::string name = "Inbox Avatar " + id;
        if (sprite && RegisterPicture(object().world(), name, sprite->texture.get()))
            picture->object().GetComponent<engine::Image>()->sprite = name;
    }
}

void ListInbox::SizeList() {
    const json& r = layout::Section(look_, "row");
    float pitch = layout::ReadFloat(r, "pitch", 70);
    // Uses the same pitch as the rows: three at 70 need 210, with the last at -175 and half a
    // pitch left below it.
    if (Content) Content->SetSizeDelta({0, pitch * static_cast<float>(Objects.size())});
    if (scrollRect)
        if (auto* empty = scrollRect->transform().Find("Empty")) {
            empty->object().SetActive(Objects.empty());
            empty->object().GetComponent<engine::Text>()->text = Texts::Inbox::NoConversations();
        }
}

}  // namespace game
