// A headless bot match played by the computer on both sides (autoplay), frame
// by frame at 1/60 s: both fighters, the director, the HUD, physics, animation,
// routines and the in-process room service. Compared against the 16.7 ms of a
// 60 fps frame; the memory is the whole process's peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr int kMatchFrameLimit = 60 * 60 * 10;

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::unique_ptr<engine::World> StartMatch(uint64_t seed, const std::filesystem::path& data) {
    game::Library::Reset();
    game::DevLaunch::Current() = {};
    game::DevLaunch::Current().autoplay = true;
    engine::WorldOptions options;
    options.seed = seed;
    options.dataDir = data.string();
    auto world = std::make_unique<engine::World>(options);
    world->Get<engine::Input>();
    world->LoadScene("Bot");
    world->FlushSceneLoads();
    return world;
}

bool MatchOver() {
    return game::NetworkGP::instance && game::NetworkGP::instance->teamWin != game::Teams::None &&
           game::EndMatch::instance && game::EndMatch::instance->Shown();
}

void BM_BotMatch(benchmark::State& state) {
    std::filesystem::path data = std::filesystem::temp_directory_path() / "duel-bench-match";
    std::filesystem::create_directories(data);
    uint64_t seed = 1;
    std::unique_ptr<engine::World> world = StartMatch(seed, data);
    int64_t frames = 0, matches = 0, matchFrames = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        world->Frame(kFrame);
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
    state.counters["realtime_ratio"] = us > 0 ? (1e6 / 60.0) / us : 0;
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["matches"] = static_cast<double>(matches);
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_BotMatch)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
