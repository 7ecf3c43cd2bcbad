// How closely remote copies follow their owners: two clients play a whole online
// match by autoplay in the lockstep harness, over links with a one-way delay
// between each client and the room service (the argument, in ms: 50 is a 100 ms
// round trip), at the game's own send and stream rates. Every frame the position
// of each fighter on its owner's client is compared with its copy's on the other.
//
// Counters: mean_error and max_error (units between owner and copy; the target is
// a mean of at most 0.3), max_slide (the widest gap a copy glided across instead of
// jumping) against auto_teleport (the gap beyond which it jumps), and the match's
// length in frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/controller.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "tests/support/lockstep.hpp"

namespace {

using duel::test::Lockstep;
using engine::World;
using engine::net::RoomClient;
using engine::net::Value;

constexpr int kMatchFrameLimit = 60 * 60 * 8;
constexpr int kGameSendRate = 30;  // the room client's own rate; the stream goes at 10 a second

std::unique_ptr<Lockstep> StartMatch(double oneWayDelay) {
    duel::test::LockstepOptions options = duel::test::Clients(2);
    options.link.delay = oneWayDelay;
    options.sendRate = kGameSendRate;
    options.setup = [](int, World& world) {
        world.Get<engine::Input>();
        game::Library::Reset();
        game::DevLaunch::Current() = {};
        game::DevLaunch::Current().autoplay = true;
    };
    auto net = std::make_unique<Lockstep>(options);
    engine::net::RoomOptions room;
    room.maxPlayers = 2;
    room.customRoomProperties = {{"Map", Value(uint8_t{1})}, {"InGame", Value(int32_t{0})}};
    if (!net->JoinAll("sync", room)) return nullptr;
    for (int i = 0; i < 2; ++i)
        net->Run(i, [i](World& world) {
            RoomClient::Of(world).SetLocalPlayerProperties({{"Team", Value(int32_t{i})},
                                                            {"I", Value(int32_t{1})},
                                                            {"ID", Value(std::to_string(i))}});
            game::Library::MyIndexInMatch = i * 2 + 1;
        });
    net->Step(5);
    for (int i = 0; i < 2; ++i)
        net->Run(i, [](World& world) { world.LoadScene("Gameplay"); });
    return net;
}

game::Controller* Fighter(World& world, bool mine) {
    for (game::Controller* c : world.FindObjectsOfType<game::Controller>())
        if (c->IsMine() == mine) return c;
    return nullptr;
}

struct Sample {
    bool present = false;
    bool following = false;  // the copy moves after its owner's reports alone
    float x = 0, y = 0, targetX = 0, autoTeleport = 0;
};

Sample Read(Lockstep& net, int client, bool mine) {
    return net.Get(client, [mine](World& w) {
        Sample s;
        if (game::Controller* c = Fighter(w, mine)) {
            engine::Vec3 p = c->transform().Position();
            bool following = !c->IsDeath && !c->isPausePlayer && !c->IsWin && !c->LockPosition &&
                             c->FisrtGet && (!c->FrozenPosition || c->WatchPosition) &&
                             c->CheckRequestData && !c->isCheckMoving;
            s = {true, following, p.x, p.y, c->TargetPosition.x, c->DefAutoTeleport};
        }
        return s;
    });
}

bool MatchShown(Lockstep& net) {
    for (int i = 0; i < 2; ++i)
        if (!net.Get(i, [](World&) {
                return game::EndMatch::instance && game::EndMatch::instance->isShow;
            }))
            return false;
    return true;
}

// The widest gap a copy closed by gliding towards its owner's reported x rather
// than jumping there: a frame in which it moved, and did not land on the target
// from afar at once.
struct Glides {
    bool started = false, wasFollowing = false;
    float lastX = 0, widest = 0;
    void Add(const Sample& copy) {
        float gap = std::fabs(copy.targetX - lastX);
        bool moved = started && wasFollowing && copy.following && copy.x != lastX;
        bool jumped = std::fabs(copy.x - copy.targetX) < 1e-4f && gap > kLargestFollowStep;
        if (moved && !jumped) widest = std::max(widest, gap);
        lastX = copy.x;
        wasFollowing = copy.following;
        started = true;
    }
    static constexpr float kLargestFollowStep = 0.5f;  // a dash's follow speed, in one frame
};

void BM_RemoteCopyTracking(benchmark::State& state) {
    double delay = static_cast<double>(state.range(0)) / 1000.0;
    double sum = 0, worst = 0, autoTeleport = 0;
    int64_t samples = 0, frames = 0;
    Glides glides[2];
    for (auto _ : state) {
        std::unique_ptr<Lockstep> net = StartMatch(delay);
        if (!net) {
            state.SkipWithError("the clients did not meet in a room");
            return;
        }
        for (int frame = 0; frame < kMatchFrameLimit && !MatchShown(*net); ++frame) {
            net->Step();
            ++frames;
            for (int owner = 0; owner < 2; ++owner) {
                Sample real = Read(*net, owner, true), copy = Read(*net, 1 - owner, false);
                if (!real.present || !copy.present) continue;
                double error = std::hypot(real.x - copy.x, real.y - copy.y);
                sum += error;
                worst = std::max(worst, error);
                ++samples;
                autoTeleport = copy.autoTeleport;
                glides[owner].Add(copy);
            }
        }
    }
    state.counters["mean_error"] = samples > 0 ? sum / static_cast<double>(samples) : 0;
    state.counters["max_error"] = worst;
    state.counters["max_slide"] = std::max(glides[0].widest, glides[1].widest);
    state.counters["auto_teleport"] = autoTeleport;
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_RemoteCopyTracking)->Arg(25)->Arg(50)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
