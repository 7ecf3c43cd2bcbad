// The Shadow's move set on the fighter test stage, in a bot match against a Sword
// Master that stands still (no brain drives it) unless a test says otherwise: the
// launch combo and its endings, the shot on the ground and in the air, the wall
// slam and the heavy blow, the golden wave, the time stop, the bot's long shot and
// the fighter's ground shadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/characters/brain.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/shadow.hpp"
#include "game/characters/shadow_of_character.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/server/library.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/hit_observer.hpp"

namespace {

// A blow no fighter survives.
constexpr int kMoreThanHealth = 100000000;

using duel::test::FighterStage;
using duel::test::FighterStageOptions;
using engine::KeyCode;
using engine::Vec2;
using engine::net::NetworkObject;
using game::Controller;
using game::Shadow;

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

std::vector<int> HitNumbers(const std::vector<Hit>& hits) {
    std::vector<int> out;
    for (const Hit& h : hits)
        out.push_back(h.hit);
    return out;
}

template <typename T>
std::vector<T*> All(engine::World& w) {
    std::vector<T*> out;
    for (const auto& o : w.Objects())
        if (!o->DestroyPending())
            if (T* t = o->GetComponent<T>()) out.push_back(t);
    return out;
}

int ViewIdOf(const Controller& c) {
    return c.object().GetComponent<NetworkObject>()->ViewID();
}

// The player's Shadow at x 0 facing right, the bot's Sword Master ahead facing it.
struct Duel {
    explicit Duel(float enemyX = 1, FighterStageOptions options = {}) : stage(options) {
        me = &stage.SpawnPlayer("Shadow", 0);
        enemy = &stage.SpawnOpponent("SwordMaster", enemyX);
        shadow = me->object().GetComponent<Shadow>();
        stage.Frames(10);
    }
    // The third press of a combo of `step` (0, 5 or 8), made after two hits on the enemy.
    void PressFinisher(int step) {
        shadow->TargetEnemy = &enemy->object();
        me->StepAttack = step;
        me->CurrentAttackJ = 2;
        me->HandleAttackJ();
    }
    bool WaitIdle(int frames = 300) {
        return stage.FramesUntil([&] { return me->CurrentAttack == 0; }, frames);
    }
    // Hits the Shadow as a blow of the enemy would.
    void HitMe(uint8_t priority) {
        me->hm->TakeDamage(ViewIdOf(*enemy), false, false, {40, 100}, 1, 0.3f, -1, true, {}, 0, 0,
                           0, priority);
    }
    float Time() { return stage.world().TimeScale(); }
    FighterStage stage;
    Controller* me = nullptr;
    Controller* enemy = nullptr;
    Shadow* shadow = nullptr;
};

// --- the launch combo

struct LaunchCase {
    const char* name;
    float fromMiddle;  // where the Shadow hangs over its victim, from the stage's middle
    float pushed;      // the way it jumps back: 1 right, -1 left
};

class Launch : public testing::TestWithParam<LaunchCase> {};

// The victim flies up to 6.8 above the floor and is held there; the Shadow hangs
// over it for a blow in slow motion, close up, and slams it down with a second;
// once the victim meets the floor the Shadow jumps back towards the stage's
// middle and everything it held is handed back.
TEST_P(Launch, ThrowsUpSlamsDownAndJumpsBackTowardsTheMiddle) {
    const LaunchCase& c = GetParam();
    Duel d;
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    auto* camera = d.stage.world().FindObjectOfType<game::_Camera>();
    d.PressFinisher(0);
    ASSERT_EQ(d.me->CurrentAttack, 3);

    float highest = 0, slowest = 1;
    bool closeUp = false, moved = false;
    auto watch = [&] {
        highest = std::max(highest, d.enemy->transform().Position().y);
        slowest = std::min(slowest, d.Time());
        closeUp |= camera->isLock && camera->transform().Position().z == -4;
        // Once the Shadow hangs over its victim, place it where this case wants it.
        if (!moved && d.shadow->doAttack3 && d.me->FrozenPosition) {
            float middle = (game::Library::WallLeft + game::Library::WallRight) / 2;
            engine::Vec3 p = d.me->transform().Position();
            d.me->transform().SetPosition({middle + c.fromMiddle, p.y, p.z});
            moved = true;
        }
        return moved && !d.shadow->doAttack3;
    };
    ASSERT_TRUE(d.stage.FramesUntil(watch, 600));
    EXPECT_GE(highest, game::Library::GroundPointY + Shadow::kLaunchHeight);
    EXPECT_EQ(HitNumbers(hits), (std::vector<int>{2, 3, 3}));
    for (const Hit& h : hits)
        EXPECT_EQ(h.priority, 2);
    EXPECT_FLOAT_EQ(slowest, 0.3f);
    EXPECT_TRUE(closeUp);
    EXPECT_TRUE(d.enemy->ss->Dropping) << "slammed down";

    float x = d.me->transform().Position().x;
    d.stage.Frames(30);
    EXPECT_GT((d.me->transform().Position().x - x) * c.pushed, 1) << "pushed towards the middle";
    EXPECT_EQ(d.me->CurrentAttack, 0);
    EXPECT_FLOAT_EQ(d.Time(), 1);
    EXPECT_FALSE(camera->isLock);
    EXPECT_TRUE(d.me->box2d->Enabled());
    EXPECT_FALSE(d.me->FrozenPosition);
    EXPECT_FALSE(d.me->DontUseAnyKey);
}

INSTANTIATE_TEST_SUITE_P(Cases, Launch,
                         testing::Values(LaunchCase{"FromTheLeftHalfRight", -3, 1},
                                         LaunchCase{"FromTheRightHalfLeft", 3, -1},
                                         LaunchCase{"FromTheMiddleRight", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Ending { Hit, PriorityHit, TargetDies };

struct StuckCase {
    const char* name;
    Ending ending;
};

class StuckLaunch : public testing::TestWithParam<StuckCase> {};

// Under a low ceiling the victim never reaches 6.8: the launch waits, its clip
// standing still, until a hit breaks it off (one that stops it, or a priority hit
// that leaves it to the per-frame repair) or until the victim has died.
TEST_P(StuckLaunch, WaitsUntilBrokenOffOrTheTargetDies) {
    const StuckCase& c = GetParam();
    Duel d;
    engine::Object* ceiling = d.stage.world().CreateObject("Ceiling");
    ceiling->layer = engine::PhysicsLayers::NameToLayer("Limit");
    ceiling->transform().SetPosition({1, game::Library::GroundPointY + 4.5f, 0});
    ceiling->AddComponent<engine::BoxCollider>().size = {4, 1};
    d.stage.Frames(2);
    d.PressFinisher(0);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.shadow->doAttack3; }, 60));
    float highest = 0;
    for (int i = 0; i < 240; ++i) {
        d.stage.Frames(1);
        highest = std::max(highest, d.enemy->transform().Position().y);
    }
    EXPECT_LT(highest, game::Library::GroundPointY + Shadow::kLaunchHeight);
    ASSERT_EQ(d.me->CurrentAttack, 3) << "still waiting";
    EXPECT_TRUE(d.shadow->doAttack3);
    EXPECT_EQ(d.me->anim->Speed(), 0) << "its clip stands at its first pause";

    switch (c.ending) {
        case Ending::Hit:
            d.HitMe(0);
            break;
        case Ending::PriorityHit:
            d.HitMe(2);
            break;
        case Ending::TargetDies:
            d.enemy->hm->TakeDamage(ViewIdOf(*d.me), false, false, {kMoreThanHealth, 100}, 1, 0.3f,
                                    -1, true, {}, 0, 0, 0, 0);
            break;
    }
    ASSERT_TRUE(d.stage.FramesUntil([&] { return !d.shadow->doAttack3; }, 60));
    if (c.ending == Ending::TargetDies) {
        EXPECT_EQ(d.me->CurrentAttack, 0) << "the attack ended";
        EXPECT_LE(d.enemy->hm->CurrentHealth, 0);
    }
    EXPECT_TRUE(d.me->box2d->Enabled());
    EXPECT_FALSE(d.me->FrozenPosition);
    EXPECT_FALSE(d.me->LockPosition);
    // Once the hit is over the Shadow is free again, and nothing of the launch is left.
    d.stage.Frames(40);
    EXPECT_FALSE(d.me->DontUseAnyKey);
    EXPECT_FALSE(d.me->LockController);
    EXPECT_EQ(d.me->anim->Speed(), 1);
    EXPECT_FALSE(d.shadow->doAttack3);
}

INSTANTIATE_TEST_SUITE_P(Cases, StuckLaunch,
                         testing::Values(StuckCase{"BrokenOffByAHit", Ending::Hit},
                                         StuckCase{"BrokenOffByAPriorityHit", Ending::PriorityHit},
                                         StuckCase{"TheTargetDies", Ending::TargetDies}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the other finishers

struct FinisherCase {
    const char* name;
    int step;
    int attack;
    uint8_t priority;
    float timeKnock;
    bool intoTheWall;
};

class Finisher : public testing::TestWithParam<FinisherCase> {};

// The wall slam (8) lays its victim down and flies it into the wall; the heavy
// blow (11) pushes it out of reach.
TEST_P(Finisher, LandsOneBlowOfItsKind) {
    const FinisherCase& c = GetParam();
    Duel d;
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    d.PressFinisher(c.step);
    ASSERT_EQ(d.me->CurrentAttack, c.attack);
    ASSERT_TRUE(d.WaitIdle());
    d.stage.Frames(5);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].priority, c.priority);
    EXPECT_FLOAT_EQ(hits[0].timeKnock, c.timeKnock);
    EXPECT_EQ(d.enemy->ss->Dropping, c.intoTheWall);
}

INSTANTIATE_TEST_SUITE_P(Cases, Finisher,
                         testing::Values(FinisherCase{"WallSlam", 5, 8, 2, 0, true},
                                         FinisherCase{"HeavyBlow", 8, 11, 3, 0.1f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the shot

struct Shot {
    int variant;  // the animation's air variant when the shot appeared
    Vec2 from;    // where it appeared, from the shooter
};

// Notes each new shot's air variant and starting place.
struct ShotWatch {
    explicit ShotWatch(Duel& duel) : d(duel) {}
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            d.stage.Frames(1);
            for (game::Bullet* b : All<game::Bullet>(d.stage.world())) {
                engine::Object* shot = &b->object();
                if (std::find(seen.begin(), seen.end(), shot) != seen.end()) continue;
                seen.emplace_back(shot);
                shots.push_back({d.me->anim->GetInteger("SubAttack4_1"),
                                 (b->transform().Position() - d.me->transform().Position()).xy()});
            }
        }
    }
    Duel& d;
    std::vector<engine::Ref<engine::Object>> seen;
    std::vector<Shot> shots;
};

// A ground shot leaves the muzzle straight ahead; K held in the air hovers and
// shoots the air variants 1, 2, 1, 2 ..., each from its own place.
TEST(Shot, OnTheGroundAheadAndInTheAirInTwoAlternatingVariants) {
    Duel d(7);
    d.me->mn->CurrentMana = 1000;
    // A price of its own, so that the mana lasts for a long hover whatever the table says.
    d.me->config->Manas[game::attack::Entry(game::attack::kHeld)] = 100;
    ShotWatch watch(d);
    d.stage.Tap(KeyCode::K);
    watch.Frames(30);
    ASSERT_EQ(watch.shots.size(), 1u);
    EXPECT_NEAR(watch.shots[0].from.x, 1.539f, 1e-3f);
    EXPECT_NEAR(watch.shots[0].from.y, 0.012306f, 1e-3f);

    d.me->transform().SetPosition({0, d.stage.StandY() + 6, 0});
    d.stage.Hold(KeyCode::K, 1, 90);
    watch.Frames(90);
    EXPECT_TRUE(d.me->FrozenPosition) << "it hovers while it shoots";
    ASSERT_GE(watch.shots.size(), 5u);
    for (size_t i = 1; i < watch.shots.size(); ++i) {
        bool first = i % 2 == 1;
        EXPECT_EQ(watch.shots[i].variant, first ? 1 : 2) << "shot " << i;
        EXPECT_NEAR(watch.shots[i].from.x, first ? 1.039166f : 0.4802132f, 1e-3f) << i;
        EXPECT_NEAR(watch.shots[i].from.y, first ? -0.5876458f : -0.7582157f, 1e-3f) << i;
    }
}

// Shots fly ahead and, in the air, down, whichever way the Shadow faces, and the
// muzzle flash it keeps is drawn turned the same way.
TEST(Shot, FliesAheadAndDownWhicheverWayTheShooterFaces) {
    struct Variant {
        int id;
        float rotation;
    };
    for (float facing : {1.f, -1.f}) {
        for (Variant v : {Variant{0, 0}, Variant{1, -41.968f}, Variant{2, -45.554f}}) {
            SCOPED_TRACE(testing::Message() << "facing " << facing << " variant " << v.id);
            Duel d(6);
            d.me->transform().SetLocalScale({facing, 1, 1});
            d.shadow->_HandleAttack4(v.id);
            d.stage.Frames(1);
            std::vector<game::Bullet*> shots = All<game::Bullet>(d.stage.world());
            ASSERT_EQ(shots.size(), 1u);
            float rad = v.rotation * engine::mathf::kDeg2Rad;
            EXPECT_NEAR(shots[0]->Target.x, facing * std::cos(rad), 1e-3f);
            EXPECT_NEAR(shots[0]->Target.y, std::sin(rad), 1e-3f);
            engine::Transform* flash = d.me->transform().Find("Tia dan");
            ASSERT_NE(flash, nullptr);
            EXPECT_NEAR(flash->Rotation(), v.rotation * facing, 1e-3f);
        }
    }
}

// --- the golden wave

struct WaveCase {
    const char* name;
    float enemyX;
    size_t hits;
};

class GoldenWave : public testing::TestWithParam<WaveCase> {};

// The wave reaches 3.5 units ahead and hits everyone in it three times; the Shadow
// cannot be broken off meanwhile, and the attack ends once the wave has gone.
TEST_P(GoldenWave, HitsWhatItReachesThreeTimesAndEndsWithTheWave) {
    const WaveCase& c = GetParam();
    Duel d(c.enemyX);
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    d.me->mn->CurrentMana = 1000;
    d.stage.Tap(KeyCode::O);
    d.stage.Frames(1);
    ASSERT_EQ(d.me->CurrentAttack, 13);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.stage.world().Find("Vang skill"); }, 30));
    EXPECT_TRUE(d.me->hm->BlockHit);
    ASSERT_TRUE(d.WaitIdle());
    EXPECT_EQ(d.stage.world().Find("Vang skill"), nullptr);
    d.stage.Frames(5);
    EXPECT_EQ(hits.size(), c.hits);
    EXPECT_FALSE(d.me->hm->BlockHit);
    EXPECT_FALSE(d.me->StopChangeScaleX);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenWave,
                         testing::Values(WaveCase{"InReach", 2.5f, 3},
                                         WaveCase{"OutOfReach", 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the time stop

// From its start until its slash appears the clock stands at 0: a falling crate
// hangs in the air and the enemy's animation stands, while the Shadow's own
// animation and its violet circles run on. The slash comes with the clock running,
// hits three times, and the attack hands everything back.
TEST(TimeStop, FreezesEverythingButTheShadowUntilTheSlash) {
    Duel d(3);
    std::vector<Hit> hits;
    RecordHits(d.stage, *d.enemy, hits);
    engine::Object* crate = d.stage.world().CreateObject("Crate");
    crate->transform().SetPosition({-5, 6, 0});
    crate->AddComponent<engine::Rigidbody>();
    crate->AddComponent<engine::BoxCollider>().size = {0.5f, 0.5f};
    d.me->mn->CurrentMana = 1000;
    d.stage.Tap(KeyCode::L);
    d.stage.Frames(1);
    ASSERT_EQ(d.me->CurrentAttack, 14);
    EXPECT_EQ(d.me->mn->CurrentMana,
              1000 - d.me->config->Manas[game::attack::Entry(game::attack::kSpecialL)]);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.Time() == 0; }, 30));

    float crateY = crate->transform().Position().y;
    float enemyClip = d.enemy->anim->NormalisedTime();
    float shadowClip = d.me->anim->NormalisedTime();
    bool circles = false;
    int frozenFrames = 0;
    while (!d.stage.world().Find("Tim Skill") && frozenFrames < 600) {
        ASSERT_EQ(d.Time(), 0) << "frame " << frozenFrames;
        EXPECT_EQ(crate->transform().Position().y, crateY);
        EXPECT_EQ(d.enemy->anim->NormalisedTime(), enemyClip);
        circles |= d.stage.world().Find("Tron tim 2") != nullptr;
        d.stage.Frames(1);
        ++frozenFrames;
    }
    ASSERT_NE(d.stage.world().Find("Tim Skill"), nullptr);
    EXPECT_GT(frozenFrames, 30);
    EXPECT_TRUE(circles);
    EXPECT_GT(d.me->anim->NormalisedTime(), shadowClip) << "the Shadow moved on";
    EXPECT_EQ(d.Time(), 1) << "the slash comes with the clock running";
    EXPECT_NE(d.stage.world().Find("Hieu ung nhanh"), nullptr);

    ASSERT_TRUE(d.WaitIdle());
    d.stage.Frames(5);
    EXPECT_EQ(hits.size(), 3u);
    EXPECT_LT(crate->transform().Position().y, crateY) << "the crate falls again";
    EXPECT_EQ(d.stage.world().Find("Hieu ung nhanh"), nullptr);
    EXPECT_FALSE(d.me->hm->BlockHit);
    EXPECT_FALSE(d.shadow->CantStopRoutine);
    EXPECT_EQ(d.me->anim->UpdateMode(), engine::AnimatorUpdateMode::Normal);
}

