// A seeded match is a function of its seed and its inputs: what happened before
// it (frames, random draws, how quickly the game server answered) changes neither
// its report nor the state hash of any second. Online, clients whose copies of
// the fighters part are told at the second it happens.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/match_hash.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "nlohmann/json.hpp"
#include "tests/support/duel_cluster.hpp"
#include "tests/support/online_match.hpp"
#include "tests/support/test_support.hpp"

namespace {

using engine::World;
using nlohmann::json;

constexpr uint64_t kSeed = 7;
constexpr int kMatchFrameLimit = 60 * 60 * 10;

// An autoplay bot match in this process after `framesBefore` frames (with as
// many random draws) of something else; its report.
json BotMatchReport(int framesBefore) {
    duel::test::TempDir dir;
    game::Library::Reset();
    game::DevLaunch& launch = game::DevLaunch::Current();
    launch = {};
    launch.autoplay = true;
    launch.seed = kSeed;
    launch.report = (dir.path() / "report.json").string();
    json report;
    {
        engine::WorldOptions options;
        options.seed = kSeed;
        options.dataDir = dir.str();
        World world(options);
        world.Get<engine::Input>();
        for (int i = 0; i < framesBefore; ++i) {
            world.random().Value();
            world.Frame(1.f / 60.f);
        }
        world.LoadScene("Bot");
        world.FlushSceneLoads();
        for (int i = 0; i < kMatchFrameLimit && !world.QuitRequested(); ++i)
            world.Frame(1.f / 60.f);
        EXPECT_TRUE(world.QuitRequested()) << "the match ended";
        std::ifstream in(launch.report);
        report = json::parse(in, nullptr, false);
    }
    launch = {};
    game::Library::Reset();
    return report;
}

TEST(MatchDeterminism, WhatCameBeforeTheMatchChangesNothingInIt) {
    json plain = BotMatchReport(0);
    ASSERT_TRUE(plain.is_object());
    ASSERT_TRUE(plain["hashes"].is_array());
    // One hash per second of game time until the decision (slow motions stretch it).
    int frames = plain["frames"].get<int>();
    EXPECT_GE(plain["hashes"].size(), static_cast<size_t>(frames / 60 / 2));
    EXPECT_LE(plain["hashes"].size(), static_cast<size_t>(frames / 60 + 1));
    EXPECT_EQ(plain["desyncs"], 0);
    for (int before : {1, 37, 200}) {
        SCOPED_TRACE(before);
        EXPECT_EQ(BotMatchReport(before), plain);
    }
}

// The same signed-in bot match with a game server that answers at once and with
// one that holds every reply back 300 ms.
std::optional<json> SignedInReport(const std::vector<std::string>& serverArgs) {
    duel::test::DuelCluster cluster({.gameServerArgs = serverArgs});
    if (!cluster.Started()) return std::nullopt;
    auto& client = cluster.Launch("solo",
                                  {"--scene", "Bot", "--user", "steady", "--character",
                                   "SwordMaster", "--autoplay", "--seed", std::to_string(kSeed)},
                                  true);
    cluster.WaitAll(std::chrono::minutes(4));
    std::optional<json> report = client.Report();
    if (!report) ADD_FAILURE() << client.Log();
    return report;
}

TEST(MatchDeterminism, ASignedInMatchDoesNotDependOnHowFastTheServerAnswers) {
    std::optional<json> quick = SignedInReport({});
    std::optional<json> slow = SignedInReport({"--reply-delay-ms", "300"});
    ASSERT_TRUE(quick && slow);
    EXPECT_FALSE((*quick)["hashes"].empty());
    EXPECT_EQ((*slow)["hashes"], (*quick)["hashes"]);
    EXPECT_EQ(*slow, *quick);
}

// --- replays

using duel::test::ChildProcess;

struct ReplayRun {
    std::optional<int> exit;
    std::optional<json> report;
    std::string log;
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `duel --headless --replay FILE`, without any server.
ReplayRun Replay(const duel::test::TempDir& dir, const std::string& name,
                 const std::string& replayText) {
    std::filesystem::path file = dir.path() / (name + ".replay.json");
    std::filesystem::path report = dir.path() / (name + ".report.json");
    std::filesystem::path log = dir.path() / (name + ".log");
    std::ofstream(file) << replayText;
    ChildProcess duel("duel",
                      {"--headless", "--replay", file.string(), "--report", report.string(),
                       "--data-dir", (dir.path() / name).string()},
                      {.stdoutFile = log, .stderrFile = log});
    ReplayRun run;
    run.exit = duel.WaitExit(std::chrono::minutes(3));
    run.log = ReadText(log);
    if (std::filesystem::exists(report)) run.report = json::parse(ReadText(report), nullptr, false);
    return run;
}

// J, the combo attack, is the sixth of the keys a replay records.
constexpr unsigned kJ = 1u << 5;

// The first press of J: the player's first attack of the match, which nothing
// can have stopped from starting yet.
std::optional<size_t> FirstAttackPress(const json& keys) {
    for (size_t f = 1; f < keys.size(); ++f)
        if ((keys[f].get<unsigned>() & kJ) && !(keys[f - 1].get<unsigned>() & kJ)) return f;
    return std::nullopt;
}

class MatchReplayTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        duel::test::DuelCluster cluster;
        ASSERT_TRUE(cluster.Started());
        std::filesystem::path file = cluster.dir() / "match.replay.json";
        auto& client = cluster.Launch("solo",
                                      {"--scene", "Bot", "--user", "recorder", "--autoplay",
                                       "--seed", std::to_string(kSeed), "--record", file.string()},
                                      true);
        cluster.WaitAll(std::chrono::minutes(4));
        std::optional<json> report = client.Report();
        ASSERT_TRUE(report) << client.Log();
        recorded_ = *report;
        replayText_ = ReadText(file);
    }
    static inline json recorded_;
    static inline std::string replayText_;
    duel::test::TempDir dir_;
};

