/*
 * Turns the command line into a ServerOptions, or into a message saying what is wrong with it.
 * ParseServerOptions walks the arguments in name and value pairs and stops at the first error;
 * ParseInt checks the numeric values against their ranges. Whether paths exist or settings make
 * sense is not checked here.
 */
#include "tools/gameserver/server_options.hpp"

#include <charconv>

namespace gameserver {
namespace {
// The whole text must be one decimal number within min to max. "12ab" fails because parsing stops
// before the end, and a leading space or plus sign fails as well. A number too large for int is
// reported through ec.
std::optional<int> ParseInt(const std::string& text, int min, int max) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}
}  // namespace

// The defaults are written out by hand here and have to be kept equal to the initialisers in
// ServerOptions.
std::string ServerUsage() {
    return "usage: duel-gameserver [options]\n"
           "  --db PATH            the database file (required)\n"
           "  --port N             game port (default: the GameServerPort setting; 0: any)\n"
           "  --http-port N        status file and country lookup (default 7580; 0: any; -1: off)\n"
           "  --address ADDR       address to listen on (default 127.0.0.1)\n"
           "  --config PATH        shared settings file (default: the user's config.json)\n"
           "  --set MEMBER=VALUE   override one shared setting\n"
           "  --assets DIR         assets folder (settings defaults, language texts)\n"
           "  --tuning PATH        game economy file (default: the shipped tuning.json)\n"
           "  --status-file PATH   served as Config.json, read on every request\n"
           "  --country NAME       answer of the country lookup (default Vietnam)\n"
           "  --threads N          threads serving the connections (default 1)\n"
           "  --reply-delay-ms N   hold every outgoing message back N ms (default 0)\n";
}

ServerOptionsResult ParseServerOptions(const std::vector<std::string>& args) {
    ServerOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help takes no value, so it is handled before the next argument is fetched. Parsing goes
        // on, and a later bad option still gives an error.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        // Every option below needs a value, so a last argument without one is refused before its
        // name is looked at. The message therefore covers both possible causes.
        if (i + 1 >= args.size()) return "unknown option or missing value: " + arg;
        // The next argument is taken as the value whatever it looks like, which lets "--http-port
        // -1" work. The extra increment keeps the loop from reading it as an option.
        const std::string& value = args[++i];
        if (arg == "--db") {
            options.dbPath = value;
        } else if (arg == "--port") {
            auto port = ParseInt(value, 0, 65535);
            if (!port) return "--port expects 0 to 65535, got " + value;
            options.port = *port;
        } else if (arg == "--http-port") {
            auto port = ParseInt(value, -1, 65535);
            if (!port) return "--http-port expects -1 to 65535, got " + value;
            options.httpPort = *port;
        } else if (arg == "--address") {
            options.address = value;
        } else if (arg == "--config") {
            options.configPath = value;
        } else if (arg == "--set") {
            // This option adds up over repeated uses; for the others the last use wins.
            options.assignments.push_back(value);
        } else if (arg == "--assets") {
            options.assetsDir = value;
        } else if (arg == "--tuning") {
            options.tuningPath = value;
        } else if (arg == "--status-file") {
            options.statusFile = value;
        } else if (arg == "--country") {
            options.country = value;
        } else if (arg == "--threads") {
            auto threads = ParseInt(value, 1, 64);
            if (!threads) return "--threads expects 1 to 64, got " + value;
            options.threads = *threads;
        } else if (arg == "--reply-delay-ms") {
            auto delay = ParseInt(value, 0, 60000);
            if (!delay) return "--reply-delay-ms expects 0 to 60000, got " + value;
            options.replyDelayMs = *delay;
        } else {
            return "unknown option: " + arg;
        }
    }
    // Checked after the loop because --db may stand anywhere. A request for help is accepted
    // without it.
    if (!options.help && options.dbPath.empty()) return std::string("--db PATH is required");
    return options;
}

}  // namespace gameserver
