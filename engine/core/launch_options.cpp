/*
 * Turns the program's arguments into a filled LaunchOptions or a message saying what was wrong.
 * ParseLaunchOptions walks the list once from left to right, and an option that takes a value
 * consumes the argument after it. Numeric values go through ParseNumber, which accepts a string
 * only as a whole. The first error ends the parse and discards the options gathered so far.
 * Nothing is printed or acted on here: the caller looks at which alternative of the result it
 * holds.
 */
#include "engine/core/launch_options.hpp"

#include <charconv>

namespace engine {
namespace {
// Succeeds only if the number uses up the whole text: "30" passes, while "30x" stops at the x and
// fails. Empty text, leading spaces, a leading plus and values too large for T fail as well. After
// "30x" out already holds 30, so callers must go by the return value.
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}
}  // namespace

// The list is kept by hand, so a new option needs a line here as well as a branch in
// ParseLaunchOptions.
std::string LaunchUsage() {
    return "usage: duel [options]\n"
           "  --headless            run without a window (software rendering)\n"
           "  --frames N            stop after N frames (a fixed 1/60 s each when headless)\n"
           "  --scene NAME          start in scene NAME instead of the StartScene setting\n"
           "  --screenshot PATH     write the last frame as PNG (headless)\n"
           "  --config PATH         read settings from PATH instead of the user config file\n"
           "  --set MEMBER=VALUE    override one setting (repeatable)\n"
           "  --data-dir PATH       keep stored preferences and caches in PATH\n"
           "  --assets PATH         read authored data from PATH\n"
           "  --seed N              seed of the random source\n"
           "  --ui-script FILE      play the UI steps of FILE, then stop (exit code 1 when a\n"
           "                        step fails, 2 when FILE cannot be read)\n"
           "  --user ID             sign in to the game server as ID (direct match runs)\n"
           "  --character NAME      play SwordMaster or Shadow (with --user)\n"
           "  --autoplay            let the computer play the player's fighter\n"
           "  --report PATH         write a JSON summary when the match ends, then stop\n"
           "  --join ROOM           join or create the online room ROOM and play there\n"
           "  --record FILE         write each match's replay to FILE when it ends\n"
           "  --replay FILE         play the match of FILE again, without any server (in a\n"
           "                        window: P pauses, . steps a frame, 1 2 3 run at 1/4, 1, 4x)\n"
           "  --help                show this text\n";
}

// A repeated option overwrites its earlier value, except --set, which collects. --help only sets a
// flag and parsing goes on, so "--help --bogus" still gives an error.
LaunchResult ParseLaunchOptions(const std::vector<std::string>& args) {
    LaunchOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop's own index, so the value is not read again as an option. It takes the
        // next argument whatever it looks like: in "--scene --headless" the scene name becomes
        // "--headless". At the end of the list it returns false and leaves out unchanged.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames") {
            // Zero is accepted, negatives are not, so the default of -1 for an unlimited run
            // cannot be given explicitly.
            if (!value(v) || !ParseNumber(v, o.frames) || o.frames < 0)
                return std::string("--frames expects a number of frames");
        } else if (a == "--scene") {
            if (!value(o.scene)) return std::string("--scene expects a scene name");
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::string("--screenshot expects a path");
        } else if (a == "--config") {
            if (!value(o.configPath)) return std::string("--config expects a path");
        } else if (a == "--set") {
            if (!value(v)) return std::string("--set expects MEMBER=VALUE");
            // The text is stored unsplit and in order; its form is not checked here, so "--set A"
            // gets through this parser.
            o.assignments.push_back(v);
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::string("--data-dir expects a path");
        } else if (a == "--assets") {
            if (!value(o.assetsDir)) return std::string("--assets expects a path");
        } else if (a == "--seed") {
            // The seed is unsigned, so "-1" is refused by the number parser itself.
            if (!value(v) || !ParseNumber(v, o.seed)) return std::string("--seed expects a number");
        } else if (a == "--ui-script") {
            // An empty field means the option was not given, so an empty value is refused here and
            // for --user, --join, --record and --replay.
            if (!value(o.uiScript) || o.uiScript.empty())
                return std::string("--ui-script expects a file");
        } else if (a == "--user") {
            if (!value(o.user) || o.user.empty()) return std::string("--user expects an id");
        } else if (a == "--character") {
            if (!value(o.character)) return std::string("--character expects a character name");
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--report") {
            if (!value(o.report)) return std::string("--report expects a path");
        } else if (a == "--join") {
            if (!value(o.join) || o.join.empty()) return std::string("--join expects a room name");
        } else if (a == "--record") {
            if (!value(o.record) || o.record.empty()) return std::string("--record expects a path");
        } else if (a == "--replay") {
            if (!value(o.replay) || o.replay.empty()) return std::string("--replay expects a path");
        } else {
            return "unknown option \"" + a + "\"";
        }
    }
    return o;
}

}  // namespace engine
