// duel-roomserver: the room service's hub behind a TCP listener, for local play,
// development and tests. Listens on 127.0.0.1 unless told otherwise; SIGINT and
// SIGTERM stop it cleanly. Prints the address it listens on once it does, so a
// caller that asked for port 0 learns the port.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/net/room_server.hpp"

namespace {
constexpr const char* kUsage =
    "usage: duel-roomserver [--port N] [--max-users N] [--address ADDR]\n"
    "  --port N       TCP port (default 7600; 0 picks a free one)\n"
    "  --max-users N  connected users allowed at once (default 0: no limit)\n"
    "  --address ADDR address to listen on (default 127.0.0.1)\n";

bool ParseInt(std::string_view text, long min, long max, long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}
}  // namespace

int main(int argc, char** argv) {
    engine::net::RoomServerOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "duel-roomserver: %s needs a value\n%s", argv[i], kUsage);
            return 2;
        }
        std::string_view value = argv[++i];
        long n = 0;
        if (arg == "--port" && ParseInt(value, 0, 65535, n)) {
            options.port = static_cast<uint16_t>(n);
        } else if (arg == "--max-users" && ParseInt(value, 0, 1000000, n)) {
            options.maxUsers = static_cast<int>(n);
        } else if (arg == "--address") {
            options.address = std::string(value);
        } else {
            std::fprintf(stderr, "duel-roomserver: bad option %s %s\n%s", argv[i - 1],
                         std::string(value).c_str(), kUsage);
            return 2;
        }
    }

    engine::net::RoomServer server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "duel-roomserver: %s\n", error.c_str());
        return 1;
    }
    server.StopOnSignals();
    std::printf("duel-roomserver listening on %s:%u\n", options.address.c_str(), server.Port());
    std::fflush(stdout);
    server.Run();

    const auto& stats = server.Stats();
    std::fprintf(stderr,
                 "duel-roomserver stopped: %llu messages received, %llu delivered, %llu dropped, "
                 "%llu framing errors\n",
                 static_cast<unsigned long long>(stats.received),
                 static_cast<unsigned long long>(stats.delivered),
                 static_cast<unsigned long long>(stats.TotalDropped()),
                 static_cast<unsigned long long>(server.FramingErrors()));
    return 0;
}
