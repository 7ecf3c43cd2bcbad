// Animation cost of a busy stage: 100 animated objects, each switching between
// idle and walk loops every two seconds on a float parameter, both loops raising
// 5 clip events per second, over 1000 frames of 1/60 s.
// Headline: us_per_frame, a whole world frame; the target is at most 20.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "engine/anim/animator.hpp"
#include "engine/core/world.hpp"

namespace {
using engine::Animator;

constexpr int kAnimators = 100;
constexpr int kFrames = 1000;
constexpr float kFrame = 1.f / 60.f;

constexpr const char* kController = R"({
  "parameters": [{"name": "Speed", "type": "float"}, {"name": "Attacks", "type": "int"},
                 {"name": "Ground", "type": "bool", "default": true}],
  "clips": {
    "Idle": {"length": 0.4, "loop": true, "frames": ["F/Idle_0", "F/Idle_1"],
             "events": [{"at": 0.25, "function": "Check"}, {"at": 0.75, "function": "Dust"}]},
    "Walk": {"length": 1, "loop": true,
             "frames": ["F/Walk_0", "F/Walk_1", "F/Walk_2", "F/Walk_3",
                        "F/Walk_4", "F/Walk_5", "F/Walk_6", "F/Walk_7"],
             "events": [{"at": 0.1, "function": "Step", "arg": 1}, {"at": 0.3, "function": "Dust"},
                        {"at": 0.5, "function": "Step", "arg": 2}, {"at": 0.7, "function": "Dust"},
                        {"at": 0.9, "function": "Check"}]}
  },
  "layers": [
    {"states": [{"name": "Idle", "clip": "Idle"}, {"name": "Walk", "clip": "Walk"},
                {"name": "Attacks"}],
     "transitions": [
       {"from": "Idle", "to": "Walk", "when": ["Speed > 0.1", "Ground"]},
       {"from": "Walk", "to": "Idle", "when": "Speed < 0.1"},
       {"from": "Idle", "to": "Attacks", "when": "Attacks != 0"},
       {"from": "Walk", "to": "Attacks", "when": "Attacks != 0"}]},
    {"states": [{"name": "Empty"}, {"name": "Shake"}]}
  ]
})";

void BM_AnimatedStage(benchmark::State& state) {
    auto controller =
        engine::AnimatorController::Parse(nlohmann::json::parse(kController), "bench");
    // The world and its animators are built once, outside the timed loop, and carry their state
    // from one benchmark iteration into the next.
    engine::World world;
    std::vector<Animator*> animators;
    long events = 0;
    for (int i = 0; i < kAnimators; ++i) {
        engine::Object* root = world.CreateObject("Fighter");
        world.CreateObject("Sprites", &root->transform())->AddComponent<engine::SpriteRenderer>();
        Animator& a = root->AddComponent<Animator>();
        a.SetController(controller);
        // The handlers capture the local `events` by reference, so it has to outlive every frame
        // the world runs.
        for (const char* name : {"Step", "Dust", "Check"})
            a.RegisterEvent(name, [&events](const engine::AnimEventArg&) { ++events; });
        animators.push_back(&a);
    }

    double micros = 0;
    long frames = 0;
    for (auto _ : state) {
        // The count restarts with each iteration while `micros` and `frames` keep adding up. The
        // events figure therefore describes the last iteration, and the time figure averages over
        // all of them.
        events = 0;
        auto start = std::chrono::steady_clock::now();
        // Integer division cuts the frames into blocks of 120. Animator 0 gets Speed 0 in frames 0
        // to 119 and 3 in frames 120 to 239; animator 18 is 126 frames ahead, so 126 / 120 = 1 and
        // it walks from frame 0.
        for (int f = 0; f < kFrames; ++f) {
            // Walk for two seconds, stand for two; animators out of step with each other.
            for (int i = 0; i < kAnimators; ++i)
                animators[static_cast<size_t>(i)]->SetFloat("Speed",
                                                            ((f + i * 7) / 120) % 2 ? 3.f : 0.f);
            world.Frame(kFrame);
        }
        // The clock spans the SetFloat calls as well as the world frames, so parameter changes are
        // part of the reported cost.
        micros +=
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        frames += kFrames;
        benchmark::DoNotOptimize(events);
    }
    const double perFrame = micros / static_cast<double>(frames);
    state.counters["us_per_frame"] = perFrame;
    state.counters["events_per_frame"] = static_cast<double>(events) / kFrames;
    state.SetLabel("target: us_per_frame <= 20");
    std::fprintf(
        stderr,
        "bench_anim: %.2f us per frame for %d animators (target <= 20), %.1f events/frame\n",
        perFrame, kAnimators, static_cast<double>(events) / kFrames);
}
BENCHMARK(BM_AnimatedStage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
