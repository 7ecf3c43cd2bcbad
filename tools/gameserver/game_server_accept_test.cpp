// Accepts that keep failing (as while out of file descriptors): the server pauses
// between tries instead of spinning.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/resources.hpp"
#include "tests/support/broken_listener.hpp"
#include "tools/gameserver/game_server.hpp"

namespace gameserver {
namespace {
using namespace std::chrono_literals;

TEST(GameServerAcceptTest, FailingAcceptsArePaced) {
    Store store(":memory:");
    auto tuning = std::get<Tuning>(Tuning::Load(Tuning::DefaultPath()));
    RequestHandlers handlers(store, tuning, [](const std::string&) { return std::nullopt; });
    auto table = engine::Resources::ReadJson("settings/defaults.json")->at("Base64Substitution");
    auto codec = *game::wire::Base64Codec::FromTable(table.get<std::string>());
    asio::io_context io;
    GameServer::Options options;
    options.port = 0;
    GameServer server(io, handlers, codec, options);
    ASSERT_TRUE(server.Start());
    std::thread running([&] { io.run(); });

    asio::io_context clientIo;
    asio::ip::tcp::socket connected(clientIo);
    connected.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server.Port())});
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (server.stats().connections < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(duel::test::BreakListener(static_cast<uint16_t>(server.Port())));
    std::this_thread::sleep_for(500ms);
    // About ten tries in half a second at one per 50 ms; retrying at once makes it millions.
    EXPECT_GE(server.AcceptFailures(), 5u);
    EXPECT_LE(server.AcceptFailures(), 30u);
    server.Stop();
    running.join();
}

}  // namespace
}  // namespace gameserver
