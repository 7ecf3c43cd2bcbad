// Load on duel-gameserver: 500 clients on loopback, each sending 20 requests a
// second for 10 s, open loop (a request leaves on time whether or not the last
// reply is in). The server runs as its own process, as in play. Replies are timed
// for every request that has one (7 of every 8; the eighth is a presence change).
// Target: p99 reply time at most 10 ms and no lost reply (counters p99_ms, lost).
// The database lives below TMPDIR; TMPDIR=/dev/shm takes the disk out of the figure.
// BM_MatchReportCommits compares the store's commit rate with and without a sync
// at every commit (counter msgs_per_s).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "engine/core/resources.hpp"
#include "game/server/requests.hpp"
#include "game/server/wire.hpp"
#include "tests/support/child_process.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace wire = game::wire;

constexpr int kClients = 500;
constexpr int kRequestsPerSecond = 20;
constexpr auto kDuration = 10s;
constexpr auto kGrace = 2s;  // replies still in flight when sending stops
constexpr int kClientThreads = 2;

void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The server's thread count; DUEL_BENCH_SERVER_THREADS compares others.
const char* ServerThreads() {
    const char* threads = std::getenv("DUEL_BENCH_SERVER_THREADS");
    return threads ? threads : "1";
}

// Processor time a process has used so far, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 0; i < 13; ++i)
        stat >> field;  // up to utime
    long user = 0, system = 0;
    stat >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

struct Tally {
    std::vector<double> latenciesMs;
    uint64_t sent = 0;
    uint64_t bad = 0;  // answered with something other than a reply (an error)
};

// One player: signs up, picks a character, then asks on a fixed beat.
class BenchClient : public std::enable_shared_from_this<BenchClient> {
public:
    BenchClient(asio::io_context& io, const wire::Base64Codec& codec, int index, Tally& tally)
        : socket_(io), timer_(io), codec_(codec), index_(index), tally_(tally) {}

    void Start(int port, Clock::time_point begin, Clock::time_point end) {
        begin_ = begin;
        end_ = end;
        asio::error_code ec;
        socket_.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)}, ec);
        socket_.set_option(asio::ip::tcp::no_delay(true), ec);
        std::string name = "Bench" + std::to_string(index_);
        SendSetup(
            wire::BuildRequest({{"EmailOrID", "bench-" + name}, {"UserName", name}}, "CreateUser"));
        SendSetup(wire::BuildRequest({{"Name", index_ % 2 ? "Shadow" : "SwordMaster"}},
                                     "ChooseCharacter"));
        Read();
        // Spread the clients over the first beat so they do not all fire at once.
        next_ = begin_ + std::chrono::microseconds(index_ * 50000 / kClients);
        Schedule();
    }

private:
    void SendSetup(nlohmann::ordered_json request) {
        request["Callback"] = 1;
        ++setupReplies_;
        Write(wire::EncodeClientMessage(codec_, request.dump()));
    }

    void Schedule() {
        if (next_ >= end_) return;
        timer_.expires_at(next_);
        timer_.async_wait([self = shared_from_this()](asio::error_code ec) {
            if (ec) return;
            self->SendMeasured();
            self->next_ += std::chrono::microseconds(1000000 / kRequestsPerSecond);
            self->Schedule();
        });
    }

    // Of every eight requests: one presence change (a write, which has no reply),
    // two sign-ins (the whole profile) and five fighter lookups.
    void SendMeasured() {
        ++beat_;
        if (beat_ % 8 == 0) {
            auto presence = wire::BuildPresence(beat_ % 16 == 0 ? "Busy" : "Online");
            Write(wire::EncodeClientMessage(codec_, presence.dump()));
            return;
        }
        auto request = beat_ % 4 == 2
                           ? wire::BuildRequest(
                                 {{"EmailOrID", "bench-Bench" + std::to_string(index_)}}, "GetUser")
                           : wire::BuildRequest(nullptr, "GetCurrentCharacter");
        request["Callback"] = 1;
        pending_.push_back(Clock::now());
        ++tally_.sent;
        Write(wire::EncodeClientMessage(codec_, request.dump()));
    }

    void Write(std::string bytes) {
        out_.push_back(std::move(bytes));
        if (out_.size() == 1) WriteFront();
    }
    void WriteFront() {
        asio::async_write(socket_, asio::buffer(out_.front()),
                          [self = shared_from_this()](asio::error_code ec, size_t) {
                              if (ec) return;
                              self->out_.pop_front();
                              if (!self->out_.empty()) self->WriteFront();
                          });
    }

    void Read() {
        socket_.async_read_some(
            asio::buffer(buffer_), [self = shared_from_this()](asio::error_code ec, size_t n) {
                if (ec) return;
                std::vector<wire::Bytes> messages;
                self->framer_.Append(std::span(self->buffer_.data(), n), messages);
                for (const auto& m : messages)
                    self->OnMessage(m);
                self->Read();
            });
    }

    void OnMessage(const wire::Bytes& message) {
        auto kind = wire::ReadIncoming(codec_, message).kind;
        if (setupReplies_ > 0) {
            --setupReplies_;
            return;
        }
        if (pending_.empty()) return;
        // Answers come in order: each one, reply or error, belongs to the oldest request.
        if (kind == wire::IncomingMessage::Kind::Reply)
            tally_.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - pending_.front()).count());
        else
            ++tally_.bad;
        pending_.pop_front();
    }

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    const wire::Base64Codec& codec_;
    int index_;
    Tally& tally_;
    wire::MessageFramer framer_;
    std::array<uint8_t, wire::kReadSize> buffer_{};
    std::deque<std::string> out_;
    std::deque<Clock::time_point> pending_;
    Clock::time_point begin_, end_, next_;
    int setupReplies_ = 0;
    int beat_ = 0;
};

