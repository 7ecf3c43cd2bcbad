// The bot's tunables as read from its data file, and the hook the brain sets on
// its own fighter's health.
#include "game/characters/brain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"

namespace game {
namespace {

using engine::Log;
using engine::LogLevel;

struct LogCapture {
    LogCapture() {
        Log::SetThreadSink([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogCapture() { Log::SetThreadSink(nullptr); }
    std::vector<std::string> lines;
};

TEST(BrainTuning, TheShippedFileHasEveryValue) {
    std::optional<nlohmann::json> doc = engine::Resources::ReadJson("Characters/Brain.json");
    ASSERT_TRUE(doc);
    LogCapture log;
    BrainTuning::Load(*doc, "Characters/Brain.json");
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Values that would break a decision (odds of 0 always come up, a span that runs
// backwards, a negative distance) keep the built-in ones, each with a log line;
// the sound members of the same document are taken.
TEST(BrainTuning, UnusableValuesKeepTheBuiltInOnes) {
    const BrainTuning defaults;
    auto doc = nlohmann::json::parse(R"({
        "DistanceStopWalk": -1, "TimeRateAction": 0.25,
        "Attack4": {"SwordMaster": "far", "Shadow": 50},
        "StartDelay": [0.5, 0.2], "FarPause": [0.1, 0.2], "DashRange": [1],
        "FarRetreat": 0, "CloseOdds": 2.5, "CloseOddsWary": 9, "WaryAfterHits": -3
    })");
    LogCapture log;
    BrainTuning t = BrainTuning::Load(doc, "test");
    EXPECT_EQ(t.DistanceStopWalk, defaults.DistanceStopWalk);
    EXPECT_EQ(t.TimeRateAction, 0.25f);
    EXPECT_EQ(t.Attack4SwordMaster, defaults.Attack4SwordMaster);
    EXPECT_EQ(t.Attack4Shadow, 50);
    EXPECT_EQ(t.StartDelay.min, defaults.StartDelay.min);
    EXPECT_EQ(t.StartDelay.max, defaults.StartDelay.max);
    EXPECT_EQ(t.FarPause.min, 0.1f);
    EXPECT_EQ(t.DashRange.max, defaults.DashRange.max);
    EXPECT_EQ(t.FarRetreat, defaults.FarRetreat);
    EXPECT_EQ(t.CloseOdds, defaults.CloseOdds);
    EXPECT_EQ(t.CloseOddsWary, 9);
    EXPECT_EQ(t.WaryAfterHits, defaults.WaryAfterHits);
    bool namesTheSource = !log.lines.empty() && log.lines.front().find("test") != std::string::npos;
    EXPECT_TRUE(namesTheSource);

    LogCapture notAnObject;
    EXPECT_EQ(BrainTuning::Load(nlohmann::json::array(), "test").CloseOdds, defaults.CloseOdds);
    EXPECT_EQ(notAnObject.lines.size(), 1u);
}

// A level-1 bot plays with the base values; the times shrink in even steps up to
// the top level and stay there; a file without the level table (or with a broken
// one, logged) leaves every level as level 1.
TEST(BrainTuning, LevelMovesTheTimesFromLevelOneToTheTop) {
    auto doc = nlohmann::json::parse(R"({
        "TimeRateAction": 0.5, "FarPause": [0.3, 0.6], "DelayedAttack": [0.1, 0.8],
        "ByLevel": {"Level": 4, "TimeRateAction": 0.2, "FarPause": [0.0, 0.3]}
    })");
    LogCapture log;
    BrainTuning t = BrainTuning::Load(doc, "test");
    struct Expect {
        int level;
        float rate, pauseMin, pauseMax;
    };
    for (Expect e :
         {Expect{0, 0.5f, 0.3f, 0.6f}, Expect{1, 0.5f, 0.3f, 0.6f}, Expect{2, 0.4f, 0.2f, 0.5f},
          Expect{4, 0.2f, 0.f, 0.3f}, Expect{40, 0.2f, 0.f, 0.3f}}) {
        BrainTuning at = t.AtLevel(e.level);
        EXPECT_FLOAT_EQ(at.TimeRateAction, e.rate) << e.level;
        EXPECT_FLOAT_EQ(at.FarPause.min, e.pauseMin) << e.level;
        EXPECT_FLOAT_EQ(at.FarPause.max, e.pauseMax) << e.level;
        // Not named at the top: the same at every level.
        EXPECT_FLOAT_EQ(at.DelayedAttack.max, 0.8f) << e.level;
    }

    for (const char* broken : {R"({"ByLevel": {"Level": 1}})", R"({"ByLevel": [10]})"}) {
        LogCapture bad;
        BrainTuning b = BrainTuning::Load(nlohmann::json::parse(broken), "test");
        EXPECT_FLOAT_EQ(b.AtLevel(10).TimeRateAction, BrainTuning{}.TimeRateAction) << broken;
        bool named = false;
        for (const std::string& line : bad.lines)
            named |= line.find("ByLevel") != std::string::npos;
        EXPECT_TRUE(named) << broken;
    }
}

// The brain counts the hits its fighter takes and starts the fighter's combo over;
// once switched off it leaves the fighter alone, and once gone it is unhooked.
TEST(BrainHook, HitsOnItsFighterResetTheComboAndAreCounted) {
    engine::World world;
    engine::Object& fighter = *world.Instantiate("Characters/Shadow");
    auto& ctl = *fighter.GetComponent<Controller>();
    auto& hm = *fighter.GetComponent<HealthManager>();
    LogCapture log;  // nobody to fight here
    Brain& brain = fighter.AddComponent<Brain>();
    EXPECT_EQ(brain.distances.Attack4, 99);
    ASSERT_TRUE(hm.CallbackTakeDamage);

    ctl.CurrentAttackJ = 2;
    ctl.StepAttack = 8;
    hm.CallbackTakeDamage();
    EXPECT_EQ(ctl.CurrentAttackJ, 0);
    EXPECT_EQ(ctl.StepAttack, 0);
    EXPECT_EQ(brain.CountTakeDamage, 1);

    brain.SetEnabled(false);
    ctl.CurrentAttackJ = 1;
    hm.CallbackTakeDamage();
    EXPECT_EQ(ctl.CurrentAttackJ, 1);
    EXPECT_EQ(brain.CountTakeDamage, 1);

    engine::Object::Destroy(&brain);
    world.Frames(1);
    EXPECT_FALSE(hm.CallbackTakeDamage);
}

}  // namespace
}  // namespace game
