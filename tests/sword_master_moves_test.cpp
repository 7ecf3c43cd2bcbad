// The Sword Master's move set on the fighter test stage, in a bot match against a
// Sword Master that stands still (no brain drives it): the finishers' admission,
// the throwing star on the ground and in the air, the power circles, the grab
// combo and the giant sword.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/power_circle.hpp"
#include "game/characters/sword_master.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/hit_observer.hpp"

namespace {

// A blow no fighter survives.
constexpr int kMoreThanHealth = 100000000;

using duel::test::FighterStage;
using engine::KeyCode;
using engine::Vec2;
using engine::net::NetworkObject;
using game::Controller;
using game::SwordMaster;

struct Hit {
    int64_t frame;
    uint8_t hit;
    float timeKnock;
    uint8_t priority;
};

// Every hit the victim's copy receives, as the remote call carries it.
void RecordHits(FighterStage& stage, Controller& victim, std::vector<Hit>& log) {
    duel::test::ObserveHits(victim, [&stage, &log](const duel::test::TakenHit& h) {
        log.push_back({stage.Frame(), h.hit, h.timeKnock, h.priority});
    });
}

template <typename T>
std::vector<T*> All(engine::World& w) {
    std::vector<T*> out;
    for (const auto& o : w.Objects())
        if (!o->DestroyPending())
            if (T* t = o->GetComponent<T>()) out.push_back(t);
    return out;
}

// The player's Sword Master at x 0 facing right, the bot's 1 unit ahead facing it.
struct Duel {
    explicit Duel(float enemyX = 1) {
        me = &stage.SpawnPlayer("SwordMaster", 0);
        enemy = &stage.SpawnOpponent("SwordMaster", enemyX);
        sm = me->object().GetComponent<SwordMaster>();
        stage.Frames(10);
    }
    // The third press of a combo of `step` (0, 5 or 8), made after two hits on the enemy.
    void PressFinisher(int step, bool withTarget = true) {
        sm->TargetEnemy = withTarget ? &enemy->object() : nullptr;
        me->StepAttack = step;
        me->CurrentAttackJ = 2;
        me->HandleAttackJ();
    }
    bool WaitIdle(int frames = 300) {
        return stage.FramesUntil([&] { return me->CurrentAttack == 0; }, frames);
    }
    FighterStage stage;
    Controller* me = nullptr;
    Controller* enemy = nullptr;
    SwordMaster* sm = nullptr;
};

// --- finishers

struct FinisherCase {
    const char* name;
    int step;  // the combo's step: its finisher is step + 3
    bool defending;
    bool facing;           // the defender faces the attacker
    bool target;           // the combo still has a target
    std::vector<int> ids;  // what may be playing after the press
};

class Finisher : public testing::TestWithParam<FinisherCase> {};

// A refused finisher turns the press into the first press of a new combo: 1 or 9
// after a combo of step 0 (the step is drawn again), the branch's first otherwise.
TEST_P(Finisher, AgainstAGuardFacingTheAttackerRestartsTheCombo) {
    const FinisherCase& c = GetParam();
    Duel d;
    d.enemy->isDefense = c.defending;
    d.enemy->transform().SetLocalScale({c.facing ? -1.f : 1.f, 1, 1});
    d.PressFinisher(c.step, c.target);
    int playing = d.me->CurrentAttack;
    EXPECT_NE(std::find(c.ids.begin(), c.ids.end(), playing), c.ids.end()) << playing;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Finisher,
    testing::Values(FinisherCase{"A_GuardFacing", 0, true, true, true, {1, 9}},
                    FinisherCase{"A_GuardFromBehind", 0, true, false, true, {3}},
                    FinisherCase{"A_NoGuard", 0, false, true, true, {3}},
                    FinisherCase{"B_GuardFacing", 8, true, true, true, {9}},
                    FinisherCase{"B_GuardFromBehind", 8, true, false, true, {11}},
                    FinisherCase{"C_GuardFacing", 5, true, true, true, {6}},
                    FinisherCase{"C_GuardFromBehind", 5, true, false, true, {8}},
                    FinisherCase{"A_TargetGone", 0, false, true, false, {1, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

// In a bot match neither the combo window nor the reach is asked for: a finisher
// starts against a bot far out of reach (its blow then finds nobody and deals
// nothing); a first blow that finds nobody cancels the combo.
TEST(Finisher, InABotMatchSkipsTheTargetDataButAMissStillCancels) {
    Duel d(5);
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    ASSERT_FALSE(d.enemy->hm->WaitNextAttack);
    d.PressFinisher(0);
    EXPECT_EQ(d.me->CurrentAttack, 3);
    ASSERT_TRUE(d.WaitIdle());
    d.stage.Frames(5);
    EXPECT_TRUE(hits.empty());

    d.me->StepAttack = 0;
    d.stage.Tap(KeyCode::J);
    d.stage.Frames(1);
    ASSERT_NE(d.me->CurrentAttack, 0);
    EXPECT_EQ(d.me->CurrentAttackJ, 1);
    d.stage.Frames(15);  // past the blow
    EXPECT_EQ(d.me->CurrentAttackJ, 0) << "the miss cancelled the combo";
    EXPECT_TRUE(hits.empty());
}

// --- the throwing star

struct Throw {
    int variant;  // the animation's air variant when the star appeared
    Vec2 from;    // where it appeared, from the thrower
};

// Watches for new stars and notes each one's air variant and starting place.
struct StarWatch {
    explicit StarWatch(Duel& duel) : d(duel) {}
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            d.stage.Frames(1);
            for (game::Bullet* b : All<game::Bullet>(d.stage.world())) {
                engine::Object* star = &b->object();
                if (std::find(seen.begin(), seen.end(), star) != seen.end()) continue;
                seen.emplace_back(star);
                throws.push_back({d.me->anim->GetInteger("SubAttack4_1"),
                                  (b->transform().Position() - d.me->transform().Position()).xy()});
            }
        }
    }
    bool Until(const std::function<bool()>& done, int maxFrames = 300) {
        for (int i = 0; i < maxFrames && !done(); ++i)
            Frames(1);
        return done();
    }
    Duel& d;
    std::vector<engine::Ref<engine::Object>> seen;  // a gone star's address may come again
    std::vector<Throw> throws;
};

// Held K in the air hovers and throws the air variants 1, 2, 1, ...; once that
// sequence ends, K does nothing until the fighter has landed, and the next ground
// throw carries on the ground series.
TEST(Throw, HeldKInTheAirHoversWithAlternatingVariantsAndNeedsGroundAgain) {
    Duel d(12);
    d.me->mn->CurrentMana = 1000;
    // A price of its own, so that the mana lasts for a long hover whatever the table says.
    d.me->config->Manas[game::attack::Entry(game::attack::kHeld)] = 100;
    StarWatch watch(d);
    d.stage.Tap(KeyCode::K);
    watch.Frames(2);
    EXPECT_EQ(d.me->anim->GetInteger("SubAttack4"), 1) << "the ground series starts at 1";
    ASSERT_TRUE(watch.Until([&] { return d.me->CurrentAttack == 0; }));
    watch.Frames(3);
    ASSERT_EQ(watch.throws.size(), 1u);
    EXPECT_NEAR(watch.throws[0].from.x, 1.09f, 1e-3f);
    EXPECT_NEAR(watch.throws[0].from.y, -0.094f, 1e-3f);

    d.me->transform().SetPosition({0, d.stage.StandY() + 6, 0});
    d.stage.Hold(KeyCode::K, 1, 90);
    watch.Frames(3);
    float hover = d.me->transform().Position().y;
    watch.Frames(87);
    EXPECT_TRUE(d.me->FrozenPosition);
    EXPECT_NEAR(d.me->transform().Position().y, hover, 1e-3f) << "it hovers while it throws";
    ASSERT_GE(watch.throws.size(), 4u);
    for (size_t i = 1; i < watch.throws.size(); ++i) {
        int variant = i % 2 == 1 ? 1 : 2;
        EXPECT_EQ(watch.throws[i].variant, variant) << "throw " << i;
        EXPECT_NEAR(watch.throws[i].from.y, variant == 1 ? -0.515f : -0.721f, 1e-3f) << i;
    }

    // Let go: the sequence ends and the fighter falls; K in the air throws nothing.
    ASSERT_TRUE(watch.Until([&] { return !d.me->FrozenPosition; }, 60));
    size_t thrown = watch.throws.size();
    d.stage.Tap(KeyCode::K);
    watch.Frames(10);
    EXPECT_FALSE(d.me->isGround);
    EXPECT_EQ(watch.throws.size(), thrown);
    EXPECT_EQ(d.me->CurrentAttack, 0);

    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.me->isGround; }, 120));
    d.stage.Frames(2);
    d.stage.Tap(KeyCode::K);
    watch.Frames(2);
    EXPECT_EQ(d.me->anim->GetInteger("SubAttack4"), 2) << "the ground series goes on";
    ASSERT_TRUE(d.WaitIdle());
    watch.Frames(3);
    EXPECT_EQ(watch.throws.size(), thrown + 1);
}

