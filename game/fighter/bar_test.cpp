// The HUD bar: colours, slides, the trailing bar, the fill at round start and
// the round markers, on the bar the fight scenes build, showing a real fighter.
#include "game/fighter/bar.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"

namespace game {
namespace {

struct Rgb {
    int r, g;
};

Rgb Channels(engine::Color c) {
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255))};
}

struct HudBar {
    static constexpr float kFrames = 12;  // frames a slide takes: less than the 0.3 s wait

    HudBar() {
        // Round numbers make the drawn texts easy to read.
        hm.TotalHealth = hm.CurrentHealth = 1000;
        bar.SpeedMinusHealth = bar.SpeedMinusMana = kFrames;
        bar.SetupBar(fighter, "SwordMaster");
    }

    // Fills the bar as at a round start and lets it draw the fighter once.
    void StartRound() {
        bar.AnimationPlusHPAndMN();
        for (int i = 0; i < 200 && !bar.isStartRound; ++i)
            world.Frames(1);
        ASSERT_TRUE(bar.isStartRound);
        world.Frames(1);
    }
    float HealthX() { return bar.HealthBar->AnchoredPosition().x; }
    float TakeX() { return bar.Take->AnchoredPosition().x; }
    float ManaX() { return bar.ManaBar->AnchoredPosition().x; }
    // Where the health bar stands for a part of the total.
    float HealthAt(float fraction) { return bar.MaxHealthBar + bar.MinHealthBar * (1 - fraction); }
    float ManaAt(float fraction) { return bar.MaxanaBar + bar.MinManaBar * (1 - fraction); }
    Rgb HealthColor() { return Channels(bar.ImgHealthBar->color); }
    engine::Vec2 BarPosition() { return RectOf(bar.object()).AnchoredPosition(); }

    engine::World world;
    engine::Canvas& canvas = engine::Canvas::Create(world, "HUD");
    Bar& bar = Bar::Create(canvas.rect(), "Left Bar", false);
    engine::Object& body = *world.Instantiate("Characters/SwordMaster");
    Controller& fighter = *body.GetComponent<Controller>();
    HealthManager& hm = *body.GetComponent<HealthManager>();
    ManaManager& mm = *body.GetComponent<ManaManager>();
};

TEST(BarColour, RunsFromGreenThroughYellowToRed) {
    struct Case {
        int current;
        Rgb fill, health;  // the health colour keeps the green index the fill left (255)
    };
    const Case cases[] = {
        {1000, {70, 255}, {70, 255}},   // full: green
        {700, {202, 255}, {202, 255}},  // a 30 % hit
        {580, {254, 255}, {254, 255}},  // 58 %: yellow
        {577, {255, 254}, {255, 254}},  // past the yellow point green falls
        {200, {255, 88}, {255, 88}},   {0, {255, 0}, {255, 0}},  // empty: red
        {-40, {255, 0}, {255, 0}},                               // below 0 counts as 0
        {1500, {70, 255}, {70, 255}},                            // never past full
    };
    HudBar h;
    for (const Case& c : cases) {
        Rgb fill = Channels(h.bar.FillColor(c.current, 1000));
        EXPECT_EQ(fill.r, c.fill.r) << c.current;
        EXPECT_EQ(fill.g, c.fill.g) << c.current;
        h.bar.CurrentGIndex = 255;
        Rgb health = Channels(h.bar.HealthColor(c.current, 1000));
        EXPECT_EQ(health.r, c.health.r) << c.current;
        EXPECT_EQ(health.g, c.health.g) << c.current;
        EXPECT_EQ(h.bar.CurrentRIndex, c.health.r);
    }
    // Above the yellow point the health colour keeps the green it had: a bar
    // whose colour restarted from red (a new round) stays red-tinted until filled.
    h.bar.CurrentGIndex = 0;
    EXPECT_EQ(Channels(h.bar.HealthColor(1000, 1000)).g, 0);
}

