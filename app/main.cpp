// The `duel` executable: reads the command line and settings, creates the world,
// loads the start scene and runs frames in a window or headless.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/launch_options.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/ads_demo.hpp"
#include "engine/platform/device.hpp"
#include "engine/render/headless_presenter.hpp"
#include "engine/render/presenter.hpp"
#include "engine/ui/ui_script.hpp"
#include "engine/ui/widget_gallery_demo.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/match_replay.hpp"
#include "game/server/fb_manager.hpp"
#include "game/server/library.hpp"

using namespace engine;

namespace {
constexpr float kHeadlessFrameTime = 1.f / 60.f;
// A window without a target frame rate still leaves the processor some rest.
constexpr int kUncappedWindowRate = 240;
// A headless run that waits for its match to end gives up after this much game time.
constexpr int kReportFrameLimit = 60 * 60 * 10;

// A scene with nothing in it, for runs that need no screen.
DUEL_REGISTER_SCENE("Empty", [](World&) {});

// Sleeps so that frames keep the wall clock's pace: each frame ends one frame
// time after the last. A pacer that catches up runs late frames back to back
// until it is on time again (online peers count on that); one that does not
// starts afresh from a late frame.
class WallClockPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit WallClockPacer(bool catchUp) : catchUp_(catchUp) {}

    void Wait(bool paced, double frameSeconds) {
        if (!paced) {
            started_ = false;
            return;
        }
        auto now = Clock::now();
        if (!started_ || (!catchUp_ && now > next_)) next_ = now;
        started_ = true;
        next_ += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(frameSeconds));
        std::this_thread::sleep_until(next_);
    }

private:
    bool catchUp_;
    bool started_ = false;  // next_ holds the next frame's time
    Clock::time_point next_{};
};

// P pauses a window replay, "." steps one frame while it is paused, and 1, 2 and
// 3 play it at a quarter, the normal and four times the speed.
class ReplayControls {
public:
    // The frames to run in this turn of the window's loop.
    int FramesNow() {
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        if (WentDown(keys, SDL_SCANCODE_P)) paused_ = !paused_;
        if (WentDown(keys, SDL_SCANCODE_1)) speed_ = 0.25;
        if (WentDown(keys, SDL_SCANCODE_2)) speed_ = 1;
        if (WentDown(keys, SDL_SCANCODE_3)) speed_ = 4;
        bool step = WentDown(keys, SDL_SCANCODE_PERIOD);
        if (paused_) return step ? 1 : 0;
        owed_ += speed_;
        int frames = static_cast<int>(owed_);
        owed_ -= frames;
        return frames;
    }

private:
    bool WentDown(const Uint8* keys, SDL_Scancode code) {
        bool down = keys && keys[code];
        bool was = held_[code];
        held_[code] = down;
        return down && !was;
    }

    std::array<bool, SDL_NUM_SCANCODES> held_{};
    bool paused_ = false;
    double speed_ = 1;
    double owed_ = 0;
};

int RunWindowed(World& world, const LaunchOptions& options) {
    auto& presenter = world.Get<WindowPresenter>();
    if (!presenter.Open("duel", Settings::GetInt("WindowWidth", 1280),
                        Settings::GetInt("WindowHeight", 720), Settings::GetBool("VSync", true))) {
        std::fprintf(stderr, "duel: no window could be opened; try --headless\n");
        return 1;
    }
    // Every frame is the fixed frame time of a headless run, so the match seen in
    // a window is the one a headless run of the same seed and keys plays; a slow
    // machine slows the game down rather than changing it.
    WallClockPacer pacer(false);
    ReplayControls replayControls;
    bool replaying = game::MatchReplay::Of(world).Playing();
    for (int frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
        if (!presenter.PumpEvents() || world.QuitRequested()) break;
        int frames = replaying ? replayControls.FramesNow() : 1;
        for (int i = 0; i < frames && !world.QuitRequested(); ++i)
            world.Frame(kHeadlessFrameTime);
        int targetRate = Device::Of(world).TargetFrameRate();
        pacer.Wait(true, std::max(static_cast<double>(kHeadlessFrameTime),
                                  1.0 / (targetRate > 0 ? targetRate : kUncappedWindowRate)));
    }
    return 0;
}

// The script's steps, or nullptr (with the reason printed) when the file cannot be read.
UiScript* LoadUiScript(World& world, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "duel: cannot read the ui script %s\n", path.c_str());
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    UiScript& script = UiScript::Of(world);
    if (auto refused = script.AddLines(text.str())) {
        std::fprintf(stderr, "duel: %s: %s\n", path.c_str(), refused->Describe().c_str());
        return nullptr;
    }
    script.quitWhenDone = true;
    return &script;
}

// False (with the failed step printed) unless every step was played.
bool ReportUiScript(const UiScript& script, const std::string& path) {
    if (const auto& failure = script.Failure()) {
        std::fprintf(stderr, "duel: %s: %s\n", path.c_str(), failure->Describe().c_str());
        return false;
    }
    if (script.Running()) {
        std::fprintf(stderr, "duel: %s: the run ended at line %d, before the script did\n",
                     path.c_str(), script.CurrentLine());
        return false;
    }
    return true;
}

