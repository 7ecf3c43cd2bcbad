#include "tests/support/server_world.hpp"

#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace duel::test {

ServerWorld::ServerWorld(std::vector<std::string> serverArgs)
    : ServerWorld([serverArgs](const std::filesystem::path&) { return serverArgs; }) {}

ServerWorld::ServerWorld(const ServerArgs& serverArgs)
    : server_(serverDir_.path(), serverArgs(serverDir_.path())) {
    engine::WorldOptions options;
    options.dataDir = dataDir_.str();
    options.settings = *engine::Resources::ReadJson("settings/defaults.json");
    world_ = std::make_unique<engine::World>(options);
}

ServerWorld::~ServerWorld() {
    world_.reset();
    game::SocketServer::Shutdown();
    game::UserInfomation::Reset();
    game::Library::Reset();
    game::Languages::GetLanguage::current.reset();
}

bool ServerWorld::Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return FramesUntil(*world_, done, limit);
}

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
    auto parsed = nlohmann::json::parse(*reply, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

std::optional<nlohmann::json> ServerWorld::SignUp(const std::string& key,
                                                  const std::string& nickname,
                                                  const std::string& character) {
    if (!connected_) {
        auto connected = Connect();
        EXPECT_TRUE(connected);
        if (!connected) return std::nullopt;
    }
    EXPECT_TRUE(Ask("CreateUser", {{"EmailOrID", key}, {"UserName", nickname}}).has_value())
        << "CreateUser " << nickname;
    EXPECT_TRUE(Ask("ChooseCharacter", {{"Name", character}}).has_value()) << "ChooseCharacter";
    return AskJson("GetUser", {{"EmailOrID", key}});
}

}  // namespace duel::test
