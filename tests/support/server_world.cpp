/*
 * Runs one world in the test's own thread against a server process started for it. The constructor
 * starts the server first, because the world's settings need its ports, and then builds the world
 * and loads the texts. Create connects on first use, and the account helpers build on it and on
 * Ask. Answers arrive while Until runs frames, so a request has ended by the time its helper
 * returns, or has run out of time.
 */
#include "tests/support/server_world.hpp"

#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace duel::test {

namespace {
std::vector<std::string> ServerArguments(const ServerWorld::Options& options,
                                         const std::filesystem::path& dir) {
    std::vector<std::string> args;
    // The caller's own arguments come first, with the web port option added after them.
    if (options.serverArgs) args = options.serverArgs(dir);
    if (options.webSide) args.insert(args.end(), {"--http-port", "0"});
    return args;
}
}  // namespace

// With port 8080, StatusFileUrl ends in ":8080/Config.json"; the four settings differ only in
// their path.
std::vector<std::pair<std::string, std::string>> WebSideSettings(int httpPort) {
    std::string web = "http://127.0.0.1:" + std::to_string(httpPort);
    return {{"StatusFileUrl", web + "/Config.json"},
            {"CountryLookupUrl", web + "/country"},
            {"SocialGraphUrl", web + "/social"},
            {"GameServicesUrl", web + "/games"}};
}

// A fixed list needs no folder, so the wrapper ignores the path and returns its copy.
ServerWorld::ServerWorld(std::vector<std::string> serverArgs)
    : ServerWorld([serverArgs](const std::filesystem::path&) { return serverArgs; }) {}

ServerWorld::ServerWorld(const ServerArgs& serverArgs) : ServerWorld(Options{serverArgs}) {}

// The server's folder has to exist before the server starts in it, so serverDir_ must stay
// declared ahead of server_.
ServerWorld::ServerWorld(const Options& options)
    : server_(serverDir_.path(), ServerArguments(options, serverDir_.path())) {
    engine::WorldOptions worldOptions;
    worldOptions.dataDir = dataDir_.str();
    worldOptions.settings = *engine::Resources::ReadJson("settings/defaults.json");
    // A sign-in made the way the game makes it reaches this server too.
    worldOptions.settings["GameServerPort"] = server_.Port();
    // Without a reported web port, the web addresses keep their values from the default settings.
    if (options.webSide && server_.HttpPort() > 0)
        for (const auto& [name, value] : WebSideSettings(server_.HttpPort()))
            worldOptions.settings[name] = value;
    // Runs after all other settings are made and before the world is built, so a test can override
    // any of them, the server port included.
    if (options.world) options.world(worldOptions);
    world_ = std::make_unique<engine::World>(worldOptions);
    if (!options.language.empty()) game::Languages::GetLanguage::LoadJson(options.language);
}

// The world goes first, while the connection, session and texts its objects may use still exist.
// The server process is a member, so it outlives this body and the connection's shutdown.
ServerWorld::~ServerWorld() {
    world_.reset();
    game::SocketServer::Shutdown();
    game::UserInfomation::Reset();
    game::Library::Reset();
    game::Languages::GetLanguage::current.reset();
}

bool ServerWorld::Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return FramesUntil(*world_, done, limit, framePause);
}

std::string ServerWorld::WebUrl() const {
    return server_.HttpPort() > 0 ? "http://127.0.0.1:" + std::to_string(server_.HttpPort()) : "";
}

// Each way to fail has its own message: no server, no answer in time, or a refusal. connected_ is
// set only on success, so a later Create tries again after a failure.
testing::AssertionResult ServerWorld::Connect() {
    if (server_.Port() <= 0) return testing::AssertionFailure() << "duel-gameserver did not start";
    std::optional<bool> connected;
    game::SocketServer::ConnectToServer("127.0.0.1", server_.Port(),
                                        [&](bool ok) { connected = ok; });
    if (!Until([&] { return connected.has_value(); }))
        return testing::AssertionFailure() << "no answer to the connection";
    if (!*connected) return testing::AssertionFailure() << "the connection was refused";
    connected_ = true;
    return testing::AssertionSuccess();
}

// Empty both when the request fails and when it never ends. Only a failure fills lastFailure,
// which is cleared first so that it cannot show an earlier request's; a timeout also fails the
// test.
std::optional<std::string> ServerWorld::Ask(const std::string& method,
                                            const game::wire::RequestFields& fields) {
    std::optional<std::string> reply;
    bool ended = false;
    lastFailure.reset();
    game::SocketServer::QueryDatabase(
        fields, method,
        [&](const std::string& data) {
            reply = data;
            ended = true;
        },
        [&](const game::RequestFailure& failure) {
            lastFailure = failure;
            ended = true;
        });
    EXPECT_TRUE(Until([&] { return ended; })) << method << " never ended";
    return reply;
}

std::optional<nlohmann::json> ServerWorld::AskJson(const std::string& method,
                                                   const game::wire::RequestFields& fields) {
    auto reply = Ask(method, fields);
    if (!reply) return std::nullopt;
    // Parsing with exceptions off marks bad text as discarded, so a reply that is not JSON, even
    // an empty one, gives nullopt.
    auto parsed = nlohmann::json::parse(*reply, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Only the first successful call connects; later accounts are created over the same connection.
bool ServerWorld::Create(const std::string& key, const std::string& nickname) {
    if (!connected_) {
        auto connected = Connect();
        EXPECT_TRUE(connected);
        if (!connected) return false;
    }
    bool created = Ask("CreateUser", {{"EmailOrID", key}, {"UserName", nickname}}).has_value();
    EXPECT_TRUE(created) << "CreateUser " << nickname;
    return created;
}

// The profile is fetched after the character is chosen, so it reflects the choice. A failed choice
// fails the test but still returns the profile.
std::optional<nlohmann::json> ServerWorld::SignUp(const std::string& key,
                                                  const std::string& nickname,
                                                  const std::string& character) {
    if (!Create(key, nickname)) return std::nullopt;
    EXPECT_TRUE(Ask("ChooseCharacter", {{"Name", character}}).has_value()) << "ChooseCharacter";
    return AskJson("GetUser", {{"EmailOrID", key}});
}

std::optional<nlohmann::json> ServerWorld::CreateAccount(const std::string& key,
                                                         const std::string& nickname) {
    if (!Create(key, nickname)) return std::nullopt;
    return AskJson("GetUser", {{"EmailOrID", key}});
}

// Goes one step beyond CreateAccount by making the stored profile the session; no character is
// chosen here.
testing::AssertionResult ServerWorld::SignIn(const std::string& key, const std::string& nickname) {
    auto profile = CreateAccount(key, nickname);
    if (!profile) return testing::AssertionFailure() << "no stored profile for " << key;
    if (!game::UserInfomation::Set(*profile))
        return testing::AssertionFailure() << "the profile was refused: " << profile->dump();
    return testing::AssertionSuccess();
}

}  // namespace duel::test
