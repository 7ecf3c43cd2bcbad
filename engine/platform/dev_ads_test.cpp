/*
 * Drives the development advertisement provider frame by frame and checks what the game sees of
 * it: which shows are accepted, how they end, and which result the completion gets. The fixture
 * installs the provider in a world with a small game scene, and its Show appends each reported
 * AdResult to results, the list the tests compare. Time moves only when a test runs frames, so an
 * advertisement cannot run out without them. The last tests cover reading the placements from
 * JSON.
 */
#include "engine/platform/dev_ads.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/ui_factory.hpp"

namespace engine {
namespace {

constexpr float kFrame = 1.f / 60;

// Both advertisements are short so that a test can run them out in a few hundred frames: 2 s with
// skipping allowed after 1 s, and 3 s that can be skipped from the start. With loadSeconds 0 a
// placement is ready again by the time the shown one has gone.
DevAdsConfig TwoPlacements(float loadSeconds = 0) {
    DevAdsConfig config;
    config.loadSeconds = loadSeconds;
    config.placements.push_back({"video", AdFormat::Interstitial, 2, 1});
    config.placements.push_back({"rewardedVideo", AdFormat::Rewarded, 3, 0});
    return config;
}

// A scene on a screen of the canvas's reference size (one pixel per canvas
// unit) with a game button where the stand-in's Skip button draws, and a
// development provider with short placements.
struct AdsFixture : ::testing::Test {
    World world;
    // Not owned: the world holds the provider, and a test that installs another must stop using
    // this pointer.
    DevAds* ads = nullptr;
    Ref<Canvas> game;
    std::vector<AdResult> results;
    int gameClicks = 0;

