// Loopback load test of duel-roomserver: clients in rooms of two, each sending its
// object's state 20 times a second and a remote call twice a second; the figure is
// the relay latency from a sender's write to the other member's read (p50, p99).
// Target: p99 at most 5 ms. A sweep raises the client count until p99 passes the
// target, with the server on every core and on one thread, and reports the largest
// count that held it and the server's CPU time per relayed message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <asio.hpp>

#include "engine/net/protocol.hpp"
#include "tests/support/child_process.hpp"

namespace {
using namespace engine::net;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr double kTargetP99Ms = 5.0;
// Periods are in seconds. One client sends 20 + 2 = 22 messages a second, so 200 clients over the
// 5 s load send about 22000.
constexpr double kStatePeriod = 1.0 / 20;
constexpr double kCallPeriod = 1.0 / 2;
constexpr double kLoadSeconds = 5.0;
constexpr double kSweepLoadSeconds = 3.0;

// Sender and receiver live in this one process, so steady clock readings taken on different load
// threads can be subtracted directly.
int64_t NowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}
// Splits the time into high and low 32-bit halves so that it travels as an int32 array: 2^32 + 5
// becomes {1, 5}. A low half with its top bit set is stored as a negative number, which Unstamp
// allows for.
Value Stamp(int64_t nanos) {
    return Value(std::vector<int32_t>{static_cast<int32_t>(nanos >> 32),
                                      static_cast<int32_t>(nanos & 0xffffffff)});
}
// Joins the halves again. The low half goes through uint32_t because a negative int32 would
// otherwise be sign-extended and overwrite the high half with ones. A value of another type or
// length gives 0.
int64_t Unstamp(const Value& v) {
    const auto* parts = v.As<std::vector<int32_t>>();
    if (!parts || parts->size() != 2) return 0;
    return (static_cast<int64_t>((*parts)[0]) << 32) | static_cast<uint32_t>((*parts)[1]);
}

// The real server, started from beside this program on a free port; 0 when it
// did not start.
uint16_t StartedPort(duel::test::ChildProcess& server) {
    // Waits up to 10 s for the server's first line and takes the number after the prefix. 0 can
    // mark failure because no server listens on port 0.
    auto port = duel::test::NumberAfter(server.ReadLine(std::chrono::seconds(10)),
                                        "duel-roomserver listening on 127.0.0.1:");
    return static_cast<uint16_t>(port.value_or(0));
}

// One simulated player on a socket. Its callbacks keep a bare `this`, and its samples go to a
// vector owned by the group, so it must stay at one address while the io context runs. All its
// members are used from the group's thread alone, hence no locks.
class LoadClient {
public:
    LoadClient(asio::io_context& io, int index, std::vector<int64_t>& latencies)
        : socket_(io), index_(index), latencies_(latencies) {}

    // The connect blocks and throws on failure, which ClientGroup::SetUp turns into an error text.
    // no_delay stops TCP from holding small frames back to merge them, which would show up as
    // relay latency.
    void Connect(uint16_t port) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        socket_.set_option(tcp::no_delay(true));
        Send(Encode(msg::Hello{"load", "c" + std::to_string(index_)}));
        Read();
    }
    // Queues the framed payload and starts a write if none is running. The bytes leave when the io
    // context runs, so a Send alone does not wait for the network.
    void Send(const Bytes& payload) {
        AppendFrame(pending_, payload);
        Write();
    }
    // The stamp is the third field of the first segment, and OnMessage looks for it exactly there;
    // the two must change together. The sequence is raised before use, so the first state carries
    // 1.
    void SendState(int64_t now) {
        Bytes segments =
            EncodeArray({Value(ValueArray{Value(engine::Vec2{1, 2}), Value(-1.f), Stamp(now)})});
        Send(Encode(msg::State{ViewId(), ++sequence_, 0, RawArray{segments}}));
    }
    // The stamp is the first argument, where OnMessage reads it. The Others route leaves out the
    // sender, so a call gives one sample, from the partner.
    void SendCall(int64_t now) {
        Bytes args = EncodeArray({Stamp(now), Value(int32_t{500}), Value(true)});
        Send(Encode(msg::Rpc{ViewId(), "_TakeDamage", static_cast<uint8_t>(RpcRoute::Others), 0, 0,
                             0, RawArray{args}}));
    }
    // Depends on `actor`, which is 0 until the Joined message arrives, so it may be used only
    // after joining. Actor 2 gets view 2001.
    int ViewId() const { return actor * 1000 + 1; }

    int actor = 0;
    bool joined = false;
    bool partnerObject = false;
    // Set during Load only, so that set-up traffic adds no samples.
    bool measuring = false;
    // Due times in seconds since the start of Load, not clock times.
    double nextState = 0, nextCall = 0;

