// A whole match in the scene "Bot", run frame by frame: the player's fighter is
// driven by scripted keys (or by autoplay), the bot by its brain or held
// passive, and the director's round cycle is watched in its order.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/time.hpp"

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "tests/support/test_support.hpp"

namespace {

using engine::World;
using game::Controller;
using game::NetworkGP;

class BotMatch : public ::testing::Test {
protected:
    void SetUp() override {
        game::Library::Reset();
        engine::WorldOptions wo;
        wo.seed = getenv("SEED") ? std::stoull(getenv("SEED")) : 1;
        wo.dataDir = dir_.str();
        world_ = std::make_unique<World>(wo);
        world_->Get<engine::Input>();
        world_->LoadScene("Bot");
        world_->FlushSceneLoads();
    }
    void TearDown() override {
        world_.reset();
        game::Library::Reset();
        game::DevLaunch::Current() = {};
    }
    NetworkGP* Director() { return NetworkGP::instance; }
    void Frames(int n) { world_->Frames(n); }

    duel::test::TempDir dir_;
    std::unique_ptr<World> world_;
};

// The player walks up to the passive bot and keeps pressing J.
void Attack(World& world, Controller& me, Controller& bot) {
    engine::Input& input = engine::Input::Of(world);
    float gap = bot.transform().Position().x - me.transform().Position().x;
    bool walk = std::abs(gap) > 1.2f;
    input.SetKey(engine::InputSource::Script, engine::KeyCode::D, walk && gap > 0);
    input.SetKey(engine::InputSource::Script, engine::KeyCode::A, walk && gap < 0);
    if (!walk && world.FrameCount() % 12 == 0)
        input.ScriptTap(engine::KeyCode::J, world.FrameCount() + 1);
}

TEST_F(BotMatch, ScriptedPlayerBeatsPassiveBot) {
    std::vector<std::string> log;
    std::map<std::string, bool> was;
    auto note = [&](const std::string& what, bool now) {
        if (now && !was[what]) log.push_back(what);
        was[what] = now;
    };
    Controller* me = nullptr;
    Controller* bot = nullptr;
    for (int frame = 0; frame < 60 * 240; ++frame) {
        world_->Frame(1.f / 60.f);
        NetworkGP* d = Director();
        if (!d) continue;
        for (Controller* c : world_->FindObjectsOfType<Controller>()) {
            if (c->IsMine())
                me = c;
            else if (!bot) {
                bot = c;
                if (auto* brain = c->object().GetComponent<game::Brain>()) brain->SetEnabled(false);
            }
        }
        note("Ready", d->Ready && d->Ready->ActiveSelf());
        note("Fight", d->Fight && d->Fight->ActiveSelf());
        note("round", d->StartMatch);
        note("slow", engine::Time::TimeScale() < 1);
        note("win pose", me && me->IsWinCompleted);
        note("stand up", bot && bot->anim && bot->anim->IsInState("Walkup3"));
        note("intro", bot && bot->anim && bot->anim->IsInState("Intro"));
        note("end", d->teamWin != game::Teams::None && game::EndMatch::isLoaded);
        if (me && bot && d->StartMatch) Attack(*world_, *me, *bot);
        if (getenv("TRACE") && bot && frame % 30 == 0)
            std::printf("f%d round %d hp %d/%d tag %s me %.2f bot %.2f att %d hit %d\n", frame,
                        d->CountRound, bot->hm->CurrentHealth, bot->hm->TotalHealth,
                        bot->object().tag.c_str(), me->transform().Position().x,
                        bot->transform().Position().x, me->CurrentAttack, bot->hm->IsHit);
        if (game::EndMatch::instance && game::EndMatch::instance->isShow) break;
    }
    for (auto& l : log)
        std::printf("%s\n", l.c_str());
    if (bot)
        std::printf("bot hp %d x %.2f, me x %.2f attack %d anim %s bot anim %s hit %d/%d\n",
                    bot->hm->CurrentHealth, bot->transform().Position().x,
                    me->transform().Position().x, me->CurrentAttack,
                    me->anim->CurrentStateName().c_str(), bot->anim->CurrentStateName().c_str(),
                    me->hm->IsHit, bot->hm->IsHit);
    std::printf(
        "lock %d dont %d ground %d pause %d step %d j %d frozen %d flash %d def %d fly %d\n",
        me->LockController, me->DontUseAnyKey, me->isGround, me->isPausePlayer, me->StepAttack,
        me->CurrentAttackJ, me->FrozenPosition, me->UseFlash, me->isDefense, me->isFly);
    std::printf("bot tag %s layer %d me scale %.1f enemys %zu\n", bot->object().tag.c_str(),
                bot->object().layer, me->transform().LocalScale().x, me->Enemys.size());
    std::printf("me speed %.2f norm %.2f mode %d ts %.2f\n", me->anim->Speed(),
                me->anim->NormalisedTime(), (int)me->anim->UpdateMode(), engine::Time::TimeScale());
    std::printf("botwin %d mewin %d block %d hmdeath %d death %d lockhit? tdmg %d\n", bot->IsWin,
                me->IsWin, bot->hm->BlockHit, bot->hm->isDeath, bot->IsDeath, me->TotalDamage);
    std::printf("bot drop %d t3 %d d3 %d t8 %d wait %d\n", bot->ss->Dropping,
                bot->ss->isTriggerAttack3BG, bot->ss->IsDropAttack3BG, bot->ss->isTriggerAttack8BG,
                bot->ss->WaitServerCallback);
    ASSERT_TRUE(Director());
    EXPECT_EQ(Director()->teamWin, game::Teams::Green);
    EXPECT_EQ(Director()->CountGreenWon, 2);
    EXPECT_EQ(Director()->CountRedWon, 0);
}

TEST_F(BotMatch, Debug) {
    for (int s = 0; s < 40; ++s) {
        Frames(60);
        NetworkGP* d = Director();
        if (!d) {
            std::printf("t=%d no director (scene %s)\n", s, world_->ActiveSceneName().c_str());
            continue;
        }
        std::printf(
            "t=%d connect=%d check=%d start=%d lock=%d setts=%d ready=%d fight=%d onnext=%d "
            "rfc=%d match=%d round=%d G%d R%d win=%d\n",
            s, d->isConnect, d->CheckPlayers, d->isStartGame, d->isLockScene, d->isSetTimeSacale,
            d->isReady, d->isFight, d->OnNextRound, d->ReadyFightCompleted, d->StartMatch,
            d->CountRound, d->CountGreenWon, d->CountRedWon, static_cast<int>(d->teamWin));
        for (Controller* c : world_->FindObjectsOfType<Controller>())
            std::printf("   %s team=%d x=%.2f hp=%d mine=%d lock=%d dont=%d win=%d death=%d\n",
                        c->object().name.c_str(), static_cast<int>(c->team),
                        c->transform().Position().x, c->hm ? c->hm->CurrentHealth : -1, c->IsMine(),
                        c->LockController, c->DontUseAnyKey, c->IsWin, c->IsDeath);
    }
}

}  // namespace
