// Room hub throughput in process: 1000 rooms of 2 clients, every client sending
// remote calls that the hub routes and delivers to the room's members. The figure
// is delivered messages per second on one core (target: at least 1 million).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/net/in_process_hub.hpp"

namespace {
using namespace engine::net;

constexpr int kRooms = 1000;
// Reported beside the measured rate and in the banner; a run below it does not fail.
constexpr double kTarget = 1e6;

// Both ends of one room, owned here. BM_RpcFanOut declares the hub before the rooms, so the links
// are destroyed before the hub they came from.
struct Room {
    std::unique_ptr<Transport> a, b;
};

// Takes whatever a link has received.
void Drain(Transport& t, std::vector<Bytes>& scratch) {
    scratch.clear();
    t.Poll(scratch);
}

// Both clients greet first, then `a` creates the room before `b` asks to join it by name. The
// replies are drained here so that they do not lie queued when the timed loop makes its first
// polls.
std::vector<Room> FillRooms(InProcessHub& hub) {
    std::vector<Room> rooms(kRooms);
    std::vector<Bytes> scratch;
    for (int r = 0; r < kRooms; ++r) {
        Room& room = rooms[static_cast<size_t>(r)];
        room.a = hub.Connect();
        room.b = hub.Connect();
        std::string name = "room" + std::to_string(r);
        room.a->Send(Encode(msg::Hello{"bench", "a"}), true);
        room.b->Send(Encode(msg::Hello{"bench", "b"}), true);
        RoomSetup setup;
        setup.maxPlayers = 2;
        room.a->Send(Encode(msg::CreateRoom{name, setup, {}}), true);
        room.b->Send(Encode(msg::JoinRoom{name, {}}), true);
        Drain(*room.a, scratch);
        Drain(*room.b, scratch);
    }
    return rooms;
}

// `route` 0: to the other member (Others); 1: to both, back through the server.
void BM_RpcFanOut(benchmark::State& state) {
    bool viaServer = state.range(0) == 1;
    InProcessHub hub;
    std::vector<Room> rooms = FillRooms(hub);
    // Arguments and call are encoded once, before timing starts, and both members of every room
    // send the same bytes. The figure therefore leaves out the cost of building a call.
    Bytes args =
        EncodeArray({Value(int32_t{7}), Value(2.5f), Value(true), Value(engine::Vec2{1, 2})});
    Bytes call = Encode(msg::Rpc{
        1, "_TakeDamage", static_cast<uint8_t>(viaServer ? RpcRoute::All : RpcRoute::Others), 0,
        static_cast<uint8_t>(viaServer ? kRpcViaServer : 0), 0, RawArray{args}});

    std::vector<Bytes> received;
    received.reserve(16);
    uint64_t delivered = 0;
    for (auto _ : state) {
        // All 2000 calls are sent before any link is polled, so one iteration should deliver 2000
        // messages on route 0 and 4000 on route 1.
        for (Room& room : rooms) {
            room.a->Send(call, true);
            room.b->Send(call, true);
        }
        for (Room& room : rooms) {
            for (Transport* t : {room.a.get(), room.b.get()}) {
                received.clear();
                t->Poll(received);
                // Other message kinds add 0, so stray room traffic does not raise the count.
                for (const Bytes& m : received)
                    delivered += PeekKind(m) == Kind::RpcEvent;
            }
        }
    }
    // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time.
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["target_msgs_per_s"] = kTarget;
    state.SetLabel(viaServer ? "all via server (2 deliveries per call)"
                             : "others (1 delivery per call)");
}
BENCHMARK(BM_RpcFanOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the banner can be printed; it goes to stderr to
// keep the report on stdout clean.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::fprintf(
        stderr,
        "room hub, in process: %d rooms of 2 clients sending remote calls; target %.0f delivered "
        "messages per second on one core\n",
        kRooms, kTarget);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
