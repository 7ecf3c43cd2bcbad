// The fight HUD as drawn: the "HUD Demo" scene run headless for 90 frames,
// just after the right fighter took a hit of 30 %, looked at pixel by pixel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/headless_presenter.hpp"
#include "engine/ui/canvas.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/server/library.hpp"
#include "tests/support/test_support.hpp"

namespace {

using engine::Vec2;

struct Pixel {
    int r, g, b;
};

Pixel At(SDL_Surface* surface, Vec2 p) {
    int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    auto* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
    Uint32 value = reinterpret_cast<Uint32*>(row)[x];
    Uint8 r, g, b;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return {r, g, b};
}

TEST(FightHud, AfterAHitTheBarShowsTheDamageTakenBesideTheHealthLeft) {
    duel::test::TempDir data;
    engine::WorldOptions options;
    options.dataDir = data.str();
    engine::World world(options);
    engine::HeadlessPresenter& presenter = world.Get<engine::HeadlessPresenter>();
    ASSERT_TRUE(presenter.Open(1280, 720));
    world.LoadScene("HUD Demo");
    world.FlushSceneLoads();
    world.Frames(90);

    engine::Object* left = world.Find("Left Bar");
    engine::Object* right = world.Find("Right Bar");
    ASSERT_TRUE(left && right);
    game::Bar& full = *left->GetComponent<game::Bar>();
    std::string total = std::to_string(full.hm->TotalHealth);
    EXPECT_EQ(full.textHealth->text, total + "/" + total);
    game::Bar& bar = *right->GetComponent<game::Bar>();
    int hurt = bar.hm->TotalHealth - bar.hm->TotalHealth * 3 / 10;
    EXPECT_EQ(bar.textHealth->text,
              std::to_string(hurt) + "/" + std::to_string(bar.hm->TotalHealth));
    EXPECT_FALSE(world.Find("Button L")) << "the special the player cannot afford hides";
    EXPECT_TRUE(world.Find("Button O"));

    // The right bar empties towards the middle of the screen: there the trailing
    // bar still shows the damage, the rest is the health colour of 70 %.
    engine::Canvas& canvas = *world.FindObjectOfType<engine::Canvas>();
    engine::UiRect strip = bar.HealthBar->ParentRect()->CanvasRect();
    auto screen = [&](float along) {
        return canvas.CanvasToScreen({strip.x + strip.width * along, strip.Center().y});
    };
    Pixel damage = At(presenter.Surface(), screen(0.1f));
    Pixel health = At(presenter.Surface(), screen(0.9f));
    EXPECT_GT(damage.b, 150) << "the pale trailing bar";
    EXPECT_LT(health.b, 60) << "green-yellow health";
    EXPECT_GT(health.g, 200);

    // Both fighters are on the screen.
    engine::Camera& eye = *world.FindObjectOfType<engine::Camera>();
    for (game::Controller* fighter : world.FindObjectsOfType<game::Controller>()) {
        std::optional<Vec2> p =
            eye.WorldToScreenPoint(fighter->transform().Position(), {1280, 720});
        ASSERT_TRUE(p);
        EXPECT_GT(p->x, 0);
        EXPECT_LT(p->x, 1280);
    }
    game::Library::Reset();
}

}  // namespace