// --- the power circles

// Presses J as soon as the running attack has ended.
bool PressWhenIdle(Duel& d) {
    if (!d.WaitIdle()) return false;
    d.stage.Tap(KeyCode::J);
    d.stage.Frames(1);
    return true;
}

// Attacks 9 and 10 raise a circle each, at 20 and then 25 units/s; attack 11 sends
// them down onto the enemy 0.3 s after its own blow, and both land.
TEST(PowerCircles, RiseAt20And25AndStrikeDown03sAfterTheFinisher) {
    Duel d;
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    d.me->StepAttack = 8;
    ASSERT_TRUE(PressWhenIdle(d));
    EXPECT_EQ(d.me->CurrentAttack, 9);
    ASSERT_TRUE(PressWhenIdle(d));
    EXPECT_EQ(d.me->CurrentAttack, 10);
    ASSERT_TRUE(d.WaitIdle());
    std::vector<game::PowerCircle*> circles = All<game::PowerCircle>(d.stage.world());
    ASSERT_EQ(circles.size(), 2u);
    std::vector<Vec2> speeds{circles[0]->Speed, circles[1]->Speed};
    EXPECT_EQ(speeds, (std::vector<Vec2>{{20, 20}, {25, 25}}));

    d.stage.Tap(KeyCode::J);
    d.stage.Frames(1);
    ASSERT_EQ(d.me->CurrentAttack, 11);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return !hits.empty() && hits.back().timeKnock > 0; }));
    int64_t finisher = hits.back().frame;
    ASSERT_TRUE(d.stage.FramesUntil([&] { return circles[0]->StartFlyDown; }, 60));
    EXPECT_NEAR(static_cast<double>(d.stage.Frame() - finisher), 18, 2) << "0.3 s at 60 fps";
    EXPECT_TRUE(circles[1]->StartFlyDown);
    size_t before = hits.size();
    d.stage.Frames(60);
    ASSERT_EQ(hits.size(), before + 2) << "both circles land";
    EXPECT_EQ(hits[before].priority, 0);
    EXPECT_TRUE(All<game::PowerCircle>(d.stage.world()).empty());
}

