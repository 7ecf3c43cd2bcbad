// Stored preferences survive restarts; an unreadable file is kept aside.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/resources.hpp"
#include "engine/prefs/prefs.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

// Runs stored preferences through whole worlds on a temporary data folder: one world stores values
// and finishes a frame, and a later world on the same folder reads them back. InDir points a world
// at that folder, so what the second world knows of the first comes from the files there. The
// damaged cases write prefs.json or its temporary by hand before a world is created.
WorldOptions InDir(const duel::test::TempDir& dir) {
    WorldOptions o;
    o.dataDir = dir.str();
    return o;
}

TEST(Prefs, ValuesSurviveARestart) {
    duel::test::TempDir dir;
    {
        // The inner scope ends this world before the next one is created, so the reads below
        // cannot come from values still in its memory.
        World world(InDir(dir));
        Prefs::SetInt("Tutorial", 1);
        Prefs::SetFloat("Music", 0.25f);
        Prefs::SetString("Language", "VI");
        world.Frame(1.f / 60);  // written at the end of the frame
    }
    World world(InDir(dir));
    EXPECT_EQ(Prefs::GetInt("Tutorial"), 1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Music"), 0.25f);
    EXPECT_EQ(Prefs::GetString("Language"), "VI");
    EXPECT_FALSE(Prefs::HasKey("Nope"));
    EXPECT_EQ(Prefs::GetInt("Nope", 7), 7);
    EXPECT_EQ(Prefs::GetInt("Language", 3), 3);  // a string read as int gives the fallback
    Prefs::DeleteKey("Tutorial");
    EXPECT_FALSE(Prefs::HasKey("Tutorial"));
}

TEST(Prefs, CorruptFileIsKeptAsideAndTheClientStartsEmpty) {
    duel::test::TempDir dir;
    auto file = dir.path() / "prefs.json";
    std::ofstream(file) << "{\"Language\": {\"t\": \"string\", \"v\": ";  // cut short
    {
        World world(InDir(dir));
        EXPECT_FALSE(Prefs::HasKey("Language"));
        Prefs::SetString("Language", "EN");
        world.Frame(1.f / 60);
    }
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        // Searching backwards from position 0 is a starts-with test: whatever follows the prefix
        // in the name is accepted.
        if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) {
            ++aside;
            std::ifstream in(e.path());
            std::string kept((std::istreambuf_iterator<char>(in)), {});
            // The cut-off text itself must still be in the file that was set aside.
            EXPECT_NE(kept.find("\"v\": "), std::string::npos);
        }
    }
    EXPECT_EQ(aside, 1);
    World world(InDir(dir));
    EXPECT_EQ(Prefs::GetString("Language"), "EN");
}

TEST(Prefs, TheTemporaryOfAKilledSaveIsRemovedAndTheLastSaveKept) {
    duel::test::TempDir dir;
    auto temporary = AtomicWriteTemporary(dir.path() / "prefs.json");
    // The first round has no prefs.json, so the language reads as empty; the second has a finished
    // save and must still read VI beside the broken temporary.
    for (bool earlierSave : {false, true}) {
        if (earlierSave) {
            World world(InDir(dir));
            Prefs::SetString("Language", "VI");
            world.Frame(1.f / 60);
        }
        std::ofstream(temporary) << "{\"Language\": {\"t\": \"str";  // killed mid-write
        World world(InDir(dir));
        EXPECT_EQ(Prefs::GetString("Language"), earlierSave ? "VI" : "") << earlierSave;
        EXPECT_FALSE(std::filesystem::exists(temporary)) << earlierSave;
    }
}

}  // namespace
}  // namespace engine