TEST_F(MatchReplayTest, AReplayPlaysTheRecordedMatchWithoutAnyServer) {
    ASSERT_FALSE(replayText_.empty());
    json replay = json::parse(replayText_);
    EXPECT_EQ(replay["version"], 1);
    EXPECT_EQ(replay["replies"].size(), 1u) << "the own fighter's set-up";
    EXPECT_EQ(replay["report"], recorded_);
    ReplayRun run = Replay(dir_, "same", replayText_);
    EXPECT_EQ(run.exit, 0) << run.log;
    ASSERT_TRUE(run.report) << run.log;
    EXPECT_EQ(*run.report, recorded_);
}

TEST_F(MatchReplayTest, ChangingOneKeyPressPartsTheMatchAtThatSecond) {
    json replay = json::parse(replayText_);
    std::optional<size_t> frame = FirstAttackPress(replay["keys"]);
    ASSERT_TRUE(frame) << "the player attacks somewhere";
    // The press is taken out: J stays up for as long as it was held.
    for (size_t f = *frame; f < replay["keys"].size() && (replay["keys"][f].get<unsigned>() & kJ);
         ++f)
        replay["keys"][f] = replay["keys"][f].get<unsigned>() & ~kJ;
    ReplayRun run = Replay(dir_, "edited", replay.dump());
    ASSERT_TRUE(run.report) << run.log;
    // Key frame f is frame f + 1 of the match: the first second hashed from then on
    // (slow motion and frozen time make seconds of game time longer than 60 frames).
    const json& hashFrames = replay["hash_frames"];
    int second = 0;
    while (second < static_cast<int>(hashFrames.size()) &&
           hashFrames[second].get<int64_t>() < static_cast<int64_t>(*frame + 1))
        ++second;
    ++second;
    EXPECT_EQ(run.report->value("diverged_at", 0), second);
    EXPECT_NE((*run.report)["hashes"], recorded_["hashes"]);
}

TEST_F(MatchReplayTest, ACutOrForeignReplayIsRefused) {
    json foreign = json::parse(replayText_);
    foreign["version"] = 2;
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {{"cut", replayText_.substr(0, replayText_.size() / 2), "not a readable replay"},
                 {"foreign", foreign.dump(), "format version 2"},
                 {"other", R"({"hello": 1})", "not a readable replay"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayRun run = Replay(dir_, c.name, c.text);
        EXPECT_EQ(run.exit, 2);
        EXPECT_NE(run.log.find(c.says), std::string::npos) << run.log;
        EXPECT_FALSE(run.report);
    }
}

// --- online: the clients compare their copies every second

double MatchClock(World& world) {
    return world.Now();
}

bool Fighting(World&) {
    return game::NetworkGP::instance && game::NetworkGP::instance->StartMatch;
}

std::optional<int> FirstDesync(World&) {
    return game::MatchHash::instance ? game::MatchHash::instance->FirstDesyncSecond()
                                     : std::nullopt;
}

int Desyncs(World&) {
    return game::MatchHash::instance ? game::MatchHash::instance->Desyncs() : -1;
}

TEST(MatchDesync, ClientsThatAgreeReportNoDesync) {
    auto net = duel::test::StartOnlineMatch(2);
    ASSERT_TRUE(net);
    ASSERT_TRUE(duel::test::StepUntilEveryResultShown(*net));
    for (int i = 0; i < net->Size(); ++i)
        EXPECT_EQ(net->Get(i, Desyncs), 0) << "client " << i;
}

TEST(MatchDesync, AClientWhoseCopyWasChangedIsFoundAtThatSecond) {
    auto net = duel::test::StartOnlineMatch(2);
    ASSERT_TRUE(net);
    ASSERT_TRUE(
        net->StepUntil([&] { return net->Get(0, Fighting) && net->Get(1, Fighting); }, 60 * 60));
    // Client 1 alone loses health from its copy of client 0's fighter, a little
    // after a whole second of its clock.
    double at = std::floor(net->Get(1, MatchClock)) + 1.2;
    ASSERT_TRUE(net->StepUntil([&] { return net->Get(1, MatchClock) >= at; }, 600));
    int second = static_cast<int>(std::ceil(at));
    net->Run(1, [](World& world) {
        for (game::Controller* c : world.FindObjectsOfType<game::Controller>())
            if (!c->IsMine() && c->hm) c->hm->CurrentHealth -= 1234;
    });
    ASSERT_TRUE(net->StepUntil([&] { return net->Get(0, FirstDesync).has_value(); }, 60 * 5));
    EXPECT_EQ(net->Get(0, FirstDesync), second) << "client 0 sees client 1's copy part";
    std::optional<int> other = net->Get(1, FirstDesync);
    EXPECT_TRUE(!other || *other >= second);
}

}  // namespace
