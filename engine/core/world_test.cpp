// The frame loop, objects, scenes and destruction.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/core/world.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

// Records the hooks it sees, in order, into a shared journal.
struct Journal : Component {
    std::vector<std::string>* log = nullptr;
    std::string id;
    // Writes one entry as id, a colon and the hook name. The tests that leave id empty therefore
    // expect entries such as ":Start". While log is null the call leaves no trace.
    void Note(const char* hook) {
        if (log) log->push_back(id + ":" + hook);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

TEST(World, HooksRunInFrameOrder) {
    std::vector<std::string> log;  // outlives the world, whose teardown still writes to it
    World world;
    Object* o = world.CreateObject("a");
    // AddComponent runs Awake and OnEnable before it returns, and log is still null then, so
    // neither can appear in the expected list. OnDisable and OnDestroy are missing as well,
    // because the check runs while the world is still alive.
    auto& j = o->AddComponent<Journal>();
    j.log = &log;  // set after Awake/OnEnable: those ran inside AddComponent
    world.Frame(1.f / 60);
    EXPECT_EQ(log, (std::vector<std::string>{":Start", ":Update", ":LateUpdate"}));
}

TEST(World, BatchDefersAwakeUntilTheBuilderHasSetFields) {
    std::vector<std::string> log;  // outlives the world, whose teardown still writes to it
    World world;
    // Inside a batch AddComponent does not run Awake, which leaves time to set log and id first.
    // The entries below therefore carry the "j" prefix and include Awake, unlike in the test
    // above.
    world.BeginBatch();
    Object* o = world.CreateObject("a");
    auto& j = o->AddComponent<Journal>();
    j.log = &log;
    j.id = "j";
    // Nothing may have run yet, although the component is already attached and its log is set.
    EXPECT_TRUE(log.empty());
    world.EndBatch();
    EXPECT_EQ(log, (std::vector<std::string>{"j:Awake", "j:OnEnable"}));
}

TEST(World, DestroyIsDeferredToTheEndOfTheFrame) {
    std::vector<std::string> log;  // outlives the world, whose teardown still writes to it
    World world;
    Object* victim = world.CreateObject("victim");
    auto& j = victim->AddComponent<Journal>();
    j.log = &log;
    Ref<Object> ref(victim);
    // A second handle, to the component rather than the object, checks that both kinds of Ref go
    // empty when the object dies.
    Ref<Journal> compRef(&j);

    // Destroys its target in the middle of a frame and looks at the handle straight afterwards.
    // The handle must still be set at that point and be empty only once Frame has returned.
    struct Killer : Component {
        Ref<Object> target;
        bool sawAliveAfterDestroy = false;
        void Update() override {
            Object::Destroy(target.Get());
            sawAliveAfterDestroy = static_cast<bool>(target);
        }
    };
    auto& killer = world.CreateObject("killer")->AddComponent<Killer>();
    killer.target = ref;
    world.Frame(1.f / 60);
    // The killer reference is still usable here, since only the victim was destroyed.
    EXPECT_TRUE(killer.sawAliveAfterDestroy);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(world.Find("victim"), nullptr);
    ASSERT_FALSE(log.empty());
    // Only the last entry is pinned down. How many update hooks the victim still got in its final
    // frame is left open.
    EXPECT_EQ(log.back(), ":OnDestroy");
}

TEST(World, DestroyWithDelayWaitsScaledTime) {
    World world;
    Object* o = world.CreateObject("later");
    Ref<Object> ref(o);
    Object::Destroy(o, 0.5f);
    // With steps of 1/60 s, 29 frames make about 0.483 s, just short of the 0.5 s delay. The 30th
    // frame reaches it, and the object is gone when that frame ends.
    world.Frames(29);
    EXPECT_TRUE(ref);
    world.Frames(1);
    EXPECT_FALSE(ref);
}

TEST(World, DestroyingAParentTakesItsChildren) {
    World world;
    Object* parent = world.CreateObject("parent");
    Object* child = world.CreateObject("child", &parent->transform());
    Ref<Object> childRef(child);
    // Only the parent is named here. The child has to go in the same frame through its place in
    // the hierarchy.
    Object::Destroy(parent);
    world.Frame(1.f / 60);
    EXPECT_FALSE(childRef);
}

TEST(World, ThrowingHookIsCaughtAndTheFrameGoesOn) {
    // Thrower throws once per Update and this test runs a single frame, hence one expected
    // exception.
    duel::test::ExpectCaughtExceptions(1);
    World world;
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    struct Counter : Component {
        int updates = 0;
        void Update() override { ++updates; }
    };
    world.CreateObject("t")->AddComponent<Thrower>().SetEnabled(true);
    auto& counter = world.CreateObject("c")->AddComponent<Counter>();
    world.Frame(1.f / 60);
    // Exactly one update: the throw in the other component neither skips this one nor makes the
    // frame run it twice.
    EXPECT_EQ(counter.updates, 1);
    world.CreateObject("t2");  // the world is still usable
    EXPECT_NE(world.Find("t2"), nullptr);
}

TEST(World, InactiveObjectsGetNoUpdatesAndWakeWhenActivated) {
    std::vector<std::string> log;  // outlives the world, whose teardown still writes to it
    World world;
    Object* parent = world.CreateObject("parent");
    // The parent is switched off before the child exists, so the child starts out inactive in the
    // hierarchy although its own flag is never touched.
    parent->SetActive(false);
    Object* child = world.CreateObject("child", &parent->transform());
    auto& j = child->AddComponent<Journal>();
    // Setting log after AddComponent loses nothing this time. Awake has not run on the inactive
    // child, so it still shows up as the first entry once the parent is activated.
    j.log = &log;
    world.Frame(1.f / 60);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    // Find passes over inactive objects: the child exists, yet the result is null.
    EXPECT_EQ(world.Find("child"), nullptr);
    parent->SetActive(true);
    world.Frame(1.f / 60);
    EXPECT_EQ(
        log, (std::vector<std::string>{":Awake", ":OnEnable", ":Start", ":Update", ":LateUpdate"}));
}

TEST(Transform, ChildrenFollowTheirParentAndAreFoundByPath) {
    World world;
    Object* root = world.CreateObject("root");
    Object* ui = world.CreateObject("UI", &root->transform());
    Object* bar = world.CreateObject("Bar", &ui->transform());
    // This is an offset inside UI, which itself sits unmoved and unscaled under root, so root
    // alone decides where bar ends up.
    bar->transform().SetLocalPosition({1, 2, 0});
    root->transform().SetPosition({10, 0, 0});
    root->transform().SetLocalScale({-1, 1, 1});
    // The path starts below the transform it is called on, so "root" is not part of it. A missing
    // step gives null.
    EXPECT_EQ(root->transform().Find("UI/Bar"), &bar->transform());
    EXPECT_EQ(root->transform().Find("UI/Nope"), nullptr);
    // The parent's scale is applied before its position: x = 10 + (-1 * 1) = 9, and y = 0 + (1 *
    // 2) = 2.
    EXPECT_EQ(bar->transform().Position(), (Vec3{9, 2, 0}));
    // Setting a world position solves for the local one through the mirrored parent: x = (0 - 10)
    // / -1 = 10.
    bar->transform().SetPosition({0, 0, 0});
    EXPECT_EQ(bar->transform().LocalPosition(), (Vec3{10, 0, 0}));
    // Re-parenting keeps the world position by default.
    bar->transform().SetParent(nullptr);
    EXPECT_EQ(bar->transform().Position(), (Vec3{0, 0, 0}));
    // The mirroring that came from root moves into bar's own scale, so it looks the same without a
    // parent.
    EXPECT_EQ(bar->transform().LocalScale(), (Vec3{-1, 1, 1}));
}

TEST(World, ClassWideStateIsPerThread) {
    // Each client's class-wide state lives in its own thread's world.
    static thread_local int counter = 0;
    // The lambda does not capture counter, because the variable has static storage. Each thread
    // that runs the lambda works on its own copy, which starts at 0. With one shared counter, 5
    // and 9 frames could add up to 14.
    auto client = [](int frames, int* seenFrames, int* seenCounter) {
        World world;
        for (int i = 0; i < frames; ++i) {
            world.Frame(1.f / 60);
            ++counter;
        }
        *seenFrames = static_cast<int>(World::Current().FrameCount());
        *seenCounter = counter;
    };
    int framesA = 0, framesB = 0, counterA = 0, counterB = 0;
    std::thread a(client, 5, &framesA, &counterA);
    std::thread b(client, 9, &framesB, &counterB);
    // Both joins must come before the checks, since the threads write their results through
    // pointers into this function's locals.
    a.join();
    b.join();
    EXPECT_EQ(framesA, 5);
    EXPECT_EQ(framesB, 9);
    EXPECT_EQ(counterA, 5);
    EXPECT_EQ(counterB, 9);
    // The test's own thread never made a world, and those of the two clients do not show up here.
    EXPECT_EQ(World::CurrentOrNull(), nullptr);
}

// --- scenes

struct SceneMarker : Component {};

void BuildAlpha(World& w) {
    w.CreateObject("alpha object")->AddComponent<SceneMarker>();
}
void BuildOverlay(World& w) {
    w.CreateObject("overlay object");
}
DUEL_REGISTER_SCENE("Test Alpha", BuildAlpha);
DUEL_REGISTER_SCENE("Test Beta", [](World& w) { w.CreateObject("beta object"); });
DUEL_REGISTER_SCENE("Test Overlay", BuildOverlay);

TEST(Scenes, SingleLoadDestroysEverythingNotPersistent) {
    World world;
    std::vector<std::string> loaded;
    world.OnSceneLoaded([&](const std::string& name) { loaded.push_back(name); });
    world.LoadScene("Test Alpha");
    world.Frame(1.f / 60);
    // Made by hand while Test Alpha is active, not by its builder, yet it goes away with that
    // scene. The only difference from the next object is the DontDestroyOnLoad call.
    Object* before = world.CreateObject("made in alpha");
    Object* kept = world.CreateObject("kept");
    kept->DontDestroyOnLoad();
    Ref<Object> beforeRef(before), keptRef(kept);

    world.LoadScene("Test Beta");
    world.Frame(1.f / 60);
    EXPECT_EQ(world.ActiveSceneName(), "Test Beta");
    EXPECT_FALSE(beforeRef);
    EXPECT_EQ(world.Find("alpha object"), nullptr);
    EXPECT_TRUE(keptRef);
    EXPECT_NE(world.Find("beta object"), nullptr);
    // The listener hears of each load once, in order, and by the registered scene name.
    EXPECT_EQ(loaded, (std::vector<std::string>{"Test Alpha", "Test Beta"}));
}

TEST(Scenes, AdditiveSceneUnloadsAlone) {
    World world;
    world.LoadScene("Test Alpha");
    // Carries out the pending load at once, without running a frame, so the overlay is added to a
    // scene that is already in place.
    world.FlushSceneLoads();
    world.LoadSceneAdditive("Test Overlay");
    world.Frame(1.f / 60);
    EXPECT_TRUE(world.IsSceneLoaded("Test Overlay"));
    EXPECT_NE(world.Find("overlay object"), nullptr);
    world.UnloadScene("Test Overlay");
    world.Frame(1.f / 60);
    EXPECT_FALSE(world.IsSceneLoaded("Test Overlay"));
    EXPECT_EQ(world.Find("overlay object"), nullptr);
    EXPECT_NE(world.Find("alpha object"), nullptr);
    // Neither adding nor removing an additive scene changes which scene counts as the active one.
    EXPECT_EQ(world.ActiveSceneName(), "Test Alpha");
}

TEST(Scenes, UnknownSceneIsReportedAndNothingChanges) {
    World world;
    world.LoadScene("Test Alpha");
    world.FlushSceneLoads();
    world.LoadScene("No Such Scene");
    world.Frame(1.f / 60);
    EXPECT_EQ(world.ActiveSceneName(), "Test Alpha");
    // The old scene's objects survive, so a name has to be found valid before anything is torn
    // down.
    EXPECT_NE(world.Find("alpha object"), nullptr);
}

DUEL_REGISTER_SCENE("Test Waiting Screen", [](World& w) { w.KeepWallClockPace(); });

TEST(Scenes, WallClockPaceLastsAsLongAsTheSceneThatAskedForIt) {
    World world;
    world.LoadScene("Test Waiting Screen");
    world.FlushSceneLoads();
    EXPECT_TRUE(world.KeepsWallClockPace());
    world.LoadSceneAdditive("Test Overlay");
    world.Frame(1.f / 60);
    EXPECT_TRUE(world.KeepsWallClockPace());
    // A single load replaces the scene that asked for the pace, so the request ends with it. The
    // additive load above left that scene in place and so kept the request.
    world.LoadScene("Test Alpha");  // e.g. a bot match, played at full speed
    world.Frame(1.f / 60);
    EXPECT_FALSE(world.KeepsWallClockPace());

    // An additive scene can make the request too. It then lasts until that scene is unloaded, even
    // though Test Alpha stays loaded throughout.
    world.LoadSceneAdditive("Test Waiting Screen");
    world.Frame(1.f / 60);
    EXPECT_TRUE(world.KeepsWallClockPace());
    world.UnloadScene("Test Waiting Screen");
    world.Frame(1.f / 60);
    EXPECT_FALSE(world.KeepsWallClockPace());

    world.KeepWallClockPace();  // asked by the launch: for the whole run
    world.LoadScene("Test Beta");
    world.Frame(1.f / 60);
    EXPECT_TRUE(world.KeepsWallClockPace());
}

// --- templates

struct Tuned : Component {
    float speed = 0;
    // Starts at -1 so that an Awake that never ran can be told from one that saw the default speed
    // of 0.
    float speedSeenInAwake = -1;
    void Awake() override { speedSeenInAwake = speed; }
};
DUEL_REGISTER_TEMPLATE("Test/Tuned", [](Object& root) {
    root.tag = "Enemy";
    root.world()
        .CreateObject("Bottom", &root.transform())
        ->transform()
        .SetLocalPosition({0, -1, 0});
    // The speed is assigned after AddComponent returns, yet the test below expects Awake to see
    // 4.5. That works only if Instantiate holds Awake back until the builder has finished.
    root.AddComponent<Tuned>().speed = 4.5f;
});

TEST(Templates, InstantiateBuildsTheTemplateAtThePlaceGiven) {
    World world;
    Object* o = world.Instantiate("Test/Tuned", {3, 2, 0});
    ASSERT_NE(o, nullptr);
    // The object is named after the last part of the template path, "Tuned" from "Test/Tuned".
    EXPECT_EQ(o->name, "Tuned");
    EXPECT_EQ(o->tag, "Enemy");
    EXPECT_EQ(o->GetComponent<Tuned>()->speedSeenInAwake, 4.5f);
    // The child keeps its local offset below the requested place: (3, 2, 0) + (0, -1, 0) = (3, 1,
    // 0).
    EXPECT_EQ(o->transform().Find("Bottom")->Position(), (Vec3{3, 1, 0}));
    EXPECT_EQ(world.Instantiate("Test/Missing"), nullptr);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {
// Hooks declared protected are still called.
class Guarded : public Component {
public:
    int updates = 0;

protected:
    // C++ checks access against the static type a call is made through. A call through the base
    // class can therefore reach this override although it is protected here.
    void Update() override { ++updates; }
};

TEST(World, ProtectedHooksStillRun) {
    World world;
    auto& g = world.CreateObject("g")->AddComponent<Guarded>();
    world.Frames(2);
    EXPECT_EQ(g.updates, 2);
}
}  // namespace
}  // namespace engine

namespace engine {
namespace {

struct Stepper : Component {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

// What a match sees of its first second: physics steps, a draw, a pending call.
struct FirstSecond {
    std::vector<int> stepsPerFrame;
    float draw = 0;
    int64_t invokedAtMatchFrame = -1;
    // Compares every field, the random draw included, with exact equality. Two runs must agree bit
    // for bit.
    bool operator==(const FirstSecond&) const = default;
};

// Runs a world for framesBefore frames, starts the match clock, and records the 60 frames that
// follow. The result must not depend on framesBefore.
FirstSecond MatchAfter(int framesBefore) {
    WorldOptions options;
    options.seed = 5;
    World world(options);
    Stepper& stepper = world.CreateObject("stepper")->AddComponent<Stepper>();
    FirstSecond seen;
    // The delay grows with the warm-up so that 0.5 s is left when the match starts. For 77 frames
    // it is about 1.783 s, of which about 1.283 s has passed by then, and the call lands on match
    // frame 30.
    stepper.Invoke("late", 0.5f + framesBefore / 60.f,
                   [&] { seen.invokedAtMatchFrame = world.MatchFrame(); });
    for (int i = 0; i < framesBefore; ++i) {
        // Uses up random values, so the draw after the warm-up would differ between runs if the
        // match start did not reset the generator.
        world.random().Value();
        world.Frame(1.f / 60);
    }
    world.StartMatchClock(9);
    seen.draw = world.random().Value();
    for (int i = 0; i < 60; ++i) {
        // Steps are noted per frame, not just as a total. Time left over from the warm-up would
        // shift which frames get a physics step even if the sum came out equal.
        int before = stepper.steps;
        world.Frame(1.f / 60);
        seen.stepsPerFrame.push_back(stepper.steps - before);
    }
    EXPECT_EQ(world.MatchFrame(), 60);
    EXPECT_NEAR(world.Now(), 1.0, 1e-6);
    return seen;
}

TEST(World, AMatchClockStartsAfreshWhateverCameBefore) {
    FirstSecond fresh = MatchAfter(0);
    EXPECT_EQ(fresh.invokedAtMatchFrame, 30) << "a pending call keeps the time it had left";
    // The warm-ups differ in length so that each leaves its own amount of used random values and
    // elapsed time behind.
    for (int before : {1, 4, 77}) {
        SCOPED_TRACE(before);
        EXPECT_EQ(MatchAfter(before), fresh);
    }
}

}  // namespace
}  // namespace engine
