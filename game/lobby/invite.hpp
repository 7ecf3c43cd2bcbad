#pragma once
// Invitations into a custom room. The room's master invites an online friend
// from the friend list; the friend answers a Yes/No box; on Yes it waits up to
// 5 s for the room's name and joins the room as a guest. The invitation, the
// answer and the room's name are relayed calls through the game server; only
// the join itself uses the room service.
//
// Lives in the main menu scene from its start (Invite::Create), so an
// invitation reaches a player on any screen of the menu. Its joining cover is
// assets/ui/invite.json.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/net/room_client.hpp"
#include "game/lobby/room_manager.hpp"
#include "game/server/game_types.hpp"
#include "game/server/rpc_handler.hpp"

namespace engine {
class Object;
class World;
}  // namespace engine

namespace game {

class Invite : public engine::net::RoomCallbacksComponent, public RpcHandler {
public:
    static constexpr const char* kLayout = "ui/invite.json";
    static constexpr float kWaitSeconds = 5;
    // An accepted friend holds a place in the room this long while it comes in.
    static constexpr float kHoldPlaceSeconds = 10;
    static constexpr size_t kMaxRoomName = 64;

    static inline thread_local Invite* instance = nullptr;

    Invite() : RpcHandler("Invite") {}

    // --- hooks the main menu installs: the friend row's "Invite" button, and
    // the room screens opened for a guest on its way in (closed again when it
    // does not get in).
    static inline thread_local std::function<void(const std::string& id, bool usable)>
        setInviteButton;
    static inline thread_local std::function<void()> openRoomScreens;
    static inline thread_local std::function<void()> closeRoomScreens;

    engine::Ref<engine::Object> loading;
    bool WaitingJoinRoom = false;
    std::vector<std::string> IDs;
    Modes mode = Modes::_1vs1;

    // On its own object and canvas (the joining cover), in the current scene.
    static Invite& Create(engine::World& world);

    // The friend row's "Invite".
    void OnInvite(const std::string& FriendID);
    // Whether the friend list offers "Invite" for this friend (its presence aside).
    bool CanInvite(const std::string& FriendID) const;

    // --- pushed calls
    void InviteRequest(const std::string& FriendID, const std::string& Name);
    void CallbackAccepted(const std::string& FriendID);
    void CallbackDeclined(const std::string& FriendID);
    void CallbackCanJoinCustomRoom(const std::string& NameRoom, int ValueOfMode);
    void CallbackCantJoinCustomRoom();

    void StopAutoCancel();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnConnectedToMaster() override;
    void OnJoinRoomFailed(engine::net::RoomError code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnPlayerEnteredRoom(const engine::net::Player& player) override;
    void OnPlayerLeftRoom(const engine::net::Player& player) override;
    void OnLeftRoom() override;
    void OnPlayerPropertiesUpdate(const engine::net::Player& player,
                                  const engine::net::Table& changed) override;
    void OnDisconnected(engine::net::DisconnectCause cause) override;

private:
    engine::net::RoomClient& Client() const;
    bool IsCustomMaster() const;
    void Send(const std::string& target, const char* method, std::vector<nlohmann::json> args);
    void ChangeStatus(UserStatus status);
    void Answer(const std::string& inviter, bool yes);
    // Drops a friend from the invited ones, whose row offers "Invite" again.
    void Forget(const std::string& FriendID);
    // Ends the wait for a room that did not come, telling the player why.
    void GiveUp(const std::string& text);
    int PlacesHeld();
    void RegisterCalls();
    void JoinWaitingRoom();
    engine::Routine AutoCancel();

    engine::RoutineHandle wait_;
    std::string inviter_;                 // whose room this player waits for
    bool joining_ = false;                // a join by name is under way
    std::string roomToJoin_;              // joined once the room service is ready
    bool guestSetUp_ = false;             // the room screen has been set up for this join
    bool gaveUp_ = false;                 // the wait ended without a room
    std::map<std::string, double> held_;  // accepted friends not yet in, by when they accepted
};

}  // namespace game