// A Shadow that goes away in the middle of its time stop (its player left) leaves
// the clock running.
TEST(TimeStop, AShadowGoneMeanwhileLeavesTheClockRunning) {
    Duel d(3);
    d.me->mn->CurrentMana = 1000;
    d.stage.Tap(KeyCode::L);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.Time() == 0; }, 30));
    engine::Object::Destroy(&d.me->object());
    d.stage.Frames(2);
    EXPECT_EQ(d.Time(), 1);
}

// A time stop whose clip never reaches its Continue (here a sword holds the Shadow
// paused) gives the clock back once its clip and the margin have passed in real
// time, and the Shadow leaves its attack; it stays paused for the sword.
TEST(TimeStop, GivesTheClockBackWhenItsClipStandsStillTooLong) {
    Duel d(3);
    d.me->mn->CurrentMana = 1000;
    d.stage.Tap(KeyCode::L);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.Time() == 0; }, 30));
    d.me->ss->OnPausePlayer(true);
    int frames = 0;
    while (d.Time() == 0 && frames < 600) {
        d.stage.Frames(1);
        ++frames;
    }
    float clip = 2;  // "Attack14" of the Shadow
    EXPECT_GT(frames, 60 * clip) << "a clip is given its own length";
    EXPECT_LE(frames, 60 * (clip + d.shadow->SpecialMargin) + 2);
    EXPECT_EQ(d.Time(), 1);
    EXPECT_NE(d.me->CurrentAttack, game::attack::kSpecialL);
    EXPECT_FALSE(d.shadow->CantStopRoutine);
    EXPECT_FALSE(d.shadow->TimeStopReceived());
    EXPECT_FALSE(d.me->hm->BlockHit);
    EXPECT_EQ(d.me->anim->Speed(), 0) << "still held by the sword";
    d.me->ss->OnPausePlayer(false);
    d.stage.Frames(30);
    EXPECT_EQ(d.Time(), 1);
}

