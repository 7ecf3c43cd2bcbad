// duel-roomserver: the room service's hub behind a TCP listener, for local play,
// development and tests. Listens on 127.0.0.1 unless told otherwise; SIGINT and
// SIGTERM stop it cleanly. Prints the address it listens on once it does, so a
// caller that asked for port 0 learns the port.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/net/room_server.hpp"

namespace {
// The defaults quoted here are only text. Parsing touches just the options that are given, and the
// rest keep what RoomServerOptions starts with, so a changed default has to be changed here too.
constexpr const char* kUsage =
    "usage: duel-roomserver [options]\n"
    "  --port N                 TCP port (default 7600; 0 picks a free one)\n"
    "  --threads N              I/O threads (default: one per core)\n"
    "  --max-users N            connected users allowed at once (default 0: no limit)\n"
    "  --address ADDR           address to listen on (default 127.0.0.1)\n"
    "  --max-rooms N            rooms at once (default 1000; 0: no limit)\n"
    "  --max-players-per-room N players in one room, whatever it asks for (default 32)\n"
    "  --room-cache-kb N        buffered calls and creations kept per room (default 2048)\n"
    "  --backlog-kb N           live messages waiting for one reader (default 8192)\n"
    "  --memory-budget-mb N     unsent bytes of all connections together (default 64)\n"
    "  --hello-timeout S        seconds a new connection has to say Hello (default 5)\n"
    "  --idle-timeout S         seconds without a message before a cut-off (default 60)\n";

// Succeeds only if the whole text is a decimal number within min and max, both included. Empty
// text and overflow set ec, and "80x" fails because parsing ends before the text does. A number
// outside the range is still written to out, so out means something only when the result is true.
bool ParseInt(std::string_view text, long min, long max, long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

bool ParseSeconds(std::string_view text, double& out) {
    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    // Fractions such as 0.5 pass. Trailing text as in "5s", zero, negatives, "nan" and "inf" do
    // not, and the upper limit is one day.
    return !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(out) && out > 0 &&
           out <= 86400;
}
}  // namespace

// Reads options as name and value pairs, where a repeated option's last value wins, then runs the
// server until it is stopped. Exits with 0 after help or a normal stop, 1 if the server cannot
// start and 2 for a bad command line.
int main(int argc, char** argv) {
    engine::net::RoomServerOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        // Tested before the name is looked at, so an unknown option in last place is also reported
        // as needing a value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "duel-roomserver: %s needs a value\n%s", argv[i], kUsage);
            return 2;
        }
        // Stepping i here makes the loop's own increment land on the next option name, and leaves
        // the current name at argv[i - 1] for the error message.
        std::string_view value = argv[++i];
        long n = 0;
        double seconds = 0;
        // Name and value are tested together, so a bad value falls through every branch to the
        // final else: "--port 70000" parses, exceeds 65535 and ends up reported as a bad option.
        // The range check also ensures that the narrowing cast loses nothing.
        if (arg == "--port" && ParseInt(value, 0, 65535, n)) {
            options.port = static_cast<uint16_t>(n);
        } else if (arg == "--threads" && ParseInt(value, 1, 1024, n)) {
            options.threads = static_cast<int>(n);
        } else if (arg == "--max-users" && ParseInt(value, 0, 1000000, n)) {
            options.maxUsers = static_cast<int>(n);
        } else if (arg == "--max-rooms" && ParseInt(value, 0, 1000000, n)) {
            options.maxRooms = static_cast<size_t>(n);
        } else if (arg == "--max-players-per-room" && ParseInt(value, 1, 255, n)) {
            options.maxPlayersPerRoom = static_cast<size_t>(n);
        } else if (arg == "--room-cache-kb" && ParseInt(value, 1, 1 << 20, n)) {
            // The cast comes before the multiplication so that the product is computed as size_t,
            // not long. A value of 2048 gives 2097152 bytes.
            options.maxCachedBytes = static_cast<size_t>(n) * 1024;
        } else if (arg == "--backlog-kb" && ParseInt(value, 1, 1 << 20, n)) {
            options.maxBacklogBytes = static_cast<size_t>(n) * 1024;
        } else if (arg == "--memory-budget-mb" && ParseInt(value, 1, 1 << 20, n)) {
            options.memoryBudgetBytes = static_cast<size_t>(n) * 1024 * 1024;
        } else if (arg == "--hello-timeout" && ParseSeconds(value, seconds)) {
            options.helloTimeout = seconds;
        } else if (arg == "--idle-timeout" && ParseSeconds(value, seconds)) {
            options.idleTimeout = seconds;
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
    // Set up before the address is printed, so a caller may send a signal as soon as it has read
    // that line.
    server.StopOnSignals();
    // The port is asked of the server because options.port is still 0 when a free one was
    // requested.
    std::printf("duel-roomserver listening on %s:%u\n", options.address.c_str(), server.Port());
    // Output to a pipe is normally buffered in full, and Run does not return until the server
    // stops, so without the flush a waiting caller would not see the line.
    std::fflush(stdout);
    server.Run();

    const auto& stats = server.Stats();
    // The summary goes to stderr, which leaves the listening line alone on stdout. The casts match
    // the format whatever width the counters have.
    std::fprintf(stderr,
                 "duel-roomserver stopped: %llu messages received, %llu delivered, %llu dropped\n",
                 static_cast<unsigned long long>(stats.received),
                 static_cast<unsigned long long>(stats.delivered),
                 static_cast<unsigned long long>(stats.TotalDropped()));
    // The index doubles as the Drop value that names the reason, so the array and the enum must
    // keep the same order. Reasons with a zero count are left out.
    for (size_t i = 0; i < stats.dropped.size(); ++i)
        if (stats.dropped[i])
            std::fprintf(stderr, "  dropped, %s: %llu\n",
                         engine::net::DropName(static_cast<engine::net::Drop>(i)),
                         static_cast<unsigned long long>(stats.dropped[i]));
    auto own = server.ServerStats();
    // Same scheme as above, with Cutoff values as the index.
    for (size_t i = 0; i < own.cutoffs.size(); ++i)
        if (own.cutoffs[i])
            std::fprintf(stderr, "  connections cut off, %s: %llu\n",
                         engine::net::CutoffName(static_cast<engine::net::Cutoff>(i)),
                         static_cast<unsigned long long>(own.cutoffs[i]));
    if (own.acceptFailures)
        std::fprintf(stderr, "  failed accepts: %llu\n",
                     static_cast<unsigned long long>(own.acceptFailures));
    return 0;
}
