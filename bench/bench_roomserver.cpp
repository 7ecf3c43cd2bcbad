// Loopback load test of duel-roomserver: 200 clients in rooms of two, each sending
// its object's state 20 times a second and a remote call twice a second; the figure
// is the relay latency from a sender's write to the other member's read (p50, p99).
// Target: p99 at most 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

#include "engine/net/protocol.hpp"
#include "tests/support/child_process.hpp"

namespace {
using namespace engine::net;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr double kTargetP99Ms = 5.0;
constexpr double kStatePeriod = 1.0 / 20;
constexpr double kCallPeriod = 1.0 / 2;
constexpr double kLoadSeconds = 5.0;

int64_t NowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}
Value Stamp(int64_t nanos) {
    return Value(std::vector<int32_t>{static_cast<int32_t>(nanos >> 32),
                                      static_cast<int32_t>(nanos & 0xffffffff)});
}
int64_t Unstamp(const Value& v) {
    const auto* parts = v.As<std::vector<int32_t>>();
    if (!parts || parts->size() != 2) return 0;
    return (static_cast<int64_t>((*parts)[0]) << 32) | static_cast<uint32_t>((*parts)[1]);
}

// The real server, started from beside this program on a free port; 0 when it
// did not start.
uint16_t StartedPort(duel::test::ChildProcess& server) {
    auto port = duel::test::NumberAfter(server.ReadLine(std::chrono::seconds(10)),
                                        "duel-roomserver listening on 127.0.0.1:");
    return static_cast<uint16_t>(port.value_or(0));
}

class LoadClient {
public:
    LoadClient(asio::io_context& io, int index, std::vector<int64_t>& latencies)
        : socket_(io), index_(index), latencies_(latencies) {}

    void Connect(uint16_t port) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        socket_.set_option(tcp::no_delay(true));
        Send(Encode(msg::Hello{"load", "c" + std::to_string(index_)}));
        Read();
    }
    void Send(const Bytes& payload) {
        AppendFrame(pending_, payload);
        Write();
    }
    void SendState(int64_t now) {
        Bytes segments =
            EncodeArray({Value(ValueArray{Value(engine::Vec2{1, 2}), Value(-1.f), Stamp(now)})});
        Send(Encode(msg::State{ViewId(), ++sequence_, 0, RawArray{segments}}));
    }
    void SendCall(int64_t now) {
        Bytes args = EncodeArray({Stamp(now), Value(int32_t{500}), Value(true)});
        Send(Encode(msg::Rpc{ViewId(), "_TakeDamage", static_cast<uint8_t>(RpcRoute::Others), 0, 0,
                             0, RawArray{args}}));
    }
    int ViewId() const { return actor * 1000 + 1; }

    int actor = 0;
    bool joined = false;
    bool partnerObject = false;
    bool measuring = false;
    double nextState = 0, nextCall = 0;

private:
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
        int64_t now = NowNanos();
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
    void Write() {
        if (writing_ || pending_.empty()) return;
        writing_ = true;
        inFlight_.swap(pending_);
        asio::async_write(socket_, asio::buffer(inFlight_),
                          [this](const asio::error_code& ec, size_t) {
                              writing_ = false;
                              inFlight_.clear();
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
    while (!done()) {
        if (Clock::now() > end) return false;
        io.run_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_RoomServerLoad(benchmark::State& state) {
    int clientCount = static_cast<int>(state.range(0));
    duel::test::ChildProcess server("duel-roomserver", {"--port", "0"});
    uint16_t port = StartedPort(server);
    if (port == 0) {
        state.SkipWithError("duel-roomserver could not be started from beside this program");
        return;
    }
    std::vector<int64_t> latencies;
    latencies.reserve(static_cast<size_t>(clientCount * 25 * kLoadSeconds));
    for (auto _ : state) {
        asio::io_context io;
        std::vector<std::unique_ptr<LoadClient>> clients;
        for (int i = 0; i < clientCount; ++i) {
            clients.push_back(std::make_unique<LoadClient>(io, i, latencies));
            clients.back()->Connect(port);
        }
        RoomSetup two;
        two.maxPlayers = 2;
        for (int i = 0; i < clientCount; i += 2)
            clients[static_cast<size_t>(i)]->Send(
                Encode(msg::CreateRoom{"load" + std::to_string(i), two, {}}));
        auto all = [&](auto pred) {
            return std::all_of(clients.begin(), clients.end(), [&](auto& c) { return pred(*c); });
        };
        auto creatorsIn = [&] {
            for (size_t i = 0; i < clients.size(); i += 2)
                if (!clients[i]->joined) return false;
            return true;
        };
        if (!RunUntil(io, creatorsIn, 10)) {
            state.SkipWithError("rooms were not created");
            return;
        }
        for (int i = 1; i < clientCount; i += 2)
            clients[static_cast<size_t>(i)]->Send(
                Encode(msg::JoinRoom{"load" + std::to_string(i - 1), {}}));
        if (!RunUntil(
                io, [&] { return all([](LoadClient& c) { return c.joined; }); }, 10)) {
            state.SkipWithError("clients did not join");
            return;
        }
        for (auto& c : clients)
            c->Send(Encode(msg::Instantiate{c->ViewId(), "Load/Body", {}, 0, 0, {}}));
        if (!RunUntil(
                io, [&] { return all([](LoadClient& c) { return c.partnerObject; }); }, 10)) {
            state.SkipWithError("objects did not reach the partners");
            return;
        }

        // Spread the senders over the period, as independent clients would be.
        auto start = Clock::now();
        auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        for (size_t i = 0; i < clients.size(); ++i) {
            clients[i]->measuring = true;
            clients[i]->nextState =
                kStatePeriod * static_cast<double>(i) / static_cast<double>(clients.size());
            clients[i]->nextCall =
                kCallPeriod * static_cast<double>(i) / static_cast<double>(clients.size());
        }
        while (seconds() < kLoadSeconds) {
            double t = seconds();
            for (auto& c : clients) {
                if (t >= c->nextState) {
                    c->SendState(NowNanos());
                    c->nextState += kStatePeriod;
                }
                if (t >= c->nextCall) {
                    c->SendCall(NowNanos());
                    c->nextCall += kCallPeriod;
                }
            }
            io.run_for(std::chrono::microseconds(200));
        }
        for (auto& c : clients)
            c->measuring = false;
    }
    if (latencies.empty()) {
        state.SkipWithError("nothing was relayed");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        size_t i = std::min(latencies.size() - 1,
                            static_cast<size_t>(p * static_cast<double>(latencies.size())));
        return static_cast<double>(latencies[i]) / 1e6;
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = static_cast<double>(latencies.back()) / 1e6;
    state.counters["relayed"] = static_cast<double>(latencies.size());
    state.counters["clients"] = clientCount;
    state.counters["target_p99_ms"] = kTargetP99Ms;
}
BENCHMARK(BM_RoomServerLoad)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::fprintf(
        stderr,
        "duel-roomserver on loopback: clients in rooms of 2, state 20/s and a call 2/s each, "
        "for %.0f s; relay latency target p99 <= %.1f ms\n",
        kLoadSeconds, kTargetP99Ms);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
