/*
 * Gives a world object its network side: who controls it, remote calls looked up by name, and the
 * state of its observed components packed into segments. Awake registers an object that has a
 * scene id with the RoomClient, and OnDestroy takes it out again. WriteState and ReadState match
 * segments to observers by position alone, so both ends need the same live observers in the same
 * order.
 */
#include "engine/net/network_object.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"

namespace engine::net {

RoomClient* NetworkObject::Client() const {
    return object().world().TryGet<RoomClient>();
}

// A scene object follows the current master client, so its owner can change without a write here;
// 0 means no client or no master.
int NetworkObject::OwnerActorNr() const {
    if (!IsSceneObject()) return owner_;
    RoomClient* client = Client();
    const Player* master = client ? client->MasterClient() : nullptr;
    return master ? master->ActorNumber() : 0;
}

// Without a joined room nothing is owned locally, not even scene objects.
bool NetworkObject::IsMine() const {
    if (refuseOwner || viewId_ == 0) return false;
    RoomClient* client = Client();
    if (!client || !client->InRoom()) return false;
    if (IsSceneObject()) return client->IsMasterClient();
    return owner_ == client->LocalActorNumber();
}

void NetworkObject::SetHandler(const std::string& name, Handler handler) {
    if (rpcs_.count(name))
        Log::Warn("'{}' registers the remote call {} again", object().name, name);
    rpcs_[name] = std::move(handler);
}

void NetworkObject::SendRpc(const std::string& method, RpcTarget target, int actor,
                            ValueArray args) {
    RoomClient* client = Client();
    if (!client) {
        Log::Warn("remote call {} on '{}' without a room client", method, object().name);
        return;
    }
    client->SendRpc(*this, method, target, actor, std::move(args));
}

// The result separates a name with no handler from a handler that returned false for its
// arguments.
InvokeResult NetworkObject::RunRpc(const std::string& method, const ValueArray& args,
                                   const MessageInfo& info) {
    auto it = rpcs_.find(method);
    if (it == rpcs_.end()) return InvokeResult::UnknownMethod;
    // Copied: the handler may register or unregister methods of this object.
    Handler handler = it->second;
    return handler(args, info) ? InvokeResult::Done : InvokeResult::BadArguments;
}

bool NetworkObject::HasObserved() const {
    for (const auto& [ref, observer] : observed_)
        if (ref) return true;
    return false;
}

ValueArray NetworkObject::WriteState() {
    ValueArray segments;
    for (auto& [ref, observer] : observed_) {
        // An entry whose ref is gone adds no segment, not an empty one: three entries with one
        // gone give two segments.
        if (!ref) continue;
        StateWriter writer;
        observer->WriteState(writer);
        segments.emplace_back(std::move(writer.Values()));
    }
    return segments;
}

bool NetworkObject::ReadState(const ValueArray& segments, const MessageInfo& info) {
    size_t live = 0;
    for (const auto& [ref, observer] : observed_)
        if (ref) ++live;
    // A count mismatch is refused before any observer is touched, since positions could no longer
    // be trusted.
    if (segments.size() != live) return false;
    bool ok = true;
    size_t next = 0;
    for (auto& [ref, observer] : observed_) {
        if (!ref) continue;
        // The index advances even when the segment is not an array, so later observers still get
        // their own. A false result can therefore follow a partly applied update.
        const ValueArray* values = segments[next++].As<ValueArray>();
        if (!values) {
            ok = false;
            continue;
        }
        StateReader reader(*values);
        observer->ReadState(reader, info);
        if (reader.Failed()) ok = false;
    }
    return ok;
}

void NetworkObject::Awake() {
    // An id assigned before Awake wins over the scene id.
    if (sceneViewId == 0 || viewId_ != 0) return;
    if (sceneViewId < 0 || sceneViewId >= kViewIdsPerActor) {
        Log::Error("'{}' has the scene network id {}; scene ids are 1..999", object().name,
                   sceneViewId);
        // viewId_ stays 0, so IsMine is false and OnDestroy has nothing to unregister.
        return;
    }
    viewId_ = sceneViewId;
    RoomClient::Of(object().world()).Register(*this);
}

void NetworkObject::OnDestroy() {
    if (viewId_ == 0) return;
    if (RoomClient* client = Client()) client->Unregister(*this);
}

}  // namespace engine::net
