// The online sweep: a Sword Master against a Shadow, both clients seeded alike
// (so their brains often start their specials on the same frame), on a 50 ms
// link with jitter, in the lockstep harness, for every stage and seeds 1 to 24.
// A match that does not end within its frame limit, or whose clients disagree on
// the result or on any fighter's final health, is reported as an error. CTest
// plays a few of these cases (tests/online_match_test.cpp); this plays them all:
//
//   bench_online_sweep                                      all 96 matches
//   bench_online_sweep --benchmark_filter='Stage3/Seed1[0-9]/'
//
// Counters: frames (the match's length in frames) and agreed (1 when both clients
// ended alike).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/support/online_match.hpp"

namespace {

constexpr int kStages = 4;
constexpr int kSeeds = 24;

void PlayMatch(benchmark::State& state, uint8_t stage, uint64_t seed) {
    for (auto _ : state) {
        auto net = duel::test::StartOnlineMatch(2, duel::test::SweepSetup(stage, seed));
        if (!net) {
            state.SkipWithError("the clients could not join");
            return;
        }
        int64_t start = net->Get(0, [](engine::World& w) { return w.FrameCount(); });
        bool ended = duel::test::StepUntilEveryResultShown(*net);
        int64_t end = net->Get(0, [](engine::World& w) { return w.FrameCount(); });
        duel::test::MatchResult first = net->Get(0, duel::test::ResultOf);
        duel::test::MatchResult second = net->Get(1, duel::test::ResultOf);
        bool agreed = ended && first == second;
        state.counters["frames"] = static_cast<double>(end - start);
        state.counters["agreed"] = agreed ? 1 : 0;
        if (!ended)
            state.SkipWithError("stalled: no result within the frame limit");
        else if (!agreed)
            state.SkipWithError("the clients disagree on the result or the health");
    }
}

const bool kRegistered = [] {
    for (int stage = 1; stage <= kStages; ++stage)
        for (int seed = 1; seed <= kSeeds; ++seed)
            benchmark::RegisterBenchmark(
                ("Sweep/Stage" + std::to_string(stage) + "/Seed" + std::to_string(seed)).c_str(),
                [stage, seed](benchmark::State& state) {
                    PlayMatch(state, static_cast<uint8_t>(stage), static_cast<uint64_t>(seed));
                })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
