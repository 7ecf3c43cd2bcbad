// Two clients, each owning a Sword Master, stepped in lockstep over the in-process
// hub: the throwing star and the grab combo show on both clients, and only the
// attacker's client (whose star is armed) deals the damage, once, to both copies
// of the victim.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/loop_attacks.hpp"
#include "game/characters/sword_master.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/hit_observer.hpp"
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

// Counts the hits a fighter's copy takes on this client's thread.
void CountHits(Controller& victim, int& count) {
    duel::test::ObserveHits(victim, [&count](const duel::test::TakenHit&) { ++count; });
}

class OnlineSwordMaster : public testing::Test {
protected:
    // Client 0's Sword Master at `attackerX` facing right, client 1's Sword Master at
    // `victimX`, on the stage of each client.
    void Start(float attackerX, float victimX) {
        net = duel::test::StartOnlineFighters({{"Characters/SwordMaster", attackerX, false},
                                               {"Characters/SwordMaster", victimX, false}});
        ASSERT_TRUE(net);
        ASSERT_TRUE(net->StepUntil([&] {
            return net->Get(0, [](World& w) { return Fighter(w, false) != nullptr; }) &&
                   net->Get(1, [](World& w) { return Fighter(w, false) != nullptr; });
        }));
        net->Step(10);
        net->Run(0, [&](World& w) { CountHits(*Fighter(w, false), hitsThere); });
        net->Run(1, [&](World& w) { CountHits(*Fighter(w, true), hitsHere); });
    }
    static Controller& Victim(World& w, int client) { return *Fighter(w, client == 1); }
    static Controller& Attacker(World& w, int client) { return *Fighter(w, client == 0); }
    template <typename T>
    T OnVictim(int client, std::function<T(Controller&)> read) {
        return net->Get(client, [&](World& w) { return read(Victim(w, client)); });
    }
    template <typename T>
    T OnAttacker(int client, std::function<T(Controller&)> read) {
        return net->Get(client, [&](World& w) { return read(Attacker(w, client)); });
    }
    void Press(KeyCode key) {
        net->Run(0, [key](World& w) { engine::Input::Of(w).ScriptTap(key, w.FrameCount() + 1); });
    }
    bool AttackerIdle() {
        return OnAttacker<int>(0, [](Controller& c) { return c.CurrentAttack; }) == 0;
    }
    int StarsOn(int client) {
        return net->Get(client, [](World& w) {
            return static_cast<int>(w.FindObjectsOfType<game::Bullet>().size());
        });
    }

    // The attacker, with the mana for it, starts its giant sword.
    void StartSpecial() {
        net->Run(0,
                 [](World& w) { Attacker(w, 0).mn->CurrentMana = Attacker(w, 0).mn->TotalMana; });
        Press(KeyCode::L);
    }
    bool VictimPausedOn(int client) {
        return OnVictim<bool>(client, [](Controller& c) { return c.isPausePlayer; });
    }
    bool SwordOn(int client) {
        return net->Get(
            client, [](World& w) { return w.FindObjectOfType<game::LoopAttacks>() != nullptr; });
    }

    std::unique_ptr<Lockstep> net;
    int hitsThere = 0;  // on the victim's copy on the attacker's client
    int hitsHere = 0;   // on the victim on its owner's client
};

TEST_F(OnlineSwordMaster, AStarShowsOnBothClientsAndHurtsBothCopiesOnceFromTheThrowersClient) {
    Start(-2, 2);
    Press(KeyCode::K);
    bool seenOnVictimsClient = false;
    for (int i = 0; i < 120; ++i) {
        net->Step();
        seenOnVictimsClient |= StarsOn(1) > 0;
    }
    EXPECT_TRUE(seenOnVictimsClient) << "the victim's client shows the star too";
    EXPECT_EQ(StarsOn(0), 0);
    EXPECT_EQ(StarsOn(1), 0) << "both copies burst";
    EXPECT_EQ(hitsThere, 1);
    EXPECT_EQ(hitsHere, 1);
    int there = OnVictim<int>(0, [](Controller& c) { return c.hm->CurrentHealth; });
    int here = OnVictim<int>(1, [](Controller& c) { return c.hm->CurrentHealth; });
    EXPECT_EQ(there, here);
    EXPECT_LT(here, OnVictim<int>(1, [](Controller& c) { return c.hm->TotalHealth; }));
}

