// Networked objects of the room-service client: network ids, networked creation
// and destruction, remote calls and the per-object state stream.
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/net/room_client.hpp"

namespace engine::net {
namespace {
// Compares sequence numbers across wraparound by the sign of their difference: 2 is newer than
// 4294967295 because the difference wraps to 3, while equal numbers are not newer. It holds as
// long as the two are less than 2^31 apart.
bool SequenceNewer(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}
}  // namespace

// Each actor numbers its objects within its own block, so clients can pick ids without asking the
// server. If a block held 1000 ids, actor 3 would use 3001 to 3999; number 0 is skipped. Returns 0
// when the whole block is taken.
int RoomClient::AllocateViewId() {
    for (int tries = 0; tries < kViewIdsPerActor - 1; ++tries) {
        int id = self_ * kViewIdsPerActor + nextViewNumber_;
        // Cycles through 1 to kViewIdsPerActor - 1. It advances after a successful pick too, so a
        // freed id is not reused until the others have had their turn.
        nextViewNumber_ = nextViewNumber_ % (kViewIdsPerActor - 1) + 1;
        if (!FindView(id)) return id;
    }
    return 0;
}

void RoomClient::Register(NetworkObject& view) {
    auto it = views_.find(view.viewId_);
    if (it != views_.end() && it->second && it->second.Get() != &view)
        Log::Warn("network id {} is used by '{}' and '{}'", view.viewId_, it->second->object().name,
                  view.object().name);
    // On a clash the newcomer takes over the id, and messages for it no longer reach the earlier
    // object.
    views_[view.viewId_] = Ref<NetworkObject>(&view);
}

void RoomClient::Unregister(NetworkObject& view) {
    auto it = views_.find(view.viewId_);
    // An object that lost its id to another must not erase the new holder's entry, so only its own
    // or a dead reference is removed.
    if (it != views_.end() && (!it->second || it->second.Get() == &view)) views_.erase(it);
}

// Null also covers an entry whose object is gone, so callers have to test the result even for ids
// they registered.
NetworkObject* RoomClient::FindView(int viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.Get();
}

Object* RoomClient::Spawn(const std::string& path, Vec3 position, float rotation, int viewId,
                          int owner, uint8_t group, ValueArray data) {
    // One batch around the template, so the components' Awake already sees the id and owner.
    world_.BeginBatch();
    // May return null; the batch is still closed below, and the caller receives the null.
    Object* root = world_.Instantiate(path, position, rotation);
    if (root) {
        NetworkObject* view = root->GetComponent<NetworkObject>();
        // A template without a NetworkObject gets one here, so it can still be addressed by id.
        if (!view) view = &root->AddComponent<NetworkObject>();
        view->viewId_ = viewId;
        view->owner_ = owner;
        view->creator_ = owner;
        view->group_ = group;
        view->data_ = std::move(data);
        // Marks the object as created through the room. Destroy, DestroyCreatedObjects and
        // OnDestroyed act only on objects with this mark, which leaves other registered views
        // alone.
        view->instantiated_ = true;
        // Needs viewId_ to be set, as that is the key, and comes before EndBatch so that FindView
        // already knows the object during Awake.
        Register(*view);
    }
    world_.EndBatch();
    return root;
}

Object* RoomClient::Instantiate(const std::string& path, Vec3 position, float rotation,
                                uint8_t group, ValueArray data) {
    if (!InRoom()) {
        Log::Warn("room service: networked creation of '{}' outside a room", path);
        return nullptr;
    }
    // Checked before an id is taken or anything is queued, so an unknown template is not announced
    // to the others.
    if (!Templates::Find(path)) {
        Log::Error("room service: no template '{}'", path);
        return nullptr;
    }
    int id = AllocateViewId();
    if (id == 0) {
        Log::Error("room service: this client has used all its network ids");
        return nullptr;
    }
    // Queued before Spawn: remote calls made by the new object's Awake then follow its creation in
    // the queue. The message takes a copy of data, which is moved away on the next line.
    QueueMessage(msg::Instantiate{id, path, position, rotation, group, data});
    return Spawn(path, position, rotation, id, self_, group, std::move(data));
}

bool RoomClient::Destroy(Object* object) {
    NetworkObject* view = object ? object->GetComponent<NetworkObject>() : nullptr;
    if (!view || !view->instantiated_) {
        Log::Warn("room service: destroy of an object that was not created through the room");
        return false;
    }
    // Outside a room there is nobody to tell and no ownership to check, so the object is only
    // destroyed locally.
    if (InRoom()) {
        if (view->owner_ != self_ && !IsMasterClient()) {
            Log::Warn("room service: only the owner or the master client destroys '{}'",
                      object->name);
            return false;
        }
        QueueMessage(msg::Destroy{view->viewId_});
    }
    Object::Destroy(object);
    return true;
}

bool RoomClient::DestroyAll() {
    // Also false outside a room, because IsMasterClient requires being in one.
    if (!IsMasterClient()) return false;
    QueueMessage(msg::DestroyAll{});
    DestroyCreatedObjects();
    return true;
}

void RoomClient::DestroyCreatedObjects() {
    // The loop walks views_ itself, so Object::Destroy must not lead to Unregister erasing the
    // current entry before the loop has moved on.
    for (auto& [id, ref] : views_)
        if (ref && ref->instantiated_) Object::Destroy(&ref->object());
}

void RoomClient::OnInstantiated(const Bytes& p) {
    msg::Instantiated m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    // A creation that arrives after the room was left is dropped without being counted as an
    // error.
    if (!InRoom()) return;
    // The id must be free, lie in the owner's block and not be number 0. With blocks of 1000,
    // owner 3 may bring 3001, but 4001 and 3000 are refused.
    if (FindView(m.viewId) || m.viewId / kViewIdsPerActor != m.owner ||
        m.viewId % kViewIdsPerActor == 0) {
        ++stats_.malformed;
        return;
    }
    if (!Templates::Find(m.path)) {
        // The old count is tested, so only the first missing template is logged while each one is
        // counted.
        if (stats_.missingTemplate++ == 0) Log::Error("room service: no template '{}'", m.path);
        return;
    }
    Spawn(m.path, m.position, m.rotation, m.viewId, m.owner, m.group, std::move(m.data));
}

void RoomClient::OnDestroyed(const Bytes& p) {
    msg::Destroyed m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    NetworkObject* view = FindView(m.viewId);
    // A view that was not created through the room is treated like an unknown id and stays.
    if (!view || !view->instantiated_) {
        ++stats_.unknownView;
        return;
    }
    Object::Destroy(&view->object());
}

void RoomClient::OnDestroyedAll(const Bytes& p) {
    msg::DestroyedAll m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    DestroyCreatedObjects();
}

// --- remote calls

void RoomClient::SendRpc(NetworkObject& view, const std::string& method, RpcTarget target,
                         int actor, ValueArray args) {
    if (!InRoom()) {
        Log::Warn("room service: remote call {} outside a room", method);
        return;
    }
    if (view.viewId_ == 0) {
        Log::Warn("room service: remote call {} on '{}', which has no network id", method,
                  view.object().name);
        return;
    }
    // A call addressed to this client runs at once and never enters the send queue.
    if (actor == self_) return RunLocally(view, method, args);
    RpcRoute route = RpcRoute::All;
    uint8_t flags = 0;
    // A nonzero actor overrides target; 0 means that target decides the route and flags.
    if (actor != 0) {
        route = RpcRoute::One;
    } else {
        switch (target) {
            case RpcTarget::All:
                break;
            case RpcTarget::AllBuffered:
                flags = kRpcBuffered;
                break;
            case RpcTarget::Others:
                route = RpcRoute::Others;
                break;
            case RpcTarget::OthersBuffered:
                route = RpcRoute::Others;
                flags = kRpcBuffered;
                break;
            case RpcTarget::AllViaServer:
                flags = kRpcViaServer;
                break;
            case RpcTarget::AllBufferedViaServer:
                flags = kRpcBuffered | kRpcViaServer;
                break;
        }
    }
    Bytes encoded = EncodeArray(args);
    // Queued before the local run, so calls made from inside the method go out after this one.
    QueueMessage(msg::Rpc{view.viewId_, method, static_cast<uint8_t>(route), actor, flags,
                          ServerMillis(), RawArray{encoded}});
    // Others leaves this client out. A call marked kRpcViaServer is not run here either; it runs
    // on this client only when it arrives through OnRpcEvent.
    if (route == RpcRoute::All && !(flags & kRpcViaServer)) RunLocally(view, method, args);
}

void RoomClient::RunLocally(NetworkObject& view, const std::string& method,
                            const ValueArray& args) {
    MessageInfo info{self_, ServerTime()};
    // Stays Done if RunRpc does not return normally, so such a call is counted neither as an
    // unknown method nor as bad arguments.
    InvokeResult result = InvokeResult::Done;
    World::Guard("remote call", [&] { result = view.RunRpc(method, args, info); });
    if (result != InvokeResult::Done)
        Log::Warn("remote call {} on '{}': {}", method, view.object().name,
                  result == InvokeResult::UnknownMethod ? "no such method" : "wrong arguments");
    CountInvoke(result);
}

void RoomClient::CountInvoke(InvokeResult result) {
    if (result == InvokeResult::UnknownMethod) ++stats_.unknownMethod;
    if (result == InvokeResult::BadArguments) ++stats_.badArguments;
}

template <typename M>
NetworkObject* RoomClient::DecodeViewMessage(const Bytes& p, M& m, RawArray M::*array,
                                             ValueArray& values) {
    // The order matters: the array's bytes are part of m and can be read only after m itself has
    // been decoded.
    if (!Decode(p, m) || !DecodeArray((m.*array).bytes, values)) {
        ++stats_.malformed;
        return nullptr;
    }
    NetworkObject* view = FindView(m.viewId);
    if (!view) ++stats_.unknownView;
    return view;
}

void RoomClient::OnRpcEvent(const Bytes& p) {
    msg::RpcEvent m;
    ValueArray args;
    NetworkObject* view = DecodeViewMessage(p, m, &msg::RpcEvent::args, args);
    if (!view) return;
    // The time is the sender's server time in seconds: 12346 ms becomes 12.346. Unlike RunLocally,
    // a failed call is only counted here, not logged.
    MessageInfo info{m.sender, static_cast<double>(m.sentMillis) / 1000.0};
    InvokeResult result = InvokeResult::Done;
    World::Guard("remote call", [&] { result = view->RunRpc(m.method, args, info); });
    CountInvoke(result);
}

// --- state stream

void RoomClient::SendStateStreams() {
    if (players_.size() < 2) return;  // nobody to read it
    for (auto& [id, ref] : views_) {
        NetworkObject* view = ref.Get();
        // Only enabled objects that this client owns and that have something observed are
        // streamed; OnStateEvent refuses state from anyone but the owner.
        if (!view || !view->IsMine() || !view->HasObserved() || !view->IsActiveAndEnabled())
            continue;
        ValueArray segments;
        World::Guard("state write", [&] { segments = view->WriteState(); });
        Bytes encoded = EncodeArray(segments);
        // Sent with reliable off, since a lost state is replaced by the next one. The sequence
        // number grows per object and lets receivers discard late arrivals.
        Queue(Encode(msg::State{id, ++view->sentSequence_, ServerMillis(), RawArray{encoded}}),
              false);
    }
}

void RoomClient::OnStateEvent(const Bytes& p) {
    msg::StateEvent m;
    ValueArray segments;
    NetworkObject* view = DecodeViewMessage(p, m, &msg::StateEvent::segments, segments);
    if (!view) return;
    // State still under way from a previous owner after ownership has changed ends here as well.
    if (view->OwnerActorNr() != m.sender) {
        ++stats_.badState;
        return;
    }
    // Lossy and unordered: only what is newer than the last read counts.
    if (view->hasRead_ && !SequenceNewer(m.sequence, view->readSequence_)) {
        ++stats_.staleState;
        return;
    }
    // Recorded before the read, so a state that fails to fit is not accepted again under the same
    // number. The first state is taken whatever its sequence, as there is nothing to compare it
    // with.
    view->hasRead_ = true;
    view->readSequence_ = m.sequence;
    MessageInfo info{m.sender, static_cast<double>(m.sentMillis) / 1000.0};
    bool ok = true;
    World::Guard("state read", [&] { ok = view->ReadState(segments, info); });
    if (!ok) ++stats_.badState;
}

}  // namespace engine::net
