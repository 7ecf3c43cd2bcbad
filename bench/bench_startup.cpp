// Start-up to the sign-in panel against duel-gameserver (with its web side) and
// duel-roomserver on loopback: a first start (no stored country) in a fresh data
// folder each time, on frames paced like a window's. The start-up waits 1 s
// before its network check by design; the target is 1.5 s in all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/test_device.hpp"
#include "game/server/connect_to_servers.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kTargetMs = 1500;
// At 60 frames a second the reported time has a resolution of about one frame, since the sign-in
// state is looked at once after each frame.
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr auto kGiveUp = 20s;

// Members start in declaration order and end in reverse: the folder exists before the game server
// is given its path and outlasts both processes, and the room server runs before roomPort reads
// its output.
struct Servers {
    duel::test::TempDir dir;
    duel::test::GameServerProcess game{dir.path(), {"--http-port", "0"}};
    duel::test::ChildProcess room{"duel-roomserver", {"--port", "0", "--max-users", "1000"}};
    // With port 0 the system picks a free port, so the number comes from the line the server
    // prints. Without one it stays 0, which the benchmark rejects.
    int roomPort = duel::test::NumberAfter(room.ReadLine(5s), "127.0.0.1:").value_or(0);
};

// Milliseconds from loading "Start" to the sign-in panel; negative when it never came.
double OneStartUp(const Servers& servers) {
    duel::test::TempDir data;
    engine::WorldOptions options;
    options.dataDir = data.str();
    options.settings = *engine::Resources::ReadJson("settings/defaults.json");
    std::string web = "http://127.0.0.1:" + std::to_string(servers.game.HttpPort());
    options.settings["GameServerPort"] = servers.game.Port();
    options.settings["RoomServerPort"] = servers.roomPort;
    options.settings["StatusFileUrl"] = web + "/Config.json";
    options.settings["CountryLookupUrl"] = web + "/country";
    double ms = -1;
    {
        engine::World world(options);
        engine::TestDevice::Install(world);
        game::Library::Reset();
        // Timing starts after the world is built, so its construction is not counted but loading
        // the scene is.
        auto start = Clock::now();
        world.LoadScene("Start");
        world.FlushSceneLoads();
        // The first frame is handed the time the scene load took: a 40 ms load gives a first step
        // of about 0.04 s.
        auto last = start;
        while (Clock::now() - start < kGiveUp) {
            auto now = Clock::now();
            world.Frame(std::chrono::duration<float>(now - last).count());
            last = now;
            auto& cts = game::ConnectToServers::instance;
            if (cts && cts->isConnected) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
            // The sleep counts from the frame's start: a 5 ms frame sleeps about 11.7 ms more, and
            // a frame longer than kFrame does not sleep.
            std::this_thread::sleep_until(now + kFrame);
        }
    }
    // The block above has already destroyed the world here, whether the run succeeded or gave up.
    game::SocketServer::Shutdown();
    return ms;
}

void BM_StartUpToSignIn(benchmark::State& state) {
    Servers servers;
    if (servers.game.Port() <= 0 || servers.game.HttpPort() <= 0 || servers.roomPort <= 0) {
        state.SkipWithError("the servers did not start");
        return;
    }
    double total = 0, worst = 0;
    int runs = 0;
    for (auto _ : state) {
        double ms = OneStartUp(servers);
        // A failed run ends the benchmark, as its -1 would pull the mean down.
        if (ms < 0) {
            state.SkipWithError("the sign-in panel never came");
            return;
        }
        total += ms;
        worst = std::max(worst, ms);
        ++runs;
    }
    // This mean covers only the span OneStartUp measures; the benchmark's own time also includes
    // making and destroying the world.
    state.counters["ms_to_sign_in"] = total / runs;
    state.counters["max_ms"] = worst;
    state.counters["target_ms"] = kTargetMs;
}
// Real time is needed because the loop mostly sleeps, which CPU time would not show.
BENCHMARK(BM_StartUpToSignIn)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr,
                 "start-up to the sign-in panel on loopback (first start, 1 s network-check delay "
                 "included); target ms_to_sign_in <= %.0f ms\n",
                 kTargetMs);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
