// Every remote call a fighter takes is registered under its name with its
// arguments; calls with arguments of the wrong kind are refused, not run.
#include "game/fighter/rpcs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "game/fighter/health_manager.hpp"

namespace game {
namespace {

using engine::Vec2;
using engine::net::InvokeResult;
using engine::net::NetworkObject;
using engine::net::Value;
using engine::net::ValueArray;

struct Call {
    const char* name;
    ValueArray args;
};

// A complete argument list for _TakeDamage. The casts fix the kind of each number, and index 3 is
// the damage pair that the last test cuts short.
ValueArray Hit() {
    return {int32_t(2001), true,       false,       std::vector<int32_t>{52, 100},
            uint8_t(1),    0.4f,       int32_t(-1), true,
            Vec2{3, 0},    0.05f,      0.1f,        0.f,
            uint8_t(0),    int32_t(52)};
}

TEST(FighterCalls, EveryCallIsRegisteredWithItsArgumentsAndRefusesOthers) {
    // Each call is paired with arguments it must accept; two of them, _LockPosition and Jumping,
    // take none.
    const std::vector<Call> calls = {
        {"_TakeDamage", Hit()},
        {"SetDeath", {int32_t(2001), int32_t(1001)}},
        {"_UseBlockHit", {true}},
        {"ChangeMana", {int32_t(300)}},
        {"OptimizationInstances", {uint8_t(0), false, Vec2{1, 2}, 361.f, false}},
        {"UnlockPosition", {1.5f}},
        {"WalkUp", {0.3f}},
        {"_RgbForce", {Vec2{0, 5}}},
        {"_LockPosition", {}},
        {"PlayAudio", {int32_t(0), int32_t(0), 1.f}},
        {"ChangeSpeedSync", {20.f}},
        {"Jumping", {}},
        {"_SetDefense", {true}},
        {"OnFrozenPosition", {true, false}},
        {"SetTriggerHead", {true}},
    };
    engine::World world;
    // The calls are run straight after creation, without a frame, so registration has to be
    // finished by then.
    engine::Object* fighter = world.Instantiate("Characters/SwordMaster");
    auto* view = fighter->GetComponent<NetworkObject>();
    ASSERT_NE(view, nullptr);
    engine::net::MessageInfo info{2, 0};
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // All calls run on the same fighter in list order and their effects add up; only the
        // result of each call is checked, not what it did.
        EXPECT_EQ(view->RunRpc(c.name, c.args, info), InvokeResult::Done);
        ValueArray wrong = c.args;
        // A call without arguments is spoiled by one too many. The others get text in first place,
        // where no call in the list takes text, while the count stays right.
        if (wrong.empty())
            wrong.push_back(int32_t(1));
        else
            wrong.front() = Value("not this");
        EXPECT_EQ(view->RunRpc(c.name, wrong, info), InvokeResult::BadArguments);
    }
}

TEST(FighterCalls, AHitWithoutItsDamagePairIsDropped) {
    engine::World world;
    engine::Object* fighter = world.Instantiate("Characters/SwordMaster");
    auto* hm = fighter->GetComponent<HealthManager>();
    // Full health is read from the prefab, so the test holds whatever number the character has.
    int full = hm->CurrentHealth;
    ValueArray hit = Hit();
    // The argument is still a list of int32_t, so its kind is right and only its length is wrong.
    hit[3] = std::vector<int32_t>{52};
    fighter->GetComponent<NetworkObject>()->RunRpc("_TakeDamage", hit, {2, 0});
    EXPECT_EQ(hm->CurrentHealth, full);
    // Checking IsHit as well shows that the hit is dropped whole, not just its damage.
    EXPECT_FALSE(hm->IsHit);
}

}  // namespace
}  // namespace game