// Online the finisher needs the combo window and the victim's live stream; the grab
// then runs on both clients, each on its own copies, and only the attacker's client
// deals its seven hits.
TEST_F(OnlineSwordMaster, TheGrabComboRunsOnBothClientsWithItsDamageDealtOnce) {
    Start(-0.5f, 0.5f);
    ASSERT_TRUE(OnVictim<bool>(0, [](Controller& c) { return c.CheckRequestData; }));
    // As a dash strike leaves it: the combo step 5 and its victim as the target.
    net->Run(0, [](World& w) {
        Attacker(w, 0).StepAttack = 5;
        Attacker(w, 0).object().GetComponent<game::SwordMaster>()->TargetEnemy =
            &Victim(w, 0).object();
    });
    for (int attack : {6, 7, 8}) {
        ASSERT_TRUE(net->StepUntil([&] { return AttackerIdle(); }, 120));
        Press(KeyCode::J);
        net->Step(2);
        ASSERT_EQ(OnAttacker<int>(0, [](Controller& c) { return c.CurrentAttack; }), attack);
    }
    ASSERT_TRUE(net->StepUntil([&] { return AttackerIdle(); }, 600));
    net->Step(10);
    EXPECT_EQ(hitsThere, 2 + 7);
    EXPECT_EQ(hitsHere, 2 + 7);
    EXPECT_EQ(OnVictim<int>(0, [](Controller& c) { return c.hm->CurrentHealth; }),
              OnVictim<int>(1, [](Controller& c) { return c.hm->CurrentHealth; }));
    for (int client = 0; client < 2; ++client) {
        SCOPED_TRACE(client);
        EXPECT_TRUE(OnVictim<bool>(client, [](Controller& c) { return c.ss->Dropping; }))
            << "slammed down";
        EXPECT_FALSE(OnVictim<bool>(client, [](Controller& c) { return c.DontUseAnyKey; }));
        EXPECT_FALSE(OnAttacker<bool>(client, [](Controller& c) { return c.FrozenPosition; }));
    }
}

// The giant sword pauses its victim on every client until the sword has gone.
TEST_F(OnlineSwordMaster, TheGiantSwordHoldsItsVictimOnBothClientsUntilItHasStruck) {
    Start(-1, 1);
    StartSpecial();
    ASSERT_TRUE(net->StepUntil([&] { return VictimPausedOn(0) && VictimPausedOn(1); }, 60));
    bool swordSeen = false;
    ASSERT_TRUE(net->StepUntil(
        [&] {
            swordSeen |= SwordOn(1);
            return !VictimPausedOn(1);
        },
        600));
    EXPECT_TRUE(swordSeen) << "the victim's client shows the sword";
    ASSERT_TRUE(net->StepUntil([&] { return !VictimPausedOn(0) && AttackerIdle(); }, 600));
    int here = OnVictim<int>(1, [](Controller& c) { return c.hm->CurrentHealth; });
    EXPECT_LT(here, OnVictim<int>(1, [](Controller& c) { return c.hm->TotalHealth; }));
    EXPECT_EQ(OnVictim<int>(0, [](Controller& c) { return c.hm->CurrentHealth; }), here);
}

// Each client decides on its own whether the sword goes ahead; when the attacker's
// client finds no target to hit (here its copy of the victim lies untagged, as it
// may under lag) but the victim's client goes ahead, the victim must not stay paused
// for a sword that never comes.
TEST_F(OnlineSwordMaster, AGiantSwordItsOwnerRefusedReleasesTheVictimOnTheOtherClient) {
    Start(-1, 1);
    net->Run(0, [](World& w) { Victim(w, 0).object().tag = "Untagged"; });
    StartSpecial();
    ASSERT_TRUE(net->StepUntil([&] { return VictimPausedOn(1); }, 60))
        << "the victim's client went ahead";
    ASSERT_TRUE(net->StepUntil([&] { return AttackerIdle(); }, 60)) << "the owner refused";
    EXPECT_TRUE(net->StepUntil([&] { return !VictimPausedOn(1); }, 60));
    net->Run(1, [](World& w) {
        Controller& victim = Victim(w, 1);
        EXPECT_EQ(victim.anim->Speed(), 1);
        EXPECT_FALSE(victim.LockController);
        EXPECT_FALSE(Attacker(w, 1).object().GetComponent<game::SwordMaster>()->CantStopRoutine);
    });
    EXPECT_FALSE(SwordOn(1));
    EXPECT_EQ(OnVictim<int>(1, [](Controller& c) { return c.hm->CurrentHealth; }),
              OnVictim<int>(1, [](Controller& c) { return c.hm->TotalHealth; }));
}

// The special protects its attacker, so a death announced meanwhile waits for its
// end; ended early because the owner refused, it must still be played and counted.
TEST_F(OnlineSwordMaster, ADeathHeldBackByARefusedGiantSwordIsPlayedWhenItEnds) {
    Start(-1, 1);
    net->Run(0, [](World& w) { Victim(w, 0).object().tag = "Untagged"; });
    StartSpecial();
    ASSERT_TRUE(net->StepUntil([&] { return VictimPausedOn(1); }, 60));
    net->Run(1, [](World& w) {
        Controller& attacker = Attacker(w, 1);
        ASSERT_TRUE(attacker.hm->BlockHit);
        attacker.hm->CurrentHealth = 0;
        attacker.hm->SetDeath(0, 0);
        EXPECT_FALSE(attacker.IsDeath) << "held back";
    });
    ASSERT_TRUE(net->StepUntil([&] { return !VictimPausedOn(1); }, 60));
    EXPECT_TRUE(OnAttacker<bool>(1, [](Controller& c) { return c.IsDeath; }));
}

}  // namespace