// The replay of `path`, or nothing (with the reason printed) when it cannot be played.
std::optional<game::ReplayData> LoadReplay(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    if (in) text << in.rdbuf();
    auto parsed = game::ReplayData::Parse(text.str());
    if (auto* refused = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "duel: cannot play the replay %s: %s\n", path.c_str(),
                     in ? refused->c_str() : "the file cannot be read");
        return std::nullopt;
    }
    return std::get<game::ReplayData>(std::move(parsed));
}

int RunHeadless(World& world, const LaunchOptions& options) {
    // Drawing costs time, so a headless run only draws when it is to write a picture.
    HeadlessPresenter* presenter = nullptr;
    if (!options.screenshot.empty()) {
        presenter = &world.Get<HeadlessPresenter>();
        if (!presenter->Open(Settings::GetInt("WindowWidth", 1280),
                             Settings::GetInt("WindowHeight", 720))) {
            std::fprintf(stderr, "duel: cannot draw headless\n");
            return 1;
        }
    }
    int frames = options.frames;
    if (frames < 0 && !options.report.empty()) frames = kReportFrameLimit;
    // Screens that wait on servers (and online rooms) ask for the wall clock's
    // pace; everything else, such as a bot match, runs as fast as it can.
    WallClockPacer pacer(true);
    for (int frame = 0; (frames < 0 || frame < frames) && !world.QuitRequested(); ++frame) {
        world.Frame(kHeadlessFrameTime);
        pacer.Wait(world.KeepsWallClockPace(), kHeadlessFrameTime);
    }
    if (!options.report.empty() && !world.QuitRequested()) {
        std::fprintf(stderr, "duel: the match did not end within %d frames\n", frames);
        return 1;
    }
    if (presenter && !presenter->SaveScreenshot(options.screenshot)) {
        std::fprintf(stderr, "duel: cannot write the screenshot %s\n", options.screenshot.c_str());
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --legacy (development): the older web client's scene in place of the start scene.
    for (auto it = args.begin(); it != args.end(); ++it)
        if (*it == "--legacy") {
            *it = "Legacy";
            it = args.insert(it, "--scene") + 1;
        }
    LaunchResult parsed = ParseLaunchOptions(args);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "duel: %s\n%s", error->c_str(), LaunchUsage().c_str());
        return 2;
    }
    LaunchOptions options = std::get<LaunchOptions>(parsed);
    RegisterWidgetGallery();
    RegisterAdsDemo();
    if (options.help) {
        std::printf("%s", LaunchUsage().c_str());
        return 0;
    }
    if (!options.assetsDir.empty()) Resources::SetRoot(options.assetsDir);
    // A replay plays its own match: its seed and scene, no server, no autoplay.
    std::optional<game::ReplayData> replay;
    if (!options.replay.empty()) {
        replay = LoadReplay(options.replay);
        if (!replay) return 2;
        options.seed = replay->seed;
        options.scene = replay->scene;
        options.user.clear();
        options.join.clear();
        options.autoplay = false;
    }
    game::Characters character = game::Characters::SwordMaster;
    if (!options.character.empty() && !game::CharacterFromName(options.character, character)) {
        std::fprintf(stderr, "duel: --character expects SwordMaster or Shadow\n");
        return 2;
    }
    if (!options.character.empty()) game::Library::CurrentCharacter = character;
    game::DevLaunch& launch = game::DevLaunch::Current();
    launch.user = options.user;
    game::OutsideAccount::chosenKey = options.user;
    launch.character = options.character;
    launch.report = options.report;
    launch.join = options.join;
    launch.autoplay = options.autoplay;
    launch.seed = options.seed;

    Settings::Result settings = Settings::Load(options.configPath, options.assignments);
    if (auto* error = std::get_if<std::string>(&settings)) {
        std::fprintf(stderr, "duel: %s\n", error->c_str());
        return 2;
    }

    WorldOptions worldOptions;
    worldOptions.seed = options.seed;
    worldOptions.dataDir = options.dataDir;
    worldOptions.settings = std::get<nlohmann::json>(settings);
    worldOptions.headless = options.headless;
    World world(worldOptions);
    if (replay) game::MatchReplay::Of(world).Play(*replay);
    if (!options.record.empty()) game::MatchReplay::Of(world).Record(options.record);
    // The other client of an online room lives on the wall clock. A run signed in
    // with --user needs no pace of its own: the menus and the online match keep
    // it, and a match against the bot does not depend on how fast the servers are.
    if (!options.join.empty()) world.KeepWallClockPace();
    game::Library::LoadKeyBindings(world);

    // An online room is played in "Gameplay", which meets the other client first.
    std::string scene = !options.scene.empty()  ? options.scene
                        : !options.join.empty() ? "Gameplay"
                                                : Settings::GetString("StartScene", "Start");
    if (!Scenes::Find(scene)) {
        std::fprintf(stderr, "duel: no scene \"%s\"\n", scene.c_str());
        return 2;
    }
    world.LoadScene(scene);
    world.FlushSceneLoads();
    UiScript* script = nullptr;
    if (!options.uiScript.empty()) {
        script = LoadUiScript(world, options.uiScript);
        if (!script) return 2;
    }

    if (!options.screenshot.empty() && !options.headless)
        std::fprintf(stderr, "duel: --screenshot is written by headless runs only\n");
    int code = options.headless ? RunHeadless(world, options) : RunWindowed(world, options);
    Log::Info("duel: {} frames", world.FrameCount());
    if (script && !ReportUiScript(*script, options.uiScript)) return 1;
    return code != 0 ? code : world.ExitCode();
}
