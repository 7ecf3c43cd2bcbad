// Two clients in one room, each with its own fighter on the test stage, stepped
// in lockstep over the in-process hub: the roles of owned fighters and remote
// copies, teams from the owners' properties, and the fighter's remote calls.
#include <gtest/gtest.h>

#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/controller.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/lockstep.hpp"
#include "tests/support/online_fighters.hpp"

namespace {

using duel::test::Lockstep;
using engine::KeyCode;
using engine::World;
using engine::net::RoomClient;
using game::Controller;

Controller* Fighter(World& w, bool mine) {
    return duel::test::FighterOf(w, mine);
}

class OnlineFighters : public testing::Test {
protected:
    void SetUp() override {
        net = duel::test::StartOnlineFighters(
            {{"Characters/SwordMaster", -2.f}, {"Characters/Shadow", 2.f}});
        ASSERT_TRUE(net);
        ASSERT_TRUE(net->StepUntil([&] {
            return net->Get(0, [](World& w) { return Fighter(w, false) != nullptr; }) &&
                   net->Get(1, [](World& w) { return Fighter(w, false) != nullptr; });
        }));
        net->Step(10);
    }
    void Tap(int client, KeyCode key, int inFrames = 1) {
        net->Run(client,
                 [&](World& w) { engine::Input::Of(w).ScriptTap(key, w.FrameCount() + inFrames); });
    }
    std::unique_ptr<Lockstep> net;
};

TEST_F(OnlineFighters, EachClientOwnsItsFighterAndSeesTheOtherAsAnEnemy) {
    for (int client = 0; client < 2; ++client) {
        net->Run(client, [client](World& w) {
            Controller& mine = *Fighter(w, true);
            Controller& copy = *Fighter(w, false);
            EXPECT_EQ(mine.object().tag, "Player");
            EXPECT_EQ(copy.object().tag, "Enemy");
            EXPECT_EQ(copy.object().layer, engine::PhysicsLayers::NameToLayer("Enemy"));
            EXPECT_EQ(copy.rgb->constraints,
                      engine::Constraints::FreezePositionX | engine::Constraints::FreezeRotation);
            EXPECT_TRUE(mine.DontUseAnyKey == false && copy.IsLocallyDriven() == false);
            EXPECT_EQ(mine.team, client == 0 ? game::Teams::Green : game::Teams::Red);
            EXPECT_EQ(copy.team, client == 0 ? game::Teams::Red : game::Teams::Green);
        });
    }
}

// The guard travels through the server and is applied on both copies.
TEST_F(OnlineFighters, TheGuardIsRaisedAndLoweredOnEveryCopy) {
    net->Run(0, [](World& w) {
        engine::Input::Of(w).ScriptPress(KeyCode::W, w.FrameCount() + 1, w.FrameCount() + 20);
    });
    net->Step(10);
    EXPECT_TRUE(net->Get(0, [](World& w) { return Fighter(w, true)->isDefense; }));
    EXPECT_TRUE(net->Get(1, [](World& w) { return Fighter(w, false)->isDefense; }));
    net->Step(20);
    EXPECT_FALSE(net->Get(0, [](World& w) { return Fighter(w, true)->isDefense; }));
    EXPECT_FALSE(net->Get(1, [](World& w) { return Fighter(w, false)->isDefense; }));
}

// A dash raises the copy's follow speed, made up for the call's age, and its end
// lowers it again.
TEST_F(OnlineFighters, ADashRaisesTheCopysFollowSpeedUntilItEnds) {
    Tap(0, KeyCode::A);
    Tap(0, KeyCode::A, 6);
    net->StepUntil(
        [&] { return net->Get(1, [](World& w) { return Fighter(w, false)->SpeedSync > 15; }); },
        30);
    float dashing = net->Get(1, [](World& w) { return Fighter(w, false)->SpeedSync; });
    EXPECT_GE(dashing, Controller::kSpeedSyncDash);
    EXPECT_LT(dashing, Controller::kSpeedSyncDash * 1.5f);
    net->Step(30);
    float after = net->Get(1, [](World& w) { return Fighter(w, false)->SpeedSync; });
    EXPECT_GE(after, Controller::kSpeedSyncNormal);
    EXPECT_LT(after, Controller::kSpeedSyncNormal * 1.5f);
}

}  // namespace
