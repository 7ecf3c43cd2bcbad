// Two clients, client 0 owning a Shadow and client 1 a Sword Master, stepped in
// lockstep over the in-process hub: the launch combo and the time stop run on
// both clients, each on its own copies, and only the Shadow's client deals the
// damage, once, to both copies of the victim.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "game/characters/shadow.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/server/library.hpp"
#include "tests/support/hit_observer.hpp"
#include "tests/support/lockstep.hpp"
#include "tests/support/online_fighters.hpp"

namespace {

using duel::test::Lockstep;
using engine::World;
using game::Controller;
using game::Shadow;

Controller* Fighter(World& w, bool mine) {
    return duel::test::FighterOf(w, mine);
}

// Counts the hits a fighter's copy takes on this client's thread.
void CountHits(Controller& victim, int& count) {
    duel::test::ObserveHits(victim, [&count](const duel::test::TakenHit&) { ++count; });
}

class OnlineShadow : public testing::Test {
protected:
    void SetUp() override {
        net = duel::test::StartOnlineFighters(
            {{"Characters/Shadow", -0.5f, false}, {"Characters/SwordMaster", 0.5f, false}});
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
    static Shadow& ShadowOf(World& w, int client) {
        return *Attacker(w, client).object().GetComponent<Shadow>();
    }
    template <typename T>
    T OnVictim(int client, std::function<T(Controller&)> read) {
        return net->Get(client, [&](World& w) { return read(Victim(w, client)); });
    }
    template <typename T>
    T OnAttacker(int client, std::function<T(Controller&)> read) {
        return net->Get(client, [&](World& w) { return read(Attacker(w, client)); });
    }
    float TimeScale(int client) {
        return net->Get(client, [](World& w) { return w.TimeScale(); });
    }
    bool AttackerIdle() {
        return OnAttacker<int>(0, [](Controller& c) { return c.CurrentAttack; }) == 0;
    }

    std::unique_ptr<Lockstep> net;
    int hitsThere = 0;  // on the victim's copy on the Shadow's client
    int hitsHere = 0;   // on the victim on its owner's client
};

// The victim's own client throws it up, holds it and slams it down as the Shadow's
// does; at the end the Shadow's copy there can be hit again.
TEST_F(OnlineShadow, TheLaunchComboRunsOnBothClientsWithItsDamageDealtOnce) {
    net->Run(0, [](World& w) {
        ShadowOf(w, 0).TargetEnemy = &Victim(w, 0).object();
        Attacker(w, 0)._StartAttack(3);
    });
    float highest = 0;
    bool copyHung = false;
    for (int i = 0; i < 600 && !(i > 30 && AttackerIdle()); ++i) {
        net->Step();
        highest = std::max(
            highest, OnVictim<float>(1, [](Controller& c) { return c.transform().Position().y; }));
        copyHung |= net->Get(1, [](World& w) { return ShadowOf(w, 1).doAttack3; });
    }
    ASSERT_TRUE(AttackerIdle());
    net->Step(30);
    EXPECT_GE(highest, game::Library::GroundPointY + Shadow::kLaunchHeight);
    EXPECT_TRUE(copyHung) << "the copy of the Shadow ran the launch";
    EXPECT_EQ(hitsThere, 3);
    EXPECT_EQ(hitsHere, 3);
    for (int client = 0; client < 2; ++client) {
        SCOPED_TRACE(client);
        EXPECT_TRUE(OnVictim<bool>(client, [](Controller& c) { return c.ss->Dropping; }))
            << "slammed down";
        EXPECT_TRUE(OnAttacker<bool>(client, [](Controller& c) { return c.box2d->Enabled(); }));
        EXPECT_FALSE(OnAttacker<bool>(client, [](Controller& c) { return c.FrozenPosition; }));
        EXPECT_FALSE(
            net->Get(client, [client](World& w) { return ShadowOf(w, client).doAttack3; }));
        EXPECT_EQ(TimeScale(client), 1);
    }
    EXPECT_EQ(OnVictim<int>(0, [](Controller& c) { return c.hm->CurrentHealth; }),
              OnVictim<int>(1, [](Controller& c) { return c.hm->CurrentHealth; }));
}

// The time stop stops the clock on the victim's client too, and gives it back.
TEST_F(OnlineShadow, TheTimeStopStopsBothClocksAndDealsItsSlashOnce) {
    net->Run(0, [](World& w) {
        Attacker(w, 0).mn->CurrentMana = 1000;
        engine::Input::Of(w).ScriptTap(engine::KeyCode::L, w.FrameCount() + 1);
    });
    bool stoppedThere = false;
    for (int i = 0; i < 600 && !(i > 30 && AttackerIdle()); ++i) {
        net->Step();
        stoppedThere |= TimeScale(1) == 0;
    }
    ASSERT_TRUE(AttackerIdle());
    net->Step(60);
    EXPECT_TRUE(stoppedThere);
    EXPECT_EQ(TimeScale(0), 1);
    EXPECT_EQ(TimeScale(1), 1);
    EXPECT_EQ(hitsThere, 3);
    EXPECT_EQ(hitsHere, 3);
    EXPECT_FALSE(net->Get(1, [](World& w) { return ShadowOf(w, 1).CantStopRoutine; }));
}

}  // namespace
