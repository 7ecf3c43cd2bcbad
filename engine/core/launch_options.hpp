#pragma once
// The `duel` command line.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

struct LaunchOptions {
    bool help = false;
    bool headless = false;
    int frames = -1;    // -1: run until the window closes (or forever headless)
    std::string scene;  // empty: the "StartScene" setting
    std::string configPath;
    std::vector<std::string> assignments;  // --set MEMBER=VALUE
    std::string dataDir;
    std::string assetsDir;
    std::string screenshot;  // headless: write the last frame here
    uint64_t seed = 1;
    std::string uiScript;  // drive the UI with the steps of this file, then stop
    // Direct match runs, before the menus exist.
    std::string user;       // sign in to the game server with this outside id
    std::string character;  // make this the account's active character
    std::string report;     // write the match summary here and stop when the match ends
    std::string join;       // join or create this online room
    bool autoplay = false;  // a brain plays the player's fighter
    std::string record;     // write each match's replay here
    std::string replay;     // play this replay instead of a new match
};

using LaunchResult = std::variant<LaunchOptions, std::string>;
LaunchResult ParseLaunchOptions(const std::vector<std::string>& args);
std::string LaunchUsage();

}  // namespace engine