// --- the bot's Shadow

// Attack 4 of the bot's Shadow is a shot at the player from any distance up to 99.
TEST(BotShadow, ShootsAtThePlayerFrom99Away) {
    FighterStageOptions o;
    o.brain = true;
    o.wallLeft = -60;
    o.wallRight = 60;
    FighterStage stage(o);
    stage.SpawnPlayer("SwordMaster", -49.5f);
    Controller& bot = stage.SpawnOpponent("Shadow", 49.5f);
    auto* brain = bot.object().GetComponent<game::Brain>();
    for (int id : {game::attack::kSpecialO, game::attack::kSpecialL})
        bot.config->Manas[game::attack::Entry(id)] = 1000000;
    bot.mn->CurrentMana = 500;
    ASSERT_TRUE(stage.FramesUntil([&] { return brain->CanPlay; }, 60));
    brain->EndAction = false;  // no decision of its own meanwhile
    stage.Frames(1);
    ASSERT_EQ(std::fabs(brain->Distance), 99);
    brain->UseOtherSkills();
    ASSERT_TRUE(stage.FramesUntil([&] { return !All<game::Bullet>(stage.world()).empty(); }, 60));
    stage.Frames(1);  // under way
    game::Bullet* shot = All<game::Bullet>(stage.world()).front();
    EXPECT_EQ(shot->ViewID, -1) << "the bot's shot looks for the player";
    EXPECT_LT(shot->Target.x, 0) << "towards the player";
    EXPECT_EQ(bot.mn->CurrentMana,
              500 - bot.config->Manas[game::attack::Entry(game::attack::kHeld)]);
}