private:
    // Keeps one read outstanding: the next is started after the frames of this one are handled, so
    // buffer_ is never written while it is being parsed. A chunk may end inside a frame or hold
    // several; reader_ keeps the remainder. An error ends the chain, and the client then receives
    // nothing more.
    void Read() {
        socket_.async_read_some(asio::buffer(buffer_),
                                [this](const asio::error_code& ec, size_t n) {
                                    if (ec) return;
                                    reader_.Feed(std::span<const uint8_t>(buffer_.data(), n));
                                    Bytes frame;
                                    while (reader_.Next(frame))
                                        OnMessage(frame);
                                    Read();
                                });
    }
    void OnMessage(const Bytes& p) {
        // Taken before decoding, so the cost of parsing this message is not counted as latency.
        int64_t now = NowNanos();
        // A payload whose kind cannot be read is treated as Hello, which has no case here and so
        // is ignored.
        switch (PeekKind(p).value_or(Kind::Hello)) {
            case Kind::Joined: {
                msg::Joined m;
                if (Decode(p, m)) {
                    actor = m.self;
                    joined = true;
                }
                break;
            }
            case Kind::Instantiated:
                partnerObject = true;
                break;
            case Kind::StateEvent: {
                msg::StateEvent m;
                ValueArray segments;
                // `measuring` is tested first, which spares the decoding outside the load window.
                if (measuring && Decode(p, m) && DecodeArray(m.segments.bytes, segments) &&
                    !segments.empty())
                    if (auto* fields = segments[0].As<ValueArray>(); fields && fields->size() == 3)
                        latencies_.push_back(now - Unstamp((*fields)[2]));
                break;
            }
            case Kind::RpcEvent: {
                msg::RpcEvent m;
                ValueArray args;
                if (measuring && Decode(p, m) && DecodeArray(m.args.bytes, args) && !args.empty())
                    latencies_.push_back(now - Unstamp(args[0]));
                break;
            }
            default:
                break;
        }
    }
    // At most one write runs at a time, since overlapping async_write calls on one socket could
    // interleave their bytes. Frames queued meanwhile gather in pending_ and go out together:
    // three Sends during a write become one following write.
    void Write() {
        if (writing_ || pending_.empty()) return;
        writing_ = true;
        // The swap gives the running write a buffer that Send does not touch; appending to it
        // could move the bytes asio is still reading.
        inFlight_.swap(pending_);
        asio::async_write(socket_, asio::buffer(inFlight_),
                          [this](const asio::error_code& ec, size_t) {
                              writing_ = false;
                              inFlight_.clear();
                              // Sends what gathered during the write. After an error the chain
                              // stops, though a later Send tries again.
                              if (!ec) Write();
                          });
    }

    tcp::socket socket_;
    int index_;
    std::vector<int64_t>& latencies_;
    std::array<uint8_t, 16 * 1024> buffer_{};
    FrameReader reader_;
    Bytes pending_, inFlight_;
    bool writing_ = false;
    uint32_t sequence_ = 0;
};

// Runs the io context until `done` holds or `seconds` pass; false on time-out.
bool RunUntil(asio::io_context& io, const std::function<bool()>& done, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so work finished in the last slice still counts as
    // success. Slices of 1 ms bound how late a change is noticed.
    while (!done()) {
        if (Clock::now() > end) return false;
        io.run_for(std::chrono::milliseconds(1));
    }
    return true;
}