// --- the grab combo

// The grab holds its victim, throws it up, follows it and slashes six times with
// the hit numbers 6, 2, 6, 2, 6, 3; the seventh pause slams the victim down and
// hands both fighters their keys back.
TEST(Grab, SixSlashesWithTheirHitNumbersEndInTheSlam) {
    Duel d;
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    d.PressFinisher(5);
    ASSERT_EQ(d.me->CurrentAttack, 8);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.me->DontUseAnyKey; }, 30)) << "it took hold";
    EXPECT_TRUE(d.enemy->DontUseAnyKey);
    ASSERT_TRUE(d.WaitIdle(600));
    ASSERT_EQ(hits.size(), 7u);
    std::vector<int> slashes;
    for (size_t i = 1; i < hits.size(); ++i)
        slashes.push_back(hits[i].hit);
    EXPECT_EQ(slashes, (std::vector<int>{6, 2, 6, 2, 6, 3}));
    EXPECT_TRUE(d.enemy->ss->Dropping) << "slammed down";
    EXPECT_FALSE(d.me->DontUseAnyKey);
    EXPECT_FALSE(d.enemy->DontUseAnyKey);
    EXPECT_FALSE(d.me->FrozenPosition);
    EXPECT_FALSE(d.me->hm->BlockHit);
}

// A fighter killed during its own grab (nothing can hurt it into a reaction then)
// plays its death once the grab has let go.
TEST(Grab, AGrabberKilledMeanwhileDiesWhenItLetsGo) {
    Duel d;
    d.PressFinisher(5);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.me->DontUseAnyKey; }, 30));
    int enemyId = d.enemy->object().GetComponent<NetworkObject>()->ViewID();
    d.me->hm->TakeDamage(enemyId, false, false, {kMoreThanHealth, 100}, 1, 0.5f, 1, true, {}, 0, 0,
                         0, 0);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.me->hm->isDeath; }, 10));
    EXPECT_FALSE(d.me->IsDeath) << "not while it holds on";
    ASSERT_TRUE(d.stage.FramesUntil([&] { return !d.me->DontUseAnyKey; }, 600));
    EXPECT_TRUE(d.me->IsDeath);
}

// --- the giant sword

