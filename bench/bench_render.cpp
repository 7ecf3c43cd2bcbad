// Drawing cost with the software renderer at 1280 × 720, headless.
// BM_RenderBusyFrame: 200 sprites and 50 texts on a still camera; `ms_per_frame`
// is one whole frame (game step plus drawing), target at most 4 ms.
// BM_RenderFightScene: the real "Bot" scene mid-fight, played by the computer on
// both sides, with the fight camera zooming as the fighters move;
// `scene_ms_per_frame` targets at most 6 ms, `scene_peak_MB` (the process's peak)
// at most 48 MB, and `prepared_per_frame` counts the scaled or tinted copies the
// painter had to make per frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/headless_presenter.hpp"
#include "engine/render/painter.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/match/dev_launch.hpp"
#include "game/server/library.hpp"

using namespace engine;

namespace {
constexpr int kSprites = 200;
constexpr int kTexts = 50;
constexpr int kChangingTexts = 5;  // counters and timers redraw every frame

void BuildScene(World& world, std::vector<Text*>& changing) {
    Object* eye = world.CreateObject("Main Camera");
    Camera& camera = eye->AddComponent<Camera>();
    camera.fieldOfView = 40;
    eye->transform().SetPosition({0, 0, -10});

    RandomSource& random = world.random();
    const char* pictures[] = {"Props/Crate", "Props/Orb", "UI/Emblem", "Characters/Missing"};
    const char* layers[] = {"Background", "Default", "Fighters", "Effects"};
    for (int i = 0; i < kSprites; ++i) {
        Object* o = world.CreateObject("Sprite " + std::to_string(i));
        o->transform().SetPosition(
            {random.Range(-6.f, 6.f), random.Range(-3.4f, 3.4f), random.Range(-1.f, 2.f)});
        auto& s = o->AddComponent<SpriteRenderer>();
        s.sprite = pictures[i % 4];
        s.sortingLayer = layers[i % 4];
        s.sortingOrder = i % 7;
        s.size = {0.6f, 0.6f};
        s.flipX = i % 3 == 0;
        s.color = {1, 1, 1, i % 5 == 0 ? 0.6f : 1.f};
        if (i % 10 == 0) o->transform().SetRotation(static_cast<float>(i));
    }

    Canvas& canvas = Canvas::Create(world, "Canvas");
    for (int i = 0; i < kTexts; ++i) {
        Vec2 at{-360 + 180.f * static_cast<float>(i % 5), 200 - 40.f * static_cast<float>(i / 5)};
        Text& t =
            ui::CreateText(canvas.rect(), "Text", "Người chơi " + std::to_string(i) + ": 1200/1500",
                           at, {170, 30}, 14 + i % 4 * 2);
        t.outline = i % 3 == 0;
        if (i < kChangingTexts) changing.push_back(&t);
    }
}
}  // namespace

static void BM_RenderBusyFrame(benchmark::State& state) {
    Log::SetLevel(LogLevel::Error);
    World world;
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    if (!presenter.Open(1280, 720)) {
        state.SkipWithError("no software renderer");
        return;
    }
    std::vector<Text*> changing;
    BuildScene(world, changing);
    world.Frames(3);  // pictures decoded, textures made
    int tick = 0;
    double seconds = 0;
    for (auto _ : state) {
        ++tick;
        for (Text* t : changing)
            t->text = std::to_string(tick / 6) + " s";
        auto start = std::chrono::steady_clock::now();
        world.Frame(1.f / 60);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_frame"] = seconds * 1e3 / static_cast<double>(state.iterations());
}

static void BM_RenderFightScene(benchmark::State& state) {
    Log::SetLevel(LogLevel::Error);
    game::Library::Reset();
    game::DevLaunch::Current() = {};
    game::DevLaunch::Current().autoplay = true;
    WorldOptions options;
    options.seed = 7;
    World world(options);
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    if (!presenter.Open(1280, 720)) {
        state.SkipWithError("no software renderer");
        return;
    }
    world.LoadScene("Bot");
    world.FlushSceneLoads();
    world.Frames(600);  // past the round's intro: both fighters moving, the camera following
    Painter& painter = *presenter.painter();
    int64_t preparedBefore = painter.PreparedMade();
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        world.Frame(1.f / 60);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double frames = static_cast<double>(state.iterations());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["scene_ms_per_frame"] = seconds * 1e3 / frames;
    state.counters["prepared_per_frame"] =
        static_cast<double>(painter.PreparedMade() - preparedBefore) / frames;
    state.counters["scene_peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    game::Library::Reset();
}
// Registered first, so the peak memory is the fight's and not the busy frame's too.
BENCHMARK(BM_RenderFightScene)->Unit(benchmark::kMillisecond)->Iterations(1200);
BENCHMARK(BM_RenderBusyFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
