#include "game/social/inbox_request.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/chat_text.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/inbox.hpp"
#include "game/social/info_friend.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
namespace {
using nlohmann::json;

const json& Array(const json& list, const char* key) {
    static const json kEmpty = json::array();
    auto it = list.find(key);
    return it != list.end() && it->is_array() ? *it : kEmpty;
}

// A conversation's messages: an array of {"i"|"u": text}, or its JSON text.
std::optional<json> ReadMessages(const json& element) {
    json lines =
        element.is_string() ? json::parse(element.get<std::string>(), nullptr, false) : element;
    if (!lines.is_array()) return std::nullopt;
    json out = json::array();
    for (const json& line : lines) {
        if (!line.is_object() || line.size() != 1) continue;
        auto it = line.begin();
        if ((it.key() == "i" || it.key() == "u") && it->is_string()) out.push_back(line);
    }
    return out;
}

void Append(const std::string& id, const std::string& name, json messages, std::string time,
            bool seen, bool youSeen) {
    InboxRequest::IDs.push_back(id);
    InboxRequest::Names.push_back(name);
    InboxRequest::Messages.push_back(std::move(messages));
    InboxRequest::Times.push_back(std::move(time));
    InboxRequest::Seens.push_back(seen);
    InboxRequest::YouSeens.push_back(youSeen);
}
}  // namespace

InboxRequest::InboxRequest() : RpcHandler(kClassName) {}

InboxRequest& InboxRequest::Ensure(engine::World& world) {
    if (instance) return *instance;
    ParseSignIn();
    engine::Object* holder = world.CreateObject("Inbox Requests");
    holder->DontDestroyOnLoad();
    return holder->AddComponent<InboxRequest>();
}

void InboxRequest::Awake() {
    instance = this;
    CallbackCountNewInbox = nullptr;
    ParseSignIn();
    // The friend rows' chat button opens the chat from here on.
    InfoFriend::onInbox = &Inbox::OpenFor;
    auto calls = &droppedCalls;
    auto texts = [calls](const Arguments& a, size_t n) {
        bool ok = a.size() == n &&
                  std::all_of(a.begin(), a.end(), [](const json& v) { return v.is_string(); });
        if (!ok) ++*calls;
        return ok;
    };
    AddRpcOperation("NewMessages", [this, texts](const Arguments& a) {
        if (texts(a, 3)) NewMessages(a[0], a[1], a[2]);
    });
    AddRpcOperation("Seen", [this, texts](const Arguments& a) {
        if (texts(a, 2)) Seen(a[0], a[1]);
    });
}

void InboxRequest::OnDestroy() {
    if (instance.Get() != this) return;
    instance = nullptr;
    InfoFriend::onInbox = nullptr;
}

void InboxRequest::Update() {
    const std::string scene = object().world().ActiveSceneName();
    if (!registeredFor_ || scene != *registeredFor_) {
        SocketServer::AddClassRPC(*this);
        registeredFor_ = scene;
        menuBadge_ = nullptr;
    }
    if (scene == FriendRequest::kMenuScene) ShowMenuBadge();
}

// The menu's inbox entry carries the number of unread conversations.
void InboxRequest::ShowMenuBadge() {
    if (!menuBadge_) {
        engine::Object* entry = object().world().Find(kMenuEntry);
        auto* rect = entry ? entry->GetComponent<engine::RectTransform>() : nullptr;
        if (!rect) return;
        json look = engine::Resources::ReadJson("ui/inbox.json").value_or(json::object());
        const json& b = layout::Section(look, "menuBadge");
        engine::Vec2 size = layout::ReadVec2(b, "size", {22, 22});
        engine::Image& badge = engine::ui::CreateImage(
            *rect, "Unread", "", layout::ReadVec2(b, "position", {30, 24}), size);
        badge.color = layout::ReadColor(b, "color", {0.9f, 0.33f, 0.29f, 1});
        badge.raycastTarget = false;
        engine::Text& text =
            engine::ui::CreateText(badge.rect(), "Count", "", {0, 0}, size,
                                   static_cast<int>(layout::ReadFloat(b, "fontSize", 12)));
        text.alignment = engine::TextAnchor::MiddleCenter;
        text.raycastTarget = false;
        menuBadge_ = &badge;
        menuCount_ = &text;
    }
    menuBadge_->object().SetActive(CountNewInbox > 0);
    if (menuCount_) menuCount_->text = std::to_string(std::min(CountNewInbox, 99));
}

// --- the store

int InboxRequest::GetIndexOf(const std::string& ID) {
    auto it = std::find(IDs.begin(), IDs.end(), ID);
    return it == IDs.end() ? -1 : static_cast<int>(it - IDs.begin());
}

const json* InboxRequest::GetMessages(const std::string& ID) {
    int index = GetIndexOf(ID);
    return index < 0 ? nullptr : &Messages[index];
}

int InboxRequest::Open(const std::string& ID, const std::string& Name) {
    int index = GetIndexOf(ID);
    if (index >= 0) return index;
    Append(ID, Name, json::array(), "", false, false);
    return static_cast<int>(IDs.size()) - 1;
}

