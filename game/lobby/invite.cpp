/*
 * Runs both ends of a custom-room invitation on one component, each step on one client triggering
 * the next on the other. The inviter's side goes from OnInvite to CallbackAccepted, with IDs
 * recording who was asked and held_ who is on the way in. The invited side goes from InviteRequest
 * through Answer and CallbackCanJoinCustomRoom to JoinWaitingRoom, and OnJoinedRoom and
 * OnPlayerPropertiesUpdate finish it. WaitingJoinRoom spans that whole wait, while joining_ covers
 * just the part after a room name arrived. Failures and the timeout end in GiveUp, which undoes
 * the waiting state.
 */
#include "game/lobby/invite.hpp"

#include <algorithm>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "game/lobby/call_arguments.hpp"
#include "game/lobby/custom.hpp"
#include "game/lobby/play_mode.hpp"
#include "game/match/end_match.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/widgets.hpp"

namespace game {

using engine::Log;
using engine::net::Player;
using engine::net::RoomClient;
using nlohmann::json;
using Texts = Languages::Current;
using namespace layout;

Invite& Invite::Create(engine::World& world) {
    // A layout that cannot be read becomes an empty object, so the defaults given below apply.
    json look = engine::Resources::ReadJson(kLayout).value_or(json::object());
    world.BeginBatch();
    engine::Canvas& canvas = engine::Canvas::Create(world, "Invite Canvas");
    canvas.sortingOrder = static_cast<int>(ReadFloat(look, "sortingOrder", 70));
    Invite& invite = canvas.object().AddComponent<Invite>();
    invite.loading = &widgets::LoadingCover(canvas.rect(), look);
    world.EndBatch();
    return invite;
}

// --- life

void Invite::Awake() {
    instance = this;
    IDs.clear();
    // The result screen frees a custom room's slot of a leaver through the lobby.
    EndMatch::onClearPlayer = [](const Player& player) { RoomManager::ClearPlayer(player); };
    RegisterCalls();
}

void Invite::Start() {
    if (SocketServer::IsConnected()) SocketServer::AddClassRPC(*this);
}

void Invite::OnDestroy() {
    // An Invite made later may already have taken over the pointer, so it is cleared only while it
    // still names this one.
    if (instance == this) instance = nullptr;
}

void Invite::RegisterCalls() {
    auto dropped = [](const char* call) { Log::Warn("invite: dropped a malformed {}", call); };
    // The handlers outlive this function, so they copy the local helper; each checks its arguments
    // before the real method sees them.
    AddRpcOperation("InviteRequest", [=, this](const Arguments& a) {
        auto id = ArgText(a, 0), name = ArgText(a, 1);
        if (!id || !name) return dropped("InviteRequest");
        InviteRequest(*id, *name);
    });
    AddRpcOperation("CallbackAccepted", [=, this](const Arguments& a) {
        if (auto id = ArgText(a, 0)) return CallbackAccepted(*id);
        dropped("CallbackAccepted");
    });
    AddRpcOperation("CallbackDeclined", [=, this](const Arguments& a) {
        if (auto id = ArgText(a, 0)) return CallbackDeclined(*id);
        dropped("CallbackDeclined");
    });
    AddRpcOperation("CallbackCanJoinCustomRoom", [=, this](const Arguments& a) {
        auto name = ArgText(a, 0);
        // This number is the room's player limit, which the receiver reads as the mode.
        auto slot = ArgNumber(a, 1);
        if (!name || !slot) return dropped("CallbackCanJoinCustomRoom");
        CallbackCanJoinCustomRoom(*name, *slot);
    });
    AddRpcOperation("CallbackCantJoinCustomRoom",
                    [this](const Arguments&) { CallbackCantJoinCustomRoom(); });
}

RoomClient& Invite::Client() const {
    return RoomClient::Of(object().world());
}

bool Invite::IsCustomMaster() const {
    return PlayMode::instance && PlayMode::instance->inCustomRoom && Client().IsMasterClient();
}

void Invite::Send(const std::string& target, const char* method, std::vector<json> args) {
    if (target.empty() || !SocketServer::IsConnected()) return;
    // The prefix matches the name given to RpcHandler in the constructor, so the call reaches the
    // Invite on the other client.
    SocketServer::RPC(target, std::string("Invite.") + method, args);
}

void Invite::ChangeStatus(UserStatus status) {
    if (SocketServer::IsConnected()) SocketServer::ChangeUserStatus(status);
}

// --- the inviter

bool Invite::CanInvite(const std::string& FriendID) const {
    return IsCustomMaster() && std::find(IDs.begin(), IDs.end(), FriendID) == IDs.end();
}

// The friend is recorded before the request goes out, because CallbackAccepted ignores anyone not
// in IDs. A second press does nothing while the first invitation stands.
void Invite::OnInvite(const std::string& FriendID) {
    if (!CanInvite(FriendID)) return;
    if (setInviteButton) setInviteButton(FriendID, false);
    IDs.push_back(FriendID);
    Send(FriendID, "InviteRequest", {UserInfomation::UserID, UserInfomation::UserName});
}

void Invite::CallbackDeclined(const std::string& FriendID) {
    Forget(FriendID);
}

// Friends who accepted and are on their way count as in the room, so two
// acceptances that cross cannot both be sent into its last place.
int Invite::PlacesHeld() {
    double now = engine::Time::UnscaledNow();
    // A hold older than 10 seconds lapses, so a friend who accepted but never arrived does not
    // block the place for good. Expiry happens only when the places are counted.
    std::erase_if(held_,
                  [now](const auto& entry) { return now - entry.second > kHoldPlaceSeconds; });
    return static_cast<int>(held_.size());
}

void Invite::CallbackAccepted(const std::string& FriendID) {
    // Only an answer to an invitation this client sent.
    if (std::find(IDs.begin(), IDs.end(), FriendID) == IDs.end()) return;
    const auto* room = Client().CurrentRoom();
    // With a limit of 4, two players in and one place held, 4 < 2 + 1 + 1 is false and the friend
    // gets the room. The next to accept meets 4 < 2 + 2 + 1 and is refused.
    if (!room || !IsCustomMaster() || room->maxPlayers < room->playerCount + PlacesHeld() + 1) {
        Send(FriendID, "CallbackCantJoinCustomRoom", {});
        // Not in, so free to be asked again once there is a place.
        Forget(FriendID);
        return;
    }
    held_[FriendID] = engine::Time::UnscaledNow();
    Send(FriendID, "CallbackCanJoinCustomRoom", {room->name, room->maxPlayers});
}

void Invite::OnPlayerEnteredRoom(const Player& player) {
    // The player now counts in the room itself, so keeping the hold would count them twice. The ID
    // stays in IDs, so they cannot be invited again while inside.
    held_.erase(player.Get("ID").Or<std::string>(""));
}

void Invite::OnPlayerLeftRoom(const Player& player) {
    Forget(player.Get("ID").Or<std::string>(""));
}

void Invite::OnLeftRoom() {
    // With the list empty, late answers to invitations for the old room are ignored.
    IDs.clear();
    held_.clear();
}

// Unknown IDs change nothing, so leavers and refusals from players who were not invited do not
// touch the friend row.
void Invite::Forget(const std::string& FriendID) {
    auto it = std::find(IDs.begin(), IDs.end(), FriendID);
    if (it == IDs.end()) return;
    IDs.erase(it);
    held_.erase(FriendID);
    if (setInviteButton) setInviteButton(FriendID, true);
}

// --- the invited player

void Invite::InviteRequest(const std::string& FriendID, const std::string& Name) {
    // Here the request is dropped without an answer, and the friend stays in the inviter's IDs.
    if (SocketServer::Status() != UserStatus::Online || WaitingJoinRoom || Client().InRoom())
        return;
    // Another question is open: say no rather than leave the inviter waiting.
    if (MsgBox::isShowing) return Send(FriendID, "CallbackDeclined", {UserInfomation::UserID});
    // The box may be answered after this component is gone, so the callback checks the reference
    // first.
    engine::Ref<Invite> self(this);
    MsgBox::Show(Name + Texts::MsgBox::InviteCustom(), MsgboxButtons::YesOrNo,
                 [self, FriendID](bool yes) {
                     if (self) self->Answer(FriendID, yes);
                 });
}

void Invite::Answer(const std::string& inviter, bool yes) {
    if (!yes) return Send(inviter, "CallbackDeclined", {UserInfomation::UserID});
    ChangeStatus(UserStatus::Busy);
    Send(inviter, "CallbackAccepted", {UserInfomation::UserID});
    inviter_ = inviter;
    if (loading) loading->SetActive(true);
    WaitingJoinRoom = true;
    joining_ = guestSetUp_ = gaveUp_ = false;
    // A timer left from an earlier wait would otherwise cut this one short.
    StopCoroutine(wait_);
    wait_ = StartCoroutine(AutoCancel());
}

engine::Routine Invite::AutoCancel() {
    co_await engine::WaitRealtime(kWaitSeconds);
    // A join under way when the time is up decides by its own outcome.
    co_await engine::WaitUntil([this] { return !joining_; });
    // A successful join has already cleared WaitingJoinRoom, so nothing is left to cancel.
    if (!WaitingJoinRoom || Client().InRoom()) co_return;
    wait_ = {};  // this routine is ending; nothing is left to stop
    GiveUp(Texts::MsgBox::RoomError());
}

void Invite::StopAutoCancel() {
    StopCoroutine(wait_);
    WaitingJoinRoom = false;
}

// Clearing roomToJoin_ keeps a later connection from starting the abandoned join, and gaveUp_ lets
// OnJoinedRoom leave a room that is entered too late.
void Invite::GiveUp(const std::string& text) {
    StopAutoCancel();
    joining_ = false;
    roomToJoin_.clear();
    gaveUp_ = true;
    if (loading) loading->SetActive(false);
    ChangeStatus(UserStatus::Online);
    if (closeRoomScreens) closeRoomScreens();
    MsgBox::Show(text, MsgboxButtons::OkError);
}

void Invite::CallbackCanJoinCustomRoom(const std::string& NameRoom, int ValueOfMode) {
    // The first usable answer wins; repeats during the join are ignored.
    if (!WaitingJoinRoom || joining_) return;
    bool known = ValueOfMode == static_cast<int>(Modes::_1vs1) ||
                 ValueOfMode == static_cast<int>(Modes::_2vs2);
    if (!known || NameRoom.empty() || NameRoom.size() > kMaxRoomName) {
        Log::Warn("invite: a room answer that cannot be used ({} players)", ValueOfMode);
        // The wait goes on after an unusable answer, so AutoCancel still ends it.
        return;
    }
    // The room screens are there before the join, so the room's notices find them.
    Custom::openQuietly = true;
    if (openRoomScreens) openRoomScreens();
    // The flag is lowered at once so that it affects this opening alone.
    Custom::openQuietly = false;
    mode = static_cast<Modes>(ValueOfMode);
    RoomManager::mode = mode;
    if (PlayMode::instance) {
        PlayMode::instance->mode = mode;
        if (PlayMode::instance->rooms) PlayMode::instance->rooms->inCustomRoom = true;
    }
    if (Custom::instance) Custom::instance->isMaster = false;
    // Set before the join is requested, since the outcome callbacks ignore joins without it; it
    // also makes AutoCancel wait.
    joining_ = true;
    roomToJoin_ = NameRoom;
    // The room service may still be on its way (it connects with the room
    // screens in a direct run, or after leaving a room): the join waits for it.
    if (Client().IsConnectedAndReady()) JoinWaitingRoom();
}

void Invite::JoinWaitingRoom() {
    // Taking the name out empties roomToJoin_, so a later OnConnectedToMaster does not join a
    // second time.
    std::string name = std::exchange(roomToJoin_, {});
    if (!Client().JoinRoom(name)) GiveUp(Texts::MsgBox::RoomCanceled());
}

void Invite::OnConnectedToMaster() {
    if (joining_ && !roomToJoin_.empty()) JoinWaitingRoom();
}

void Invite::CallbackCantJoinCustomRoom() {
    if (!WaitingJoinRoom || joining_) return;
    GiveUp(Texts::MsgBox::FullRoom());
}

// --- the join's outcome

void Invite::OnJoinRoomFailed(engine::net::RoomError, const std::string& message) {
    if (!joining_) return;
    Log::Info("invite: the room could not be joined: {}", message);
    GiveUp(Texts::MsgBox::RoomCanceled());
}

void Invite::OnDisconnected(engine::net::DisconnectCause) {
    // WaitingJoinRoom stays true during the join as well, so a lost connection ends either stage.
    if (WaitingJoinRoom) GiveUp(Texts::MsgBox::RoomCanceled());
}

void Invite::OnJoinedRoom() {
    if (!joining_) {
        // A room this player came into after giving up waiting for it is left.
        if (gaveUp_ && !WaitingJoinRoom &&
            !(PlayMode::instance && PlayMode::instance->inCustomRoom)) {
            gaveUp_ = false;
            Client().LeaveRoom();
        }
        return;
    }
    joining_ = false;
    // Slot entries from a previous room must not carry over into this one.
    if (Custom::instance) Custom::instance->IndexOfIDs.clear();
    StopAutoCancel();
    if (PlayMode::instance) PlayMode::instance->inCustomRoom = true;
}

void Invite::OnPlayerPropertiesUpdate(const Player& player, const engine::net::Table& changed) {
    // The master has given this player its team slot: the guest's room screen.
    if (guestSetUp_ || !player.IsLocal() || !changed.contains("I") || !PlayMode::instance ||
        !PlayMode::instance->inCustomRoom || Client().IsMasterClient() || !Custom::instance)
        return;
    // Later changes to "I" in the same room do not set the screen up again; Answer resets the flag
    // for the next invitation. The cover stays up until this point because being in the room does
    // not yet give the guest a slot.
    guestSetUp_ = true;
    Custom::instance->OnClientJoinedRoom();
    if (loading) loading->SetActive(false);
}

}  // namespace game
