#pragma once
// The chat store and its traffic with the game server. The store (one entry
// per conversation, sign-in order followed by new ones) is class-wide and lives
// for the whole run: filled once from the sign-in data, then kept current by
// the server's pushed calls "InboxRequest.NewMessages" and "InboxRequest.Seen"
// and by what this player sends. A conversation is always found by the other
// player's id, never by a remembered index.
//
// One InboxRequest lives on a persistent object (Ensure), so messages that come
// during a match are counted too; it registers again whenever the scene changes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "game/server/rpc_handler.hpp"

namespace engine {
class Image;
class Text;
class World;
}  // namespace engine

namespace game {

struct RequestFailure;

class InboxRequest : public engine::Component, public RpcHandler {
public:
    static constexpr const char* kClassName = "InboxRequest";

    // --- the store: parallel lists, one entry per conversation
    static inline thread_local std::vector<std::string> IDs, Names;
    static inline thread_local std::vector<nlohmann::json> Messages;  // [{"i"|"u": text}, ...]
    static inline thread_local std::vector<std::string> Times;  // the other's last read, as sent
    static inline thread_local std::vector<bool> Seens;         // the other read this player's
    static inline thread_local std::vector<bool> YouSeens;      // this player read the other's
    static inline thread_local std::vector<std::string> CheckNewMessages;  // unread conversations
    static inline thread_local int CountNewInbox = 0;
    static inline thread_local bool isPaser = false;
    // Pushed calls and sign-in entries dropped because they were malformed.
    static inline thread_local int droppedCalls = 0;
    // Redraws the unread counter (the inbox list, the menu's badge).
    static inline thread_local std::function<void(int count)> CallbackCountNewInbox;

    static inline thread_local engine::Ref<InboxRequest> instance;

    // Set by the chat view while it is open.
    std::function<void(const std::string& id)> CallbackSeen;
    std::function<void(const std::string& id, const std::string& text)> CallbackNewMessage;

    // The run's InboxRequest, created on a persistent object when missing.
    static InboxRequest& Ensure(engine::World& world);

    // --- the store
    static int GetIndexOf(const std::string& ID);  // -1 when there is no conversation
    static const nlohmann::json* GetMessages(const std::string& ID);
    // The conversation of `ID`, appended (no messages, nothing seen) when missing.
    static int Open(const std::string& ID, const std::string& Name);
    // Reads Library::JsonInboxList once per run (nothing without sign-in data).
    static void ParseSignIn();
    // Forgets the store (a new client on this thread).
    static void Reset();
    // Counts a conversation as unread (+1) or read (-1); a conversation counts once.
    static void HandleCountNewMessage(const std::string& ID, int value);

    // --- requests
    // Marks the conversation as read and tells the server; -1 (nothing sent)
    // for an id that has no conversation.
    int OnSeen(const std::string& FriendID);
    // Sends a message; `onEnd` learns whether the server took it (when not, the
    // player is told why). The conversation itself is the caller's to update.
    using Ended = std::function<void(bool sent)>;
    void SendMessageToFriend(const std::string& FriendID, const std::string& content,
                             Ended onEnd = nullptr);
    // The localised text telling the player why a message was not sent.
    static std::string RefusalText(const RequestFailure& failure);

    // --- pushed calls
    void NewMessages(const std::string& Name, const std::string& ID, const std::string& Message);
    void Seen(const std::string& ID, const std::string& Time);

    InboxRequest();
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // The main menu's inbox entry, found by its name.
    static constexpr const char* kMenuEntry = "Bt Inbox";
    static void ShowCount();
    void ShowMenuBadge();
    std::optional<std::string> registeredFor_;
    engine::Ref<engine::Image> menuBadge_;
    engine::Ref<engine::Text> menuCount_;
};

}  // namespace game