// While "Attacks" is 14 the special cannot be stopped; a fighter killed during it
// dies only once its sword has gone, after its NumberTakeDamge strikes.
TEST(GiantSword, CannotBeStoppedAndAKilledFighterDiesWhenItsSwordHasGone) {
    Duel d(1.5f);
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    d.me->mn->CurrentMana = 1000;
    d.stage.Tap(KeyCode::L);
    d.stage.Frames(1);
    ASSERT_EQ(d.me->CurrentAttack, 14);
    EXPECT_EQ(d.me->mn->CurrentMana,
              1000 - d.me->config->Manas[game::attack::Entry(game::attack::kSpecialL)]);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.sm->CantStopRoutine; }, 30));
    EXPECT_TRUE(d.enemy->isPausePlayer);

    d.me->ss->CallbackStopRoutines();
    int enemyId = d.enemy->object().GetComponent<NetworkObject>()->ViewID();
    d.me->hm->TakeDamage(enemyId, false, false, {kMoreThanHealth, 100}, 1, 0.5f, 1, true, {}, 0, 0,
                         0, 0);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.stage.world().Find("Sword") != nullptr; }, 120))
        << "the special went on";
    EXPECT_EQ(d.me->hm->CurrentHealth, 0);
    EXPECT_TRUE(d.me->hm->isDeath);
    while (d.stage.world().Find("Sword") && d.stage.Frame() < 2000) {
        EXPECT_FALSE(d.me->IsDeath);
        d.stage.Frames(1);
    }
    d.stage.Frames(1);
    EXPECT_TRUE(d.me->IsDeath);
    EXPECT_EQ(hits.size(), 6u) << "the sword's NumberTakeDamge strikes";
    EXPECT_NE(d.stage.world().Find("Nut vo"), nullptr) << "the crack outlasts the sword";
    EXPECT_EQ(d.stage.world().Find("ShadowFX"), nullptr);
    EXPECT_FALSE(d.enemy->isPausePlayer) << "the victim moves again";
    EXPECT_FALSE(d.sm->CantStopRoutine);
}

// A giant sword whose clip never reaches its Continue (here the clock stands
// still, as a time stop holds it) lets its victim go once its clip and the margin
// have passed in real time, and the Sword Master leaves its attack.
TEST(GiantSword, LetsItsVictimGoWhenItsClipStandsStillTooLong) {
    Duel d(1.5f);
    d.me->mn->CurrentMana = 1000;
    d.stage.Tap(KeyCode::L);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.sm->CantStopRoutine; }, 30));
    ASSERT_TRUE(d.enemy->isPausePlayer);
    int frames = 0;
    while (d.enemy->isPausePlayer && frames < 600) {
        d.stage.world().SetTimeScale(0);
        d.stage.Frames(1);
        ++frames;
    }
    d.stage.world().SetTimeScale(1);
    float clip = 1.2f;  // "Attack14" of the Sword Master
    EXPECT_GT(frames, 60 * clip);
    EXPECT_LE(frames, 60 * (clip + d.sm->SpecialMargin) + 2);
    EXPECT_FALSE(d.enemy->isPausePlayer);
    EXPECT_FALSE(d.sm->CantStopRoutine);
    EXPECT_FALSE(d.me->hm->BlockHit);
    EXPECT_EQ(d.stage.world().Find("Sword"), nullptr) << "no sword after the limit";
    EXPECT_TRUE(d.WaitIdle(30));
}

// --- attack 3's two endings

struct Attack3Case {
    const char* name;
    int rd;
    bool nearWall;
    bool slammed;  // pinned and flown into the wall, else knocked far back
};

class Attack3 : public testing::TestWithParam<Attack3Case> {};

// Away from the walls half of the blows send the victim far back; the others, and
// every blow near a wall, pin it and fly it into the wall behind it.
TEST_P(Attack3, KnocksFarBackOrSlamsIntoTheWall) {
    const Attack3Case& c = GetParam();
    Duel d;
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    d.sm->TargetEnemy = &d.enemy->object();
    int enemyId = d.enemy->object().GetComponent<NetworkObject>()->ViewID();
    d.sm->HandleAttack3(enemyId, c.rd, c.nearWall);
    d.stage.Frames(12);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].priority, c.slammed ? 2 : 3);
    EXPECT_EQ(d.enemy->ss->Dropping, c.slammed);
    EXPECT_FLOAT_EQ(hits[0].timeKnock, c.slammed ? 0 : 0.15f);
    EXPECT_NE(d.stage.world().Find("Tia kiem"), nullptr) << "the blade's flash";
}

