// Room and player properties of the room-service client: local changes,
// compare-and-set requests and the server's confirmations and refusals.
#include "engine/core/log.hpp"
#include "engine/net/room_client.hpp"

namespace engine::net {
namespace {
// Attempts are numbered from 1, so this is the total number of requests AddToRoomProperty makes,
// the first included, before it reports failure.
constexpr int kMaxPropertyRetries = 32;
}  // namespace

bool RoomClient::SetRoomProperties(const Table& changes, const Table* expected,
                                   std::function<void(bool)> done) {
    return SetProperties(0, &room_.properties, changes, expected, std::move(done));
}

// Outside a room only actor 0 without expected values is accepted, and that goes to the stored
// local player. In a room the actor has to be in players_.
bool RoomClient::SetPlayerProperties(int actor, const Table& changes, const Table* expected,
                                     std::function<void(bool)> done) {
    if (!InRoom()) {
        if (actor == 0 && !expected) return SetLocalPlayerProperties(changes);
        Log::Warn("room service: player properties set outside a room");
        return false;
    }
    auto it = players_.find(actor);
    if (it == players_.end()) {
        Log::Warn("room service: no player {} in the room", actor);
        return false;
    }
    return SetProperties(actor, &it->second.properties_, changes, expected, std::move(done));
}

bool RoomClient::SetLocalPlayerProperties(const Table& changes) {
    if (InRoom()) return SetPlayerProperties(self_, changes);
    // No answer will come for a change made outside a room, so it is applied and confirmed at once
    // under id 0, which SetProperties does not hand out.
    outsidePlayer_.properties_.ApplyLocal(0, changes);
    outsidePlayer_.properties_.ApplyConfirmed(changes, 0);
    return true;
}

// Shared path of both setters: target 0 is the room, any other number an actor. When it returns
// false nothing was sent and done is dropped uncalled.
bool RoomClient::SetProperties(int target, PropertyCache* cache, const Table& changes,
                               const Table* expected, std::function<void(bool)> done) {
    if (!InRoom()) {
        Log::Warn("room service: properties set outside a room");
        return false;
    }
    uint32_t id = nextRequestId_++;
    // Zero is skipped on wrap-around because OnPropsChanged uses it for "not our request".
    if (nextRequestId_ == 0) nextRequestId_ = 1;
    QueueMessage(msg::SetProperties{target, id, changes, expected != nullptr,
                                    expected ? *expected : Table{}});
    // Waits under its id until a confirmation, a refusal or LeaveRoomState takes it out.
    if (done) propertyCallbacks_[id] = std::move(done);
    if (expected) return true;  // applied when the hub says so
    Table changed = cache->ApplyLocal(id, changes);
    if (changed.empty()) return true;
    if (target == 0) {
        NotifyLater([changed](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
    } else {
        // The player is looked up when the notification runs, as it may have left by then; a
        // pointer taken now could dangle.
        NotifyLater([this, target, changed](RoomCallbacks& t) {
            if (const Player* player = FindPlayer(target))
                t.OnPlayerPropertiesUpdate(*player, changed);
        });
    }
    return true;
}

// Adds by compare-and-set: with 5 in the cache and a delta of 3 it expects 5 and asks for 8. If
// that is refused and the cache now reads 7, the next attempt expects 7 and asks for 10. The
// return value only says that the attempts began; done gets the outcome and the value last asked
// for, even on failure.
bool RoomClient::AddToRoomProperty(const std::string& key, int32_t delta,
                                   std::function<void(bool, int32_t)> done) {
    if (!InRoom()) return false;
    auto attempt = std::make_shared<std::function<void(int)>>();
    // The attempt holds itself only weakly; the pending answer holds it strongly, so
    // a client that goes away with an answer outstanding frees it.
    *attempt = [this, key, delta, done, self = std::weak_ptr(attempt)](int tries) {
        const Value& current = room_.properties.Get(key);
        int32_t value = current.Or<int32_t>(0) + delta;
        Table expected{{key, current}};
        SetRoomProperties({{key, Value(value)}}, &expected,
                          [this, attempt = self.lock(), done, value, tries](bool applied) {
                              if (applied || tries >= kMaxPropertyRetries || !InRoom()) {
                                  if (done) done(applied, value);
                                  return;
                              }
                              (*attempt)(tries + 1);
                          });
    };
    (*attempt)(1);
    return true;
}

void RoomClient::OnPropsChanged(const Bytes& p) {
    msg::PropsChanged m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    if (!InRoom()) return;
    // Request ids are counted per client, so another member's id may equal one of ours; it counts
    // only when this client is the sender.
    uint32_t own = m.sender == self_ ? m.requestId : 0;
    if (m.target == 0) {
        Table changed = room_.properties.ApplyConfirmed(m.changes, own);
        // A confirmation that changes nothing visible raises no update, but still answers its
        // request below.
        if (!changed.empty()) Notify([&](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
    } else if (auto it = players_.find(m.target); it != players_.end()) {
        Table changed = it->second.properties_.ApplyConfirmed(m.changes, own);
        int actor = m.target;
        if (!changed.empty())
            Notify([&](RoomCallbacks& t) {
                if (const Player* player = FindPlayer(actor))
                    t.OnPlayerPropertiesUpdate(*player, changed);
            });
    }
    if (own == 0) return;
    // Taken out of the map before the call, so it runs once and may itself start new requests.
    auto done = propertyCallbacks_.extract(own);
    if (!done.empty()) World::Guard("property callback", [&] { done.mapped()(true); });
}

void RoomClient::OnPropsRejected(const Bytes& p) {
    msg::PropsRejected m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    if (!InRoom()) return;
    // Stays null when the player has already left; the waiting callback is still told false.
    PropertyCache* cache = nullptr;
    if (m.target == 0)
        cache = &room_.properties;
    else if (auto it = players_.find(m.target); it != players_.end())
        cache = &it->second.properties_;
    if (cache) {
        // Withdrawing the refused change can alter the visible values again, so listeners are told
        // what changed.
        Table changed = cache->Reject(m.requestId);
        int actor = m.target;
        if (!changed.empty())
            Notify([&](RoomCallbacks& t) {
                if (actor == 0)
                    t.OnRoomPropertiesUpdate(changed);
                else if (const Player* player = FindPlayer(actor))
                    t.OnPlayerPropertiesUpdate(*player, changed);
            });
    }
    auto done = propertyCallbacks_.extract(m.requestId);
    if (!done.empty()) World::Guard("property callback", [&] { done.mapped()(false); });
}

}  // namespace engine::net
