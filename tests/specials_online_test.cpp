// Two clients in lockstep, client 0 owning a Sword Master and client 1 a Shadow,
// both starting their specials (the giant sword and the time stop) a few frames
// apart, on a quick and on a laggy link. Whichever call the room service relays
// first wins on both clients; in every case the clock runs again, nobody stays
// paused or in attack 14, and both clients agree on both fighters' health.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "game/characters/move_set.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "tests/support/lockstep.hpp"
#include "tests/support/online_fighters.hpp"

namespace {

using duel::test::Lockstep;
using engine::KeyCode;
using engine::World;
using game::Controller;

constexpr int kSwordClient = 0, kShadowClient = 1;

struct SpecialsCase {
    int first;  // the client that presses L first
    int lag;    // frames until the other presses
    double delay;
};

std::string Name(const testing::TestParamInfo<SpecialsCase>& info) {
    const SpecialsCase& c = info.param;
    return std::string(c.first == kSwordClient ? "SwordFirst" : "TimeStopFirst") + "_Lag" +
           std::to_string(c.lag) + "_" + std::to_string(static_cast<int>(c.delay * 1000)) + "ms";
}

class BothSpecials : public testing::TestWithParam<SpecialsCase> {
protected:
    void SetUp() override {
        engine::net::LinkConditions link;
        link.delay = GetParam().delay;
        net = duel::test::StartOnlineFighters(
            {{"Characters/SwordMaster", -1.f}, {"Characters/Shadow", 1.f}}, link);
        ASSERT_TRUE(net);
        ASSERT_TRUE(net->StepUntil([&] { return Copy(0) && Copy(1); }, 600));
        net->Step(10);
    }
    bool Copy(int client) {
        return net->Get(client,
                        [](World& w) { return duel::test::FighterOf(w, false) != nullptr; });
    }
    void PressL(int client) {
        net->Run(client, [](World& w) {
            Controller* me = duel::test::FighterOf(w, true);
            me->mn->CurrentMana = me->mn->TotalMana;
            engine::Input::Of(w).ScriptTap(KeyCode::L, w.FrameCount() + 1);
        });
    }
    // Nothing of either special is left on this client.
    static bool Settled(World& w) {
        if (w.TimeScale() != 1) return false;
        for (Controller* c : w.FindObjectsOfType<Controller>()) {
            auto* moves = c->object().GetComponent<game::MoveSet>();
            if (c->isPausePlayer || c->CurrentAttack == game::attack::kSpecialL ||
                c->anim->GetInteger("Attacks") == game::attack::kSpecialL || c->hm->BlockHit ||
                (moves && (moves->CantStopRoutine || moves->TimeStopReceived())))
                return false;
        }
        return true;
    }
    static std::vector<int> Health(World& w) {
        std::vector<int> out;
        for (bool mine : {true, false})
            out.push_back(duel::test::FighterOf(w, mine)->hm->CurrentHealth);
        return out;
    }

    std::unique_ptr<Lockstep> net;
};

TEST_P(BothSpecials, TheClockRunsAgainAndBothFightersLeaveTheirSpecials) {
    const SpecialsCase& c = GetParam();
    int second = 1 - c.first;
    PressL(c.first);
    net->Step(1 + c.lag);
    PressL(second);
    net->Step(2);
    ASSERT_TRUE(
        net->StepUntil([&] { return net->Get(0, Settled) && net->Get(1, Settled); }, 60 * 10))
        << "a special still holds a client";
    // The hits of the special that went ahead have all arrived by now.
    net->Step(60);
    std::vector<int> onSword = net->Get(kSwordClient, Health);
    std::vector<int> onShadow = net->Get(kShadowClient, Health);
    EXPECT_EQ(onSword[0], onShadow[1]) << "the Sword Master's health";
    EXPECT_EQ(onSword[1], onShadow[0]) << "the Shadow's health";
}

std::vector<SpecialsCase> AllCases() {
    std::vector<SpecialsCase> cases;
    for (int first : {kSwordClient, kShadowClient})
        for (int lag = 0; lag <= 20; ++lag)
            for (double delay : {0.0, 0.05})
                cases.push_back({first, lag, delay});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, BothSpecials, testing::ValuesIn(AllCases()), Name);

}  // namespace
