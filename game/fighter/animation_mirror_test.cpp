// The animation mirror between an owner and a copy in one world: messages are
// handed over by hand, and a frame lets the copy apply what it received.
#include "game/fighter/animation_mirror.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/core/world.hpp"
#include "engine/net/state_stream.hpp"

namespace game {
namespace {

using engine::Animator;
using engine::net::StateReader;
using engine::net::StateWriter;
using engine::net::ValueArray;

constexpr const char* kFighterAnim = "anim/Characters/SwordMaster.json";

struct Side {
    Side(engine::World& w, const char* name, const char* controller)
        : object(*w.CreateObject(name)),
          anim(object.AddComponent<Animator>()),
          mirror(object.AddComponent<AnimationMirror>()) {
        anim.LoadController(controller);
    }
    engine::Object& object;
    Animator& anim;
    AnimationMirror& mirror;
};

class Mirror : public testing::Test {
protected:
    ValueArray Message() {
        StateWriter writer;
        owner.mirror.WriteState(writer);
        return writer.Values();
    }
    // The owner's state now reaches the copy, which applies it in its next frame.
    void Send() { Deliver(Message()); }
    bool Deliver(const ValueArray& values) {
        StateReader reader(values);
        copy.mirror.ReadState(reader, {});
        world.Frame(1.f / 60);
        return !reader.Failed();
    }

    engine::World world;
    Side owner{world, "owner", kFighterAnim};
    Side copy{world, "copy", kFighterAnim};
};

TEST_F(Mirror, EveryKindOfParameterReachesTheCopy) {
    owner.anim.SetInteger("Attacks", 3);
    owner.anim.SetFloat("Speed", -2.5f);
    owner.anim.SetBool("Ground", false);
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 3);
    EXPECT_FLOAT_EQ(copy.anim.GetFloat("Speed"), -2.5f);
    EXPECT_FALSE(copy.anim.GetBool("Ground"));
}

// A message sampled before the owner's attack started arrives after the copy's
// own remote call started it: the copy keeps its attack, and takes the values the
// owner changed.
TEST_F(Mirror, OnlyWhatTheOwnerChangedOverridesTheCopy) {
    Send();
    copy.anim.SetInteger("Attacks", 1);
    owner.anim.SetFloat("Speed", 3);
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 1);
    EXPECT_FLOAT_EQ(copy.anim.GetFloat("Speed"), 3);
    owner.anim.SetInteger("Attacks", 2);
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 2);
}

TEST_F(Mirror, AFrozenMirrorNeitherSendsNorAppliesAndThenTakesTheWholeMessage) {
    owner.anim.SetInteger("Attacks", 5);
    Send();
    owner.mirror.FrozenAnimation = true;
    owner.anim.SetInteger("Hit", 2);
    EXPECT_TRUE(Message().empty());
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 0);
    owner.mirror.FrozenAnimation = false;

    copy.mirror.FrozenAnimation = true;
    copy.anim.SetInteger("Attacks", 9);  // the copy's own pose, say its death
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 9);
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 0);
    // Unfrozen, the owner's unchanged 5 replaces the copy's own value.
    copy.mirror.FrozenAnimation = false;
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 5);
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 2);
}

TEST_F(Mirror, ALockedCopyKeepsItsPoseUntilTheNextMessage) {
    owner.anim.SetFloat("Speed", 2);
    Send();
    owner.anim.SetInteger("Hit", 1);
    ValueArray early = Message();
    StateReader reader(early);
    copy.mirror.ReadState(reader, {});
    // A new round resets the copy before it applied that message.
    copy.anim.SetFloat("Speed", 0);
    copy.mirror.IsLockAnimation = true;
    world.Frame(1.f / 60);
    EXPECT_FLOAT_EQ(copy.anim.GetFloat("Speed"), 0);
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 0);
    // The owner's fresh message comes whole, although its speed did not change.
    Send();
    EXPECT_FALSE(copy.mirror.IsLockAnimation);
    EXPECT_FLOAT_EQ(copy.anim.GetFloat("Speed"), 2);
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 1);
}

TEST_F(Mirror, BlockedParametersAreHeldBackUntilUnblocked) {
    copy.mirror.BlockAnimation("Attacks");
    owner.anim.SetInteger("Attacks", 4);
    owner.anim.SetInteger("Hit", 2);
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 0);
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 2);

    copy.mirror.BlockAllAnimation();
    owner.anim.SetInteger("Hit", 3);
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 2);

    copy.mirror.UnblockAnimation();
    Send();
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 4);
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 3);
}

TEST(AnimationMirror, CheckAnimationBlockAnswersForTheBlockedName) {
    engine::World world;
    auto& mirror = world.CreateObject("f")->AddComponent<AnimationMirror>();
    EXPECT_FALSE(mirror.CheckAnimationBlock("Attacks"));
    EXPECT_FALSE(mirror.CheckAnimationBlock(""));
    mirror.BlockAnimation("Attacks");
    EXPECT_TRUE(mirror.CheckAnimationBlock("Attacks"));
    EXPECT_FALSE(mirror.CheckAnimationBlock("Hit"));
    mirror.BlockAllAnimation();
    EXPECT_TRUE(mirror.CheckAnimationBlock("Hit"));
    mirror.UnblockAnimation();
    EXPECT_FALSE(mirror.CheckAnimationBlock("Attacks"));
    EXPECT_FALSE(mirror.CheckAnimationBlock("Hit"));
}

// Messages that do not fit the copy's animator change nothing.
TEST_F(Mirror, MessagesThatDoNotFitAreIgnored) {
    owner.anim.SetInteger("Attacks", 2);
    Send();
    owner.anim.SetInteger("Attacks", 7);
    ValueArray good = Message();

    ValueArray shortened(good.begin(), good.end() - 1);
    EXPECT_FALSE(Deliver(shortened));
    ValueArray wrongType = good;
    wrongType[1] = engine::net::Value(1.5f);  // "Attacks" is an int
    EXPECT_FALSE(Deliver(wrongType));
    ValueArray notFinite = good;
    for (auto& v : notFinite)
        if (v.As<float>()) v = std::numeric_limits<float>::quiet_NaN();
    Deliver(notFinite);
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 2);

    // An owner whose first two ints are named the other way round.
    Side other(world, "other", kFighterAnim);
    other.anim.SetController(engine::AnimatorController::Parse(nlohmann::json::parse(R"({
        "parameters": [{"name": "Hit", "type": "int"}, {"name": "Attacks", "type": "int"},
                       {"name": "SubAttack4", "type": "int"}, {"name": "SubAttack4_1", "type": "int"},
                       {"name": "Speed", "type": "float"}, {"name": "Jumping", "type": "float"},
                       {"name": "Ground", "type": "bool"}],
        "layers": [{"name": "Base", "default": "Idle", "states": [{"name": "Idle"}]}]})"),
                                                               "swapped"));
    other.anim.SetInteger("Hit", 5);
    StateWriter writer;
    other.mirror.WriteState(writer);
    EXPECT_TRUE(Deliver(writer.Values()));
    EXPECT_EQ(copy.anim.GetInteger("Hit"), 0);
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 2);

    EXPECT_TRUE(Deliver(good));
    EXPECT_EQ(copy.anim.GetInteger("Attacks"), 7);
}

}  // namespace
}  // namespace game
