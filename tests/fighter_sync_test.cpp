// Remote copies of fighters, two clients in lockstep over the in-process hub:
// client 0 owns the Sword Master, client 1 the Shadow, and each sees a copy of
// the other's. Most cases move client 0's fighter and watch its copy on client 1;
// a few feed the copy a state message by hand to set its age exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/anim/animator.hpp"
#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/controller.hpp"
#include "game/match/network_gp.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/lockstep.hpp"
#include "tests/support/online_fighters.hpp"

namespace {

using duel::test::Lockstep;
using engine::KeyCode;
using engine::Vec2;
using engine::Vec3;
using engine::World;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using game::Controller;

constexpr int kOwner = 0;   // the client whose fighter moves
constexpr int kViewer = 1;  // the client that shows its copy
constexpr float kFrame = 1.f / 60;

Controller* Fighter(World& w, bool mine) {
    return duel::test::FighterOf(w, mine);
}
Controller& Mine(World& w) {
    return *Fighter(w, true);
}
Controller& Copy(World& w) {
    return *Fighter(w, false);
}
Vec3 At(Controller& c) {
    return c.transform().Position();
}

class FighterSync : public testing::Test {
protected:
    void SetUp() override {
        net = duel::test::StartOnlineFighters(
            {{"Characters/SwordMaster", -2.f}, {"Characters/Shadow", 2.f}}, link);
        ASSERT_TRUE(net);
        ASSERT_TRUE(net->StepUntil([&] {
            return net->Get(kViewer, [](World& w) {
                Controller* copy = Fighter(w, false);
                return copy && copy->FisrtGet;
            });
        }));
        net->Step(30);
    }

    template <typename F>
    auto OnCopy(F&& fn) {
        return net->Get(kViewer, [&](World& w) { return fn(Copy(w)); });
    }
    template <typename F>
    auto OnOwner(F&& fn) {
        return net->Get(kOwner, [&](World& w) { return fn(Mine(w)); });
    }
    Vec3 CopyAt() {
        return OnCopy([](Controller& c) { return At(c); });
    }
    Vec3 OwnerAt() {
        return OnOwner([](Controller& c) { return At(c); });
    }
    void MoveOwnerBy(Vec2 d) {
        net->Run(kOwner, [d](World& w) {
            Vec3 p = At(Mine(w));
            Mine(w).transform().SetPosition({p.x + d.x, p.y + d.y, 0});
        });
    }
    // Steps until the copy has taken a target at the owner's x (the owner stands still).
    bool UntilCopyTargets(float x) {
        return net->StepUntil(
            [&] { return OnCopy([](Controller& c) { return c.TargetPosition.x; }) == x; }, 60);
    }
    // The owner's state stream stops; its liveness calls go on.
    void SilenceStream(bool silent) {
        net->Run(kOwner, [silent](World& w) {
            Mine(w).object().GetComponent<NetworkObject>()->SetEnabled(!silent);
        });
    }
    // A state message that the copy reads now, sent `age` seconds ago.
    void Feed(Vec2 position, float scaleX, double age) {
        net->Run(kViewer, [=](World& w) {
            Controller& copy = Copy(w);
            engine::net::ValueArray values{position, scaleX};
            engine::net::StateReader reader(values);
            int owner = copy.object().GetComponent<NetworkObject>()->OwnerActorNr();
            copy.ReadState(reader, {owner, RoomClient::Of(w).ServerTime() - age});
        });
    }
    bool Waiting() {
        return net->Get(kViewer, [](World&) { return game::NetworkGP::instance->isWaitingEnemy; });
    }

