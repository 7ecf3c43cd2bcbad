// One frame of a busy world: 1000 objects with 3 components each (per-frame,
// after-frame and physics-step hooks doing a little work) and 1000 running
// routines waiting on short timers. Compared against the 16.7 ms budget of a
// 60 fps frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/core/scheduler.hpp"
#include "engine/core/world.hpp"

using namespace engine;

namespace {
struct Mover : Component {
    float speed = 1;
    void Update() override {
        Vec3 p = transform().Position();
        transform().SetPosition({p.x + speed * World::Current().DeltaTime(), p.y, 0});
    }
};
struct Watcher : Component {
    int seen = 0;
    void LateUpdate() override { seen += transform().Position().x > 0 ? 1 : 0; }
};
struct Stepper : Component {
    float v = 0;
    void FixedUpdate() override { v += 0.1f; }
};
struct Ticker : Component {
    int ticks = 0;
    Routine Loop(float period) {
        for (;;) {
            co_await Wait(period);
            ++ticks;
        }
    }
};

void BM_CoreFrame(benchmark::State& state) {
    World world;
    for (int i = 0; i < 1000; ++i) {
        Object* o = world.CreateObject("o" + std::to_string(i));
        o->AddComponent<Mover>().speed = static_cast<float>(i % 7);
        o->AddComponent<Watcher>();
        auto& t = o->AddComponent<Ticker>();
        t.StartCoroutine(t.Loop(0.05f + 0.001f * static_cast<float>(i % 50)));
        if (i % 10 == 0) o->AddComponent<Stepper>();
    }
    world.Frames(2);
    for (auto _ : state)
        world.Frame(1.f / 60.f);
    double us = 0;
    if (state.iterations() > 0) {
        // Measured again outside the loop's bookkeeping for the counter.
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i)
            world.Frame(1.f / 60.f);
        us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                 .count() /
             200;
    }
    state.counters["us_per_frame"] = us;
    state.counters["budget_percent"] = us / 16667.0 * 100.0;
    state.counters["routines"] = static_cast<double>(world.scheduler().RoutineCount());
}
BENCHMARK(BM_CoreFrame)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
