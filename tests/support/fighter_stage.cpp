/*
 * Sets up a small fight in one world and plays it frame by frame against an in-process room hub.
 * BuildFighterStage lays out the scene and a director with its match flags set; the FighterStage
 * constructor adds the hub, connects the client and enters a room, so fighters can be spawned
 * right after it. Every step runs one world frame and moves the hub's clock by the same 1/60 s,
 * which ties network timing to the frame count instead of real time.
 */
#include "tests/support/fighter_stage.hpp"

#include <gtest/gtest.h>

#include "engine/net/room_client.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"

namespace duel::test {

using engine::Object;
using engine::World;
using engine::net::RoomClient;

namespace {

constexpr float kFrame = 1.f / 60.f;

void AddBox(World& world, const char* name, const char* tag, const char* layer, engine::Vec2 center,
            engine::Vec2 size) {
    Object* o = world.CreateObject(name);
    o->tag = tag;
    o->layer = engine::PhysicsLayers::NameToLayer(layer);
    o->transform().SetPosition({center, 0});
    o->AddComponent<engine::BoxCollider>().size = size;
}

}  // namespace

// The reset comes first, as it would otherwise wipe the stage facts set after it.
game::NetworkGP& BuildFighterStage(World& w, const FighterStageOptions& options) {
    game::Library::Reset();
    game::Library::GroundPointY = options.groundY;
    game::Library::WallLeft = options.wallLeft;
    game::Library::WallRight = options.wallRight;
    float width = options.wallRight - options.wallLeft;
    float middle = (options.wallLeft + options.wallRight) / 2;
    // Boxes are placed by their centre, so half a unit down puts the floor's top at groundY. With
    // walls at -8 and 8 the floor is 20 wide, from -10 to 10, and runs 2 units past each wall
    // line.
    AddBox(w, "Ground", "Ground", "Ground", {middle, options.groundY - 0.5f}, {width + 4, 1});
    // Half a unit outward puts the inner face exactly on wallLeft; the wall reaches from groundY
    // to 10 above it. The right wall mirrors this.
    AddBox(w, "Left Wall", "Limit", "Limit", {options.wallLeft - 0.5f, options.groundY + 5},
           {1, 10});
    AddBox(w, "Right Wall", "Limit", "Limit", {options.wallRight + 0.5f, options.groundY + 5},
           {1, 10});
    w.CreateObject("Main Camera")->AddComponent<game::_Camera>();
    w.CreateObject("Left Bar")->AddComponent<game::Bar>();
    w.CreateObject("Right Bar")->AddComponent<game::Bar>();
    w.BeginBatch();
    auto& director = w.CreateObject("Director")->AddComponent<game::NetworkGP>();
    director.directs = false;
    director.isBot = options.botMatch;
    director.isStartGame = true;
    director.StartMatch = true;
    director.isSetTimeSacale = true;
    w.EndBatch();
    return director;
}

// Half the box height plus the distance from the root down to the box's centre. A box 2 high with
// an offset of -0.25 on ground 0 would give 1.25.
float StandingY(const FighterStageOptions& options) {
    return options.groundY + std::abs(game::Controller::kBoxHeight * 0.5f) +
           std::abs(game::Controller::kBoxOffsetY);
}

// Failed expectations here are recorded but do not stop the construction, so a test can go on with
// a stage that is not in a room.
FighterStage::FighterStage(FighterStageOptions options) : options_(options) {
    engine::WorldOptions wo;
    wo.seed = options.seed;
    wo.dataDir = dataDir_.str();
    world_ = std::make_unique<World>(wo);
    World& w = *world_;
    w.Get<engine::Input>();
    director_ = &BuildFighterStage(w, options);

    // The hub's clock moves with the frames, so runs repeat exactly.
    engine::net::InProcessOptions hubOptions;
    hubOptions.manualClock = true;
    hub_ = std::make_unique<engine::net::InProcessHub>(hubOptions);
    RoomClient& client = RoomClient::Of(w);
    client.SetSendRate(60);
    EXPECT_TRUE(client.Connect(hub_->Connect(), "test"));
    // Connecting and entering a room take effect over frames, so the stage has to step meanwhile;
    // 120 frames are 2 s on the hub's clock.
    EXPECT_TRUE(FramesUntil([&] { return client.IsConnectedAndReady(); }, 120));
    engine::net::RoomOptions room;
    room.maxPlayers = options.roomSize;
    EXPECT_TRUE(client.CreateRoom("stage", room));
    EXPECT_TRUE(FramesUntil([&] { return client.InRoom(); }, 120));
}

// The world's client uses a link made by the hub, so the world goes first. Left to the members'
// order, the hub would go first, being declared after the world. Library is reset last, so objects
// still see the stage facts while they end.
FighterStage::~FighterStage() {
    world_.reset();
    hub_.reset();
    game::Library::Reset();
}

float FighterStage::StandY() const {
    return StandingY(options_);
}

// Clears both input locks, so scripted keys work from the next frame on.
game::Controller& FighterStage::SpawnPlayer(const std::string& character, float x) {
    Object* o = RoomClient::Of(*world_).Instantiate("Characters/" + character, {x, StandY(), 0});
    EXPECT_NE(o, nullptr) << character;
    auto& ctl = *o->GetComponent<game::Controller>();
    ctl.LockController = false;
    ctl.DontUseAnyKey = false;
    director_->isCreatedPlayer = true;
    // Covers an opponent spawned earlier; one spawned later adds itself in SpawnOpponent. Neither
    // method puts the player into the opponent's own Enemys.
    for (game::Controller* other : world_->FindObjectsOfType<game::Controller>())
        if (other != &ctl) ctl.Enemys.emplace_back(&other->object());
    return ctl;
}

game::Controller& FighterStage::SpawnOpponent(const std::string& character, float x) {
    // Set before the fighter exists, so code that runs during its creation already sees it.
    director_->isCreatedPlayer = true;
    Object* o = RoomClient::Of(*world_).Instantiate("Characters/" + character, {x, StandY(), 0});
    EXPECT_NE(o, nullptr) << character;
    // This client creates the bot but must not count as its owner; an online opponent keeps the
    // default.
    if (options_.botMatch) o->GetComponent<engine::net::NetworkObject>()->refuseOwner = true;
    o->transform().SetLocalScale({-1, 1, 1});
    // A character without a Brain is left as it is.
    if (auto* brain = o->GetComponent<game::Brain>()) brain->SetEnabled(options_.brain);
    auto& ctl = *o->GetComponent<game::Controller>();
    for (game::Controller* other : world_->FindObjectsOfType<game::Controller>())
        if (other != &ctl) other->Enemys.emplace_back(o);
    return ctl;
}

// The callback keeps references to `fighter` and `started`, so both must live as long as it can be
// called. It takes the place of any callback set before.
void FighterStage::AcceptAttacks(game::Controller& fighter, std::vector<int>& started) {
    fighter.CallbackAttack = [&fighter, &started](int id) {
        started.push_back(id);
        fighter._StartAttack(id);
    };
}

void FighterStage::Frames(int n) {
    for (int i = 0; i < n; ++i)
        Step();
}

void FighterStage::Step() {
    world_->Frame(kFrame);
    hub_->Advance(kFrame);
}

int64_t FighterStage::Frame() const {
    return world_->FrameCount();
}

// Tests before each step, so a condition that already holds costs no frame, and once more after
// the last step.
bool FighterStage::FramesUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Step();
    }
    return done();
}

// The key script wants absolute frame numbers: at frame 100 the default taps in frame 101.
void FighterStage::Tap(engine::KeyCode key, int inFrames) {
    engine::Input::Of(*world_).ScriptTap(key, Frame() + inFrames);
}

// At frame 100, fromFrame 1 and frames 5 press the key at 101 and release it at 106.
void FighterStage::Hold(engine::KeyCode key, int fromFrame, int frames) {
    int64_t down = Frame() + fromFrame;
    engine::Input::Of(*world_).ScriptPress(key, down, down + frames);
}

}  // namespace duel::test
