#pragma once
// The friend store and its traffic with the game server. The store (friends and
// requests received, one entry per person in arrival order) is class-wide and
// lives for the whole run: filled once from the sign-in data, then kept current
// by replies and by the server's pushed calls "FriendRequest.Request",
// ".Accepted", ".Delete" and ".ChangedFriendStatus".
//
// One FriendRequest lives on a persistent object (Ensure), so pushed calls are
// heard in every scene: it registers again whenever the active scene changes.
// A request that arrives while the player is busy waits in ListRequest and is
// shown as a Yes/No box once the player is idle in the main menu.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "game/server/game_types.hpp"
#include "game/server/rpc_handler.hpp"
#include "game/server/socket_server.hpp"

namespace engine {
class World;
}

namespace game {

class FriendRequest : public engine::Component, public RpcHandler {
public:
    static constexpr const char* kClassName = "FriendRequest";
    static constexpr const char* kMenuScene = "New UI";

    // --- the store: six parallel lists
    static inline thread_local std::vector<std::string> Names, IDs;
    static inline thread_local std::vector<int> Exps, Ranks;
    static inline thread_local std::vector<bool> Accept;
    static inline thread_local std::vector<UserStatus> Statuses;
    static inline thread_local int CountFriendActive = 0;  // friends not offline
    static inline thread_local int FisrtCountRequest = 0;  // unanswered at sign-in
    static inline thread_local bool isParse = false;
    // Pushed calls and sign-in entries dropped because they were malformed.
    static inline thread_local int droppedCalls = 0;

    // Requests waiting to be shown, oldest first; two players may share a nickname.
    struct QueuedRequest {
        std::string Name, ID;
    };
    static inline thread_local std::deque<QueuedRequest> ListRequest;

    static inline thread_local engine::Ref<FriendRequest> instance;

    // Set by the friends panel while it is open.
    std::function<void()> CallbackReloadList;
    std::function<void(int delta)> CountRequest;
    // A request this player sent was accepted (Friends::OnAdded).
    std::function<void(const std::string& id, const std::string& name)> onAdded;

    // The run's FriendRequest, created on a persistent object when missing.
    static FriendRequest& Ensure(engine::World& world);

    // --- store queries
    static int IndexOf(const std::string& id);  // -1 when not listed
    static bool IsListed(const std::string& id) { return IndexOf(id) >= 0; }
    static bool IsFriend(const std::string& id);
    static int PendingCount();
    // Reads Library::JsonFriendList once per run (nothing without sign-in data).
    static void ParseSignIn();
    // Forgets the store (a new client on this thread).
    static void Reset();

    // --- requests
    void AddFriend(const std::string& id);
    // `onEnd` runs once the request has ended: true after the reply was applied,
    // false when none came (the player is told; the store is unchanged).
    using Ended = std::function<void(bool answered)>;
    void AcceptFriend(const std::string& id, Ended onEnd = nullptr);
    void DeleteFriend(const std::string& id, Ended onEnd = nullptr);

    // --- pushed calls
    void Request(const std::string& Name, const std::string& ID, int Exp, int Rank);
    void Accepted(const std::string& Name, const std::string& ID, int Exp, int Rank);
    void Delete(const std::string& ID);
    void ChangedFriendStatus(const std::string& ID, UserStatus newStatus);

    // The reply of AcceptFriend.
    void CallbackAcceptFriend(const std::string& data);
    // Removes every entry of `id`, keeping the counters right.
    void RemoveFromStore(const std::string& id);

    FriendRequest();
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    static void Append(const std::string& name, const std::string& id, int exp, int rank,
                       bool accepted, UserStatus status);
    // An entry turns from a pending request into a friend.
    void BecomeFriend(int index);
    void ShowRequestBox(const QueuedRequest& request);
    bool PlayerIsIdleInMenu() const;
    static SocketServer::FailureCallback FailurePath(std::string what, Ended onEnd);
    void Reload() const;
    void ChangeBadge(int delta) const;

    std::optional<std::string> registeredFor_;  // the scene this handler last registered in
};

}  // namespace game
