// Game-server transport throughput: the receive path (framing plus decoding of a
// 10 MB stream that arrives in 10240-byte reads, without the JSON parse; target at
// least 200 MB/s, counter MB_per_s), and the encoding and reading of single 1 KB
// JSON messages (counter msgs_per_s).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/resources.hpp"
#include "game/server/requests.hpp"
#include "game/server/wire.hpp"

namespace {
using namespace game::wire;

const Base64Codec& Codec() {
    static const Base64Codec codec = [] {
        auto settings = engine::Resources::ReadJson("settings/defaults.json");
        if (!settings) std::abort();
        return *Base64Codec::FromTable(settings->at("Base64Substitution").get<std::string>());
    }();
    return codec;
}

// A reply whose JSON text is exactly `size` bytes.
std::string ReplyOfSize(size_t size, char fill) {
    // The empty reply is 24 bytes, so a size of 954 gets 930 filler characters. The size must be
    // at least 24, or the subtraction wraps, and the filler must be a character that JSON writes
    // unescaped.
    std::string empty = nlohmann::json{{"Callback", 1}, {"data", ""}}.dump();
    return nlohmann::json{{"Callback", 1}, {"data", std::string(size - empty.size(), fill)}}.dump();
}

// One read of exactly 10240 bytes that ends at a terminator: eight messages, seven
// of 954 JSON bytes and one of 960 (encoded 1272 and 1280, plus terminators).
Bytes OneRead(char fill) {
    std::string read;
    for (int i = 0; i < 8; ++i)
        read += EncodeServerMessage(Codec(), ReplyOfSize(i == 7 ? 960 : 954, char(fill + i)));
    // The sizes must add up exactly: 7 x 1272 + 1280 = 10184, which leaves 56 bytes for eight
    // terminators of 7. Any change to the encoding or the terminator stops the benchmark here.
    if (read.size() != kReadSize) std::abort();
    return {read.begin(), read.end()};
}

void BM_FramingAndDecoding10MB(benchmark::State& state) {
    // 10485760 / 10240 = 1024 reads in each iteration.
    constexpr size_t kReads = (10u << 20) / kReadSize;
    std::vector<Bytes> reads;
    // Sixteen reads with different text are built before timing starts and then used in turn.
    for (size_t i = 0; i < 16; ++i)
        reads.push_back(OneRead(char('a' + i)));
    std::vector<Bytes> released;
    released.reserve(16);
    size_t decodedBytes = 0;
    for (auto _ : state) {
        // A new framer for each iteration starts with no bytes left over from the one before.
        MessageFramer framer;
        for (size_t i = 0; i < kReads; ++i) {
            // Clearing keeps the reserved capacity, so the eight messages of a read never make
            // this vector grow inside the timed loop.
            released.clear();
            framer.Append(reads[i % reads.size()], released);
            for (const Bytes& message : released) {
                // The view points into the released message without copying it, so it must be used
                // before the next clear.
                std::string_view text(reinterpret_cast<const char*>(message.data()),
                                      message.size());
                auto decoded = Codec().Decode(text);
                decodedBytes += decoded->size();
                benchmark::DoNotOptimize(decoded);
            }
        }
    }
    // Counts the encoded bytes, terminators included, not the decoded ones. A megabyte is 10^6
    // here, so one iteration is about 10.49 MB.
    double bytes = double(state.iterations()) * double(kReads * kReadSize);
    state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(bytes));
    state.SetLabel("framing + decoding, target >= 200 MB/s");
    benchmark::DoNotOptimize(decodedBytes);
}
BENCHMARK(BM_FramingAndDecoding10MB)->Unit(benchmark::kMillisecond);

// 24 values of 24 characters make 576 bytes, and their names and punctuation about 300 more. The
// exact size depends on BuildRequest, so the benchmark measures it for its label.
nlohmann::ordered_json Request1K() {
    RequestFields fields;
    for (int i = 0; i < 24; ++i)
        fields["Stone" + std::to_string(i)] = std::string(24, 'x');
    return BuildRequest(fields, "UpgrageStones");
}

void BM_Encode1KJson(benchmark::State& state) {
    nlohmann::ordered_json request = Request1K();
    size_t size = request.dump().size();
    for (auto _ : state) {
        // The dump is inside the loop on purpose, so serialising is timed with encoding while
        // building the request is not.
        std::string frame = EncodeClientMessage(Codec(), request.dump());
        benchmark::DoNotOptimize(frame);
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("JSON text of " + std::to_string(size) + " bytes, dump + encode");
}
BENCHMARK(BM_Encode1KJson);

void BM_Decode1KJson(benchmark::State& state) {
    // Encoded once, before timing. The string must outlive the span below, which only points into
    // it.
    std::string message = Codec().Encode(ReplyOfSize(1024, 'd'));
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(message.data()),
                                   message.size());
    for (auto _ : state) {
        IncomingMessage m = ReadIncoming(Codec(), bytes);
        benchmark::DoNotOptimize(m);
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("1024-byte reply, decode + parse + classify");
}
BENCHMARK(BM_Decode1KJson);

}  // namespace

BENCHMARK_MAIN();
