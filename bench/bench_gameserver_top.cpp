// The leaderboard request of duel-gameserver with 100 000 accounts in its
// database: the top 50 and the caller's own place, asked by callers spread over
// the whole board, timed through the request handlers (the store's queries and
// the reply's JSON; no socket). Target: p99 at most 20 ms (counter p99_ms).
// Arg 1 is the server as it ships; arg 0 drops the ordering index, for the
// comparison it is about.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tools/gameserver/request_handlers.hpp"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kAccounts = 100000;
// Without the index every ask sorts the whole table: fewer of those are timed.
constexpr int kCallersIndexed = 2000;
constexpr int kCallersPlain = 100;

std::filesystem::path DatabasePath(bool indexed) {
    auto dir = std::filesystem::temp_directory_path() / "duel-bench-top";
    std::filesystem::create_directories(dir);
    return dir / (indexed ? "indexed.db" : "plain.db");
}

// Accounts with points and experience drawn so that many share their points.
void Fill(gameserver::Store& store) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> points(0, 2600), exp(0, 200000), wins(0, 500);
    gameserver::Transaction tx(store.database());
    for (int i = 0; i < kAccounts; ++i) {
        int64_t id = gameserver::Store::kFirstUserId + i;
        std::string name = "Player" + std::to_string(i);
        store.database().Execute(
            "INSERT INTO accounts (user_id, outside_id, nickname, rank_points, exp, wins, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, '2026-01-01 00:00:00')",
            id, "bench-" + name, name, points(random), exp(random), wins(random));
    }
    tx.Commit();
}

void BM_GetTop(benchmark::State& state) {
    bool indexed = state.range(0) != 0;
    auto path = DatabasePath(indexed);
    std::filesystem::remove(path);
    std::vector<double> latenciesMs;
    {
        gameserver::Store store(path.string(), gameserver::SyncMode::Normal);
        Fill(store);
        if (!indexed) store.database().ExecScript("DROP INDEX accounts_top");
        gameserver::Tuning tuning;
        gameserver::RequestHandlers handlers(store, tuning, nullptr);
        std::mt19937_64 random(11);
        std::uniform_int_distribution<int64_t> caller(0, kAccounts - 1);
        const nlohmann::json request{
            {"method", "GetTop"}, {"content", R"({"Type": 0})"}, {"Callback", 1}};
        for (auto _ : state) {
            for (int i = 0; i < (indexed ? kCallersIndexed : kCallersPlain); ++i) {
                gameserver::Session session;
                session.userId = gameserver::Store::kFirstUserId + caller(random);
                auto begin = Clock::now();
                gameserver::Outcome outcome = handlers.OnMessage(session, request);
                latenciesMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                if (!outcome.problem.empty()) state.SkipWithError(outcome.problem.c_str());
                benchmark::DoNotOptimize(outcome);
            }
        }
    }
    std::filesystem::remove_all(path.parent_path());
    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto at = [&](double q) {
        return latenciesMs.empty() ? 0.0 : latenciesMs[size_t(q * double(latenciesMs.size() - 1))];
    };
    state.counters["p99_ms"] = at(0.99);
    state.counters["p50_ms"] = at(0.50);
    state.counters["max_ms"] = latenciesMs.empty() ? 0.0 : latenciesMs.back();
    state.counters["accounts"] = kAccounts;
}
BENCHMARK(BM_GetTop)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