    engine::net::LinkConditions link;
    std::unique_ptr<Lockstep> net;
};

// A link of 50 ms each way, 10 ms of jitter and 1 % of state messages lost.
class FighterSyncOnALaggyLink : public FighterSync {
protected:
    void SetUp() override {
        link.delay = 0.05;
        link.jitter = 0.01;
        link.loss = 0.01;
        FighterSync::SetUp();
    }
};

TEST_F(FighterSync, ACopyFollowsItsOwnersWalkAndFacing) {
    net->Run(kOwner, [](World& w) {
        engine::Input::Of(w).ScriptPress(KeyCode::D, w.FrameCount() + 1, w.FrameCount() + 40);
    });
    float worst = 0;
    for (int i = 0; i < 40; ++i) {
        net->Step();
        worst = std::max(worst, std::fabs(OwnerAt().x - CopyAt().x));
    }
    EXPECT_GT(OwnerAt().x, -1.f);  // it walked
    EXPECT_LT(worst, 0.5f);
    // With no enemy listed the walker faces away from its way; so does the copy.
    EXPECT_EQ(OnCopy([](Controller& c) { return c.transform().LocalScale().x; }), -1.f);
    net->Step(30);
    EXPECT_FLOAT_EQ(CopyAt().x, OwnerAt().x);
    EXPECT_NEAR(CopyAt().y, OwnerAt().y, 1e-3f);
}

// 3 units behind with a teleport distance of 2 the copy jumps at once; 1 unit
// behind it slides at its follow speed and stops on the target.
TEST_F(FighterSync, ACopyFarBehindJumpsAndACopyNearBySlides) {
    ASSERT_EQ(OnCopy([](Controller& c) { return c.AutoTeleport; }), 2.f);
    MoveOwnerBy({-3, 0});
    ASSERT_TRUE(UntilCopyTargets(OwnerAt().x));
    EXPECT_FLOAT_EQ(CopyAt().x, OwnerAt().x);

    float from = CopyAt().x;
    MoveOwnerBy({-1, 0});
    float target = OwnerAt().x;
    ASSERT_TRUE(UntilCopyTargets(target));
    float speed = OnCopy([](Controller& c) { return c.SpeedMove; });
    EXPECT_GE(speed, Controller::kSpeedSyncNormal);
    EXPECT_LT(speed, Controller::kSpeedSyncNormal * 1.2f);  // the message is a frame or two old
    EXPECT_NEAR(CopyAt().x, from - speed * kFrame, 1e-4f);
    int frames = 1;
    while (CopyAt().x != target && frames < 60) {
        net->Step();
        ++frames;
        EXPECT_GE(CopyAt().x, target);  // never past it
    }
    EXPECT_EQ(frames, static_cast<int>(std::ceil(1 / (speed * kFrame))));
}

TEST_F(FighterSync, VerticalCatchUpIsTwoAndAHalfTimesSlower) {
    SilenceStream(true);
    net->Step(10);
    Vec3 from = CopyAt();
    Feed({from.x + 1, from.y + 1}, 1, 0);
    net->Step();
    Vec3 to = CopyAt();
    EXPECT_NEAR(to.x - from.x, Controller::kSpeedSyncNormal * kFrame, 1e-4f);
    EXPECT_NEAR(to.y - from.y, Controller::kSpeedSyncNormal / 2.5f * kFrame, 1e-4f);
}

// The follow speed grows with the message's age; a message that seems to come
// from the future (a clock estimate off) counts as new.
TEST_F(FighterSync, TheFollowSpeedMakesUpForTheMessagesAge) {
    SilenceStream(true);
    struct Case {
        float speedSync;
        double age;
        float speedMove;
    };
    for (Case c : {Case{20, 0.1, 22}, Case{8.5f, 0, 8.5f}, Case{8.5f, 1, 17}, Case{20, -0.3, 20}}) {
        net->Run(kViewer, [&](World& w) { Copy(w).SpeedSync = c.speedSync; });
        Feed({CopyAt().x, CopyAt().y}, 1, c.age);
        EXPECT_NEAR(OnCopy([](Controller& ctl) { return ctl.SpeedMove; }), c.speedMove, 1e-3f)
            << c.speedSync << " after " << c.age << " s";
    }
}

TEST_F(FighterSync, ABrokenStateMessageIsDropped) {
    SilenceStream(true);
    net->Step(5);
    Vec2 target = OnCopy([](Controller& c) { return c.TargetPosition; });
    float nan = std::numeric_limits<float>::quiet_NaN();
    Feed({nan, 1}, 1, 0);
    Feed({1, std::numeric_limits<float>::infinity()}, 1, 0);
    Feed({1, 1}, nan, 0);
    EXPECT_EQ(OnCopy([](Controller& c) { return c.TargetPosition; }), target);
    net->Step(5);
    EXPECT_TRUE(std::isfinite(CopyAt().x) && std::isfinite(CopyAt().y));
}

// Silence for the time-out stops the copy and starts the director's waiting; the
// next message ends it and the copy jumps, even from close by.
TEST_F(FighterSync, ASilentOwnerIsWaitedForAndTheCopyJumpsWhenItSpeaksAgain) {
    float timeout = OnCopy([](Controller& c) { return c.TimeOutRequest; });
    ASSERT_GT(timeout, 1.f);
    SilenceStream(true);
    net->Run(kOwner, [](World& w) { Mine(w).EndGame = true; });  // ends the liveness calls
    net->Step(static_cast<int>((timeout - 0.6f) * 60));
    EXPECT_TRUE(OnCopy([](Controller& c) { return c.CheckRequestData; }));
    EXPECT_FALSE(Waiting());
    net->Step(60);
    EXPECT_FALSE(OnCopy([](Controller& c) { return c.CheckRequestData; }));
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(OnCopy([](Controller& c) { return c.AutoTeleport; }), 0.f);

    float before = CopyAt().x;
    MoveOwnerBy({-1, 0});
    net->Step(30);
    EXPECT_EQ(CopyAt().x, before);  // a silent owner's copy does not move

    SilenceStream(false);
    ASSERT_TRUE(UntilCopyTargets(OwnerAt().x));
    EXPECT_FALSE(Waiting());
    EXPECT_TRUE(OnCopy([](Controller& c) { return c.CheckRequestData; }));
    EXPECT_FLOAT_EQ(CopyAt().x, OwnerAt().x);
    EXPECT_EQ(OnCopy([](Controller& c) { return c.AutoTeleport; }), 2.f);
}

TEST_F(FighterSync, TheOwnersLivenessCallsAloneKeepTheCopyLive) {
    SilenceStream(true);
    net->Step(2 * 60 * 5);
    EXPECT_TRUE(OnCopy([](Controller& c) { return c.CheckRequestData; }));
    EXPECT_FALSE(Waiting());
}

// A client that does not own the fighter cannot keep it counted alive.
TEST_F(FighterSync, LivenessCallsFromOthersThanTheOwnerDoNotCount) {
    SilenceStream(true);
    net->Run(kOwner, [](World& w) { Mine(w).EndGame = true; });
    float timeout = OnCopy([](Controller& c) { return c.TimeOutRequest; });
    for (int i = 0; i < static_cast<int>(timeout * 2) + 2; ++i) {
        net->Run(kViewer, [](World& w) {
            Copy(w).object().GetComponent<NetworkObject>()->RPC("RequestCallback",
                                                                engine::net::RpcTarget::All);
        });
        net->Step(30);
    }
    EXPECT_FALSE(OnCopy([](Controller& c) { return c.CheckRequestData; }));
    EXPECT_TRUE(Waiting());
}

// After a round reset a copy stays where it was placed until its owner reports a
// position other than the one it had.
TEST_F(FighterSync, APlacedCopyHoldsStillUntilItsOwnerMoves) {
    net->Run(kViewer, [](World& w) {
        Controller& copy = Copy(w);
        copy.OnCheckMoving();
        Vec3 p = At(copy);
        copy.transform().SetPosition({4, p.y, 0});
    });
    net->Step(60);
    EXPECT_EQ(CopyAt().x, 4.f);
    EXPECT_TRUE(OnCopy([](Controller& c) { return c.isCheckMoving; }));

    MoveOwnerBy({-0.5f, 0});
    ASSERT_TRUE(UntilCopyTargets(OwnerAt().x));
    EXPECT_FALSE(OnCopy([](Controller& c) { return c.isCheckMoving; }));
    EXPECT_FLOAT_EQ(CopyAt().x, OwnerAt().x);  // 6.5 away: it jumped
}

// A locked copy and a frozen one stay; a frozen copy told to watch follows.
TEST_F(FighterSync, LockedAndFrozenCopiesStayUnlessTheyWatch) {
    struct Case {
        const char* name;
        bool lock, frozen, watch, follows;
    };
    const Case cases[] = {{"locked", true, false, false, false},
                          {"frozen", false, true, false, false},
                          {"frozen, watching", false, true, true, true}};
    for (const Case& c : cases) {
        net->Run(kViewer, [&](World& w) {
            Controller& copy = Copy(w);
            copy.LockPosition = c.lock;
            copy.OnFrozenPosition(c.frozen, c.watch);
        });
        float before = CopyAt().x;
        MoveOwnerBy({-1, 0});
        net->Step(60);
        EXPECT_EQ(CopyAt().x == OwnerAt().x, c.follows) << c.name;
        if (!c.follows) {
            EXPECT_EQ(CopyAt().x, before) << c.name;
        }
        net->Run(kViewer, [](World& w) {
            Controller& copy = Copy(w);
            copy.LockPosition = false;
            copy.OnFrozenPosition(false, false);
        });
        net->Step(60);
        ASSERT_FLOAT_EQ(CopyAt().x, OwnerAt().x) << c.name;
    }
}

// A fighter that wins its round in the air falls on before it takes its win pose;
// its copy falls with it, along its owner's reports.
TEST_F(FighterSync, AWinnersCopyFollowsItsOwnerWhileItFalls) {
    MoveOwnerBy({1, 4});
    ASSERT_TRUE(net->StepUntil([&] { return !OnCopy([](Controller& c) { return c.isGround; }); }));
    for (int client : {kOwner, kViewer})
        net->Run(client, [client](World& w) { Fighter(w, client == kOwner)->IsWin = true; });
    MoveOwnerBy({1.5f, 0});
    ASSERT_TRUE(net->StepUntil([&] { return OnOwner([](Controller& c) { return c.isGround; }); }));
    net->Step(30);
    EXPECT_NEAR(CopyAt().x, OwnerAt().x, 0.05f);
    EXPECT_NEAR(CopyAt().y, OwnerAt().y, 0.05f);
    EXPECT_TRUE(OnCopy([](Controller& c) { return c.IsWinCompleted; })) << "it has landed";
}

// The end of a copy's own knock-back moves its target to the given x.
TEST_F(FighterSync, UnlockPositionEndsTheLockAtTheGivenX) {
    SilenceStream(true);
    net->Step(5);
    Vec3 p = CopyAt();
    net->Run(kViewer, [&](World& w) {
        Copy(w).LockPosition = true;
        Copy(w).UnlockPosition(p.x + 1);
        Mine(w).UnlockPosition(99);  // not for an owned fighter
    });
    EXPECT_FALSE(OnCopy([](Controller& c) { return c.LockPosition; }));
    EXPECT_EQ(OnCopy([](Controller& c) { return c.TargetPosition; }), Vec2(p.x + 1, p.y));
    EXPECT_NE(net->Get(kViewer, [](World& w) { return Mine(w).TargetPosition.x; }), 99.f);
    net->Step(30);
    EXPECT_FLOAT_EQ(CopyAt().x, p.x + 1);
}

// The owner's animation parameters reach its copy through the same stream.
TEST_F(FighterSync, TheCopyShowsItsOwnersAnimation) {
    net->Run(kOwner, [](World& w) {
        Mine(w).anim->SetInteger("SubAttack4", 2);
        engine::Input::Of(w).ScriptPress(KeyCode::D, w.FrameCount() + 1, w.FrameCount() + 30);
    });
    net->Step(20);
    float ownerSpeed = OnOwner([](Controller& c) { return c.anim->GetFloat("Speed"); });
    ASSERT_NE(ownerSpeed, 0.f);
    EXPECT_EQ(OnCopy([](Controller& c) { return c.anim->GetFloat("Speed"); }), ownerSpeed);
    EXPECT_EQ(OnCopy([](Controller& c) { return c.anim->GetInteger("SubAttack4"); }), 2);
    net->Step(30);
    EXPECT_EQ(OnCopy([](Controller& c) { return c.anim->GetFloat("Speed"); }), 0.f);
    EXPECT_EQ(net->Get(kViewer, [](World& w) { return RoomClient::Of(w).Stats().badState; }), 0u);
}

// Walking to and fro, jumping too, the copy trails by its owner's lag (about 0.5
// on average, 1 at the turns) and never jumps; when the owner stands, the copy
// stands on the same spot.
TEST_F(FighterSyncOnALaggyLink, ACopyTrailsItsOwnerSmoothly) {
    net->Run(kOwner, [](World& w) {
        engine::Input& input = engine::Input::Of(w);
        int64_t f = w.FrameCount();
        for (int leg = 0; leg < 6; ++leg)
            input.ScriptPress(leg % 2 ? KeyCode::A : KeyCode::D, f + 1 + leg * 50,
                              f + 45 + leg * 50);
        input.ScriptTap(KeyCode::Space, f + 120);
    });
    float worst = 0, total = 0, previous = CopyAt().x, fastestStep = 0, fastestFollow = 0;
    const int frames = 300;
    for (int i = 0; i < frames; ++i) {
        net->Step();
        float error = std::fabs(OwnerAt().x - CopyAt().x);
        worst = std::max(worst, error);
        total += error;
        fastestStep = std::max(fastestStep, std::fabs(CopyAt().x - previous));
        fastestFollow = std::max(fastestFollow, OnCopy([](Controller& c) { return c.SpeedMove; }));
        previous = CopyAt().x;
    }
    RecordProperty("mean_error", std::to_string(total / frames));
    RecordProperty("max_error", std::to_string(worst));
    EXPECT_LT(worst, OnCopy([](Controller& c) { return c.DefAutoTeleport; }));
    EXPECT_LE(fastestStep, fastestFollow * kFrame + 1e-4f);  // slides only, never a jump
    net->Step(60);
    EXPECT_FLOAT_EQ(CopyAt().x, OwnerAt().x);
    EXPECT_NEAR(CopyAt().y, OwnerAt().y, 1e-3f);
    EXPECT_FALSE(Waiting());
}

}  // namespace
