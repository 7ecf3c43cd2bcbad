// Two fighters of one character: the later one (the higher view id, so the same
// fighter on every client) wears the alternate palette on the stage and in its
// HUD portrait; fighters of different characters keep their own colours.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/ui/image.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/controller.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using game::Controller;

bool WearsAlternate(Controller& fighter) {
    engine::Transform* sprites = fighter.transform().Find("Sprites");
    return sprites && sprites->object().GetComponent<engine::SpriteRenderer>()->alternatePalette;
}

// The portrait of a HUD bar, as the match's HUD has it.
engine::Image& Portrait(FighterStage& stage, const char* bar) {
    engine::Object* holder = stage.world().CreateObject(std::string(bar) + " Avatar");
    auto& image = holder->AddComponent<engine::Image>();
    stage.world().Find(bar)->GetComponent<game::Bar>()->Avatar = &image;
    return image;
}

TEST(MirrorPalette, TheLaterFighterOfOneCharacterWearsTheAlternatePalette) {
    struct Case {
        const char* mine;
        const char* theirs;
        bool mirrored;
        const char* theirPortrait;
    };
    for (Case c : {Case{"Shadow", "Shadow", true, "HUDAlt/Avatar_Shadow"},
                   Case{"SwordMaster", "SwordMaster", true, "HUDAlt/Avatar_SwordMaster"},
                   Case{"SwordMaster", "Shadow", false, "HUD/Avatar_Shadow"}}) {
        SCOPED_TRACE(std::string(c.mine) + " against " + c.theirs);
        FighterStage stage;
        engine::Image& mine = Portrait(stage, "Left Bar");
        engine::Image& theirs = Portrait(stage, "Right Bar");
        Controller& me = stage.SpawnPlayer(c.mine, -1);
        Controller& bot = stage.SpawnOpponent(c.theirs, 1);
        stage.Frames(2);
        EXPECT_FALSE(WearsAlternate(me));
        EXPECT_EQ(WearsAlternate(bot), c.mirrored);
        EXPECT_EQ(mine.sprite, std::string("HUD/Avatar_") + c.mine);
        EXPECT_EQ(theirs.sprite, c.theirPortrait);
    }
}

}  // namespace