INSTANTIATE_TEST_SUITE_P(Cases, Attack3,
                         testing::Values(Attack3Case{"AwayFromTheWallsFarBack", 1, false, false},
                                         Attack3Case{"AwayFromTheWallsSlam", 0, false, true},
                                         Attack3Case{"NearAWall", 1, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the flame breath

struct FlameCase {
    const char* name;
    float enemyX;
    bool botBreathes;  // the bot's Sword Master breathes at the player
    size_t hits;
};

class Flame : public testing::TestWithParam<FlameCase> {};

// The flame reaches 4 units ahead and hits everyone in it four times; the attack
// ends once the flame has gone.
TEST_P(Flame, HitsWhatItReachesFourTimesAndEndsWithTheFlame) {
    const FlameCase& c = GetParam();
    Duel d(c.enemyX);
    Controller& breather = c.botBreathes ? *d.enemy : *d.me;
    std::vector<Hit> hits;
    RecordHits(d.stage, c.botBreathes ? *d.me : *d.enemy, hits);
    d.me->mn->CurrentMana = d.me->mn->TotalMana;  // enough for the flame
    if (c.botBreathes)
        breather.StartAttack(13);
    else
        d.stage.Tap(KeyCode::O);
    d.stage.Frames(1);
    ASSERT_EQ(breather.CurrentAttack, 13);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.stage.world().Find("Phun lua"); }, 30));
    EXPECT_TRUE(breather.hm->BlockHit) << "the breath is not broken by hits";
    ASSERT_TRUE(d.stage.FramesUntil([&] { return breather.CurrentAttack == 0; }, 300));
    EXPECT_EQ(d.stage.world().Find("Phun lua"), nullptr);
    d.stage.Frames(5);
    EXPECT_EQ(hits.size(), c.hits);
    EXPECT_FALSE(breather.hm->BlockHit);
    EXPECT_FALSE(breather.StopChangeScaleX);
}

INSTANTIATE_TEST_SUITE_P(Cases, Flame,
                         testing::Values(FlameCase{"InReach", 2.5f, false, 4},
                                         FlameCase{"OutOfReach", 6, false, 0},
                                         FlameCase{"TheBotsBreathOnThePlayer", 2.5f, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a hit breaks a throw off

TEST(Throw, AHitInTheAirEndsTheSequenceAndLetsTheFighterFall) {
    Duel d(6);
    d.me->mn->CurrentMana = 1000;
    d.me->transform().SetPosition({0, d.stage.StandY() + 4, 0});
    d.stage.Hold(KeyCode::K, 1, 300);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.sm->SubAttack4_1 == 2; }, 120));
    ASSERT_TRUE(d.me->FrozenPosition);
    int enemyId = d.enemy->object().GetComponent<NetworkObject>()->ViewID();
    d.me->hm->TakeDamage(enemyId, false, false, {40, 100}, 1, 0.3f, -1, true, {}, 0, 0, 0, 0);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.me->hm->IsHit; }, 10));
    EXPECT_FALSE(d.me->FrozenPosition);
    EXPECT_EQ(d.sm->SubAttack4_1, 0);
    EXPECT_FALSE(d.sm->IsAttack4_1) << "a new air sequence waits for the ground";
    EXPECT_EQ(d.me->anim->GetInteger("SubAttack4_1"), 0);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.me->isGround; }, 120)) << "it falls";
}

// An air star leaves the hand turned 37° down, ahead of the thrower whichever way
// it faces; a ground star flies straight ahead.
TEST(Throw, StarsFlyAheadAndDownWhicheverWayTheThrowerFaces) {
    for (float facing : {1.f, -1.f}) {
        for (int variant : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "facing " << facing << " variant " << variant);
            Duel d(6);
            d.me->transform().SetLocalScale({facing, 1, 1});
            d.sm->_HandleAttack4(variant);
            d.stage.Frames(1);
            std::vector<game::Bullet*> stars = All<game::Bullet>(d.stage.world());
            ASSERT_EQ(stars.size(), 1u);
            Vec2 expected = variant == 0 ? Vec2{facing, 0} : Vec2{facing * 0.7986f, -0.6018f};
            EXPECT_NEAR(stars[0]->Target.x, expected.x, 1e-3f);
            EXPECT_NEAR(stars[0]->Target.y, expected.y, 1e-3f);
            Vec2 from = (stars[0]->transform().Position() - d.me->transform().Position()).xy();
            EXPECT_GT(from.x * facing, 0) << "it leaves from the front";
        }
    }
}

}  // namespace
