// A headless bot match played by the computer on both sides (autoplay), frame
// by frame at 1/60 s: both fighters, the director, the HUD, physics, animation,
// routines and the in-process room service. Compared against the 16.7 ms of a
// 60 fps frame; the memory is the whole process's peak. A 2 vs 2 online match of
// four autoplay clients in lockstep through the in-process room service gives the
// frame cost of one client that follows four fighters (us_per_frame_2v2), taken
// from each client thread's own CPU time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/bot_match.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "tests/support/online_match.hpp"

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr int kMatchFrameLimit = 60 * 60 * 10;

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::unique_ptr<engine::World> StartMatch(uint64_t seed, const std::filesystem::path& data) {
    return duel::bench::StartBotMatch(seed, data, true);
}

bool MatchOver() {
    return duel::bench::BotMatchOver();
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_BotMatch(benchmark::State& state) {
    std::filesystem::path data = std::filesystem::temp_directory_path() / "duel-bench-match";
    std::filesystem::create_directories(data);
    uint64_t seed = 1;
    std::unique_ptr<engine::World> world = StartMatch(seed, data);
    int64_t frames = 0, matches = 0, matchFrames = 0;
    double seconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpuStart = ThreadCpuSeconds();
        world->Frame(kFrame);
        cpuSeconds += ThreadCpuSeconds() - cpuStart;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        if (MatchOver() || ++matchFrames > kMatchFrameLimit) {
            // Setting up the next match is not part of a frame.
            state.PauseTiming();
            ++matches;
            matchFrames = 0;
            world.reset();
            world = StartMatch(++seed, data);
            state.ResumeTiming();
        }
    }
    world.reset();
    double us = frames > 0 ? seconds * 1e6 / static_cast<double>(frames) : 0;
    state.counters["us_per_frame"] = us;
    // The same on this thread's CPU clock, which a busy machine does not inflate.
    state.counters["cpu_us_per_frame"] =
        frames > 0 ? cpuSeconds * 1e6 / static_cast<double>(frames) : 0;
    state.counters["realtime_ratio"] = us > 0 ? (1e6 / 60.0) / us : 0;
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["matches"] = static_cast<double>(matches);
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_BotMatch)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// One lockstep frame as Lockstep::Step plays it, the clients one after another so
// that each frame's own CPU time can be read on its client's thread (the hand-over
// between the threads is the harness's cost, not the game's).
void TimedStep(duel::test::Lockstep& net, std::vector<double>& cpuSeconds) {
    for (int i = 0; i < net.Size(); ++i)
        net.Run(i, [&cpuSeconds, i](engine::World& world) {
            double start = ThreadCpuSeconds();
            world.Frame(kFrame);
            cpuSeconds[static_cast<size_t>(i)] += ThreadCpuSeconds() - start;
        });
    net.hub().Advance(kFrame);
    net.hub().Pump();
}

// Whole 2 vs 2 matches; the figure is the mean CPU time of a client's frame.
void BM_TeamMatch2v2(benchmark::State& state) {
    constexpr int kPlayers = 4;
    constexpr int kCheckEvery = 30;  // frames between looks at the result screens
    std::vector<double> cpuSeconds(kPlayers, 0.0);
    int64_t clientFrames = 0, matches = 0, unfinished = 0;
    uint64_t seed = 1000;
    for (auto _ : state) {
        duel::test::MatchSetup setup;
        setup.seed = seed++;
        auto net = duel::test::StartOnlineMatch(kPlayers, setup);
        if (!net) return state.SkipWithError("the clients could not join");
        int frames = 0;
        bool ended = false;
        while (!ended && frames < duel::test::kMatchFrameLimit) {
            for (int f = 0; f < kCheckEvery; ++f)
                TimedStep(*net, cpuSeconds);
            frames += kCheckEvery;
            ended = true;
            for (int i = 0; i < kPlayers && ended; ++i)
                ended = net->Get(i, duel::test::ResultOf).shown;
        }
        clientFrames += static_cast<int64_t>(frames) * kPlayers;
        ++matches;
        if (!ended) ++unfinished;
        state.PauseTiming();
        net.reset();  // tearing the clients down is not part of a frame
        state.ResumeTiming();
    }
    if (unfinished == matches) state.SkipWithError("no match reached its result");
    double total = 0;
    for (double s : cpuSeconds)
        total += s;
    state.counters["us_per_frame_2v2"] =
        clientFrames > 0 ? total * 1e6 / static_cast<double>(clientFrames) : 0;
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["unfinished"] = static_cast<double>(unfinished);
    state.counters["frames_per_match"] =
        matches > 0 ? static_cast<double>(clientFrames / kPlayers / matches) : 0;
}
BENCHMARK(BM_TeamMatch2v2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