TEST(BarSlide, AHitShowsAtOnceSlidesAndTheTrailingBarFollowsLater) {
    HudBar h;
    h.StartRound();
    float full = h.HealthAt(1), target = h.HealthAt(0.7f);
    ASSERT_FLOAT_EQ(h.HealthX(), full);
    ASSERT_FLOAT_EQ(h.TakeX(), full);
    engine::Vec2 rest = h.BarPosition();

    h.hm.CurrentHealth = 700;
    int healthArrived = 0, takeMoved = 0, takeArrived = 0;
    bool shook = false;
    for (int frame = 1; frame <= 120 && !takeArrived; ++frame) {
        h.world.Frames(1);
        if (frame == 1) {
            EXPECT_EQ(h.bar.textHealth->text, "700/1000");
        }
        if (!healthArrived && h.HealthX() == target) healthArrived = frame;
        if (!takeMoved && h.TakeX() != full) takeMoved = frame;
        if (!takeArrived && h.TakeX() == target) takeArrived = frame;
        shook = shook || h.BarPosition() != rest;
    }
    EXPECT_EQ(healthArrived, static_cast<int>(HudBar::kFrames));
    Rgb colour = h.HealthColor();
    EXPECT_EQ(colour.r, 202);
    EXPECT_EQ(colour.g, 255);
    // The trailing bar stays for 0.3 s while the whole bar shakes, then follows
    // in as many frames as the slide took.
    EXPECT_NEAR((takeMoved - 1) / 60.f, Bar::kTakeDelay, 1.5f / 60);
    EXPECT_EQ(takeArrived - takeMoved + 1, static_cast<int>(HudBar::kFrames));
    EXPECT_TRUE(shook);
    h.world.Frames(1);
    EXPECT_FALSE(h.bar.isChangingTake);
    EXPECT_EQ(h.BarPosition(), rest) << "the shake ends at the bar's own place";
}

TEST(BarSlide, HealthZeroShowsAnEmptyRedBar) {
    HudBar h;
    h.StartRound();
    h.hm.CurrentHealth = -25;
    h.world.Frames(40);
    EXPECT_EQ(h.bar.textHealth->text, "0/1000");
    EXPECT_FLOAT_EQ(h.HealthX(), h.HealthAt(0));
    Rgb colour = h.HealthColor();
    EXPECT_EQ(colour.r, 255);
    EXPECT_EQ(colour.g, 0);
}

// The second hit redirects the health bar at once; the trailing bar first ends
// the catch-up it began and then goes on to the newest value instead of
// waiting for another hit.
TEST(BarSlide, TwoQuickHitsRedirectTheBarAndTheTrailingBarCatchesUpWithBoth) {
    HudBar h;
    h.StartRound();
    h.hm.CurrentHealth = 700;
    float first = h.HealthAt(0.7f), second = h.HealthAt(0.4f);
    for (int i = 0; i < 100 && !(h.bar.isChangingTake && h.TakeX() != h.HealthAt(1)); ++i)
        h.world.Frames(1);
    ASSERT_TRUE(h.bar.isChangingTake);

    h.hm.CurrentHealth = 400;
    h.world.Frames(1);
    EXPECT_EQ(h.bar.textHealth->text, "400/1000");
    EXPECT_LT(h.HealthX(), first);
    bool reachedFirst = false;
    for (int i = 0; i < 200 && h.TakeX() != second; ++i) {
        EXPECT_GE(h.TakeX(), second);
        reachedFirst = reachedFirst || h.TakeX() == first;
        h.world.Frames(1);
    }
    EXPECT_TRUE(reachedFirst);
    EXPECT_FLOAT_EQ(h.TakeX(), second);
    EXPECT_FLOAT_EQ(h.HealthX(), second);
}

TEST(BarSlide, ManaSlidesWithoutTouchingHealth) {
    HudBar h;
    h.StartRound();
    EXPECT_FLOAT_EQ(h.ManaX(), h.ManaAt(0.5f));
    h.mm.CurrentMana = 800;
    h.world.Frames(static_cast<int>(HudBar::kFrames) - 1);
    EXPECT_LT(h.ManaX(), h.ManaAt(0.8f));
    h.world.Frames(1);
    EXPECT_FLOAT_EQ(h.ManaX(), h.ManaAt(0.8f));
    EXPECT_FALSE(h.bar.isChangingTake);
    EXPECT_EQ(h.bar.textHealth->text, "1000/1000");
}

