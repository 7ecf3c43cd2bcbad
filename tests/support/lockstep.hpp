#pragma once
// N headless clients around one in-process hub, stepped frame by frame in lockstep.
// Each client is its own engine::World on its own thread (a world belongs to the
// thread that built it); the test's thread only coordinates:
//
//   duel::test::Lockstep net(duel::test::Clients(2));   // connected and ready
//   net.Run(0, [](engine::World& w) { RoomClient::Of(w).CreateRoom("r", {}); });
//   net.StepUntil([&] { return net.Get(0, [](World& w) { return ...; }); });
//
// A step runs one frame on every client at once, then moves the shared clock on by
// the frame time and hands everything the clients sent to the hub, in connection
// order. Runs are therefore repeatable: the same test sees the same order of events.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/in_process_hub.hpp"
#include "engine/net/room_client.hpp"

namespace duel::test {

struct LockstepOptions {
    int clients = 2;
    engine::net::LinkConditions link;  // each client's link; seeds differ per client
    engine::net::HubOptions hub;
    std::string appVersion = "test";
    float frameTime = 1.f / 60.f;
    int sendRate = 60;    // every frame, unless a test wants the real pacing
    bool connect = true;  // connect every client and step until all are ready
    // Client i's random source starts from seed + i, or from seed on every client
    // with sameSeed (as two runs started with one --seed).
    uint64_t seed = 1000;
    bool sameSeed = false;
    // Runs on each client's thread once its world exists, before it connects.
    std::function<void(int client, engine::World& world)> setup;
};

// Options for `clients` clients on links with `link` conditions, the rest as default.
inline LockstepOptions Clients(int clients, engine::net::LinkConditions link = {}) {
    LockstepOptions o;
    o.clients = clients;
    o.link = link;
    return o;
}

class Lockstep {
public:
    explicit Lockstep(LockstepOptions options = {});
    ~Lockstep();
    Lockstep(const Lockstep&) = delete;
    Lockstep& operator=(const Lockstep&) = delete;

    int Size() const;
    // One frame on every client, then the hub takes what they sent.
    void Step(int frames = 1);
    // Steps until `done` holds (checked between frames); false after `maxFrames`.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 600);
    // Runs `fn` on a client's thread between frames.
    void Run(int client, const std::function<void(engine::World&)>& fn);
    template <typename F>
    auto Get(int client, F&& fn) -> std::invoke_result_t<F, engine::World&> {
        std::invoke_result_t<F, engine::World&> out{};
        Run(client, [&](engine::World& w) { out = fn(w); });
        return out;
    }
    // Client 0 creates the room, the others join it by name, in client order; false
    // when not everybody got in.
    bool JoinAll(const std::string& room, const engine::net::RoomOptions& options = {});
    // Every room notice a client received, oldest first, as short texts such as
    // "JoinedRoom", "PlayerEntered 2", "RoomProps InGame=1", "MasterSwitched 2",
    // "Disconnected 32757" (see lockstep.cpp for all of them).
    std::vector<std::string> Notices(int client);
    void ClearNotices();
    // The hub's clock (seconds since the start).
    double Now() const;
    engine::net::InProcessHub& hub();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace duel::test
