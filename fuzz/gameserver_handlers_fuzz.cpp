// The stand-in game server's request handlers on whatever three clients send,
// in process with a fresh in-memory database per input. A message the handlers
// refuse changes nothing stored; every reply can be encoded for the wire.
// Input: one line per event; the line's first byte says whose and what:
//   'a' 'b' 'c'  a JSON message from client 0, 1, 2 (the rest of the line)
//   'A' 'B' 'C'  an upload, "FILE-PATH BYTES" (no space: an upload that failed)
//   'x' 'y' 'z'  a disconnection
//   other bytes  the same nine events, by value
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/log.hpp"
#include "tools/gameserver/request_handlers.hpp"
#include "tools/gameserver/test_helpers.hpp"

namespace {
using namespace gameserver;
using nlohmann::json;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const Tuning& SharedTuning() {
    static const Tuning tuning = [] {
        auto loaded = Tuning::Load(Tuning::DefaultPath());
        if (!std::holds_alternative<Tuning>(loaded)) __builtin_trap();
        return std::get<Tuning>(loaded);
    }();
    return tuning;
}

void CheckOutcome(const Outcome& outcome) {
    for (const auto& out : outcome.toSender)
        if (auto* message = std::get_if<nlohmann::ordered_json>(&out))
            (void)message->dump(-1, ' ', false, json::error_handler_t::replace);
    for (const auto& push : outcome.pushes)
        (void)push.message.dump(-1, ' ', false, json::error_handler_t::replace);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    Store store(":memory:");
    RequestHandlers handlers(store, SharedTuning(), RequestHandlers::LanguageFromAssets,
                             [] { return std::string("2024-05-01 10:00:00"); });
    Session sessions[3];
    for (uint64_t i = 0; i < 3; ++i)
        sessions[i].connectionId = i + 1;

    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == input.npos ? input.size() : end + 1);
        if (line.empty()) continue;
        static constexpr std::string_view kEvents = "abcABCxyz";
        size_t event = kEvents.find(line[0]);
        if (event == kEvents.npos) event = static_cast<uint8_t>(line[0]) % kEvents.size();
        Session& session = sessions[event % 3];
        std::string_view rest = line.substr(1);

        Outcome outcome;
        switch (event / 3) {
            case 0: {
                json message = json::parse(rest, nullptr, false);
                if (message.is_discarded()) continue;
                std::string before = test::Digest(store.database());
                outcome = handlers.OnMessage(session, message);
                // A refused message leaves the stored data as it was.
                if (!outcome.problem.empty()) Check(test::Digest(store.database()) == before);
                break;
            }
            case 1: {
                size_t space = rest.find(' ');
                std::string_view path = rest.substr(0, space);
                if (space == rest.npos) {
                    outcome = handlers.OnUploadFailed(session, path, "no end of file");
                    break;
                }
                std::string_view bytes = rest.substr(space + 1);
                outcome = handlers.OnUpload(
                    session, path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
                break;
            }
            default:
                outcome = handlers.OnDisconnected(session);
                break;
        }
        CheckOutcome(outcome);
        if (outcome.signedInAs) Check(session.userId == outcome.signedInAs);
    }
    return 0;
}
