// The Sword Master's projectiles and area effects on the fighter test stage: what a
// star bursts on and whom it hurts, the power circle's turn at a wall and its fall,
// the giant sword's count of strikes, the bouncing rubble and the screen flash.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/flash_light.hpp"
#include "game/characters/loop_attacks.hpp"
#include "game/characters/power_circle.hpp"
#include "game/characters/rubble.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/health_manager.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/hit_observer.hpp"

namespace game {
namespace {

using duel::test::FighterStage;
using duel::test::FighterStageOptions;
using engine::Object;
using engine::Vec2;
using engine::net::NetworkObject;

// Every hit a fighter's copy receives, as the remote call carries it.
struct Hit {
    int player;
    uint8_t hit;
    int scaleX;
    Vec2 knock;
};

// The log is captured by reference and grows while later frames run, so it must stay in scope as
// long as the stage is stepped.
void RecordHits(Controller& victim, std::vector<Hit>& log) {
    duel::test::ObserveHits(victim, [&log](const duel::test::TakenHit& h) {
        log.push_back({h.player, h.hit, h.scaleX, h.knock});
    });
}

// The result is what arms a projectile for this fighter. The component is not checked for null, so
// the fighter must carry a NetworkObject.
int ViewIdOf(const Controller& c) {
    return c.object().GetComponent<NetworkObject>()->ViewID();
}

FighterStageOptions Match(bool bot) {
    FighterStageOptions o;
    o.botMatch = bot;
    return o;
}

// Objects waiting for their destruction are still in the world's list, so they are left out of the
// count.
int Count(engine::World& w, const char* name) {
    int n = 0;
    for (const auto& o : w.Objects())
        if (o->name == name && !o->DestroyPending()) ++n;
    return n;
}

// --- Bullet

// A star placed at x flying along `direction`, armed as the thrower's acting client arms it.
Bullet& Throw(FighterStage& stage, float x, float y, float direction, int viewId) {
    Object* star = stage.world().Instantiate("Effects/Phi tieu", {x, y, 0});
    // The mirrored x scale is what makes the star fly to the left.
    if (direction < 0) star->transform().SetLocalScale({-1, 1, 1});
    auto& bullet = *star->GetComponent<Bullet>();
    bullet.ViewID = viewId;
    // The tests that land a star expect a loss of 30, the first entry.
    bullet.Damage = {30, 100};
    bullet.Knock = {4.5f, 0};
    return bullet;
}

// A row with thrownByBot false needs botMatch true, because only a bot match spawns the opponent
// that such a star is aimed at.
struct StarCase {
    const char* name;
    bool botMatch;
    bool thrownByBot;  // network id -1 and aimed at the player; else the player's, at the bot
    bool hurts;
};

class StarHits : public testing::TestWithParam<StarCase> {};

// The bot's stars carry -1 and hurt the player in a bot match; outside one a copy
// carrying -1 was armed by nobody here, so it only bursts.
TEST_P(StarHits, HurtTheOtherSideOnlyFromAnArmedCopyOrInABotMatch) {
    const StarCase& c = GetParam();
    FighterStage stage(Match(c.botMatch));
    Controller& me = stage.SpawnPlayer("SwordMaster", -3);
    Controller* enemy = c.botMatch ? &stage.SpawnOpponent("SwordMaster", 3) : nullptr;
    stage.Frames(5);
    // Without a bot match enemy is null, so this dereference is valid only for rows that keep the
    // rule of StarCase.
    Controller& victim = c.thrownByBot ? me : *enemy;
    std::vector<Hit> hits;
    RecordHits(victim, hits);
    int before = victim.hm->CurrentHealth;
    // The star starts at the victim's own height, so a level flight from x = 0 meets the fighter
    // standing 3 units away.
    float y = victim.transform().Position().y;
    Bullet& star = c.thrownByBot ? Throw(stage, 0, y, -1, -1) : Throw(stage, 0, y, 1, ViewIdOf(me));
    // The Ref turns false once the object is destroyed, which makes it the sign of the burst; the
    // plain reference must not be used after that.
    engine::Ref<Object> flying = &star.object();
    ASSERT_TRUE(stage.FramesUntil([&] { return !flying; }, 60)) << "the star bursts on the fighter";
    stage.Frames(5);
    if (!c.hurts) {
        EXPECT_TRUE(hits.empty());
        EXPECT_EQ(victim.hm->CurrentHealth, before);
        return;
    }
    ASSERT_EQ(hits.size(), 1u);
    // The hit names the thrower by network id, so the bot's star reports -1.
    EXPECT_EQ(hits[0].player, c.thrownByBot ? -1 : ViewIdOf(me));
    EXPECT_EQ(hits[0].hit, 1);
    // The victim turns to face where the star came from.
    EXPECT_EQ(hits[0].scaleX, c.thrownByBot ? 1 : -1);
    // Current health must drop by the first Damage entry, once: a second hit would show both here
    // and in the size of the log.
    EXPECT_EQ(victim.hm->CurrentHealth, before - 30);
}

// Both sides are covered with damage, and the third row keeps the bot's id but drops the bot
// match, which alone must turn the damage off.
INSTANTIATE_TEST_SUITE_P(Cases, StarHits,
                         testing::Values(StarCase{"BotsStarInABotMatch", true, true, true},
                                         StarCase{"PlayersStarAtTheBot", true, false, true},
                                         StarCase{"UnarmedCopyOnline", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Star, ThatMeetsAnotherShotBurstsWithoutDamage) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", -4);
    Controller& enemy = stage.SpawnOpponent("SwordMaster", 4);
    stage.Frames(5);
    std::vector<Hit> hits;
    RecordHits(enemy, hits);
    float y = enemy.transform().Position().y;
    // The stars start at -1 and 1 and fly at each other, well inside the fighters at -4 and 4, so
    // they meet before either can reach a body.
    engine::Ref<Object> mine = &Throw(stage, -1, y, 1, ViewIdOf(me)).object();
    engine::Ref<Object> theirs = &Throw(stage, 1, y, -1, -1).object();
    ASSERT_TRUE(stage.FramesUntil([&] { return !mine && !theirs; }, 30));
    // A star that had survived the meeting would have this extra second to reach a fighter and
    // spoil the checks below.
    stage.Frames(60);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(enemy.hm->CurrentHealth, enemy.hm->TotalHealth);
    EXPECT_EQ(me.hm->CurrentHealth, me.hm->TotalHealth);
}

TEST(Star, PassesItsOwnSideAndBurstsOnTheFloorWithTheGroundEffect) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    stage.Frames(5);
    float y = me.transform().Position().y;
    // It starts one unit left of its thrower and carries the thrower's id, so it looks for "Enemy"
    // and has to pass through the player.
    Bullet& star = Throw(stage, -1, y, 1, ViewIdOf(me));
    star.transform().SetRotation(-30);  // down and through its own thrower
    star.EffectGround = "Effects/Bui lan";
    engine::Ref<Object> flying = &star.object();
    float lastX = 0;
    ASSERT_TRUE(stage.FramesUntil(
        [&] {
            // The position is noted while the star lives, because nothing can be read from it
            // after the burst.
            if (flying) lastX = flying->transform().Position().x;
            return !flying;
        },
        60));
    EXPECT_EQ(me.hm->CurrentHealth, me.hm->TotalHealth);
    EXPECT_GT(lastX, me.transform().Position().x) << "it burst beyond its thrower";
    EXPECT_EQ(Count(stage.world(), "Bui lan"), 1);
    // The burst on the floor must show the ground effect alone.
    EXPECT_EQ(Count(stage.world(), "Hieu ung tan cong 2"), 0);
}

TEST(Star, VanishesAfterItsTimeWhenItMeetsNothing) {
    FighterStage stage;
    stage.Frames(2);
    // No fighter is on the stage; 1001 merely stands for some armed id, and height 5 keeps the
    // star off the floor.
    Bullet& star = Throw(stage, 0, 5, 1, 1001);
    star.TimeDestroy = 0.5f;
    engine::Ref<Object> flying = &star.object();
    // At 60 frames a second 0.5 s is 30 frames, so the checks after 29 and after 31 frames close
    // in on the moment from both sides.
    stage.Frames(29);
    EXPECT_TRUE(flying);
    stage.Frames(2);
    EXPECT_FALSE(flying);
}

// --- PowerCircle

PowerCircle& Raise(FighterStage& stage, Vec2 at, Vec2 speed, int viewId, float flyUp) {
    Object* o = stage.world().Instantiate("Effects/Power Circle", {at, 0});
    auto& circle = *o->GetComponent<PowerCircle>();
    // This has to come before FlyUp, which works out the end of the rise from it.
    circle.TimeFlyUp = flyUp;
    circle.Damage = {40, 100};
    // Without an AudioManager the burst skips its sound.
    circle.FlyUp(viewId, speed, nullptr);
    return circle;
}

// Rising against a wall it turns back once; at the other wall it keeps going, and
// while it still touches the first wall it does not turn again and again.
TEST(Circle, TurnsBackOnceAtAStageWall) {
    FighterStageOptions narrow;
    narrow.wallLeft = -1.5f;
    narrow.wallRight = 1.5f;
    FighterStage stage(narrow);
    stage.Frames(2);
    // A rise time of 10 s outlasts the 60 frames, so the circle is still rising at the second wall
    // and could turn there if nothing stopped it.
    PowerCircle& circle = Raise(stage, {0.5f, 2}, {10, 0.5f}, 1001, 10);
    std::vector<float> speeds;
    for (int i = 0; i < 60; ++i) {
        stage.Frames(1);
        // Only changes are recorded: one turn gives {10, -10}, while a second turn would add
        // another 10.
        if (speeds.empty() || speeds.back() != circle.Speed.x) speeds.push_back(circle.Speed.x);
    }
    EXPECT_EQ(speeds, (std::vector<float>{10, -10}));
    EXPECT_LT(circle.transform().Position().x, -1) << "it crossed over to the other wall";
}

TEST(Circle, HangsAfterRisingAndFadesUnlessItFalls) {
    FighterStage stage;
    stage.Frames(2);
    PowerCircle& hanging = Raise(stage, {-3, 2}, {20, 20}, 1001, 0.1f);
    PowerCircle& falling = Raise(stage, {3, 2}, {20, 20}, 1001, 0.1f);
    engine::Ref<Object> a = &hanging.object(), b = &falling.object();
    // Twelve frames are 0.2 s, twice the rise time, so both circles have stopped by now.
    stage.Frames(12);
    Vec2 up = hanging.transform().Position().xy();
    // Equal speeds on both axes must give equal distances from the starting point {-3, 2}.
    EXPECT_NEAR(up.x - -3, up.y - 2, 1e-4f);
    // The height is 2 + 0.1 * 20 = 4; the tolerance leaves room for one frame more, about 0.33
    // units.
    EXPECT_NEAR(up.y, 4, 0.5f) << "about 0.1 s at 20 units/s";
    stage.Frames(30);
    EXPECT_EQ(hanging.transform().Position().xy(), up) << "it hangs where it stopped";
    // The falling circle starts from about {5, 4}, some 36 units away, and at 0.7 a frame needs
    // about 52 frames. The target has no collider, so arriving there does not burst it.
    Object* far = stage.world().CreateObject("Far away");
    far->transform().SetPosition({30, 30, 0});
    falling.FlyDown(*far);
    // With the 42 frames before, this makes 132, beyond the 120 frames of the default TimeDestroy.
    stage.Frames(90);  // past the 2 s
    EXPECT_FALSE(a);
    EXPECT_TRUE(b) << "a falling circle is not timed out";
}

struct FallCase {
    const char* name;
    bool botMatch;
    bool botsCircle;
};

class CircleFall : public testing::TestWithParam<FallCase> {};

// Falling, it homes in on its target and hits it for its damage without turning it.
TEST_P(CircleFall, LandsOnItsTargetWithTheTargetsFacing) {
    const FallCase& c = GetParam();
    FighterStage stage(Match(c.botMatch));
    Controller& me = stage.SpawnPlayer("SwordMaster", -2);
    Controller& enemy = stage.SpawnOpponent("SwordMaster", 2);
    stage.Frames(5);
    Controller& victim = c.botsCircle ? me : enemy;
    std::vector<Hit> hits;
    RecordHits(victim, hits);
    // The circle climbs about one unit in 0.05 s, and the ten frames that follow let it come to
    // rest before it is sent down.
    PowerCircle& circle = Raise(stage, {0, 4}, {0, 20}, c.botsCircle ? -1 : ViewIdOf(me), 0.05f);
    stage.Frames(10);
    circle.FlyDown(victim.object());
    engine::Ref<Object> alive = &circle.object();
    // Thirty frames allow 21 units of fall, far more than the way to either fighter.
    ASSERT_TRUE(stage.FramesUntil([&] { return !alive; }, 30));
    stage.Frames(5);
    ASSERT_EQ(hits.size(), 1u);
    // Burst passes the victim's own facing as scaleX, so the hit leaves it looking the same way.
    EXPECT_EQ(hits[0].scaleX, static_cast<int>(victim.transform().LocalScale().x));
    EXPECT_EQ(hits[0].knock, (Vec2{1, 0}));
    EXPECT_EQ(victim.hm->CurrentHealth, victim.hm->TotalHealth - 40);
}

// Both rows are bot matches; they differ in who owns the circle, and so in the tag it looks for
// and the id it carries.
INSTANTIATE_TEST_SUITE_P(Cases, CircleFall,
                         testing::Values(FallCase{"PlayersCircle", true, false},
                                         FallCase{"BotsCircleInABotMatch", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- LoopAttacks

// The hitting area of the giant sword, without the sword: a trigger box at x.
LoopAttacks& Area(FighterStage& stage, Controller& owner, float x, int strikes,
                  std::function<void()> landed) {
    Object* o = stage.world().CreateObject("Area");
    o->transform().SetPosition({x, stage.StandY(), 0});
    auto& box = o->AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.size = {1.6f, 2.4f};
    auto& loop = o->AddComponent<LoopAttacks>();
    loop.NumberTakeDamge = strikes;
    // The owner's DamageManager makes this the acting client's area, which looks for "Enemy"; a
    // null one would make it look for "Player".
    loop.SetupScript(owner.dm.Get(), nullptr, {}, std::move(landed));
    return loop;
}

TEST(GiantSword, StrikesExactlyItsNumberOfTimesAndOnlyWithSomebodyInside) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", -4);
    Controller& enemy = stage.SpawnOpponent("SwordMaster", 4);
    stage.Frames(5);
    // No attack clip runs in this test, so the id of the special is set by hand.
    me.DefCurrentAttack = attack::kSpecialL;
    std::vector<Hit> hits;
    RecordHits(enemy, hits);
    int landed = 0;
    // The box is 1.6 wide around x = 0 and the fighters stand at -4 and 4, so it begins empty.
    LoopAttacks& area = Area(stage, me, 0, 3, [&] { ++landed; });
    EXPECT_EQ(area.Checktag, "Enemy");
    stage.Frames(60);
    EXPECT_TRUE(hits.empty()) << "nobody inside";
    EXPECT_EQ(landed, 0);

    // The second spent empty must not have used up any strikes: all three are still expected after
    // this move.
    enemy.transform().SetPosition({0, stage.StandY(), 0});
    stage.Frames(180);  // far longer than three strikes take
    EXPECT_EQ(hits.size(), 3u);
    // The callback runs once for the whole series, not once per strike.
    EXPECT_EQ(landed, 1) << "the landing is the first strike";
    EXPECT_EQ(area.CountTakeDamage, 3);
}

// Without a DamageManager (every client but the acting one) it strikes for the show only.
TEST(GiantSword, WithoutADamageManagerStrikesTheLocalPlayerHarmlessly) {
    FighterStage stage;
    // The player stands at x = 0, inside the area, so an empty log cannot come from a miss.
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    stage.Frames(5);
    std::vector<Hit> hits;
    RecordHits(me, hits);
    Object* o = stage.world().CreateObject("Area");
    o->transform().SetPosition({0, stage.StandY(), 0});
    auto& box = o->AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.size = {1.6f, 2.4f};
    auto& loop = o->AddComponent<LoopAttacks>();
    loop.SetupScript(nullptr, nullptr, {}, {});
    EXPECT_EQ(loop.Checktag, "Player");
    stage.Frames(120);
    // The count still reaches its limit, which shows that the strikes ran and only the damage was
    // left out.
    EXPECT_EQ(loop.CountTakeDamage, loop.NumberTakeDamge);
    EXPECT_TRUE(hits.empty());
}

// --- Rubble

TEST(Rubble, BouncesItsNumberOfTimesEachLowerAndThenFadesAway) {
    FighterStage stage;
    stage.Frames(2);
    Object* piece = stage.world().Instantiate("Effects/Da vun", {0, 1, 0});
    auto& rubble = *piece->GetComponent<Rubble>();
    // Equal bounds take the chance out of the launch speed, so the exact values below can be
    // expected.
    rubble.MinSpeed = rubble.MaxSpeed = {0, 6};
    engine::Ref<Object> alive = piece;
    std::vector<float> launches;
    // Starting at -1, which no real count equals, records the launch itself before the first
    // bounce.
    int popups = -1;
    for (int i = 0; i < 240 && alive; ++i) {
        stage.Frames(1);
        if (alive && rubble.CountPopups != popups) {
            popups = rubble.CountPopups;
            launches.push_back(rubble.CurrentSpeed.y);
        }
    }
    // One launch and the default two bounces give three speeds: 6, 4 and about 2.67.
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_FLOAT_EQ(launches[1], 6 / 1.5f);
    EXPECT_FLOAT_EQ(launches[2], 6 / 1.5f / 1.5f);
    EXPECT_FALSE(alive) << "faded and removed";
}

TEST(Rubble, FadesAfterTwoSecondsAtTheLatest) {
    FighterStage stage;
    stage.Frames(2);
    // From this height with no launch speed the piece is still in the air when the time limit
    // comes, so no floor contact can start the fade.
    Object* piece = stage.world().Instantiate("Effects/Da vun", {0, 60, 0});
    auto& rubble = *piece->GetComponent<Rubble>();
    rubble.MinSpeed = rubble.MaxSpeed = {0, 0};
    auto* anim = piece->GetComponent<engine::Animator>();
    // These 115 frames are about 1.92 s, just short of the limit; the ten after them lead to about
    // 2.08 s.
    stage.Frames(115);
    EXPECT_FALSE(anim->Enabled());
    stage.Frames(10);
    EXPECT_TRUE(anim->Enabled()) << "still falling, but fading";
}

// --- FlashLight

TEST(FlashLight, FadesOutInFiveStepsAndHidesWithItsAlphaRestored) {
    FighterStage stage;
    FlashLight& flash = FlashLight::Create(stage.world());
    stage.Frames(1);
    ASSERT_EQ(FlashLight::instance, &flash);
    ASSERT_TRUE(flash.image);
    // Uneven colour parts would reveal a fade that touched more than the alpha.
    flash.image->color = {1, 0.5f, 0.25f, 1};
    flash.OnFlashLight();
    std::vector<int> alphas{static_cast<int>(std::lround(flash.image->color.a * 255))};
    // The bound of 20 samples ends the loop even if the image never hides.
    while (flash.image->object().ActiveSelf() && alphas.size() < 20) {
        stage.Frames(1);
        alphas.push_back(static_cast<int>(std::lround(flash.image->color.a * 255)));
    }
    // The alpha is 0 right after the call, then falls by 51, a fifth of 255, on each frame from
    // 204 to 51. The last frame hides the image and puts 255 back.
    EXPECT_EQ(alphas, (std::vector<int>{0, 204, 153, 102, 51, 255}));
    EXPECT_FALSE(flash.image->object().ActiveSelf());
    EXPECT_EQ(flash.image->color.r, 1);
    EXPECT_EQ(flash.image->color.g, 0.5f);
}

}  // namespace
}  // namespace game
