// Random source, settings, resources and the command line.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/launch_options.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

// Both sources start from seed 42 and must stay in step, so b makes the same draws as a in the
// same order, even where its result is thrown away. Skipping one of b's calls would shift its
// stream and break the comparison on the next pass.
TEST(RandomSource, SameSeedSameSequenceAndRangesHold) {
    RandomSource a(42), b(42);
    bool sawMin = false, sawMax = false;
    for (int i = 0; i < 2000; ++i) {
        // The integer range excludes its upper bound, so Range(0, 3) may give 0, 1 or 2. The float
        // range below is checked with both ends allowed.
        int x = a.Range(0, 3);
        EXPECT_EQ(x, b.Range(0, 3));
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 3);
        sawMin |= x == 0;
        sawMax |= x == 2;
        float f = a.Range(-1.f, 1.f);
        b.Range(-1.f, 1.f);
        EXPECT_GE(f, -1.f);
        EXPECT_LE(f, 1.f);
        EXPECT_LE(a.InsideUnitSphere().SqrLength(), 1.f);
        b.InsideUnitSphere();
    }
    // With 2000 draws over three values, missing either end by chance is practically impossible,
    // so a failure here means a bound is wrong.
    EXPECT_TRUE(sawMin && sawMax);
    // An empty range gives back its lower bound.
    EXPECT_EQ(a.Range(5, 5), 5);
}

// GameServerPort is set in both places, 9000 in the file and 9100 in the assignment, which shows
// that assignments win over the file. VSync comes from the file alone.
TEST(Settings, LayersDefaultsConfigFileAndAssignments) {
    duel::test::TempDir dir;
    auto config = dir.path() / "config.json";
    std::ofstream(config) << R"({"GameServerPort": 9000, "VSync": false})";
    auto result =
        Settings::Load(config.string(), {"GameServerAddress=10.0.0.2", "GameServerPort=9100"});
    // The streamed message is evaluated only when the assertion fails, so reading the string
    // alternative cannot throw on success.
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result)) << std::get<std::string>(result);
    auto& s = std::get<nlohmann::json>(result);
    EXPECT_EQ(s["GameServerPort"], 9100);
    EXPECT_EQ(s["VSync"], false);
    EXPECT_EQ(s["GameServerAddress"], "10.0.0.2");
    EXPECT_EQ(s["RoomServerPort"], 7600);  // untouched default
}

// The file cases cover an unknown member, invalid JSON and a missing file. The assignment cases
// cover an unknown name, text and a fraction for an integer, a number for a boolean, an empty name
// and a missing equals sign.
TEST(Settings, RejectsUnknownMembersWrongTypesAndBrokenFiles) {
    duel::test::TempDir dir;
    auto unknown = dir.path() / "unknown.json";
    std::ofstream(unknown) << R"({"NoSuchMember": 1})";
    auto broken = dir.path() / "broken.json";
    std::ofstream(broken) << "{ not json";
    struct Case {
        std::string config;
        std::vector<std::string> sets;
    } cases[] = {
        {unknown.string(), {}},
        {broken.string(), {}},
        {(dir.path() / "missing.json").string(), {}},
        {"", {"NoSuchMember=1"}},
        {"", {"GameServerPort=abc"}},
        {"", {"GameServerPort=1.5"}},
        {"", {"VSync=1"}},
        {"", {"=x"}},
        {"", {"GameServerPort"}},
    };
    for (auto& c : cases) {
        // An empty config path would read the developer's own file; point at an absent one.
        std::string path = c.config.empty() ? "" : c.config;
        setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
        auto result = Settings::Load(path, c.sets);
        // The string alternative carries the error, so holding it means the input was refused.
        EXPECT_TRUE(std::holds_alternative<std::string>(result))
            << "accepted: " << c.config << " " << (c.sets.empty() ? "" : c.sets[0]);
    }
}

TEST(Resources, PathsStayInsideTheAssetsFolder) {
    EXPECT_TRUE(Resources::Exists("settings/defaults.json"));
    EXPECT_FALSE(Resources::Resolve("../CMakeLists.txt").has_value());
    EXPECT_FALSE(Resources::Resolve("/etc/passwd").has_value());
    // This path lies inside the folder but names no file, so it tests absence and not the path
    // check.
    EXPECT_FALSE(Resources::ReadJson("settings/nope.json").has_value());
}

TEST(WriteFileAtomic, ReplacesWholeFilesAndLeavesNoTemporary) {
    duel::test::TempDir dir;
    // The test does not create "sub", so the first write has to make the parent folder itself.
    auto file = dir.path() / "sub" / "data.txt";
    ASSERT_TRUE(WriteFileAtomic(file, "first"));
    ASSERT_TRUE(WriteFileAtomic(file, "second"));
    EXPECT_EQ(ReadFile(file).value_or(""), "second");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST(LaunchOptions, ParsesFlagsAndRejectsUnknownOnes) {
    auto ok = ParseLaunchOptions({"--headless", "--frames", "30", "--scene", "Widget Gallery",
                                  "--set", "A=1", "--set", "B=2", "--data-dir", "/tmp/x"});
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(ok));
    auto& o = std::get<LaunchOptions>(ok);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 30);
    EXPECT_EQ(o.scene, "Widget Gallery");
    EXPECT_EQ(o.assignments, (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_EQ(o.dataDir, "/tmp/x");
    // In turn: an unknown option, a missing value, text for a number, a negative count, and --set
    // without its value.
    for (auto bad : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--frames"}, {"--frames", "ten"}, {"--frames", "-3"}, {"--set"}})
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseLaunchOptions(bad))) << bad[0];
}

}  // namespace
}  // namespace engine