void BM_GameServerLoad(benchmark::State& state) {
    RaiseFileLimit();
    auto table = engine::Resources::ReadJson("settings/defaults.json")->at("Base64Substitution");
    auto codec = *wire::Base64Codec::FromTable(table.get<std::string>());
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_gameserver_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    for (auto _ : state) {
        duel::test::GameServerProcess server(dir, {"--threads", ServerThreads()});
        if (server.Port() <= 0) {
            state.SkipWithError(
                "duel-gameserver did not start (is it built next to this program?)");
            break;
        }
        std::vector<std::unique_ptr<asio::io_context>> ios;
        std::vector<Tally> tallies(kClientThreads);
        for (int t = 0; t < kClientThreads; ++t)
            ios.push_back(std::make_unique<asio::io_context>());
        auto begin = Clock::now() + 2s;  // sign-ups first
        auto end = begin + kDuration;
        for (int i = 0; i < kClients; ++i) {
            int t = i % kClientThreads;
            std::make_shared<BenchClient>(*ios[t], codec, i, tallies[t])
                ->Start(server.Port(), begin, end);
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < kClientThreads; ++t)
            threads.emplace_back([&, t] { ios[t]->run_until(end + kGrace); });
        for (auto& thread : threads)
            thread.join();
        double serverCpu = CpuSeconds(server.process().Pid());

        std::vector<double> all;
        uint64_t sent = 0, bad = 0;
        for (auto& tally : tallies) {
            all.insert(all.end(), tally.latenciesMs.begin(), tally.latenciesMs.end());
            sent += tally.sent;
            bad += tally.bad;
        }
        std::sort(all.begin(), all.end());
        auto at = [&](double q) {
            return all.empty() ? 0.0 : all[size_t(q * double(all.size() - 1))];
        };
        state.counters["p99_ms"] = at(0.99);
        state.counters["p50_ms"] = at(0.50);
        state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
        state.counters["requests"] = double(sent);           // the timed ones
        state.counters["lost"] = double(sent - all.size());  // unanswered or refused
        state.counters["errors"] = double(bad);
        state.counters["server_cpu_s"] = serverCpu;
        state.SetLabel("target: p99_ms <= 10, lost == 0");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GameServerLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What commits cost on a database file below TMPDIR, one transaction per message as
// the server handles them: a presence change (an ordinary message) and an end-of-match
// report (presence in, result, presence out), which commits with the log synced. The
// connection runs NORMAL as the server's does, or FULL for every commit as a
// comparison.
void BM_MessageCommits(benchmark::State& state) {
    auto connection = state.range(0) ? gameserver::SyncMode::Full : gameserver::SyncMode::Normal;
    bool matchReport = state.range(1) != 0;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_commits_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        gameserver::Store store((dir / "commits.db").string(), connection);
        const char* now = "2024-05-01 10:00:00";
        int64_t player = *store.CreateAccount({"bench-1", "Bench", 0, 0, true, false}, now);
        bool busy = false;
        for (auto _ : state) {
            if (matchReport) {
                gameserver::Transaction tx(store.database(), gameserver::SyncMode::Full);
                store.SetPresence(player, gameserver::Presence::InGame, now);
                store.ApplyMatchResult(player, {10, 20, 30, 1, 0});
                store.SetPresence(player, gameserver::Presence::Online, now);
                tx.Commit();
            } else {
                gameserver::Transaction tx(store.database());
                busy = !busy;
                store.SetPresence(
                    player, busy ? gameserver::Presence::Busy : gameserver::Presence::Online, now);
                tx.Commit();
            }
        }
        state.counters["msgs_per_s"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
    std::filesystem::remove_all(dir);
    state.SetLabel(std::string(matchReport ? "match report" : "presence change") +
                   (connection == gameserver::SyncMode::Full
                        ? ", connection FULL (for comparison)"
                        : ", connection NORMAL (the server's)"));
}
BENCHMARK(BM_MessageCommits)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"full_connection", "match_report"})
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
