// Matchmaking on the in-process hub: 1000 clients start a 1 vs 1 random search at
// the same moment, each through its own room manager (the hub joins a room that
// fits or creates one in the same step, then team slots and the "ready" count).
// Every client must be in a full room within the search time (30 s, the shortest
// time-out with players online), and the cost per join (all clients' frames and
// the hub's work, divided by the joins) is the figure: target at most 50 us.
// `rooms` is how many rooms the searchers ended in (500 when they all paired).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/in_process_hub.hpp"
#include "engine/net/room_client.hpp"
#include "game/lobby/room_manager.hpp"
#include "game/server/user_infomation.hpp"

namespace {

constexpr int kClients = 1000;
constexpr float kFrame = 1.f / 60;
constexpr double kSearchSeconds = 30;
constexpr double kTargetMicros = 50;

struct Searcher {
    std::unique_ptr<engine::World> world;
    game::RoomManager* rooms = nullptr;
    bool full = false;
};

engine::WorldOptions Options(int index) {
    engine::WorldOptions options;
    options.headless = true;
    options.seed = static_cast<uint64_t>(index) + 1;
    return options;
}

void BM_ThousandSearchersAtOnce(benchmark::State& state) {
    double usPerJoin = 0;
    int unmatched = 0;
    size_t rooms = 0;
    for (auto _ : state) {
        engine::net::InProcessOptions hubOptions;
        hubOptions.manualClock = true;
        engine::net::InProcessHub hub(hubOptions);
        // Many worlds share this thread: nothing may publish to "the current" one.
        game::UserInfomation::PublishLocalPlayer = nullptr;
        std::vector<Searcher> searchers(kClients);
        for (int i = 0; i < kClients; ++i) {
            Searcher& s = searchers[static_cast<size_t>(i)];
            s.world = std::make_unique<engine::World>(Options(i));
            engine::net::RoomClient::Of(*s.world).Connect(hub.Connect(), "bench");
        }
        auto frame = [&] {
            for (Searcher& s : searchers) {
                s.world->Frame(kFrame);
            }
            hub.Advance(kFrame);
            hub.Pump();
        };
        for (int f = 0; f < 10; ++f)
            frame();

        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kClients; ++i) {
            Searcher& s = searchers[static_cast<size_t>(i)];
            // Room names start with the player's displayed id.
            game::UserInfomation::UserIDFake = std::to_string(100000 + i);
            s.rooms = &game::RoomManager::Create(*s.world);
            Searcher* self = &s;
            s.rooms->JoinRandomRoom(game::Modes::_1vs1, game::Maps::None,
                                    [self](const auto&) { self->full = true; });
        }
        int matched = 0;
        for (double t = 0; t < kSearchSeconds && matched < kClients; t += kFrame) {
            frame();
            matched = 0;
            for (const Searcher& s : searchers)
                matched += s.full ? 1 : 0;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        usPerJoin = seconds * 1e6 / kClients;
        unmatched = kClients - matched;
        hub.Inspect([&](const engine::net::Hub& h) { rooms = h.RoomCount(); });
        searchers.clear();
    }
    state.counters["us_per_join"] = usPerJoin;
    state.counters["unmatched"] = unmatched;
    state.counters["rooms"] = static_cast<double>(rooms);
    std::fprintf(
        stderr,
        "%d clients searching at once: %.1f us per join (target <= %.0f), %d unmatched, %zu "
        "rooms\n",
        kClients, usPerJoin, kTargetMicros, unmatched, rooms);
}
BENCHMARK(BM_ThousandSearchersAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
