// Two clients, each owning a Sword Master, stepped in lockstep over the in-process
// hub: a throwing star shows on both clients, and only the thrower's client, whose
// copy of the star is armed, deals its damage, once, to both copies of the victim.
#include <gtest/gtest.h>

#include <memory>

#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "game/characters/bullet.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/lockstep.hpp"

namespace {

using duel::test::Lockstep;
using engine::KeyCode;
using engine::Vec2;
using engine::World;
using engine::net::MessageInfo;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using game::Controller;

duel::test::FighterStageOptions Online() {
    duel::test::FighterStageOptions o;
    o.botMatch = false;
    return o;
}

Controller* Fighter(World& w, bool mine) {
    for (Controller* c : w.FindObjectsOfType<Controller>())
        if (c->IsMine() == mine) return c;
    return nullptr;
}

// Counts the hits a fighter's copy takes on this client's thread.
void CountHits(Controller& victim, int& count) {
    game::HealthManager* hm = victim.hm.Get();
    victim.object().GetComponent<NetworkObject>()->RegisterRpc(
        "_TakeDamage",
        [hm, &count](int Player, bool isPlusMana, bool StopHit, std::vector<int32_t> Damage,
                     uint8_t Hit, float TimeHit, int ScaleX, bool isShake, Vec2 Knock, float Shake,
                     float TimeShake, float TimeKnock, uint8_t Priority, const MessageInfo& info) {
            ++count;
            hm->_TakeDamage(Player, isPlusMana, StopHit, Damage, Hit, TimeHit, ScaleX, isShake,
                            Knock, Shake, TimeShake, TimeKnock, Priority, info);
        });
}

TEST(OnlineStar, ShowsOnBothClientsAndHurtsBothCopiesOnceFromTheThrowersClient) {
    duel::test::LockstepOptions o = duel::test::Clients(2);
    o.setup = [](int, World& w) {
        w.Get<engine::Input>();
        duel::test::BuildFighterStage(w, Online());
    };
    Lockstep net(o);
    ASSERT_TRUE(net.JoinAll("duel"));
    for (int client = 0; client < 2; ++client)
        net.Run(client, [client](World& w) {
            float x = client == 0 ? -2.f : 2.f;
            engine::Object* fighter = RoomClient::Of(w).Instantiate(
                "Characters/SwordMaster", {x, duel::test::StandingY(Online()), 0});
            auto* ctl = fighter->GetComponent<Controller>();
            ctl->LockController = false;
            ctl->DontUseAnyKey = false;
        });
    auto bothSeeBoth = [&] {
        return net.Get(0, [](World& w) { return Fighter(w, false) != nullptr; }) &&
               net.Get(1, [](World& w) { return Fighter(w, false) != nullptr; });
    };
    ASSERT_TRUE(net.StepUntil(bothSeeBoth));
    net.Step(10);

    int hitsOnThrower = 0, hitsOnVictim = 0;
    net.Run(0, [&](World& w) { CountHits(*Fighter(w, false), hitsOnThrower); });
    net.Run(1, [&](World& w) { CountHits(*Fighter(w, true), hitsOnVictim); });
    net.Run(0, [](World& w) { engine::Input::Of(w).ScriptTap(KeyCode::K, w.FrameCount() + 1); });
    auto starsOn = [&](int client) {
        return net.Get(client, [](World& w) {
            return static_cast<int>(w.FindObjectsOfType<game::Bullet>().size());
        });
    };
    bool seenOnVictimsClient = false;
    for (int i = 0; i < 120; ++i) {
        net.Step();
        seenOnVictimsClient |= starsOn(1) > 0;
    }
    EXPECT_TRUE(seenOnVictimsClient) << "the victim's client shows the star too";
    EXPECT_EQ(starsOn(0), 0);
    EXPECT_EQ(starsOn(1), 0) << "both copies burst";
    EXPECT_EQ(hitsOnThrower, 1);
    EXPECT_EQ(hitsOnVictim, 1);
    int healthThere = net.Get(0, [](World& w) { return Fighter(w, false)->hm->CurrentHealth; });
    int healthHere = net.Get(1, [](World& w) { return Fighter(w, true)->hm->CurrentHealth; });
    EXPECT_EQ(healthThere, healthHere);
    EXPECT_LT(healthHere, net.Get(1, [](World& w) { return Fighter(w, true)->hm->TotalHealth; }));
}

}  // namespace