// User plus system CPU seconds the process has used so far.
double CpuSeconds(pid_t pid) {
    // The process must still exist when this is read; if the file cannot be read the result is 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // The pid and command name were cut off, so the first field left is number 3 of the stat line.
    // Fields 14 and 15 are user and system time in clock ticks: at 100 ticks a second, 150 + 100
    // ticks give 2.5 s.
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct LoadResult {
    std::string error;  // empty when the load ran
    std::vector<int64_t> latencies;
    uint64_t sent = 0;
    double serverCpuSeconds = 0;
    // Needs sorted, non-empty samples; with none, size() - 1 would wrap round. RunLoad sorts them
    // and reports an error when there are none. Of 1000 samples, p = 0.50 picks index 500, and the
    // min keeps p = 1 at index 999. Nanoseconds are returned as milliseconds.
    double Percentile(double p) const {
        size_t i = std::min(latencies.size() - 1,
                            static_cast<size_t>(p * static_cast<double>(latencies.size())));
        return static_cast<double>(latencies[i]) / 1e6;
    }
};

// One load thread's clients: whole rooms, set up on the thread's own io context.
class ClientGroup {
public:
    // `first` is the group's offset among all clients. It keeps client and room names distinct
    // between groups; `count` must be even, as clients i and i + 1 share a room.
    ClientGroup(int first, int count) : first_(first), count_(count) {}

    // Connects, pairs the clients into rooms and creates their objects.
    std::string SetUp(uint16_t port) {
        // Runs on a worker thread, where an escaping exception would end the whole program, so a
        // failed connect is returned as text.
        try {
            for (int i = 0; i < count_; ++i) {
                clients_.push_back(std::make_unique<LoadClient>(io_, first_ + i, latencies));
                clients_.back()->Connect(port);
            }
        } catch (const std::exception& e) {
            return std::string("connect failed: ") + e.what();
        }
        RoomSetup two;
        two.maxPlayers = 2;
        // Even clients create, odd ones join. The joins wait until every creator is in, because
        // the server could otherwise see a join before the room it names exists.
        for (int i = 0; i < count_; i += 2)
            At(i).Send(Encode(msg::CreateRoom{RoomName(i), two, {}}));
        auto creatorsIn = [&] {
            for (int i = 0; i < count_; i += 2)
                if (!At(i).joined) return false;
            return true;
        };
        if (!RunUntil(io_, creatorsIn, 30)) return "rooms were not created";
        for (int i = 1; i < count_; i += 2)
            At(i).Send(Encode(msg::JoinRoom{RoomName(i - 1), {}}));
        if (!RunUntil(
                io_, [&] { return All([](LoadClient& c) { return c.joined; }); }, 30))
            return "clients did not join";
        // Possible only now, since ViewId needs the actor number from Joined. Waiting for the
        // partner's object keeps state from being sent for an object the other side has not yet
        // met.
        for (auto& c : clients_)
            c->Send(Encode(msg::Instantiate{c->ViewId(), "Load/Body", {}, 0, 0, {}}));
        if (!RunUntil(
                io_, [&] { return All([](LoadClient& c) { return c.partnerObject; }); }, 30))
            return "objects did not reach the partners";
        return {};
    }

    // Sends for `seconds`, the senders spread over the period as independent clients
    // would be; latencies are those of messages relayed in that time.
    void Load(double seconds, int totalClients) {
        auto start = Clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        for (int i = 0; i < count_; ++i) {
            // The client's place among all clients, not just this group's, so the groups do not
            // send in step. Of 200 clients, number 50 has share 0.25: its first state is due at
            // 12.5 ms and its first call at 125 ms.
            double share = static_cast<double>(first_ + i) / static_cast<double>(totalClients);
            At(i).measuring = true;
            At(i).nextState = kStatePeriod * share;
            At(i).nextCall = kCallPeriod * share;
        }
        while (elapsed() < seconds) {
            double t = elapsed();
            for (auto& c : clients_) {
                if (t >= c->nextState) {
                    c->SendState(NowNanos());
                    // Advancing from the due time rather than from now keeps the average rate when
                    // a round runs late; a client that is behind catches up by one state per
                    // round.
                    c->nextState += kStatePeriod;
                    ++sent;
                }
                if (t >= c->nextCall) {
                    c->SendCall(NowNanos());
                    c->nextCall += kCallPeriod;
                    ++sent;
                }
            }
            // Writes and reads for the whole group happen here, on the same thread as the sending.
            // A short slice keeps both the due times and the arrival stamps close to the truth.
            io_.run_for(std::chrono::microseconds(200));
        }
        // The io context is not run after this, so messages still on their way are counted in
        // `sent` but leave no latency sample.
        for (auto& c : clients_)
            c->measuring = false;
    }

    std::vector<int64_t> latencies;
    uint64_t sent = 0;

private:
    LoadClient& At(int i) { return *clients_[static_cast<size_t>(i)]; }
    std::string RoomName(int i) const { return "load" + std::to_string(first_ + i); }
    template <typename Pred>
    bool All(Pred pred) {
        return std::all_of(clients_.begin(), clients_.end(), [&](auto& c) { return pred(*c); });
    }

    // The 1 tells asio that a single thread runs this context. It is declared before clients_ so
    // that it is destroyed after the sockets that use it.
    asio::io_context io_{1};
    int first_, count_;
    std::vector<std::unique_ptr<LoadClient>> clients_;
};

// Enough load threads that the clients, not the load program, are what is measured.
int LoadThreads(int clientCount) {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 2. One
    // thread is used per 500 clients, up to half the cores to leave room for the server: 200
    // clients get 1 thread, and 6000 on 8 cores get 4 rather than 12.
    int cores = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    return std::clamp(clientCount / 500, 1, std::max(1, cores / 2));
}

// `clientCount` clients (even) against a fresh server with `serverThreads` threads
// (0: its default, one per core).
LoadResult RunLoad(int clientCount, int serverThreads, double seconds) {
    LoadResult result;
    std::vector<std::string> args{"--port", "0", "--max-rooms", "0"};
    if (serverThreads > 0) {
        args.push_back("--threads");
        args.push_back(std::to_string(serverThreads));
    }
    duel::test::ChildProcess server("duel-roomserver", args);
    uint16_t port = StartedPort(server);
    if (port == 0) {
        result.error = "duel-roomserver could not be started from beside this program";
        return result;
    }
    int threads = LoadThreads(clientCount);
    // An odd share is rounded up to even: 2500 clients on 4 threads give 626, 626, 626 and 622. An
    // even share that was rounded down by the division can leave a small extra group, so the code
    // below counts groups, not `threads`.
    int perThread = (clientCount / threads + 1) & ~1;  // whole rooms per thread
    std::vector<std::unique_ptr<ClientGroup>> groups;
    for (int first = 0; first < clientCount; first += perThread)
        groups.push_back(
            std::make_unique<ClientGroup>(first, std::min(perThread, clientCount - first)));
    std::vector<std::string> errors(groups.size());
    double cpuBefore = 0;
    // The completion step runs once, after the last group has arrived and before any is released,
    // so set-up work stays out of the CPU figure and all groups start loading together.
    std::barrier ready(static_cast<std::ptrdiff_t>(groups.size()),
                       [&]() noexcept { cpuBefore = CpuSeconds(server.Pid()); });
    std::vector<std::thread> workers;
    for (size_t g = 0; g < groups.size(); ++g)
        workers.emplace_back([&, g] {
            // Each worker writes its own slot, so no lock is needed. A group that failed must
            // still arrive at the barrier, or the others would wait for ever; it merely skips the
            // load.
            errors[g] = groups[g]->SetUp(port);
            ready.arrive_and_wait();
            if (errors[g].empty()) groups[g]->Load(seconds, clientCount);
        });
    for (auto& w : workers)
        w.join();
    // Read while `server` is still in scope, after all workers have finished.
    result.serverCpuSeconds = CpuSeconds(server.Pid()) - cpuBefore;
    for (size_t g = 0; g < groups.size(); ++g) {
        // One failed group marks the whole run as failed; with several, the last text is kept.
        if (!errors[g].empty()) result.error = errors[g];
        result.sent += groups[g]->sent;
        auto& l = groups[g]->latencies;
        result.latencies.insert(result.latencies.end(), l.begin(), l.end());
    }
    if (result.error.empty() && result.latencies.empty()) result.error = "nothing was relayed";
    // Percentile and the maximum taken from back() both rely on this order.
    std::sort(result.latencies.begin(), result.latencies.end());
    return result;
}

void BM_RoomServerLoad(benchmark::State& state) {
    int clientCount = static_cast<int>(state.range(0));
    LoadResult load;
    for (auto _ : state)
        load = RunLoad(clientCount, 0, kLoadSeconds);
    // Must come before the percentiles, which cannot be taken from an empty sample.
    if (!load.error.empty()) return state.SkipWithError(load.error.c_str());
    state.counters["p50_ms"] = load.Percentile(0.50);
    state.counters["p99_ms"] = load.Percentile(0.99);
    state.counters["max_ms"] = static_cast<double>(load.latencies.back()) / 1e6;
    state.counters["relayed"] = static_cast<double>(load.latencies.size());
    state.counters["clients"] = clientCount;
    state.counters["target_p99_ms"] = kTargetP99Ms;
}
BENCHMARK(BM_RoomServerLoad)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Raises the client count step by step until p99 passes the target (or a step fails);
// the figure is the last count that held it. CPU per message is taken at that count
// (or at the first step when none held).
void BM_RoomServerSweep(benchmark::State& state) {
    int serverThreads = static_cast<int>(state.range(0));
    const std::vector<int> steps =
        serverThreads == 1
            ? std::vector<int>{500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 5000, 6000}
            : std::vector<int>{500,  1000,  2000,  3000,  4000,  6000,
                               8000, 10000, 12000, 14000, 16000, 18000};
    int held = 0;
    double cpuPerMessage = 0, heldP99 = 0;
    for (auto _ : state) {
        // Each step runs against its own new server, so load left from one count cannot affect the
        // next. The first error or missed target ends the sweep.
        for (int clients : steps) {
            LoadResult load = RunLoad(clients, serverThreads, kSweepLoadSeconds);
            if (!load.error.empty()) {
                std::fprintf(stderr, "  %d clients: %s\n", clients, load.error.c_str());
                break;
            }
            double p99 = load.Percentile(0.99);
            // Divides by messages sent, not by samples received: 2 s of CPU over 400000 messages
            // is 5 us each.
            double cpu = load.serverCpuSeconds * 1e6 / static_cast<double>(load.sent);
            std::fprintf(stderr, "  %d clients, %d server threads: p99 %.2f ms, %.2f us CPU/msg\n",
                         clients, serverThreads, p99, cpu);
            // Must run before `held` is updated. If 500 clients pass and 1000 miss the target, the
            // cost at 500 is kept; if 500 already miss it, `held` is still 0 and their cost is
            // reported with a count of 0.
            if (held == 0 || p99 <= kTargetP99Ms) cpuPerMessage = cpu;
            if (p99 > kTargetP99Ms) break;
            held = clients;
            heldP99 = p99;
        }
    }
    // The one-thread run gets its own counter name so that its result cannot be mistaken for the
    // default run's.
    const char* name = serverThreads == 1 ? "clients_at_5ms_1t" : "clients_at_5ms";
    state.counters[name] = held;
    state.counters["p99_ms_at_held"] = heldP99;
    state.counters["cpu_us_per_msg"] = cpuPerMessage;
    // 0 stands for the server's default, so the machine's core count is shown instead.
    state.counters["server_threads"] =
        serverThreads ? serverThreads : static_cast<int>(std::thread::hardware_concurrency());
}
BENCHMARK(BM_RoomServerSweep)
    ->ArgName("server_threads")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::fprintf(
        stderr,
        "duel-roomserver on loopback: clients in rooms of 2, state 20/s and a call 2/s each; "
        "relay latency target p99 <= %.1f ms; the sweep finds the most clients that hold it\n",
        kTargetP99Ms);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
