// Two clients in one room, stepped in lockstep over the in-process hub, each with
// its own fighter: hits and deaths applied on both copies of the victim, the
// wake-up of a thrown fighter with its repair when the owner's call is lost,
// effects spawned everywhere, and fighter sounds that are only sent when heard.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/audio_system.hpp"
#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/triggers.hpp"
#include "game/fighter/world_text.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/lockstep.hpp"
#include "tests/support/online_fighters.hpp"

namespace {

using duel::test::Lockstep;
using engine::World;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using game::Controller;

duel::test::FighterStageOptions Online() {
    return duel::test::OnlineStage();
}
Controller* Fighter(World& w, bool mine) {
    return duel::test::FighterOf(w, mine);
}

int ViewId(const Controller& c) {
    return c.object().GetComponent<NetworkObject>()->ViewID();
}

// Client 0 owns the Sword Master at -1 (team Green), client 1 the Shadow at 1
// (team Red). Client 1's fighter is the victim throughout.
class OnlineHits : public testing::Test {
protected:
    void SetUp() override {
        net = duel::test::StartOnlineFighters(
            {{"Characters/SwordMaster", -1.f}, {"Characters/Shadow", 1.f}});
        ASSERT_TRUE(net);
        ASSERT_TRUE(net->StepUntil([&] {
            return net->Get(0, [](World& w) { return Fighter(w, false) != nullptr; }) &&
                   net->Get(1, [](World& w) { return Fighter(w, false) != nullptr; });
        }));
        // The move sets add the mana a hit hands out.
        for (int client = 0; client < 2; ++client)
            net->Run(client, [](World& w) {
                for (Controller* c : w.FindObjectsOfType<Controller>()) {
                    c->mn->CallbackPlusMana = [c](int value) { c->mn->Plus(value); };
                    // Round numbers for the blows below, the same on every client.
                    c->hm->TotalHealth = c->hm->CurrentHealth = 1000;
                }
            });
        net->Step(10);
    }
    // Client 1's fighter as `client` has it.
    static Controller& Victim(World& w, int client) { return *Fighter(w, client == 1); }
    static Controller& Attacker(World& w, int client) { return *Fighter(w, client == 0); }
    // Sends a hit on client 1's fighter from `client`, in the attacker's name.
    void Hit(int client, int damage) {
        net->Run(client, [client, damage](World& w) {
            Controller& victim = Victim(w, client);
            victim.hm->TakeDamage(ViewId(Attacker(w, client)), true, false, {damage, 100}, 1, 0.4f,
                                  1, true, {}, 0, 0, 0, 0);
        });
    }
    template <typename T>
    T OnVictim(int client, std::function<T(Controller&)> read) {
        return net->Get(client, [&](World& w) { return read(Victim(w, client)); });
    }
    template <typename T>
    T OnAttacker(int client, std::function<T(Controller&)> read) {
        return net->Get(client, [&](World& w) { return read(Attacker(w, client)); });
    }
    std::unique_ptr<Lockstep> net;
};

TEST_F(OnlineHits, AHitLandsOnBothCopiesOfTheVictimWithEqualHealthAndMana) {
    Hit(0, 50);
    ASSERT_TRUE(net->StepUntil([&] {
        return OnVictim<int>(0, [](Controller& c) { return c.hm->CurrentHealth; }) < 1000 &&
               OnVictim<int>(1, [](Controller& c) { return c.hm->CurrentHealth; }) < 1000;
    }));
    for (int client = 0; client < 2; ++client) {
        SCOPED_TRACE(client);
        EXPECT_EQ(OnVictim<int>(client, [](Controller& c) { return c.hm->CurrentHealth; }), 950);
        EXPECT_EQ(OnVictim<int>(client, [](Controller& c) { return c.mn->CurrentMana; }), 1000);
        EXPECT_EQ(OnAttacker<int>(client, [](Controller& c) { return c.mn->CurrentMana; }), 900);
        EXPECT_TRUE(OnVictim<bool>(client, [](Controller& c) { return c.hm->IsHit; }));
    }
    // The sender alone credits the damage and opens the combo window; the victim's
    // owner alone counts what its fighter took.
    EXPECT_EQ(OnAttacker<int>(0, [](Controller& c) { return c.TotalDamage; }), 50);
    EXPECT_EQ(OnAttacker<int>(1, [](Controller& c) { return c.TotalDamage; }), 0);
    EXPECT_TRUE(OnVictim<bool>(0, [](Controller& c) { return c.hm->WaitNextAttack; }));
    EXPECT_FALSE(OnVictim<bool>(1, [](Controller& c) { return c.hm->WaitNextAttack; }));
    EXPECT_EQ(OnVictim<int>(1, [](Controller& c) { return c.TotalTakeDamage; }), 50);
    EXPECT_EQ(OnVictim<int>(0, [](Controller& c) { return c.TotalTakeDamage; }), 0);
}

// Each client runs the hit-stun and the guard on its own frame timing, so their
// views of a blow differ; the attacker's client (0) judges it, and both copies of
// the victim lose what it decided.
TEST_F(OnlineHits, ABlowTakesWhatTheAttackersClientJudgedOnEveryClient) {
    struct Case {
        const char* what;
        int client;            // where the view differs
        bool attackerStunned;  // the attacker in hit-stun there
        bool victimGuards;     // the victim's guard up there
        bool stopHit;
        int healthLeft;
    };
    const Case cases[] = {
        {"the attacker still stunned on the victim's client", 1, true, false, true, 950},
        {"the attacker stunned on its own client", 0, true, false, true, 1000},
        {"the guard up on the victim's client only", 1, false, true, false, 950},
        {"the guard up on the attacker's client only", 0, false, true, false, 990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        net->Run(c.client, [&](World& w) {
            Attacker(w, c.client).hm->IsHit = c.attackerStunned;
            Victim(w, c.client).isDefense = c.victimGuards;
        });
        net->Run(0, [&](World& w) {
            Victim(w, 0).hm->TakeDamage(ViewId(Attacker(w, 0)), true, c.stopHit, {50, 100}, 1, 0.4f,
                                        1, true, {}, 0, 0, 0, 0);
        });
        net->Step(10);
        for (int client = 0; client < 2; ++client)
            EXPECT_EQ(OnVictim<int>(client, [](Controller& v) { return v.hm->CurrentHealth; }),
                      c.healthLeft)
                << "on client " << client;
    }
}

// A death announced by the killer's client leaves no copy with health left, also
// one that never took the killing blow (here client 1's copy drops every blow).
TEST_F(OnlineHits, ADeathLeavesEveryCopyAtNoHealth) {
    net->Run(1, [](World& w) {
        Victim(w, 1).object().GetComponent<NetworkObject>()->RegisterRpc(
            "_TakeDamage", [](int, bool, bool, std::vector<int32_t>, uint8_t, float, int, bool,
                              engine::Vec2, float, float, float, uint8_t, int) {});
    });
    Hit(0, 1000);
    ASSERT_TRUE(net->StepUntil(
        [&] { return OnVictim<bool>(1, [](Controller& v) { return v.hm->isDeath; }); }, 60));
    for (int client = 0; client < 2; ++client)
        EXPECT_EQ(OnVictim<int>(client, [](Controller& v) { return v.hm->CurrentHealth; }), 0)
            << "on client " << client;
}

TEST_F(OnlineHits, ACopyShowsItsOwnersNameAndHealthAboveIt) {
    Hit(0, 250);
    net->Step(5);
    net->Run(0, [](World& w) {
        Controller& copy = *Fighter(w, false);
        engine::Transform* bar = copy.transform().Find("UI/Bar");
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->object().ActiveSelf());
        EXPECT_EQ(
            copy.transform().Find("UI/Bar/Name")->object().GetComponent<game::WorldText>()->text,
            "client1");
        EXPECT_FLOAT_EQ(copy.hm->HealthBar->transform().LocalScale().x, 0.75f);
        EXPECT_FALSE(Fighter(w, true)->transform().Find("UI/Bar")->object().ActiveSelf())
            << "the player's own fighter has its bar in the HUD";
    });
}

// Client 1 also sends a killing hit (say, from an area attack it computed) right
// after client 0's: the second killing hit must not announce the death again.
TEST_F(OnlineHits, TheDeathIsAnnouncedExactlyOnceWhenTwoClientsSendKillingHits) {
    int announced[2] = {0, 0};
    for (int client = 0; client < 2; ++client)
        net->Run(client, [&, client](World& w) {
            Controller& victim = Victim(w, client);
            auto* view = victim.object().GetComponent<NetworkObject>();
            game::HealthManager* hm = victim.hm.Get();
            view->RegisterRpc("SetDeath", [&announced, client, hm](int killer, int dead) {
                ++announced[client];
                hm->SetDeath(killer, dead);
            });
        });
    Hit(0, 600);
    Hit(0, 600);
    Hit(1, 600);
    net->Step(20);
    for (int client = 0; client < 2; ++client) {
        SCOPED_TRACE(client);
        EXPECT_EQ(announced[client], 1);
        EXPECT_EQ(OnVictim<int>(client, [](Controller& c) { return c.hm->CurrentHealth; }), 0);
        EXPECT_TRUE(OnVictim<bool>(client, [](Controller& c) { return c.IsDeath; }));
        EXPECT_EQ(net->Get(client, [](World&) { return game::NetworkGP::instance->RedDeath; }), 1);
        EXPECT_EQ(net->Get(client, [](World&) { return game::NetworkGP::instance->GreenDeath; }),
                  0);
    }
}

class OnlineThrow : public OnlineHits {
protected:
    // Client 1's fighter is thrown on both clients: it falls from 2 above the floor.
    void Throw() {
        for (int client = 0; client < 2; ++client)
            net->Run(client, [client](World& w) {
                Controller& victim = Victim(w, client);
                victim.transform().SetPosition({1, duel::test::StandingY(Online()) + 2, 0});
                victim.hm->IsHit = true;
                victim.SetLayer(false);
                victim.rgb->constraints = engine::Constraints::FreezeRotation;
                victim.ss->DropAttack3BG(0.3f);
            });
    }
    bool Bounced(int client) {
        return OnVictim<bool>(client, [](Controller& c) { return c.ss->IsDropAttack3BG; });
    }
    bool Lies(int client) {
        return OnVictim<int>(client, [](Controller& c) { return c.anim->GetInteger("Hit"); }) == 5;
    }
    bool StandsUp(int client) {
        return OnVictim<bool>(client, [](Controller& c) { return c.anim->IsInState("Wakeup"); });
    }
};

TEST_F(OnlineThrow, TheOwnersWakeUpCallStandsBothCopiesUpTogether) {
    Throw();
    ASSERT_TRUE(net->StepUntil([&] { return Lies(0) && Lies(1); }, 240));
    ASSERT_TRUE(net->StepUntil([&] { return StandsUp(0) || StandsUp(1); }, 60));
    net->Step(2);
    EXPECT_TRUE(StandsUp(0) && StandsUp(1));
    EXPECT_FALSE(OnVictim<bool>(0, [](Controller& c) { return c.ss->WaitServerCallback; }));
}

// The owner's fighter misses its second ground contact, so its wake-up call never
// goes out; the copy on client 0 waits 2 s, stands up and tells the owner.
TEST_F(OnlineThrow, ALostWakeUpCallIsRepairedByTheCopyAfterTwoSeconds) {
    Throw();
    ASSERT_TRUE(net->StepUntil([&] { return Bounced(1); }, 240));
    net->Run(1, [](World& w) {
        Controller& victim = Victim(w, 1);
        victim.ss->isTriggerAttack3BG = false;
        victim.triggers->ClearTrigger();
    });
    ASSERT_TRUE(net->StepUntil([&] { return Lies(0); }, 240));
    EXPECT_TRUE(OnVictim<bool>(0, [](Controller& c) { return c.ss->WaitServerCallback; }));

    net->Step(110);
    EXPECT_FALSE(StandsUp(0)) << "the copy still waits for its owner";
    // The repair counts the owner as silent in the frame it runs; the owner's next
    // state message shows it alive again.
    ASSERT_TRUE(net->StepUntil(
        [&] { return !OnVictim<bool>(0, [](Controller& c) { return c.ss->WaitServerCallback; }); },
        20));
    EXPECT_FALSE(OnVictim<bool>(0, [](Controller& c) { return c.CheckRequestData; }))
        << "the owner counts as silent";
    ASSERT_TRUE(net->StepUntil([&] { return StandsUp(0); }, 20));
    ASSERT_TRUE(net->StepUntil([&] { return StandsUp(1); }, 10)) << "and the owner was told";
}

TEST_F(OnlineHits, AnEffectSpawnsMirroredWhereAskedOnEveryClient) {
    net->Run(0, [](World& w) {
        Fighter(w, true)->ss->InstancesRPC("Bui Flash", false, {2.5f, 0.3f},
                                           game::SharedScript::kMirrored, false);
    });
    net->Step(3);
    for (int client = 0; client < 2; ++client) {
        SCOPED_TRACE(client);
        net->Run(client, [](World& w) {
            engine::Object* dust = w.Find("Bui Flash");
            ASSERT_NE(dust, nullptr);
            EXPECT_NEAR(dust->transform().Position().x, 2.5f, 1e-5f);
            EXPECT_NEAR(dust->transform().Position().y, 0.3f, 1e-5f);
            EXPECT_LT(dust->transform().LocalScale().x, 0);
        });
    }
}

// Client 1 hears everything; client 0 jumps with its effects volume at `volume`.
TEST_F(OnlineHits, AFighterSoundIsSentOnlyWhileItsEffectsVolumeIsOn) {
    for (float volume : {0.f, 1.f}) {
        SCOPED_TRACE(volume);
        net->Run(0, [volume](World& w) {
            game::Library::SetAudioVolume(volume);
            Controller& me = *Fighter(w, true);
            me.am->SetVolume();
            engine::Input::Of(w).ScriptTap(engine::KeyCode::Space, w.FrameCount() + 1);
        });
        net->Step(4);
        size_t heard = net->Get(
            1, [](World& w) { return engine::AudioSystem::Of(w).Backend().ActiveVoices().size(); });
        EXPECT_EQ(heard > 0, volume > 0);
        net->Step(90);  // lands, and the sound is over
    }
}

}  // namespace
