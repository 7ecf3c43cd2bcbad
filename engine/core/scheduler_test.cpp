// Timed routines and named delayed calls against a fixed 1/60 s clock.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/core/world.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

// The frame counts below follow from this step: 0.1 s is 6 frames and 0.3 s is 18.
constexpr float kDt = 1.f / 60.f;

// Adds nothing to Component; it only serves as an owner for routines and calls.
struct Host : Component {};

// Each test gets a new world. The world is declared first because the host is created in it, and
// members are initialized in order of declaration.
struct SchedulerTest : testing::Test {
    World world;
    Host& host = world.CreateObject("host")->AddComponent<Host>();
};

TEST_F(SchedulerTest, WaitResumesOnTheExpectedFrame) {
    int64_t resumedAt = -1;
    // The captures live in the lambda object, not in the coroutine frame, so the lambda needs a
    // name that outlasts the routine. The other tests keep theirs in locals for the same reason.
    auto routine = [&]() -> Routine {
        co_await Wait(0.3f);
        resumedAt = world.FrameCount();
    };
    world.Frame(kDt);  // frame 1: the routine starts during it
    host.StartCoroutine(routine());
    world.Frames(40);
    // 0.3 s at 1/60 s is 18 frames after frame 1.
    EXPECT_EQ(resumedAt, 19);
}

TEST_F(SchedulerTest, TimeScaleZeroFreezesScaledWaitsButNotRealtimeWaits) {
    bool scaledDone = false, realtimeDone = false;
    auto scaled = [&]() -> Routine {
        co_await Wait(0.1f);
        scaledDone = true;
    };
    auto realtime = [&]() -> Routine {
        co_await WaitRealtime(0.1f);
        realtimeDone = true;
    };
    host.StartCoroutine(scaled());
    host.StartCoroutine(realtime());
    world.SetTimeScale(0);
    // 30 frames are 0.5 s of unscaled time, well past the 0.1 s wait, while the scaled clock
    // stands still.
    world.Frames(30);
    EXPECT_FALSE(scaledDone);
    EXPECT_TRUE(realtimeDone);
    world.SetTimeScale(1);
    // The whole 0.1 s is still left on the scaled wait: 6 frames, plus one to spare.
    world.Frames(7);
    EXPECT_TRUE(scaledDone);
}

TEST_F(SchedulerTest, NextFrameAndEndOfFrameResumeWhereTheyShould) {
    std::vector<std::pair<std::string, int64_t>> seen;
    auto routine = [&]() -> Routine {
        seen.emplace_back("start", world.FrameCount());
        co_await NextFrame();
        seen.emplace_back("next", world.FrameCount());
        co_await EndOfFrame();
        seen.emplace_back("end", world.FrameCount());
    };
    world.Frame(kDt);
    host.StartCoroutine(routine());
    world.Frames(3);
    // The end-of-frame wait begins in step 5 of frame 2 and is served in step 8 of that same
    // frame, so both entries show 2.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int64_t>>{
                        {"start", 1}, {"next", 2}, {"end", 2}}));
}

TEST_F(SchedulerTest, WaitUntilAndChildRoutines) {
    bool flag = false;
    std::vector<std::string> order;
    auto child = [&]() -> Routine {
        order.push_back("child begins");
        // Allowed inline because the lambda captures only a reference and so needs no destruction.
        co_await WaitUntil([&] { return flag; });
        order.push_back("child ends");
    };
    auto parent = [&]() -> Routine {
        co_await child();
        order.push_back("parent goes on");
    };
    host.StartCoroutine(parent());
    world.Frames(5);
    EXPECT_EQ(order, (std::vector<std::string>{"child begins"}));
    flag = true;
    // One frame is enough for both entries, since the end of the child resumes the parent at once.
    world.Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"child begins", "child ends", "parent goes on"}));
}

// A predicate that owns memory (a heap-sized string here) waits across frames and
// is destroyed exactly once, whether its routine ends or is stopped mid-wait.
// Written inline in the co_await line, GCC 12 frees such captures twice, so
// WaitUntil takes an owning predicate only by name.
struct Counted {
    static inline int live = 0;
    std::string text = "long enough to live on the heap, not in the string";
    Counted() { ++live; }
    // The declared copy constructor suppresses the implicit move, so moving a lambda that holds a
    // Counted comes through here and is counted as well.
    Counted(const Counted& o) : text(o.text) { ++live; }
    ~Counted() { --live; }
};

// False instead of a compile error when the constraint refuses F. A reference type stands for a
// predicate passed by name, a plain type for one written inline.
template <class F>
constexpr bool kWaitUntilTakes = requires(F&& f) {
    WaitUntil(std::forward<F>(f));
};

