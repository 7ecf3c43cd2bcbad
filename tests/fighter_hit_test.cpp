// Hits on the test stage: the player's fighter strikes the bot's fighter, so
// every hit goes out through the room service and comes back to be applied, as it
// does on the acting client of a match. Guard, priorities, reactions, numbers,
// mana, stun, the combo window, void hits and the one death announcement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/net/network_object.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/damage_number.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/world_text.hpp"
#include "game/match/network_gp.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using engine::Vec2;
using game::Controller;
using game::HealthManager;

// The thirteen hit parameters, with the values of an ordinary blow.
struct Blow {
    // Under a guard the loss is a fifth in whole numbers, so 52 gives 52 / 5 = 10 and drops the
    // remainder.
    int damage = 52;
    int percent = 100;
    bool isPlusMana = true;
    bool stopHit = false;
    uint8_t hit = 1;
    // Seconds of stun: at the stage's 60 frames a second, 0.4 s is 24 frames.
    float timeHit = 0.4f;
    bool isShake = true;
    // The victim slides a fifteenth of this, so the ordinary blow moves it 3 / 15 = 0.2.
    Vec2 knock{3, 0};
    // Doubles as a switch: HealthManager::kNoReaction in this field turns stun, reaction and push
    // off.
    float shake = 0.05f;
    float timeShake = 0.1f;
    float timeKnock = 0;
    uint8_t priority = 0;
};

// A hit names its attacker by network id, because the call travels through the room service, where
// a pointer would mean nothing.
int ViewId(const Controller& c) {
    return c.object().GetComponent<engine::net::NetworkObject>()->ViewID();
}

float X(const Controller& c) {
    return c.transform().Position().x;
}

// The sign is the facing: 1 looks right, -1 looks left.
float ScaleX(const Controller& c) {
    return c.transform().LocalScale().x;
}

// The player at 0 facing right, the bot's fighter at 1.5 facing left; both move
// sets stand in as "add the mana", and the bot's fighter counts the hits it takes.
struct Bout {
    Bout() {
        me = &stage.SpawnPlayer("SwordMaster", 0);
        bot = &stage.SpawnOpponent("Shadow", 1.5f);
        for (Controller* c : {me, bot}) {
            // Mana earned by a hit arrives through this callback, so without it the mana checks
            // below would have nothing to read.
            c->mn->CallbackPlusMana = [c](int value) { c->mn->Plus(value); };
            // Round numbers for the blows below.
            c->hm->TotalHealth = c->hm->CurrentHealth = 1000;
        }
        // Strike waits on this counter. The callbacks hold this, so a Bout has to stay where it
        // was built; a copy would leave them counting in the old one.
        bot->hm->CallbackTakeDamage = [this] { ++taken; };
        // Counts reactions apart from hits: a blow that takes health but is otherwise ignored
        // raises taken and leaves this alone.
        bot->hm->CallbackHit = [this] { ++reactions; };
        stage.Frames(10);
        // While the overhead interface is hidden no damage number is written, and LastNumber would
        // return null.
        bot->hm->SetUI(true);
    }
    // The player strikes; steps until the bot's fighter has applied the blow.
    void Strike(const Blow& b = {}) {
        // Read before sending, so that the wait sees this blow land and not an earlier one. A hit
        // that is void must not go through Strike, because taken would not rise and the wait would
        // fail.
        int before = taken;
        // The direction is the attacker's facing negated: a player facing right (1) sends -1,
        // which is the facing the victim ends with, looking back at its attacker.
        bot->hm->TakeDamage(ViewId(*me), b.isPlusMana, b.stopHit, {b.damage, b.percent}, b.hit,
                            b.timeHit, -static_cast<int>(ScaleX(*me)), b.isShake, b.knock, b.shake,
                            b.timeShake, b.timeKnock, b.priority);
        // A failed ASSERT leaves Strike alone, not the calling test, which carries on with its own
        // checks.
        ASSERT_TRUE(stage.FramesUntil([&] { return taken > before; }, 5));
    }
    // The damage number last written, with its scale.
    const game::WorldText* LastNumber() const {
        // Being shown is a property of the text's parent object, not of the text. The search runs
        // from the front of the list, so with several numbers on display it returns the first in
        // list order.
        for (auto& text : bot->hm->TakeHPs)
            if (text->transform().Parent()->object().ActiveSelf()) return text.Get();
        return nullptr;
    }
    // The sum over both teams, so a test need not know which team the bot's fighter is on; 1 means
    // the death was counted once.
    int Deaths() { return stage.director().GreenDeath + stage.director().RedDeath; }

