/*
 * Checks the development analytics provider through its two outputs, the log lines and the kept
 * records, and then that an installed provider gets the calls in its place. LogLines collects the
 * analytics lines written while it lives, so it has to exist before the calls under test.
 */
#include "engine/platform/dev_analytics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {

using Kind = AnalyticsRecord::Kind;

// Catches log lines through the thread sink, which holds a pointer to this object; the destructor
// removes the sink so that no later log call reaches a dead object.
struct LogLines {
    std::vector<std::string> lines;
    LogLines() {
        Log::SetThreadSink([this](LogLevel, std::string_view text) {
            if (text.starts_with("analytics:")) lines.emplace_back(text);
        });
    }
    ~LogLines() { Log::SetThreadSink(nullptr); }
};

TEST(DevAnalyticsTest, LogsOneLinePerScreenOrEventAndKeepsThemInOrder) {
    World world;
    LogLines log;
    // Nothing was installed, so the world supplies its development provider here; the dynamic_cast
    // below relies on that and throws for another type.
    Analytics& analytics = Analytics::Of(world);
    analytics.LogScreen("New UI");
    analytics.LogEvent("PlayMode", "Find Match", "DestroyedCity", 1);
    // Text from a server reply cannot break the line or fake another record.
    analytics.LogEvent("BuyItems", "Stone\n[info] analytics: screen \"x\"", "3", 1);
    analytics.LogScreen("Gameplay");

    auto& dev = dynamic_cast<DevAnalytics&>(analytics);
    std::vector<AnalyticsRecord> expected = {
        {Kind::Screen, "New UI", "", "", "", 0},
        {Kind::Event, "", "PlayMode", "Find Match", "DestroyedCity", 1},
        {Kind::Event, "", "BuyItems", "Stone\n[info] analytics: screen \"x\"", "3", 1},
        {Kind::Screen, "Gameplay", "", "", "", 0},
    };
    EXPECT_EQ(std::vector<AnalyticsRecord>(dev.Records().begin(), dev.Records().end()), expected);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], R"(analytics: screen "New UI")");
    EXPECT_EQ(log.lines[1],
              R"(analytics: event "PlayMode" action "Find Match" label "DestroyedCity" value 1)");
    // The line break in the action shows up as the four characters \x0a, and its quotes as \", so
    // the entry stays one line.
    EXPECT_EQ(log.lines[2].find('\n'), std::string::npos);
    EXPECT_NE(log.lines[2].find(R"("Stone\x0a[info] analytics: screen \"x\"")"), std::string::npos);
}

TEST(DevAnalyticsTest, DropsWhatComesAfterShutdownAndKeepsOnlyTheNewestRecords) {
    World world;
    DevAnalytics analytics(world);
    // 1005 screens against a limit of 1000: numbers 0 to 4 fall out and Screen 5 becomes the
    // oldest.
    const size_t total = DevAnalytics::kKeptRecords + 5;
    for (size_t i = 0; i < total; ++i)
        analytics.LogScreen("Screen " + std::to_string(i));
    ASSERT_EQ(analytics.Records().size(), DevAnalytics::kKeptRecords);
    EXPECT_EQ(analytics.Records().front().screen, "Screen 5");
    EXPECT_EQ(analytics.Records().back().screen, "Screen " + std::to_string(total - 1));

    analytics.Shutdown();
    analytics.LogScreen("Late");
    analytics.LogEvent("Upgrade", "Shadow", "Failed level.3", 1);
    EXPECT_TRUE(analytics.IsShutDown());
    // Still Screen 1004, so neither late call left a record.
    EXPECT_EQ(analytics.Records().back().screen, "Screen " + std::to_string(total - 1));
}

TEST(DevAnalyticsTest, AnInstalledProviderTakesTheCalls) {
    struct Recorder : Analytics {
        // Points at the test's list, since the recorder itself belongs to the world once
        // installed.
        std::vector<std::string>* seen;
        explicit Recorder(std::vector<std::string>* s) : seen(s) {}
        void LogScreen(const std::string& screen) override { seen->push_back(screen); }
        void LogEvent(const std::string& category, const std::string&, const std::string&,
                      int64_t) override {
            seen->push_back(category);
        }
        void Shutdown() override {}
    };
    World world;
    std::vector<std::string> seen;
    Analytics::Install(world, std::make_unique<Recorder>(&seen));
    Analytics::Of(world).LogScreen("New UI");
    Analytics::Of(world).LogEvent("Metallurgy", "Stones", "Failed", 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"New UI", "Metallurgy"}));
}

}  // namespace
}  // namespace engine