TEST_F(SchedulerTest, APredicateThatOwnsMemoryIsDestroyedOnce) {
    Counted owned;
    auto owning = [owned] { return !owned.text.empty(); };
    auto light = [this] { return world.FrameCount() > 0; };
    static_assert(kWaitUntilTakes<decltype(owning)&>);
    static_assert(!kWaitUntilTakes<decltype(owning)>, "inline owning captures are refused");
    static_assert(kWaitUntilTakes<decltype(light)>);

    // The two passes cover the two ways a waiting predicate goes: its routine is resumed, or its
    // frame is destroyed while suspended.
    for (bool stopMidWait : {false, true}) {
        SCOPED_TRACE(stopMidWait ? "stopped" : "ends");
        bool flag = false;
        bool resumed = false;
        auto routine = [&]() -> Routine {
            Counted mine;
            auto ready = [mine, &flag] { return flag && !mine.text.empty(); };
            co_await WaitUntil(ready);
            resumed = true;
        };
        RoutineHandle handle = host.StartCoroutine(routine());
        world.Frames(3);
        // The five are `owned` and its copy in `owning`, `mine` and its copy in `ready`, and the
        // copy inside the promise's std::function.
        EXPECT_EQ(Counted::live, 5) << "two here, two in the routine, one waiting";
        if (stopMidWait)
            host.StopCoroutine(handle);
        else
            flag = true;
        world.Frames(2);
        EXPECT_EQ(resumed, !stopMidWait);
        // Only `owned` and the copy in `owning` remain. A higher count would mean a leaked
        // capture, a lower one a double destruction.
        EXPECT_EQ(Counted::live, 2);
    }
}

TEST_F(SchedulerTest, StoppingAndDisablingEndRoutines) {
    int ticks = 0;
    // Never returns by itself, so only stopping it or disabling its owner can end it.
    auto ticker = [&]() -> Routine {
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    };
    RoutineHandle h = host.StartCoroutine(ticker());
    world.Frames(3);
    EXPECT_TRUE(h.Running());
    host.StopCoroutine(h);
    int stoppedAt = ticks;
    world.Frames(3);
    EXPECT_EQ(ticks, stoppedAt);

    RoutineHandle h2 = host.StartCoroutine(ticker());
    host.SetEnabled(false);
    // Checked without running a frame, so disabling has to end the routine at once and not at the
    // next scan.
    EXPECT_FALSE(h2.Running());
    // A disabled component starts no routine.
    EXPECT_FALSE(host.StartCoroutine(ticker()).Running());
}

TEST_F(SchedulerTest, DestroyingTheOwnerEndsItsRoutinesAndCalls) {
    bool resumed = false, called = false;
    auto routine = [&]() -> Routine {
        co_await Wait(0.1f);
        resumed = true;
    };
    host.StartCoroutine(routine());
    host.Invoke("later", 0.1f, [&] { called = true; });
    Object::Destroy(&host.object());
    // 20 frames are about 0.33 s, so both the wait and the call would have come due with a living
    // owner.
    world.Frames(20);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(called);
}

TEST_F(SchedulerTest, RescheduledDelayedCallRunsOnceAtTheNewTime) {
    int calls = 0;
    int64_t calledAt = 0;
    host.Invoke("window", 0.3f, [&] {
        ++calls;
        calledAt = world.FrameCount();
    });
    world.Frames(6);  // 0.1 s later the same name is scheduled again
    host.Invoke("window", 0.3f, [&] {
        ++calls;
        calledAt = world.FrameCount();
    });
    EXPECT_TRUE(host.IsInvoking("window"));
    // Long enough to pass frame 18, where the first call would have run, and frame 24, where its
    // replacement does. A surviving first call would make the count 2.
    world.Frames(60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledAt, 6 + 18);
    EXPECT_FALSE(host.IsInvoking("window"));
}

TEST_F(SchedulerTest, CancelledCallNeverRuns) {
    bool called = false;
    host.Invoke("x", 0.1f, [&] { called = true; });
    host.CancelInvoke("x");
    // The call would have come due after 6 frames.
    world.Frames(20);
    EXPECT_FALSE(called);
}

TEST_F(SchedulerTest, ThrowingRoutineIsCaughtAndEnds) {
    duel::test::ExpectCaughtExceptions(1);
    auto thrower = [&]() -> Routine {
        // Suspends first, so the exception is thrown when a later frame resumes the routine and
        // not inside StartCoroutine.
        co_await NextFrame();
        throw std::runtime_error("bad routine");
    };
    RoutineHandle h = host.StartCoroutine(thrower());
    world.Frames(3);
    EXPECT_FALSE(h.Running());
}

}  // namespace
}  // namespace engine
