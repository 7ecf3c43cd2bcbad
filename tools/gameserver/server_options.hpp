#pragma once
// The duel-gameserver command line.
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gameserver {

struct ServerOptions {
    bool help = false;
    std::string address = "127.0.0.1";
    std::optional<int> port;  // default: the shared setting "GameServerPort"
    int httpPort = 7580;      // -1: no web side
    std::string dbPath;
    std::string configPath;                // the shared settings file; empty: the user's
    std::vector<std::string> assignments;  // --set MEMBER=VALUE on the shared settings
    std::string assetsDir;
    std::string tuningPath;  // empty: the shipped tuning
    std::string statusFile;  // served as Config.json; empty: always open
    std::string country = "Vietnam";
    int threads = 1;       // threads serving the connections
    int replyDelayMs = 0;  // every outgoing message waits this long (tests of slow servers)
};

using ServerOptionsResult = std::variant<ServerOptions, std::string>;
ServerOptionsResult ParseServerOptions(const std::vector<std::string>& args);
std::string ServerUsage();

}  // namespace gameserver