    FighterStage stage;
    Controller* me = nullptr;
    Controller* bot = nullptr;
    int taken = 0;
    int reactions = 0;
};

// Health loss and reaction are decided apart: a guard divides the damage from either side, but it
// holds back the reaction only when the victim faces the attacker.
TEST(Hits, AGuardTakesAFifthAndNoReactionFromTheFrontButBreaksFromBehind) {
    struct Case {
        const char* what;
        bool guard;
        float facing;  // the victim's, before the hit
        int healthLost;
        int hitKind;
        bool guardAfter;
        // Gain along x; positive is to the right, away from the player at 0.
        float slide;
        bool stunnedNextFrame;
    };
    // From the front a guard divides the push by three, 0.2 / 3. From behind the loss is still 10,
    // but the push is the full 0.2 and the guard falls.
    const Case cases[] = {
        {"open, front", false, -1, 52, 1, false, 0.2f, true},
        {"guarded, front", true, -1, 10, 0, true, 0.2f / 3, false},
        {"guarded, behind", true, 1, 10, 1, false, 0.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bout b;
        Controller& victim = *b.bot;
        // The attacker stands on the left, so -1 faces it and 1 turns the victim's back to it.
        victim.transform().SetLocalScale({c.facing, 1, 1});
        victim.isDefense = c.guard;
        // Taken before the blow, because the slide has already begun by the time Strike returns.
        float x = X(victim);
        b.Strike();
        EXPECT_EQ(victim.hm->CurrentHealth, 1000 - c.healthLost);
        ASSERT_NE(b.LastNumber(), nullptr);
        EXPECT_EQ(b.LastNumber()->text, "-52") << "the number shows the whole damage";
        EXPECT_EQ(victim.anim->GetInteger("Hit"), c.hitKind);
        EXPECT_EQ(victim.isDefense, c.guardAfter);
        EXPECT_EQ(ScaleX(victim), -1) << "faces the attacker";
        EXPECT_NEAR(X(victim) - x, c.slide, 1e-4f) << "pushed away from the attacker";
        // Even a guarded hit sets IsHit when it lands, so the difference between guard and stun
        // shows one frame later.
        EXPECT_TRUE(victim.hm->IsHit);
        b.stage.Frames(1);
        EXPECT_EQ(victim.hm->IsHit, c.stunnedNextFrame);
    }
}

TEST(Hits, APriorityReactionIgnoresLesserHitsUntilAClearingHitComes) {
    Bout b;
    // A reaction of 2 s is 120 frames, far more than the two later strikes need, so it cannot run
    // out by itself during the test.
    b.Strike({.damage = 10, .hit = 2, .timeHit = 2, .priority = 2});
    EXPECT_TRUE(b.bot->hm->isPriority);
    EXPECT_EQ(b.bot->anim->GetInteger("Hit"), 2);
    EXPECT_EQ(b.reactions, 1);

    // Turned away from the attacker, so that a turn caused by a hit would show: the scale stays 1
    // after the ignored hit and becomes -1 after the clearing one.
    b.bot->transform().SetLocalScale({1, 1, 1});
    b.Strike({.damage = 10, .hit = 1, .timeHit = 2, .priority = 0});
    EXPECT_EQ(b.bot->hm->CurrentHealth, 980) << "health is still taken";
    // The victim gains ten mana for each point of damage: 500 + 10 * 10 + 10 * 10 = 700 after the
    // two hits.
    EXPECT_EQ(b.bot->mn->CurrentMana, 700) << "and mana still given";
    EXPECT_EQ(b.bot->anim->GetInteger("Hit"), 2) << "but there is no reaction";
    EXPECT_EQ(ScaleX(*b.bot), 1);
    EXPECT_EQ(b.reactions, 1);

    // Priority 1 gets through although the running reaction came with 2: it ends the priority
    // state and plays its own reaction, so it is not a plain comparison of sizes.
    b.Strike({.damage = 10, .hit = 6, .timeHit = 2, .priority = 1});
    EXPECT_FALSE(b.bot->hm->isPriority);
    EXPECT_EQ(b.bot->anim->GetInteger("Hit"), 6);
    EXPECT_EQ(ScaleX(*b.bot), -1);
    EXPECT_EQ(b.reactions, 2);
}

TEST(Hits, ShakeNinetyNineTurnsTheVictimWithoutStunOrKnockBack) {
    Bout b;
    b.bot->transform().SetLocalScale({1, 1, 1});
    float x = X(*b.bot);
    // Strike returning shows that the hit was applied, so the untouched reaction count below means
    // the reaction was skipped and not that the hit was lost.
    b.Strike({.shake = HealthManager::kNoReaction});
    EXPECT_EQ(b.bot->hm->CurrentHealth, 948);
    // Ten mana a point would make 500 + 520 = 1020, but the mana stands at 1000.
    EXPECT_EQ(b.bot->mn->CurrentMana, 1000);
    EXPECT_EQ(ScaleX(*b.bot), -1);
    EXPECT_FALSE(b.bot->hm->IsHit);
    EXPECT_EQ(b.reactions, 0);
    EXPECT_EQ(b.bot->anim->GetInteger("Hit"), 0);
    EXPECT_NEAR(X(*b.bot), x, 1e-4f);
}

// A critical stands out in its own look; the same text shown again for a plain
// hit wears the plain look.
TEST(Hits, TheNumberGrowsWithTheRollAndACriticalStandsOut) {
    struct Case {
        int damage, percent;
        const char* text;
        bool critical;
    };
    Bout b;
    // The damage is sent with the roll already in it, so 60 is shown as -60 and not multiplied by
    // 150 again. The roll sets the size: 150 / 105 is about 1.43 and 110 / 105 about 1.05, each
    // times the look's own scale.
    for (const Case& c : {Case{60, 150, "Critical\n-60", true}, Case{44, 110, "-44", false}}) {
        SCOPED_TRACE(c.text);
        // Every text free: the plain hit takes the one the critical wore.
        for (auto& text : b.bot->hm->TakeHPs)
            text->transform().Parent()->object().SetActive(false);
        b.Strike({.damage = c.damage, .percent = c.percent});
        const game::WorldText* number = b.LastNumber();
        ASSERT_NE(number, nullptr);
        const auto* shown = number->object().GetComponent<game::DamageNumber>();
        // The expected look is read from the component itself, so tuning its colours or sizes does
        // not break the comparisons below.
        const game::DamageNumber::Look& look = c.critical ? shown->critical : shown->plain;
        EXPECT_EQ(number->text, c.text);
        // The scale sits on the parent, the same object that is switched on and off to show the
        // number.
        EXPECT_FLOAT_EQ(number->transform().Parent()->LocalScale().x,
                        c.percent / 105.f * look.scale);
        EXPECT_EQ(number->color, look.color);
        EXPECT_EQ(number->outlineColor, look.outlineColor);
        EXPECT_EQ(number->outline, look.outline);
        EXPECT_TRUE(number->object().GetComponent<engine::Animator>()->IsInState("MinusHealth"));
        if (c.critical) {
            // If both looks were equal the checks above would pass whichever was worn, so the
            // looks are also compared with each other.
            EXPECT_GT(look.scale, shown->plain.scale) << "the shipped critical is larger";
            EXPECT_NE(look.color, shown->plain.color) << "and of its own colour";
        }
    }
}

TEST(Hits, DamageNumbersTakeAFreeTextAndHideAfterTheirClip) {
    Bout b;
    b.Strike({.damage = 10});
    b.Strike({.damage = 11});
    // The second blow comes while the first number is still up, so it has to take another text;
    // reusing the first would leave a count of 1.
    int shown = 0;
    for (auto& text : b.bot->hm->TakeHPs)
        shown += text->transform().Parent()->object().ActiveSelf();
    EXPECT_EQ(shown, 2);
    // One second of frames, longer than the clip that hides a number when it ends.
    b.stage.Frames(60);
    EXPECT_EQ(b.LastNumber(), nullptr);
    b.bot->hm->SetUI(false);
    b.Strike();
    EXPECT_EQ(b.LastNumber(), nullptr) << "no numbers while the overhead interface is hidden";
}

// Where a number is drawn on the stage: its lines at its scale, centred on it.
std::pair<float, float> DrawnSpan(const game::WorldText& text) {
    // A line break adds a line: "Critical\n-60" counts as 2, "-44" as 1.
    float lines = 1 + static_cast<float>(std::count(text.text.begin(), text.text.end(), '\n'));
    // The lossy scale includes the parent's, where the roll's size is set. Two lines of height 0.5
    // at scale 1.4 give half = 2 * 0.5 * 1.4 / 2 = 0.7. The absolute value keeps the lower end
    // first in the pair.
    float half = lines * text.lineHeight * std::fabs(text.transform().LossyScale().y) / 2;
    float y = text.transform().Position().y;
    return {y - half, y + half};
}

TEST(Hits, QuickNumbersStackClearOfEachOtherAndRestAgainOnceHidden) {
    Bout b;
    // A big critical below smaller numbers rises faster than they do.
    b.Strike({.damage = 35, .percent = 150});
    const engine::Transform* first = b.LastNumber()->transform().Parent();
    // Read while this is the sole number, before later ones can shift anything; the last check
    // compares a lone number with it.
    float rest = first->LocalPosition().y;
    b.Strike({.damage = 100, .percent = 100});
    b.Strike({.damage = 248, .percent = 110});
    // Collected anew for each frame, since numbers move, change size and disappear as their clips
    // run.
    auto shownNow = [&] {
        std::vector<std::pair<float, float>> shown;
        for (auto& text : b.bot->hm->TakeHPs)
            if (text->transform().Parent()->object().ActiveSelf())
                shown.push_back(DrawnSpan(*text));
        return shown;
    };
    EXPECT_EQ(shownNow().size(), 3u);
    // The check comes before the step, so frame 0 is the picture right after the third blow. Two
    // spans are clear when one ends where the other begins or below it; the 0.001 allows for
    // numbers that just touch.
    for (int frame = 0; frame < 60; ++frame) {
        std::vector<std::pair<float, float>> shown = shownNow();
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_TRUE(shown[i].second <= shown[j].first + 1e-3f ||
                            shown[j].second <= shown[i].first + 1e-3f)
                    << "numbers " << i << " and " << j << " overlap at frame " << frame;
        b.stage.Frames(1);
    }
    ASSERT_EQ(b.LastNumber(), nullptr);
    b.Strike({.damage = 12});
    EXPECT_FLOAT_EQ(b.LastNumber()->transform().Parent()->LocalPosition().y, rest)
        << "a number shown alone rests where the first one did";
}

TEST(Hits, BothFightersGainManaFromTheUndividedDamage) {
    struct Case {
        const char* what;
        bool isPlusMana, guard;
        int attackerMana, victimMana;
    };
    // Mana starts at 500. The attacker gains 8 a point, 500 + 8 * 50 = 900, and the victim 10 a
    // point, 500 + 10 * 50 = 1000. The guard cuts the health loss but neither gain, and isPlusMana
    // false stops the attacker's share alone.
    const Case cases[] = {{"open", true, false, 900, 1000},
                          {"guarded", true, true, 900, 1000},
                          {"no mana for the attacker", false, false, 500, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bout b;
        b.bot->isDefense = c.guard;
        b.Strike({.damage = 50, .isPlusMana = c.isPlusMana});
        EXPECT_EQ(b.me->mn->CurrentMana, c.attackerMana);
        EXPECT_EQ(b.bot->mn->CurrentMana, c.victimMana);
    }
}

TEST(Hits, TheStunLastsTheHitsTimeAndTheSenderOpensTheComboWindow) {
    Bout b;
    // Locked by hand, so that the end of the stun has something to release.
    b.bot->LockController = true;
    b.Strike({.timeHit = 0.4f});
    EXPECT_TRUE(b.bot->hm->WaitNextAttack);
    // The stun is 24 frames and the combo window 30. The checks fall after 20 frames (both on), 26
    // (stun over, window open) and 31 (both over).
    b.stage.Frames(20);
    EXPECT_TRUE(b.bot->hm->IsHit);
    EXPECT_TRUE(b.bot->hm->WaitNextAttack);
    b.stage.Frames(6);
    EXPECT_FALSE(b.bot->hm->IsHit);
    EXPECT_EQ(b.bot->anim->GetInteger("Hit"), 0);
    EXPECT_FALSE(b.bot->LockController) << "freed while the round is fought";
    EXPECT_TRUE(b.bot->hm->WaitNextAttack);
    b.stage.Frames(5);
    EXPECT_FALSE(b.bot->hm->WaitNextAttack) << "the window closes 0.5 s after the hit";
}

TEST(Hits, VoidHitsChangeNothing) {
    struct Case {
        const char* what;
        // Puts one fighter into the state that voids the hit; the rest of the bout stays ordinary,
        // so a failure points at that one rule.
        std::function<void(Bout&)> arrange;
        bool stopHit;
    };
    const Case cases[] = {
        {"on a winner", [](Bout& b) { b.bot->IsWin = true; }, false},
        {"from an attacker in hit-stun, when the hit says so",
         [](Bout& b) { b.me->hm->IsHit = true; }, true},
        {"from a dead attacker", [](Bout& b) { b.me->hm->CurrentHealth = 0; }, false},
        {"on a dead fighter", [](Bout& b) { b.bot->IsDeath = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bout b;
        c.arrange(b);
        // Sent directly and not through Strike, which would fail waiting for a hit that is not
        // applied.
        b.bot->hm->TakeDamage(ViewId(*b.me), true, c.stopHit, {52, 100}, 1, 0.4f, 1, true, {3, 0},
                              0, 0, 0, 0);
        // The hit is applied when it comes back, so reading the values straight after sending
        // would prove nothing.
        b.stage.Frames(3);
        EXPECT_EQ(b.bot->hm->CurrentHealth, 1000);
        EXPECT_EQ(b.bot->mn->CurrentMana, 500);
        EXPECT_FALSE(b.bot->hm->IsHit);
        EXPECT_EQ(b.bot->anim->GetInteger("Hit"), 0);
    }
}

TEST(Hits, AHitThatKillsIsAnnouncedOnceEvenWithASecondOneOnItsWay) {
    Bout b;
    auto* view = b.bot->object().GetComponent<engine::net::NetworkObject>();
    int announced = 0;
    // Counts the announcement and passes it on to SetDeath, so the death still takes effect.
    view->RegisterRpc("SetDeath", [&](int killer, int victim) {
        ++announced;
        b.bot->hm->SetDeath(killer, victim);
    });
    // Both are sent before either has come back.
    for (int i = 0; i < 2; ++i)
        b.bot->hm->TakeDamage(ViewId(*b.me), true, false, {700, 100}, 1, 0.4f, 1, true, {}, 0, 0, 0,
                              0);
    // The health is 1000 for both sends, so each predicts 1000 - 700 = 300 left and neither
    // expects a death, although together they take 1400.
    EXPECT_FALSE(b.bot->hm->CanBeDeath) << "each prediction sees the health left now";
    b.stage.Frames(10);
    // The second hit brings the health to 0 and announces the death; the prediction made on
    // sending plays no part in it.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(b.bot->hm->CurrentHealth, 0) << "never below 0";
    EXPECT_TRUE(b.bot->IsDeath);
    EXPECT_TRUE(b.bot->anim->IsInState("Death"));
    // A fighter on this layer can no longer be attacked.
    EXPECT_EQ(b.bot->object().layer, engine::PhysicsLayers::NameToLayer("Bone"));
    EXPECT_EQ(b.Deaths(), 1);
    // The totals count the damage dealt in full, 2 * 700, although the victim had 1000 health to
    // lose.
    EXPECT_EQ(b.me->TotalDamage, 1400);
    EXPECT_EQ(b.bot->TotalTakeDamage, 1400);
    EXPECT_FALSE(b.bot->hm->UI->ActiveSelf());
}

TEST(Hits, ADeathDuringAThrowWaitsForTheThrowToEnd) {
    Bout b;
    // Stands in for a throw that holds the fighter: damage still counts, but reaction and death
    // wait.
    b.bot->hm->BlockHit = true;
    b.Strike({.damage = 2000});
    EXPECT_TRUE(b.bot->hm->CanBeDeath) << "the sender saw it coming";
    EXPECT_EQ(b.bot->anim->GetInteger("Hit"), 0) << "a blocked hit causes no reaction";
    // Two flags differ by a capital: isDeath means the death has been announced, IsDeath that it
    // has been played. Between them the fighter has no health left but is still held.
    ASSERT_TRUE(b.stage.FramesUntil([&] { return b.bot->hm->isDeath; }, 5));
    EXPECT_EQ(b.bot->hm->CurrentHealth, 0);
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), game::NetworkGP::kDeathTimeScale);
    EXPECT_FALSE(b.bot->IsDeath);
    EXPECT_FALSE(b.bot->anim->IsInState("Death"));

    // The throw lets go and its last blow lands: now the death plays.
    b.bot->hm->BlockHit = false;
    // The health is already 0, so this blow's 10 changes nothing there; it is the occasion for the
    // waiting death to play, and the death is still counted once.
    b.bot->hm->TakeDamage(ViewId(*b.me), true, false, {10, 100}, 1, 0.4f, 1, true, {}, 0, 0, 0, 0);
    ASSERT_TRUE(b.stage.FramesUntil([&] { return b.bot->IsDeath; }, 5));
    EXPECT_TRUE(b.bot->anim->IsInState("Death"));
    EXPECT_EQ(b.bot->hm->CurrentHealth, 0);
    EXPECT_EQ(b.Deaths(), 1);
    // The slow motion ends after 0.5 s of game time.
    EXPECT_TRUE(b.stage.FramesUntil([] { return engine::Time::TimeScale() == 1; }, 200));
}

// Nothing else would play it: no throw ends and no fall wakes up after a plain blow.
TEST(Hits, AKillingPriorityHitPlaysTheDeathWhenItsReactionEnds) {
    Bout b;
    b.Strike({.damage = 2000, .timeHit = 0.5f, .priority = HealthManager::kPriorityHit});
    ASSERT_TRUE(b.stage.FramesUntil([&] { return b.bot->hm->isDeath; }, 5));
    EXPECT_FALSE(b.bot->IsDeath) << "held back while the priority reaction runs";
    // The announcement slows game time, so the 0.5 s reaction can take more than its usual 30
    // frames; the limit of 120 leaves room for that.
    ASSERT_TRUE(b.stage.FramesUntil([&] { return b.bot->IsDeath; }, 120));
    EXPECT_TRUE(b.bot->anim->IsInState("Death"));
    EXPECT_EQ(b.Deaths(), 1);
}

TEST(Hits, ASecondPlayOfTheDeathIsNotCountedAgain) {
    Bout b;
    b.Strike({.damage = 2000});
    ASSERT_TRUE(b.stage.FramesUntil([&] { return b.bot->IsDeath; }, 5));
    // Called by hand on a fighter whose death has already played; the team's count has to stay at
    // 1.
    b.bot->hm->OnDeath(false, nullptr);
    EXPECT_EQ(b.Deaths(), 1);
}

TEST(Hits, AnAsynchronousHitIsAppliedByItsSenderAtOnce) {
    Bout b;
    b.me->DefCurrentAttack = 1;
    // No frame is stepped before the checks: the sender applies this kind of hit inside the call,
    // without waiting for it to come back.
    b.me->dm->UseTakeDamage(&b.bot->object(), HealthManager::kPriorityHit);
    // The damage comes from the attack and not from the test, so a loss is checked and not an
    // amount.
    EXPECT_LT(b.bot->hm->CurrentHealth, 1000);
    EXPECT_TRUE(b.bot->hm->isPriority);
    EXPECT_EQ(b.reactions, 1);
}

// The skill's picture spans 3 units in front of its caster.
TEST(Hits, ASkillBoxHitsWhatItsPictureCoversInFrontOfTheCaster) {
    Bout b;
    // The skill's own damage: enough health to take it twice.
    b.bot->hm->TotalHealth = b.bot->hm->CurrentHealth = 1000000;
    engine::Object* skill = b.stage.world().CreateObject("Skill");
    auto& picture = skill->AddComponent<engine::SpriteRenderer>();
    picture.size = {3, 1};
    // At the caster's place, facing right, the picture covers x from 0 to 3, and the bot's fighter
    // at 1.5 is inside.
    skill->transform().SetPosition({0, b.stage.StandY(), 0});
    b.me->dm->SetObject(1, &picture);
    b.me->DefCurrentAttack = 13;

    for (auto mode : {game::TakeDamageMode::Single, game::TakeDamageMode::Multiple}) {
        int before = b.taken;
        // The result tells whether the box found a target. The damage itself lands some frames
        // later, hence the wait on taken.
        EXPECT_TRUE(b.me->dm->HandleTakeDamge(mode));
        ASSERT_TRUE(b.stage.FramesUntil([&] { return b.taken > before; }, 5));
    }
    EXPECT_LT(b.bot->hm->CurrentHealth, 1000000);
    EXPECT_NE(b.stage.world().Find("Hieu ung tan cong 2"), nullptr) << "the hit effect";

    // With the caster turned, its front is the left side, while the bot's fighter stands on the
    // right.
    b.me->transform().SetLocalScale({-1, 1, 1});
    b.me->StopChangeScaleX = true;
    EXPECT_FALSE(b.me->dm->HandleTakeDamge(game::TakeDamageMode::Multiple)) << "nobody behind";
}

}  // namespace

// The spark where a blow meets the victim grows with the blow's strength; a heavy
// blow also stops both fighters' animation for the frames the attacker's data
// sets, and only for those frames.
TEST(Hits, ABlowSparksAtTheContactByItsStrengthAndAHeavyOneStopsBothFighters) {
    Bout b;
    // Expects exactly one live spark, checks its place, returns its size and destroys it, so that
    // the next blow's spark is again the sole one.
    auto sparkScale = [&] {
        std::vector<engine::Object*> sparks;
        // A destroyed object can stay in the list for a while, so those marked for destruction are
        // passed over.
        for (const auto& o : b.stage.world().Objects())
            if (o->name == "Hieu ung tan cong 2" && !o->DestroyPending()) sparks.push_back(o.get());
        // An ASSERT cannot be used in a lambda that returns a value, so the empty list is handled
        // by hand on the next line, before back() is called.
        EXPECT_EQ(sparks.size(), 1u);
        if (sparks.empty()) return 0.f;
        engine::Object* spark = sparks.back();
        // On the bot's side that faces the player, between the two.
        float x = spark->transform().Position().x;
        EXPECT_LT(x, X(*b.bot));
        EXPECT_GT(x, X(*b.me));
        float scale = std::fabs(spark->transform().LocalScale().y);
        engine::Object::Destroy(spark);
        return scale;
    };
    const game::HitFeel& feel = b.me->hm->feel;
    // Weaker than the ordinary blow in both push and shake, so it stays below the strength that
    // stops the animation.
    b.Strike({.knock = {2, 0}, .shake = 0.02f});
    float light = sparkScale();
    EXPECT_EQ(b.bot->anim->HeldFrames(), 0);
    EXPECT_EQ(b.me->anim->HeldFrames(), 0);

    b.stage.Frames(1);
    // A push of fullKnock gives the spark its full heavyScale; the light one has to stay under 70
    // percent of that to look different.
    b.Strike({.knock = {feel.fullKnock, 0}});
    EXPECT_NEAR(sparkScale(), feel.heavyScale, 1e-3f);
    EXPECT_LT(light, feel.heavyScale * 0.7f);
    EXPECT_GT(b.bot->anim->HeldFrames(), 0);
    EXPECT_EQ(b.me->anim->HeldFrames(), b.bot->anim->HeldFrames());
    // State, time and held frames are noted before stepping. The state is compared too, because
    // the same time in another state would not mean a frozen pose.
    std::string pose = b.bot->anim->CurrentStateName();
    float at = b.bot->anim->NormalisedTime();
    int held = b.bot->anim->HeldFrames();
    b.stage.Frames(held);
    EXPECT_EQ(b.bot->anim->CurrentStateName(), pose);
    EXPECT_FLOAT_EQ(b.bot->anim->NormalisedTime(), at) << "frozen while held";
    b.stage.Frames(2);
    EXPECT_NE(b.bot->anim->NormalisedTime(), at) << "and moving again after";
}