// The player's K held goes on shooting only for the player's own fighter: the bot's
// Shadow, whose controls are locked as during its own shot, ignores it.
TEST(BotShadow, ThePlayersHeldKNeverShootsForTheBot) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", -3);
    Controller& bot = stage.SpawnOpponent("Shadow", 3);
    stage.Frames(5);
    me.mn->CurrentMana = 0;
    bot.mn->CurrentMana = 1000;
    bot.LockController = true;
    stage.Hold(KeyCode::K, 1, 60);
    for (int i = 0; i < 60; ++i) {
        stage.Frames(1);
        ASSERT_EQ(bot.CurrentAttack, 0) << "frame " << i;
    }
    EXPECT_EQ(bot.mn->CurrentMana, 1000);
    EXPECT_TRUE(All<game::Bullet>(stage.world()).empty());
}

// --- the ground shadow

engine::SpriteRenderer* ShadowPicture(Controller& fighter) {
    engine::Transform* t = fighter.transform().Find("Shadow");
    return t ? t->object().GetComponent<engine::SpriteRenderer>() : nullptr;
}

// On the ground the shadow shows the fighter's picture of the moment and follows
// its visibility; in the air it shows nothing.
TEST(GroundShadow, ShowsTheFightersPictureOnlyOnTheGround) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("Shadow", 0);
    stage.Frames(5);
    engine::SpriteRenderer* shadow = ShadowPicture(me);
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->Enabled()) << "hidden with the fighter, which waits for its intro";
    me.SetActivePlayer(true);
    stage.Frames(1);
    auto* picture = me.transform().Find("Sprites")->object().GetComponent<engine::SpriteRenderer>();
    EXPECT_TRUE(shadow->Enabled());
    EXPECT_EQ(shadow->sprite, picture->sprite);
    EXPECT_FALSE(picture->sprite.empty());

    me.transform().SetPosition({0, stage.StandY() + 4, 0});
    stage.Frames(2);
    EXPECT_FALSE(shadow->Enabled()) << "in the air";
    ASSERT_TRUE(stage.FramesUntil([&] { return me.isGround; }, 120));
    stage.Frames(1);
    EXPECT_TRUE(shadow->Enabled());
}

// On a stage without shadows the fighter's shadow removes itself.
TEST(GroundShadow, IsRemovedOnAStageWithoutShadows) {
    struct Restore {
        ~Restore() { game::ShadowOfCharacter::StageUsesShadow = nullptr; }
    } restore;
    game::ShadowOfCharacter::StageUsesShadow = [] { return false; };
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("Shadow", 0);
    stage.Frames(2);
    EXPECT_EQ(ShadowPicture(me), nullptr);
}

}  // namespace
