#pragma once
// A small fight stage for fighter tests: a floor tagged "Ground" on layer
// "Ground", walls on layer "Limit", the stage facts in `Library`, a match
// director whose match has started, and one client in a room of the in-process
// room service. Fighters are created through the room service and driven by
// scripted virtual keys, frame by frame at 1/60 s.
//
//   duel::test::FighterStage stage;
//   game::Controller& me = stage.SpawnPlayer("SwordMaster", -2);
//   stage.Tap(engine::KeyCode::J);
//   stage.Frames(30);
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/in_process_hub.hpp"
#include "tests/support/test_support.hpp"

namespace game {
class Controller;
class NetworkGP;
}  // namespace game

namespace duel::test {

struct FighterStageOptions {
    // The opponent is the second fighter of a bot match (created here, not owned,
    // simulated here); otherwise an online match.
    bool botMatch = true;
    // The bot's Brain drives the opponent; without it the opponent stays passive.
    bool brain = false;
    float groundY = 0;
    float wallLeft = -8;
    float wallRight = 8;
    uint64_t seed = 1;
    // The room's maximum player count (0: no limit, which the director reads as 1 vs 1).
    uint8_t roomSize = 0;
};

// The floor, the walls, the stage facts, the camera, the HUD bars and a match
// director whose match has started, in `world` (on the calling thread's client).
game::NetworkGP& BuildFighterStage(engine::World& world, const FighterStageOptions& options);
// The root's y of a fighter standing on the floor.
float StandingY(const FighterStageOptions& options);

class FighterStage {
public:
    explicit FighterStage(FighterStageOptions options = {});
    ~FighterStage();
    FighterStage(const FighterStage&) = delete;
    FighterStage& operator=(const FighterStage&) = delete;

    engine::World& world() { return *world_; }
    game::NetworkGP& director() { return *director_; }

    // The player's fighter, standing at x and free to act (the round has started).
    game::Controller& SpawnPlayer(const std::string& character, float x);
    // The opponent: the second fighter of a bot match, standing at x, facing left.
    game::Controller& SpawnOpponent(const std::string& character, float x);
    // Stands in for the move set: every attack id is accepted and recorded.
    void AcceptAttacks(game::Controller& fighter, std::vector<int>& started);

    // The root's y of a fighter standing on the floor.
    float StandY() const;

    void Frames(int n);
    int64_t Frame() const;
    // Steps until `done` holds; false after `maxFrames`.
    bool FramesUntil(const std::function<bool()>& done, int maxFrames = 600);

    // Keys, counted from the next frame: a press of one frame `inFrames` from now,
    // or a key held from `fromFrame` for `frames` frames.
    void Tap(engine::KeyCode key, int inFrames = 1);
    void Hold(engine::KeyCode key, int fromFrame, int frames);

private:
    void Step();

    FighterStageOptions options_;
    TempDir dataDir_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<engine::net::InProcessHub> hub_;
    game::NetworkGP* director_ = nullptr;
};

}  // namespace duel::test
