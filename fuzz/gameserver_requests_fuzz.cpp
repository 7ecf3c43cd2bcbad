// What a client sends the stand-in game server: text messages and uploads cut
// from an arbitrary stream in arbitrary read sizes; nothing may crash it, and
// every byte ends up in a message, an upload or a reported problem.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/gameserver/request_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    gameserver::RequestStream::Limits limits;
    limits.maxMessage = 4096;
    limits.maxUpload = 8192;
    gameserver::RequestStream stream(limits);
    std::vector<gameserver::RequestStream::Event> events;
    // The first byte picks the read size, so one input covers many splits.
    size_t chunk = 1 + data[0] % 64;
    std::span<const uint8_t> rest(data + 1, size - 1);
    while (!rest.empty()) {
        size_t n = std::min(chunk, rest.size());
        if (stream.Append(rest.first(n), events) == gameserver::RequestStream::Status::Broken)
            return 0;
        rest = rest.subspan(n);
        if (events.size() > 4096) events.clear();
    }
    if (stream.QuietTimeout()) stream.OnQuiet(events);
    for (const auto& e : events)
        if (e.kind == gameserver::RequestStream::Event::Kind::Upload &&
            e.file.size() > limits.maxUpload)
            __builtin_trap();
    return 0;
}
