// Replaying a whole recorded bot match headless, as `duel --headless --replay`
// does: the seed, the fighter set-up and every frame's keys from the recording,
// no server. The figure is game time over wall time (realtime_ratio; the goal is
// at least 2000 times real time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/match_replay.hpp"
#include "game/server/library.hpp"

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr int kFrameLimit = 60 * 60 * 10;
constexpr uint64_t kSeed = 1;

// Plays "Bot" to its end; the frames it took.
int64_t PlayToTheEnd(engine::World& world) {
    world.Get<engine::Input>();
    world.LoadScene("Bot");
    world.FlushSceneLoads();
    for (int i = 0; i < kFrameLimit && !world.QuitRequested(); ++i)
        world.Frame(kFrame);
    return world.FrameCount();
}

std::unique_ptr<engine::World> NewWorld(const std::filesystem::path& data) {
    game::Library::Reset();
    game::DevLaunch::Current() = {};
    engine::WorldOptions options;
    options.seed = kSeed;
    options.dataDir = data.string();
    return std::make_unique<engine::World>(options);
}

// An autoplay match recorded once for the whole run.
const game::ReplayData& Recording(const std::filesystem::path& data) {
    static const game::ReplayData recording = [&] {
        std::filesystem::path file = data / "bench.replay.json";
        {
            auto world = NewWorld(data);
            game::DevLaunch::Current().autoplay = true;
            game::DevLaunch::Current().report = (data / "report.json").string();
            game::MatchReplay::Of(*world).Record(file.string());
            PlayToTheEnd(*world);
        }
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = game::ReplayData::Parse(text.str());
        return std::holds_alternative<game::ReplayData>(parsed) ? std::get<game::ReplayData>(parsed)
                                                                : game::ReplayData{};
    }();
    return recording;
}

void BM_ReplayWholeMatch(benchmark::State& state) {
    std::filesystem::path data = std::filesystem::temp_directory_path() / "duel-bench-replay";
    std::filesystem::create_directories(data);
    const game::ReplayData& recording = Recording(data);
    if (recording.keys.empty()) {
        state.SkipWithError("the match could not be recorded");
        return;
    }
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto world = NewWorld(data);
        game::MatchReplay::Of(*world).Play(recording);
        auto start = std::chrono::steady_clock::now();
        frames += PlayToTheEnd(*world);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double gameSeconds = static_cast<double>(frames) * kFrame;
    state.counters["realtime_ratio"] = seconds > 0 ? gameSeconds / seconds : 0;
    state.counters["us_per_frame"] = frames > 0 ? seconds * 1e6 / static_cast<double>(frames) : 0;
    state.counters["match_frames"] = static_cast<double>(recording.keys.size());
}
BENCHMARK(BM_ReplayWholeMatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
