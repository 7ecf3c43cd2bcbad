// Physics step cost on a fight stage: floor and walls, four fighters (body box,
// attack and head trigger areas, a ground test per step) and thirty trigger
// projectiles flying between the walls, for 3000 steps.
// Headline: us_per_step, the step's CPU time on this thread (so a busy machine that
// takes the core away does not count), against the budget of 20 us per physics step
// with headroom down to 16; wall_us_per_step is the same on the wall clock.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>

#include "engine/core/world.hpp"
#include "engine/physics/physics.hpp"

namespace {
using namespace engine;

constexpr int kSteps = 3000;
constexpr float kWall = 9;

BoxCollider& AddBox(Object& o, Vec2 size, Vec2 offset = {}, bool trigger = false) {
    auto& box = o.AddComponent<BoxCollider>();
    box.size = size;
    box.offset = offset;
    box.isTrigger = trigger;
    return box;
}

// Walks to and fro, tests the ground under its feet and jumps now and then, as a
// fighter's per-step work does.
class Walker : public Component {
public:
    Rigidbody* rb = nullptr;
    LayerMask ground;
    float speed = 3;
    int steps = 0;
    void FixedUpdate() override {
        Vec3 p = transform().Position();
        bool grounded = Physics::Current().OverlapCircle({p.x, p.y - 0.95f}, 0.1f, ground);
        if (p.x > kWall - 2) speed = -3;
        if (p.x < -kWall + 2) speed = 3;
        Vec2 v = rb->Velocity();
        rb->SetVelocity({speed, grounded && ++steps % 90 == 0 ? 8.f : v.y});
    }
};

// Turns at the walls and counts what its trigger meets.
class Shot : public Component {
public:
    Rigidbody* rb = nullptr;
    int hits = 0;
    void FixedUpdate() override {
        float x = transform().Position().x;
        Vec2 v = rb->Velocity();
        if ((x > kWall && v.x > 0) || (x < -kWall && v.x < 0)) rb->SetVelocity({-v.x, v.y});
    }
    void OnTriggerEnter(Collider&) override { ++hits; }
};

void BuildStage(World& world) {
    auto layer = [](const char* name) { return PhysicsLayers::NameToLayer(name); };
    Object* floor = world.CreateObject("Ground");
    floor->layer = layer("Ground");
    floor->tag = "Ground";
    floor->transform().SetPosition({0, -0.5f});
    AddBox(*floor, {40, 1});
    for (float x : {-kWall - 1.5f, kWall + 1.5f}) {
        Object* wall = world.CreateObject("Limit");
        wall->layer = layer("Limit");
        wall->transform().SetPosition({x, 5});
        AddBox(*wall, {1, 12});
    }
    for (int i = 0; i < 4; ++i) {
        Object* f = world.CreateObject("Fighter");
        f->layer = layer(i == 0 ? "Player" : "Enemy");
        f->transform().SetPosition({-6.f + 4.f * static_cast<float>(i), 1});
        auto& rb = f->AddComponent<Rigidbody>();
        rb.constraints = Constraints::FreezeRotation;
        AddBox(*f, {0.8f, 1.83f});
        for (auto [name, at] : {std::pair{"Triggers", Vec2{0.6f, 0}}, {"TEnemy", Vec2{0, 1}}}) {
            Object* area = world.CreateObject(name, &f->transform());
            area->transform().SetLocalPosition(at);
            AddBox(*area, {0.6f, 0.4f}, {}, true);
        }
        auto& walker = f->AddComponent<Walker>();
        walker.rb = &rb;
        walker.ground = LayerMask::GetMask({"Ground", i == 0 ? "Enemy" : "Player"});
        walker.speed = i % 2 ? 3.f : -3.f;
    }
    for (int i = 0; i < 30; ++i) {
        Object* s = world.CreateObject("Bullet");
        s->layer = layer("Bullet");
        s->tag = "Bullet";
        // Thrown at every height a fighter reaches; pairs share a lane and cross.
        s->transform().SetPosition(
            {-8.f + 0.55f * static_cast<float>(i), 0.3f + 0.35f * static_cast<float>(i % 15)});
        auto& rb = s->AddComponent<Rigidbody>();
        rb.gravityScale = 0;
        rb.SetVelocity({i % 2 ? 8.f : -8.f, 0});
        AddBox(*s, {0.3f, 0.3f}, {}, true);
        s->AddComponent<Shot>().rb = &rb;
    }
}

double ThreadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

void BM_PhysicsStage(benchmark::State& state) {
    World world;
    BuildStage(world);
    world.Frame(World::kFixedStep);  // Start hooks run before the measured steps
    double totalUs = 0, cpuUs = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpuStart = ThreadCpuMicros();
        world.Frames(kSteps, World::kFixedStep);  // one physics step per frame
        cpuUs += ThreadCpuMicros() - cpuStart;
        totalUs +=
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        steps += kSteps;
    }
    // The figure only counts if the stage did its work: fighters on the floor, shots hitting.
    int hits = 0;
    for (Shot* shot : world.FindObjectsOfType<Shot>())
        hits += shot->hits;
    for (Walker* walker : world.FindObjectsOfType<Walker>())
        if (walker->transform().Position().y < 0.5f) state.SkipWithError("a fighter fell through");
    if (hits == 0) state.SkipWithError("no shot met anything");
    state.counters["us_per_step"] = cpuUs / static_cast<double>(steps);
    state.counters["wall_us_per_step"] = totalUs / static_cast<double>(steps);
    state.SetLabel("budget: 20 us per step, 16 with headroom");
}
BENCHMARK(BM_PhysicsStage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