void InboxRequest::ParseSignIn() {
    if (isPaser) return;
    isPaser = true;
    const json& list = Library::JsonInboxList;
    if (!list.is_object()) return;
    const json &ids = Array(list, "UserID"), &names = Array(list, "Name"),
               &messages = Array(list, "Messages"), &times = Array(list, "Time"),
               &seen = Array(list, "Seen"), &youSeen = Array(list, "YouSeen");
    size_t count = std::min(
        {ids.size(), names.size(), messages.size(), times.size(), seen.size(), youSeen.size()});
    for (size_t i = 0; i < count; ++i) {
        auto lines = ReadMessages(messages[i]);
        if (!ids[i].is_string() || !names[i].is_string() || !lines || !seen[i].is_boolean() ||
            !youSeen[i].is_boolean() || !(times[i].is_string() || times[i].is_null()) ||
            GetIndexOf(ids[i]) >= 0) {
            ++droppedCalls;
            continue;
        }
        Append(ids[i], names[i], std::move(*lines),
               times[i].is_string() ? times[i].get<std::string>() : "", seen[i].get<bool>(),
               youSeen[i].get<bool>());
        if (!youSeen[i].get<bool>()) HandleCountNewMessage(ids[i], +1);
    }
    Library::JsonInboxList = nullptr;
}

void InboxRequest::Reset() {
    IDs.clear();
    Names.clear();
    Messages.clear();
    Times.clear();
    Seens.clear();
    YouSeens.clear();
    CheckNewMessages.clear();
    CountNewInbox = droppedCalls = 0;
    isPaser = false;
    CallbackCountNewInbox = nullptr;
}

void InboxRequest::HandleCountNewMessage(const std::string& ID, int value) {
    auto it = std::find(CheckNewMessages.begin(), CheckNewMessages.end(), ID);
    if (value > 0 && it == CheckNewMessages.end()) {
        CheckNewMessages.push_back(ID);
        ++CountNewInbox;
    } else if (value < 0 && it != CheckNewMessages.end()) {
        CheckNewMessages.erase(it);
        CountNewInbox = std::max(0, CountNewInbox - 1);
    } else {
        return;
    }
    ShowCount();
}

void InboxRequest::ShowCount() {
    if (CallbackCountNewInbox) CallbackCountNewInbox(CountNewInbox);
}

// --- requests

int InboxRequest::OnSeen(const std::string& FriendID) {
    int index = GetIndexOf(FriendID);
    if (index < 0) return -1;
    YouSeens[index] = true;
    HandleCountNewMessage(FriendID, -1);
    // Without a connection (a demo) the mark stays on this side.
    if (SocketServer::IsConnected()) SocketServer::QueryDatabase({{"FriendID", FriendID}}, "Seen");
    return index;
}

void InboxRequest::SendMessageToFriend(const std::string& FriendID, const std::string& content,
                                       Ended onEnd) {
    if (!SocketServer::IsConnected()) {
        if (onEnd) onEnd(false);
        MsgBox::Show(RequestFailure{RequestFailure::Reason::ConnectionLost, {}}.PlayerText(),
                     MsgboxButtons::OkError);
        return;
    }
    SocketServer::QueryDatabase(
        {{"FriendID", FriendID}, {"Message", content}}, "AddMessage",
        [onEnd](const std::string&) {
            if (onEnd) onEnd(true);
        },
        [FriendID, onEnd](const RequestFailure& failure) {
            engine::Log::Warn("inbox: a message to {} {}", FriendID, failure.Describe());
            if (onEnd) onEnd(false);
            MsgBox::Show(RefusalText(failure), MsgboxButtons::OkError);
        });
}

std::string InboxRequest::RefusalText(const RequestFailure& failure) {
    using Texts = Languages::Current;
    if (failure.reason == RequestFailure::Reason::Refused) {
        if (failure.code == chat::kNotFriends) return Texts::Inbox::NotFriends();
        if (failure.code == chat::kMessageTooLong) return Texts::Inbox::TooLong();
        if (failure.code == chat::kEmptyMessage) return Texts::Inbox::Empty();
        if (failure.code == chat::kTooManyMessages) return Texts::Inbox::TooFast();
    }
    return failure.PlayerText();
}

// --- pushed calls

void InboxRequest::NewMessages(const std::string& Name, const std::string& ID,
                               const std::string& Message) {
    // The server sends clean text; a message of another source is cleaned the same way.
    std::string text = chat::Clean(Message);
    if (ID.empty() || text.empty()) {
        ++droppedCalls;
        return;
    }
    int index = GetIndexOf(ID);
    if (index < 0) {
        Append(ID, Name, json::array(), "", false, false);
        index = static_cast<int>(IDs.size()) - 1;
    }
    Messages[index].push_back({{"u", text}});
    YouSeens[index] = false;
    HandleCountNewMessage(ID, +1);
    if (CallbackNewMessage) CallbackNewMessage(ID, text);
}

void InboxRequest::Seen(const std::string& ID, const std::string& Time) {
    int index = GetIndexOf(ID);
    if (index < 0) return;
    Seens[index] = true;
    Times[index] = chat::Clean(Time);
    if (CallbackSeen) CallbackSeen(ID);
}

}  // namespace game
