// The game-server receive path on arbitrary bytes: the first byte chooses the size
// of the reads the rest arrives in; the stream is framed, and every released
// message is decoded and read as the main thread would. Also checks that the
// substituted Base64 round-trips the input and that upload headers parse safely.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/resources.hpp"
#include "game/server/wire.hpp"

namespace {
using namespace game::wire;

const Base64Codec& Codec() {
    static const Base64Codec codec = [] {
        auto settings = engine::Resources::ReadJson("settings/defaults.json");
        auto codec = Base64Codec::FromTable(settings->at("Base64Substitution").get<std::string>());
        if (!codec) std::abort();
        return *codec;
    }();
    return codec;
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void ReadMessage(std::span<const uint8_t> message) {
    IncomingMessage m = ReadIncoming(Codec(), message);
    if (m.kind == IncomingMessage::Kind::File) Check(m.file.bytes.size() < message.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t readSize = 1 + data[0] % 97;
    std::span<const uint8_t> stream(data + 1, size - 1);

    // A small cap, so that held bytes past it are reached too.
    MessageFramer framer(kServerTerminator, 2048);
    std::vector<Bytes> messages;
    for (size_t at = 0; at < stream.size(); at += readSize) {
        auto read = stream.subspan(at, std::min(readSize, stream.size() - at));
        if (framer.Append(read, messages) == MessageFramer::Result::Overflow) break;
    }
    for (const Bytes& message : messages)
        ReadMessage(message);
    ReadMessage(stream);

    std::string text(stream.begin(), stream.end());
    auto decoded = Codec().Decode(Codec().Encode(text));
    Check(decoded && *decoded == text);

    if (auto header = ParseFileUploadHeader(stream)) Check(header->dataOffset <= stream.size());
    return 0;
}
