/*
 * Builds the server from its options and controls its life. Create loads settings and tuning, then
 * constructs the app, whose TCP side and optional web side share one store. Start binds the ports
 * and must come before Run or RunInBackground, which drive io_ on the calling thread or on threads
 * of their own. Stop ends the work and joins those threads, and the destructor calls it too.
 */
#include "tools/gameserver/server_app.hpp"

#include <csignal>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"

namespace gameserver {

std::variant<std::unique_ptr<ServerApp>, std::string> ServerApp::Create(
    const ServerOptions& options) {
    // The assets folder also supplies the settings defaults, so its root is set before the
    // settings are loaded.
    if (!options.assetsDir.empty()) engine::Resources::SetRoot(options.assetsDir);
    auto settings = engine::Settings::Load(options.configPath, options.assignments);
    if (auto* problem = std::get_if<std::string>(&settings)) return *problem;
    const auto& shared = std::get<nlohmann::json>(settings);

    auto table = shared.value("Base64Substitution", std::string());
    auto codec = game::wire::Base64Codec::FromTable(table);
    if (!codec)
        return std::string(
            "the setting Base64Substitution is not a permutation of the 65 Base64 characters");

    auto tuning =
        Tuning::Load(options.tuningPath.empty() ? Tuning::DefaultPath() : options.tuningPath);
    if (auto* problem = std::get_if<std::string>(&tuning)) return *problem;

    ServerOptions resolved = options;
    // Only an absent port falls back to the setting. A port of 0 given on the command line counts
    // as present and stays 0.
    if (!resolved.port) resolved.port = shared.value("GameServerPort", 7512);
    try {
        // The constructor is private, so make_unique cannot reach it. It opens the database, and a
        // DatabaseError from there becomes the returned message.
        std::unique_ptr<ServerApp> app(new ServerApp(resolved, std::move(std::get<Tuning>(tuning)),
                                                     *codec,
                                                     shared.value("LegacyKey", std::string())));
        if (!app->handlers_.UseDisplayIdPermutation(
                shared.value("DisplayIdPermutation", std::string("0123456789"))))
            return std::string(
                "the setting DisplayIdPermutation is not a permutation of the ten digits");
        return app;
    } catch (const DatabaseError& e) {
        return std::string("database ") + options.dbPath + ": " + e.what();
    }
}

ServerApp::ServerApp(const ServerOptions& options, Tuning tuning, game::wire::Base64Codec codec,
                     std::string legacyKey)
    : options_(options),
      tuning_(std::move(tuning)),
      codec_(codec),
      store_(options.dbPath),
      handlers_(store_, tuning_, RequestHandlers::LanguageFromAssets),
      signals_(asio::make_strand(io_)) {
    store_.ResetPresence();  // nobody is connected yet
    GameServer::Options game;
    game.address = options_.address;
    // Needs a port to be present, which Create ensures before it calls the constructor.
    game.port = *options_.port;
    game.replyDelay = std::chrono::milliseconds(options_.replyDelayMs);
    game_ = std::make_unique<GameServer>(io_, handlers_, codec_, game);
    if (options_.httpPort >= 0) {
        http_ = std::make_unique<HttpSide>(HttpSide::Options{
            options_.address, options_.httpPort, options_.statusFile, options_.country});
        ServeLegacy(std::move(legacyKey));
    }
}

void ServerApp::ServeLegacy(std::string key) {
    // Work from the web routes goes through game_->UnderLock, so it does not reach store_ on its
    // own while the game side is using it.
    auto guard = [this](const std::function<void(Store&)>& work) {
        game_->UnderLock([&] { work(store_); });
    };
    legacy_ = std::make_unique<LegacyRoutes>(
        guard,
        LegacyRoutes::Options{std::move(key), tuning_.newAccountCoins, tuning_.newAccountDiamond},
        RequestHandlers::UtcNow);
    // http_ is declared after legacy_ and so is destroyed first, which keeps the routes alive as
    // long as the web side that serves them.
    http_->ServeLegacy(*legacy_);
}

ServerApp::~ServerApp() {
    Stop();
}

bool ServerApp::Start() {
    // If the web side fails after this, the game side stays started until Stop or the destructor.
    if (!game_->Start()) return false;
    if (http_ && !http_->Start()) return false;
    engine::Log::Info("gameserver: listening on {}:{} (web side {})", options_.address, Port(),
                      http_ ? std::to_string(HttpPort()) : std::string("off"));
    return true;
}

void ServerApp::Run() {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    signals_.async_wait([this](asio::error_code ec, int signal) {
        // Stop cancels the wait, which arrives here as an error and needs no further action.
        if (ec) return;
        engine::Log::Info("gameserver: signal {}, stopping", signal);
        // Only the game side is stopped here. This handler runs on a thread that drives io_, and
        // Stop() would try to join that very thread.
        game_->Stop();
    });
    // Counting starts at 1 because the calling thread serves too: with 4 threads, 3 are started
    // here.
    for (int i = 1; i < options_.threads; ++i)
        threads_.emplace_back([this] { io_.run(); });
    io_.run();
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
    if (http_) http_->Stop();
}

void ServerApp::RunInBackground() {
    // Here all the threads are new ones and no signals are registered. Called before Start,
    // io_.run() may find no work and return at once.
    for (int i = 0; i < options_.threads; ++i)
        threads_.emplace_back([this] { io_.run(); });
}

void ServerApp::Stop() {
    if (stopped_) return;
    stopped_ = true;
    // The cancel is posted to the strand of signals_, because a signal_set must not be used from
    // two threads at once. A wait still pending would keep io_.run() from returning.
    asio::post(signals_.get_executor(), [this] {
        asio::error_code ignored;
        signals_.cancel(ignored);
    });
    game_->Stop();
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
    if (http_) http_->Stop();
}

}  // namespace gameserver