TEST(BarFill, RisesWithTheSameNumberOnBothSidesAndEndsGreenWithHalfTheMana) {
    HudBar h;
    h.hm.CurrentHealth = 300;  // whatever the last round left
    h.bar.ZeroBar();
    h.bar.AnimationPlusHPAndMN();
    int last = -1, frames = 0;
    while (!h.bar.isStartRound && frames < 200) {
        const std::string& text = h.bar.textHealth->text;
        size_t slash = text.find('/');
        ASSERT_NE(slash, std::string::npos);
        EXPECT_EQ(text.substr(0, slash), text.substr(slash + 1));
        int shown = std::stoi(text.substr(0, slash));
        EXPECT_GE(shown, last);
        last = shown;
        EXPECT_EQ(h.TakeX(), h.HealthX());
        h.world.Frames(1);
        ++frames;
    }
    // 112 steps of 0.01 s.
    EXPECT_NEAR(frames / 60.f, 1.12f, 1.5f / 60);
    EXPECT_EQ(h.bar.textHealth->text, "1000/1000");
    EXPECT_FLOAT_EQ(h.HealthX(), h.HealthAt(1));
    EXPECT_FLOAT_EQ(h.ManaX(), h.ManaAt(0.5f));
    Rgb colour = h.HealthColor();
    EXPECT_EQ(colour.r, 70);
    EXPECT_EQ(colour.g, 255);

    // The first draw shows the fighter as it is, without a slide.
    h.world.Frames(1);
    EXPECT_EQ(h.bar.textHealth->text, "300/1000");
    EXPECT_FLOAT_EQ(h.HealthX(), h.HealthAt(0.3f));
    EXPECT_FLOAT_EQ(h.TakeX(), h.HealthAt(0.3f));
}

// The round ends in the middle of a hit's slide: the bar empties and stays
// empty and still, with no trailing bar coming back.
TEST(BarFill, NothingIsDrawnBeforeTheFillNorAfterTheRoundEnds) {
    HudBar h;
    float empty = h.HealthAt(0);
    h.hm.CurrentHealth = 500;
    h.world.Frames(5);
    EXPECT_FLOAT_EQ(h.HealthX(), empty);
    h.StartRound();
    engine::Vec2 rest = h.BarPosition();
    h.hm.CurrentHealth = 300;
    h.world.Frames(22);
    ASSERT_TRUE(h.bar.isChangingTake);
    h.bar.ZeroBar();
    h.hm.CurrentHealth = 900;
    for (int i = 0; i < 60; ++i) {
        h.world.Frames(1);
        ASSERT_FLOAT_EQ(h.HealthX(), empty) << "frame " << i;
        ASSERT_FLOAT_EQ(h.TakeX(), empty) << "frame " << i;
        ASSERT_EQ(h.BarPosition(), rest) << "frame " << i;
    }
}

// The empty position is the scene's own, also when the full bar is not at x 0.
TEST(BarZero, EmptiesToTheScenePositionOfAnEmptyBar) {
    engine::World world;
    engine::Canvas& canvas = engine::Canvas::Create(world, "HUD");
    world.BeginBatch();
    engine::Object* root = world.CreateObject("Bar", &canvas.transform());
    RectOf(*root);
    Bar& bar = root->AddComponent<Bar>();
    auto element = [&](const char* name, float x) {
        engine::Object* o = world.CreateObject(name, &root->transform());
        RectOf(*o).SetAnchoredPosition({x, 0});
        return &RectOf(*o);
    };
    bar.HealthBar = element("Health", -10);
    bar.Take = element("Take", -10);
    bar.ManaBar = element("Mana", 6);
    bar.MinHealthBar = -270;
    bar.MinManaBar = -150;
    world.EndBatch();

    EXPECT_FLOAT_EQ(bar.HealthBar->AnchoredPosition().x, -270);
    bar.HealthBar->SetAnchoredPosition({-10, 0});
    bar.ManaBar->SetAnchoredPosition({6, 0});
    bar.ZeroBar();
    EXPECT_FLOAT_EQ(bar.HealthBar->AnchoredPosition().x, -270);
    EXPECT_FLOAT_EQ(bar.Take->AnchoredPosition().x, -270);
    EXPECT_FLOAT_EQ(bar.ManaBar->AnchoredPosition().x, -150);
}

TEST(BarRounds, MarkersAreColouredInOrderAndExtraRoundsAreIgnored) {
    HudBar h;
    ASSERT_EQ(h.bar.Wins.size(), 3u);
    engine::Color idle = h.bar.Wins[2]->color;
    h.bar.SetWinOrLose(true);
    h.bar.SetWinOrLose(false);
    EXPECT_EQ(h.bar.Wins[0]->color, h.bar.winColor);
    EXPECT_EQ(h.bar.Wins[1]->color, h.bar.lossColor);
    EXPECT_EQ(h.bar.Wins[2]->color, idle);
    for (int i = 0; i < 3; ++i)
        h.bar.SetWinOrLose(true);
    EXPECT_EQ(h.bar.CountRounds, 5);
    EXPECT_EQ(h.bar.Wins[2]->color, h.bar.winColor);
}

}  // namespace
}  // namespace game
