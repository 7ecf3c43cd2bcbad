// A key reaches the player's fighter in the frame it goes down: a key the keyboard
// pressed before the frame, and a key the autoplay brain presses while the frame
// runs (before the fighter reads its keys), each start their action in that very
// frame, as the bot's direct calls do. A player is never a frame behind the bot.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/fighter/mana_manager.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using engine::InputSource;
using engine::KeyCode;
using game::Controller;

struct Acted {
    std::vector<int> attacks;
    bool jumped = false;
};

struct Case {
    const char* name;
    KeyCode key;
    // The autoplay driver's call that presses the same key.
    std::function<void(game::KeyDriver&, Controller&)> drive;
    std::function<bool(const Controller&, const Acted&)> acted;
};

bool Attacked(const Controller&, const Acted& a) {
    return !a.attacks.empty();
}
bool Jumped(const Controller&, const Acted& a) {
    return a.jumped;
}

const Case kCases[] = {
    {"combo press", KeyCode::J, [](game::KeyDriver& d, Controller& c) { d.PressAttack(c); },
     Attacked},
    {"special O", KeyCode::O,
     [](game::KeyDriver& d, Controller& c) { d.UseSkill(c, game::attack::kSpecialO); }, Attacked},
    {"jump", KeyCode::Space, [](game::KeyDriver& d, Controller& c) { d.Jump(c); }, Jumped},
};

class KeyLatency : public ::testing::TestWithParam<bool> {
protected:
    // The player's fighter a little way from a still opponent, settled on the floor.
    void SetUp() override {
        me_ = &stage_.SpawnPlayer("SwordMaster", -1);
        stage_.SpawnOpponent("Shadow", 1);
        stage_.AcceptAttacks(*me_, acted_.attacks);
        stage_.Frames(30);
        ASSERT_TRUE(me_->isGround);
        me_->mn->CurrentMana = me_->mn->TotalMana;  // enough for the special
    }
    // Whether the case's action started in the frame its key went down.
    bool ActsInTheFrameOfThePress(const Case& c, bool autoplay) {
        acted_ = {};
        int64_t pressFrame = stage_.Frame() + 1;
        game::KeyDriver driver;
        engine::Input& input = engine::Input::Of(stage_.world());
        if (autoplay)
            me_->BeforeOwnerInput = [&] {
                if (stage_.world().FrameCount() == pressFrame) c.drive(driver, *me_);
            };
        else
            input.SetKey(InputSource::Keyboard, c.key, true);  // as the window does, between frames
        bool wasGrounded = me_->isGround;
        stage_.Frames(1);
        acted_.jumped = wasGrounded && me_->isJump;
        bool acted = c.acted(*me_, acted_);
        me_->BeforeOwnerInput = nullptr;
        input.SetKey(InputSource::Keyboard, c.key, false);
        return acted;
    }

    FighterStage stage_;
    Controller* me_ = nullptr;
    Acted acted_;
};

TEST_P(KeyLatency, APressStartsItsActionInTheSameFrame) {
    bool autoplay = GetParam();
    for (const Case& c : kCases) {
        // A fresh fighter state for each key: attacks and jumps must have ended.
        stage_.FramesUntil([&] { return me_->CurrentAttack == 0 && me_->isGround && !me_->isJump; },
                           600);
        stage_.Frames(30);
        EXPECT_TRUE(ActsInTheFrameOfThePress(c, autoplay)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BySource, KeyLatency, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Autoplay" : "Keyboard");
                         });

}  // namespace
