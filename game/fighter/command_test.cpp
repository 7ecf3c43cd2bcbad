/*
 * Runs typed names against a world with one tagged enemy and reads the outcome from its mirror, so
 * the block is in place when the unblock is tried.
 */
#include "game/fighter/command.hpp"

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "game/fighter/animation_mirror.hpp"

namespace game {
namespace {

TEST(Command, TheTypedNameBlocksOrUnblocksTheEnemysReceivedAttacks) {
    engine::World world;
    engine::Object* enemy = world.CreateObject("Enemy");
    // Command finds the enemy by this tag; the object's name plays no part.
    enemy->tag = "Enemy";
    auto& mirror = enemy->AddComponent<AnimationMirror>();
    auto& command = world.CreateObject("Console")->AddComponent<Command>();

    command.text = "BLOCK";
    EXPECT_TRUE(command.Run());
    EXPECT_TRUE(mirror.CheckAnimationBlock("Attacks"));
    EXPECT_FALSE(mirror.CheckAnimationBlock("Speed"));

    command.text = "Unblock";
    EXPECT_TRUE(command.Run());
    EXPECT_FALSE(mirror.CheckAnimationBlock("Attacks"));

    command.text = "explode";
    EXPECT_FALSE(command.Run());
}

}  // namespace
}  // namespace game
