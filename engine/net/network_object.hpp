#pragma once
// The networked-object component: an object that exists on every client of a room
// under one network id. It carries the id, the owner, remote-call methods
// registered by name with typed arguments, and the observed components whose state
// the owner streams to the other clients.
//
// Objects created with RoomClient::Instantiate get ids actor * 1000 + n; objects
// built with a scene set `sceneViewId` (1..999) and are controlled by the master
// client. Handlers may take a trailing `const MessageInfo&` for the sender and the
// send time:
//     view.RegisterRpc("SetDeath", this, &HealthManager::SetDeath);   // void(int, int)
//     view.RegisterRpc("NextRound", [this](float x, float newX, float dir,
//                                          const MessageInfo& info) { ... });
//     view.RPC("SetDeath", RpcTarget::AllBufferedViaServer, killerId, victimId);
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/net/state_stream.hpp"
#include "engine/net/value.hpp"

namespace engine::net {

// Who runs a remote call. A plain call to all runs on the sender at once and later
// on the others; through the server it runs on every client, the sender included,
// in the hub's order. Buffered calls also reach clients that join later.
enum class RpcTarget {
    All,
    Others,
    AllBuffered,
    OthersBuffered,
    AllViaServer,
    AllBufferedViaServer
};

enum class InvokeResult { Done, UnknownMethod, BadArguments };

inline constexpr int kViewIdsPerActor = 1000;

namespace detail {
template <typename... Args>
struct RpcSignature {
    using Decayed = std::tuple<std::decay_t<Args>...>;
    static constexpr size_t kParams = sizeof...(Args);
    static constexpr bool WantsInfo() {
        if constexpr (kParams == 0)
            return false;
        else
            return std::is_same_v<std::tuple_element_t<kParams - 1, Decayed>, MessageInfo>;
    }
    static constexpr size_t kArgs = WantsInfo() ? kParams - 1 : kParams;

    template <typename Fn>
    static bool Call(Fn& fn, const ValueArray& args, const MessageInfo& info) {
        if (args.size() != kArgs) return false;
        return CallWith(fn, args, info, std::make_index_sequence<kArgs>{});
    }
    template <typename Fn, size_t... I>
    static bool CallWith(Fn& fn, [[maybe_unused]] const ValueArray& args,
                         [[maybe_unused]] const MessageInfo& info, std::index_sequence<I...>) {
        std::tuple<std::tuple_element_t<I, Decayed>...> values;
        if (!(FromValue(args[I], std::get<I>(values)) && ...)) return false;
        if constexpr (WantsInfo())
            fn(std::get<I>(values)..., info);
        else
            fn(std::get<I>(values)...);
        return true;
    }
};
}  // namespace detail

class RoomClient;

class NetworkObject : public Component {
public:
    // Set by scene builders: the id this object has on every client (1..999).
    int sceneViewId = 0;
    // When set, the creator reports the object as not owned locally (a bot's fighter).
    bool refuseOwner = false;

    int ViewID() const { return viewId_; }
    bool IsSceneObject() const { return viewId_ > 0 && viewId_ < kViewIdsPerActor; }
    // The owner's actor number; a scene object belongs to the master client.
    int OwnerActorNr() const;
    int CreatorActorNr() const { return creator_; }
    bool IsMine() const;
    uint8_t Group() const { return group_; }
    const ValueArray& InstantiationData() const { return data_; }

    // --- remote calls
    template <typename F>
    void RegisterRpc(const std::string& name, F&& handler) {
        RegisterRpcFunction(name, std::function(std::forward<F>(handler)));
    }
    template <typename... Args>
    void RegisterRpcFunction(const std::string& name, std::function<void(Args...)> fn) {
        using Signature = detail::RpcSignature<Args...>;
        SetHandler(name,
                   [fn = std::move(fn)](const ValueArray& args, const MessageInfo& info) mutable {
                       return Signature::Call(fn, args, info);
                   });
    }
    // A method of a component; calls stop reaching it once the component is destroyed.
    template <typename C, typename... Args>
    void RegisterRpc(const std::string& name, C* self, void (C::*method)(Args...)) {
        Ref<Component> alive(static_cast<Component*>(self));
        RegisterRpcFunction(name, std::function<void(Args...)>([self, method, alive](Args... args) {
                                if (alive) (self->*method)(args...);
                            }));
    }
    void UnregisterRpc(const std::string& name) { rpcs_.erase(name); }
    bool HasRpc(const std::string& name) const { return rpcs_.count(name) != 0; }

    template <typename... Args>
    void RPC(const std::string& method, RpcTarget target, const Args&... args) {
        SendRpc(method, target, 0, ValueArray{ToValue(args)...});
    }
    // To one player, by actor number.
    template <typename... Args>
    void RpcTo(const std::string& method, int actor, const Args&... args) {
        SendRpc(method, RpcTarget::Others, actor, ValueArray{ToValue(args)...});
    }

    // Runs a registered method with arguments from the wire.
    InvokeResult RunRpc(const std::string& method, const ValueArray& args, const MessageInfo& info);

    // --- state stream
    template <typename T>
    void Observe(T& component) {
        static_assert(std::is_base_of_v<Component, T> && std::is_base_of_v<StateObserver, T>);
        observed_.push_back({Ref<Component>(static_cast<Component*>(&component)), &component});
    }
    bool HasObserved() const;
    // One segment per live observed component.
    ValueArray WriteState();
    // False when the segments do not fit the observed components or a read failed.
    bool ReadState(const ValueArray& segments, const MessageInfo& info);

    void Awake() override;
    void OnDestroy() override;

private:
    friend class RoomClient;
    using Handler = std::function<bool(const ValueArray&, const MessageInfo&)>;
    void SetHandler(const std::string& name, Handler handler);
    void SendRpc(const std::string& method, RpcTarget target, int actor, ValueArray args);
    RoomClient* Client() const;

    int viewId_ = 0;
    int owner_ = 0;
    int creator_ = 0;
    uint8_t group_ = 0;
    bool instantiated_ = false;  // created through the room service (not with a scene)
    ValueArray data_;
    uint32_t sentSequence_ = 0;
    uint32_t readSequence_ = 0;
    bool hasRead_ = false;
    std::unordered_map<std::string, Handler> rpcs_;
    std::vector<std::pair<Ref<Component>, StateObserver*>> observed_;
};

}  // namespace engine::net
