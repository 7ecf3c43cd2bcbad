// duel-gameserver: the stand-in game server for local play and tests.
#include <sys/resource.h>

#include <cstdio>

#include "engine/core/log.hpp"
#include "tools/gameserver/server_app.hpp"

int main(int argc, char** argv) {
    auto parsed = gameserver::ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (auto* problem = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "duel-gameserver: %s\n%s", problem->c_str(),
                     gameserver::ServerUsage().c_str());
        return 2;
    }
    const auto& options = std::get<gameserver::ServerOptions>(parsed);
    if (options.help) {
        std::fputs(gameserver::ServerUsage().c_str(), stdout);
        return 0;
    }
    // One descriptor per client: take every one the system allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    auto created = gameserver::ServerApp::Create(options);
    if (auto* problem = std::get_if<std::string>(&created)) {
        std::fprintf(stderr, "duel-gameserver: %s\n", problem->c_str());
        return 1;
    }
    auto& app = *std::get<std::unique_ptr<gameserver::ServerApp>>(created);
    if (!app.Start()) return 1;
    // Whoever started the server (run.sh, a test, a benchmark) learns the ports here.
    std::printf("listening tcp=%d http=%d\n", app.Port(), app.HttpPort());
    std::fflush(stdout);
    app.Run();
    return 0;
}