    void SetUp() override {
        Screen::Of(world).SetSize(812, 457);
        Scenes::Register("Ads Test", [this](World& w) {
            Canvas& canvas = Canvas::Create(w, "Game Canvas");
            // Set again on each load of the scene, so it follows the canvas created last.
            game = &canvas;
            Button& under =
                ui::CreateButton(canvas.rect(), "Game Button", "Play", SkipButton(), {140, 40});
            under.onClick.AddListener([this] { ++gameClicks; });
        });
        world.LoadScene("Ads Test");
        world.FlushSceneLoads();
        auto owned = std::make_unique<DevAds>(world, TwoPlacements());
        ads = owned.get();
        Ads::Install(world, std::move(owned));
    }
    bool Show(const std::string& placement) {
        return Ads::Of(world).Show(placement, [this](AdResult r) { results.push_back(r); });
    }
    void Frame() { world.Frame(kFrame); }
    // Rounds to whole frames: 0.15 s is 9 frames and 3.1 s is 186. The added half keeps a quotient
    // just under a whole number from losing a frame.
    void Seconds(float seconds) { world.Frames(static_cast<int>(seconds / kFrame + 0.5f)); }
    // The stand-in's Skip button, in canvas units.
    static Vec2 SkipButton() { return {180, -122}; }
    void Down(Vec2 at) {
        TouchInput::Of(world).PointerDown(kMousePointer, game->CanvasToScreen(at));
    }
    void Up(Vec2 at) { TouchInput::Of(world).PointerUp(kMousePointer, game->CanvasToScreen(at)); }
    // The frame between press and release lets the UI see them separately; a click therefore also
    // uses up two frames of advertisement time.
    void Click(Vec2 at) {
        Down(at);
        Frame();
        Up(at);
        Frame();
    }
};

TEST_F(AdsFixture, InterstitialCoversTheFrozenGameUntilSkippedThenReloads) {
    world.SetTimeScale(0);
    ASSERT_TRUE(Show("video"));
    EXPECT_TRUE(ads->IsShowing());
    EXPECT_FALSE(ads->IsReady("video"));
    ASSERT_NE(ads->Overlay(), nullptr);
    // A scene load under it does not take it away.
    world.LoadScene("Ads Test");
    Frame();
    ASSERT_NE(ads->Overlay(), nullptr);

    // Before skipping is allowed the press goes nowhere, not to the game below.
    Click(SkipButton());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(ads->IsShowing());
    EXPECT_EQ(gameClicks, 0);

    Seconds(1);  // unscaled time runs while the game's is frozen
    EXPECT_EQ(world.Now(), 0);
    // By now 63 frames have passed since the show, 1.05 s. That is over the 1 s skip limit and
    // short of the 2 s length, so it is the press that ends it.
    Click(SkipButton());
    EXPECT_EQ(results, std::vector<AdResult>{AdResult::Closed});
    EXPECT_EQ(gameClicks, 0);
    EXPECT_FALSE(ads->IsShowing());
    Frame();
    EXPECT_EQ(world.Find("Advertisement"), nullptr);
    EXPECT_TRUE(ads->IsReady("video"));
    Click(SkipButton());
    EXPECT_EQ(gameClicks, 1);  // the game takes touches again
}

// One ending and the result it must report. An interstitial reports Closed however it ends; a
// rewarded one reports Watched only after its full length, and Skipped otherwise.
struct EndingCase {
    const char* placement;
    enum { RunOut, SkipHalfway, CloseAtOnce, OverlayDestroyed } how;
    AdResult expected;
};

TEST_F(AdsFixture, EveryWayOfEndingReportsOnceWithItsResult) {
    const EndingCase cases[] = {
        {"video", EndingCase::RunOut, AdResult::Closed},
        {"video", EndingCase::SkipHalfway, AdResult::Closed},
        {"video", EndingCase::CloseAtOnce, AdResult::Closed},
        {"video", EndingCase::OverlayDestroyed, AdResult::Closed},
        {"rewardedVideo", EndingCase::RunOut, AdResult::Watched},
        {"rewardedVideo", EndingCase::SkipHalfway, AdResult::Skipped},
        {"rewardedVideo", EndingCase::CloseAtOnce, AdResult::Skipped},
        {"rewardedVideo", EndingCase::OverlayDestroyed, AdResult::Skipped},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(std::string(c.placement) + " ending " + std::to_string(c.how));
        results.clear();
        ASSERT_TRUE(Show(c.placement));
        const float length = ads->Showing()->seconds;
        switch (c.how) {
            case EndingCase::RunOut:
                // Stops 0.1 s short, then passes the end: for the 2 s video that is 114 frames
                // without a result, then 9 more to frame 123, past the 120 it lasts.
                Seconds(length - 0.1f);
                EXPECT_TRUE(results.empty());
                Seconds(0.15f);
                break;
            case EndingCase::SkipHalfway:
                // Halfway through the video is 1 s, exactly its skipAfter, so this also checks
                // that reaching the limit is enough to skip.
                Seconds(length / 2);
                EXPECT_TRUE(ads->Skip());
                break;
            case EndingCase::CloseAtOnce:
                // No time has passed, so the video's skip limit is not reached yet: Close is not
                // bound by it.
                ads->Close();
                break;
            case EndingCase::OverlayDestroyed:
                // Takes the overlay away behind the provider's back; the ending must still be
                // noticed and reported.
                Object::Destroy(ads->Overlay());
                Frame();
                break;
        }
        Seconds(length);  // nothing more is reported afterwards
        EXPECT_EQ(results, std::vector<AdResult>{c.expected});
        EXPECT_FALSE(ads->IsShowing());
    }
}

TEST_F(AdsFixture, RefusedShowsReportNotShownAtOnceAndLeaveTheShowingOneAlone) {
    EXPECT_FALSE(Show("banner"));
    EXPECT_EQ(results, std::vector<AdResult>{AdResult::NotShown});

    ASSERT_TRUE(Show("rewardedVideo"));
    results.clear();
    EXPECT_FALSE(Show("rewardedVideo"));
    // Loaded and ready, yet refused because another one is on.
    EXPECT_FALSE(Show("video"));
    EXPECT_EQ(results, (std::vector<AdResult>{AdResult::NotShown, AdResult::NotShown}));
    EXPECT_EQ(ads->Showing()->id, "rewardedVideo");
    Seconds(3.1f);
    EXPECT_EQ(results.back(), AdResult::Watched);

    ads->SetFill(false);
    results.clear();
    EXPECT_FALSE(ads->IsReady("video"));
    EXPECT_FALSE(Show("video"));
    ads->SetFill(true);
    EXPECT_TRUE(Show("video"));
    EXPECT_EQ(results, std::vector<AdResult>{AdResult::NotShown});
}

TEST_F(AdsFixture, ACompletionMayShowTheNextAdvertisement) {
    ASSERT_TRUE(Ads::Of(world).Show("video", [this](AdResult first) {
        results.push_back(first);
        Show("rewardedVideo");
    }));
    // Runs the completion before returning. Its nested Show is accepted only if the provider no
    // longer counts the first advertisement as showing by then.
    ads->Close();
    ASSERT_NE(ads->Showing(), nullptr);
    EXPECT_EQ(ads->Showing()->id, "rewardedVideo");
    Frame();
    // The first stand-in goes, the second stays.
    int standIns = 0;
    for (Canvas* c : world.FindObjectsOfType<Canvas>())
        standIns += c->object().name == "Advertisement";
    EXPECT_EQ(standIns, 1);
    Seconds(3.1f);
    EXPECT_EQ(results, (std::vector<AdResult>{AdResult::Closed, AdResult::Watched}));
}

TEST(DevAdsTest, PlacementsBecomeReadyAfterLoadingOnUnscaledTime) {
    World world;
    world.SetTimeScale(0);
    DevAds ads(world, TwoPlacements(0.5f));
    EXPECT_FALSE(ads.IsReady("video"));
    // Loading takes 0.5 s, or 30 frames: 20 are too few, 31 in total enough.
    world.Frames(20);
    EXPECT_FALSE(ads.IsReady("video"));
    world.Frames(11);
    EXPECT_TRUE(ads.IsReady("video"));
    EXPECT_TRUE(ads.IsReady("rewardedVideo"));
    EXPECT_FALSE(ads.IsReady("banner"));
}

// A provider that only counts what it is asked, standing for a real one.
struct CountingAds : Ads {
    int* polls;
    explicit CountingAds(int* p) : polls(p) {}
    void Load(const std::string&) override {}
    bool IsReady(const std::string&) const override { return false; }
    bool IsShowing() const override { return false; }
    bool Show(const std::string&, AdCompletion done) override {
        done(AdResult::NotShown);
        return false;
    }
    void Poll() override { ++*polls; }
};

TEST_F(AdsFixture, AProviderReplacedWhileShowingTakesItsStandInAlong) {
    ASSERT_TRUE(Show("video"));
    // 90 frames are past the 1 s skip limit and before the 2 s end, so the press below lands on a
    // Skip button that works.
    Seconds(1.5f);
    Down(SkipButton());
    Frame();
    int polls = 0;
    Ads::Install(world, std::make_unique<CountingAds>(&polls));
    ads = nullptr;
    // Its stand-in goes with it: the release on the old Skip button reaches nothing.
    Up(SkipButton());
    Frame();
    EXPECT_EQ(world.Find("Advertisement"), nullptr);
    // Replacing the provider drops the completion without a result.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(polls, 1);
    EXPECT_FALSE(Show("video"));
}

TEST(DevAdsConfigTest, ReadsTheShippedPlacements) {
    DevAdsConfig config = DevAdsConfig::Load();
    const DevAdPlacement* interstitial = config.Find("video");
    const DevAdPlacement* rewarded = config.Find("rewardedVideo");
    ASSERT_NE(interstitial, nullptr);
    ASSERT_NE(rewarded, nullptr);
    EXPECT_EQ(interstitial->format, AdFormat::Interstitial);
    EXPECT_EQ(rewarded->format, AdFormat::Rewarded);
    EXPECT_GT(interstitial->skipAfter, 0);
    EXPECT_LE(interstitial->skipAfter, interstitial->seconds);
}

TEST(DevAdsConfigTest, UnreadableEntriesAreDroppedAndNumbersKeptInRange) {
    // Only a and d survive. The others lack an id or have an empty one, name an unknown format,
    // last 0 seconds, repeat an id (the first wins) or are no object.
    auto config = DevAdsConfig::Parse(nlohmann::json::parse(R"({
        "loadSeconds": -1,
        "placements": [
            {"id": "a", "format": "interstitial", "seconds": 4, "skipAfter": 9},
            {"format": "interstitial", "seconds": 4},
            {"id": "", "format": "rewarded"},
            {"id": "b", "format": "banner"},
            {"id": "c", "format": "rewarded", "seconds": 0},
            {"id": "d", "format": "rewarded", "seconds": "long", "skipAfter": -2},
            {"id": "a", "format": "rewarded", "seconds": 1},
            7
        ]})"),
                                      "test");
    EXPECT_EQ(config.loadSeconds, 0);
    ASSERT_EQ(config.placements.size(), 2u);
    EXPECT_EQ(config.placements[0].id, "a");
    EXPECT_EQ(config.placements[0].format, AdFormat::Interstitial);
    EXPECT_EQ(config.placements[0].skipAfter, 4);  // never longer than the advertisement
    EXPECT_EQ(config.placements[1].id, "d");
    EXPECT_EQ(config.placements[1].seconds, DevAdPlacement{}.seconds);
    EXPECT_EQ(config.placements[1].skipAfter, 0);

    // A document without a usable placement list gives built-in placements instead of none.
    for (const char* text : {"[]", R"({"placements": {}})", "null"}) {
        auto fallback = DevAdsConfig::Parse(nlohmann::json::parse(text), "test");
        EXPECT_NE(fallback.Find("video"), nullptr) << text;
        EXPECT_NE(fallback.Find("rewardedVideo"), nullptr) << text;
    }
}

}  // namespace
}  // namespace engine
