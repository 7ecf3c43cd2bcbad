// Remote copies of a fighter. The owner streams its position and facing and sends
// a liveness call twice a second; a copy moves towards the last reported position
// at a speed that grows with the message's age, jumps when an axis falls too far
// behind, and tells the match director when its owner has gone silent.
#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fight_director.hpp"

namespace game {

using engine::Vec2;
using engine::Vec3;
using engine::net::MessageInfo;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using engine::net::RpcTarget;

namespace {

constexpr float kRequestInterval = 0.5f;   // seconds between the owner's liveness calls
constexpr float kVerticalSlowdown = 2.5f;  // the copy catches up vertically this much slower

}  // namespace

void Controller::SetUpSync() {
    NetworkObject* view = View();
    if (!view) return;
    view->Observe(*this);
    // Only the owner speaks for its fighter: a call from anybody else would keep a
    // silent owner counted alive.
    view->RegisterRpc("RequestCallback",
                      [alive = engine::Ref<Controller>(this)](const MessageInfo& info) {
                          if (!alive) return;
                          NetworkObject* v = alive->View();
                          if (v && info.sender == v->OwnerActorNr()) alive->RequestCallback();
                      });
}

// --- the owner

void Controller::WriteState(engine::net::StateWriter& writer) {
    writer.Write(Position2());
    writer.Write(ScaleX());
}

engine::Routine Controller::CheckRequset() {
    auto* client = object().world().TryGet<RoomClient>();
    while (client && client->InRoom() && !EndGame) {
        if (NetworkObject* view = View()) view->RPC("RequestCallback", RpcTarget::Others);
        co_await engine::Wait(kRequestInterval);
    }
}

// --- a remote copy

void Controller::ReadState(engine::net::StateReader& reader, const MessageInfo& info) {
    Vec2 position;
    float scaleX = 1;
    if (!reader.Read(position) || !reader.Read(scaleX) || IsLocallyDriven()) return;
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(scaleX)) {
        if (!warnedBadState_)
            engine::Log::Warn("fighter '{}': dropped a state message with the position ({}, {})",
                              object().name, position.x, position.y);
        warnedBadState_ = true;
        return;
    }
    FisrtGet = true;
    RestartLivenessWait();
    // A clock estimate a little off can make a fresh message look sent in the
    // future; it counts as new rather than slowing (or reversing) the copy.
    float age = static_cast<float>(std::max(0.0, NetworkTime() - info.sentServerTime));
    SpeedMove = SpeedSync + SpeedSync * age;
    TargetPosition = position;
    SetScaleX(scaleX);
}

void Controller::RequestCallback() {
    if (IsLocallyDriven()) return;
    RestartLivenessWait();
}

// One wait per copy: the running one is stopped before the next starts.
void Controller::RestartLivenessWait() {
    StopCoroutine(WaitNextRequst);
    WaitNextRequst = StartCoroutine(WaitNextRequest());
}

engine::Routine Controller::WaitNextRequest() {
    CheckRequestData = true;
    if (network) network->StopWaitingEnemy();
    co_await engine::Wait(TimeOutRequest);
    NotRequestData();
}

// The copy stops, and jumps to its owner's position at the next message.
void Controller::NotRequestData() {
    if (network) network->StartWaitingEnemy(View());
    CheckRequestData = false;
    AutoTeleport = 0;
}

void Controller::CloneMovement() {
    if (isCheckMoving) {
        if (TargetPosition == DefTargetPosition) return;
        isCheckMoving = false;
    }
    if (!CheckRequestData) return;
    Vec3 p = transform().Position();
    if (std::fabs(p.x - TargetPosition.x) >= AutoTeleport) p.x = TargetPosition.x;
    if (std::fabs(p.y - TargetPosition.y) >= AutoTeleport) p.y = TargetPosition.y;
    float step = SpeedMove * engine::Time::DeltaTime();
    p.x = engine::mathf::MoveTowards(p.x, TargetPosition.x, step);
    p.y = engine::mathf::MoveTowards(p.y, TargetPosition.y, step / kVerticalSlowdown);
    p.z = 0;
    transform().SetPosition(p);
    if (AutoTeleport == 0) AutoTeleport = DefAutoTeleport;
}

void Controller::UnlockPosition(float X) {
    if (IsMine()) return;
    // A broken x from the wire still ends the lock; the stream then brings the target.
    if (std::isfinite(X)) TargetPosition = {X, transform().Position().y};
    LockPosition = false;
}

}  // namespace game
