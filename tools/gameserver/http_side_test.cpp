#include "tools/gameserver/http_side.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/socket.h>

#include <asio.hpp>
#include <chrono>
#include <deque>
#include <fstream>

#include "engine/render/picture_library.hpp"
#include "tests/support/test_support.hpp"

namespace gameserver {
namespace {
using nlohmann::json;

// Gives a JSON null when the connection fails or the status is not 200. Indexing that null with
// ["Active"] yields another null, so a caller's comparison with true fails as an ordinary
// expectation instead of crashing. A 200 reply whose body is not JSON throws from parse.
json Get(int port, const char* path) {
    httplib::Client client("127.0.0.1", port);
    auto response = client.Get(path);
    if (!response || response->status != 200) return nullptr;
    return json::parse(response->body);
}

TEST(HttpSideTest, ServesTheStatusFileAsItChangesAndTheCountry) {
    duel::test::TempDir dir;
    std::string statusPath = (dir.path() / "status.json").string();
    // The path names a file that does not exist yet, so the first request exercises the fallback
    // to the open status.
    HttpSide http({"127.0.0.1", 0, statusPath, "Vietnam"});
    ASSERT_TRUE(http.Start());

    // Missing or broken file: the game stays open.
    EXPECT_EQ(Get(http.Port(), "/Config.json")["Active"], true);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next request reads it. Opening it again below truncates, so the closed status fully
    // replaces the broken text.
    std::ofstream(statusPath) << "{ broken";
    EXPECT_EQ(Get(http.Port(), "/Config.json")["Active"], true);

    json closed{{"Active", false},
                {"Message", {{"English", "Back soon"}, {"Vietnamese", "Sắp quay lại"}}},
                {"OpenURL", "http://example.invalid/news"}};
    std::ofstream(statusPath) << closed.dump();
    EXPECT_EQ(Get(http.Port(), "/Config.json"), closed);

    // The file still holds the closed status here; an answer of true therefore shows that the set
    // status wins over it.
    http.SetStatus(HttpSide::OpenStatus());
    EXPECT_EQ(Get(http.Port(), "/Config.json")["Active"], true);

    EXPECT_EQ(Get(http.Port(), "/country"), (json{{"country", "Vietnam"}}));
    EXPECT_TRUE(Get(http.Port(), "/other").is_null());
    http.Stop();
}

TEST(HttpSideTest, StandInSignInsKnowAKeyAgainAndDrawItsPicture) {
    HttpSide http({"127.0.0.1", 0, "", "Vietnam"});
    ASSERT_TRUE(http.Start());
    httplib::Client client("127.0.0.1", http.Port());
    // Status 0 stands for no reply at all, which no HTTP answer can carry, so a lost connection
    // cannot pass as a refusal.
    auto body = [&](const std::string& path) {
        auto r = client.Get(path);
        return r ? std::make_pair(r->status, r->body) : std::make_pair(0, std::string());
    };
    json first = json::parse(body("/social/me?access_token=ann-1").second);
    EXPECT_EQ(first["id"], "ann-1");
    // Asking twice with one key must give the same id and name, not a fresh identity per request.
    EXPECT_EQ(json::parse(body("/social/me?access_token=ann-1").second), first);
    EXPECT_EQ(json::parse(body("/games/player?token=ann-1").second), (json{{"playerId", "ann-1"}}));

    // The second path passes no size and must still give 64 pixels, while the third shows that the
    // requested width is followed.
    for (auto [path, size] :
         {std::pair{"/social/me/picture?width=64&height=64&access_token=ann-1", 64},
          std::pair{"/games/player/picture?token=bob", 64},
          std::pair{"/social/me/picture?width=32&height=32&access_token=b", 32}}) {
        auto [status, jpeg] = body(path);
        ASSERT_EQ(status, 200) << path;
        SDL_Surface* picture = engine::DecodePicture(jpeg.data(), jpeg.size());
        // A null surface must end the test here, since the next line dereferences it.
        ASSERT_TRUE(picture) << path;
        EXPECT_EQ(picture->w, size);
        SDL_FreeSurface(picture);
    }
    struct Refused {
        const char* path;
        int status;
    };
    // The keys fail on being absent, on the characters of a path, and on a space (%20 once
    // decoded). The sizes fail on zero, on being far too large and on not being a number. The last
    // key is accepted but has no picture, hence 404 rather than 400.
    for (auto [path, status] : {
             Refused{"/social/me", 400},
             Refused{"/social/me?access_token=../etc", 400},
             Refused{"/games/player?token=a%20b", 400},
             Refused{"/social/me/picture?width=0&height=64&access_token=ann", 400},
             Refused{"/social/me/picture?width=100000&height=64&access_token=ann", 400},
             Refused{"/social/me/picture?width=x&height=64&access_token=ann", 400},
             Refused{"/social/me/picture?width=64&height=64&access_token=nopic-1", 404},
         }) {
        auto [got, text] = body(path);
        EXPECT_EQ(got, status) << path;
        // With exceptions turned off, a body that is not JSON parses to a discarded value, for
        // which contains is false, so the check fails with the path shown instead of throwing.
        EXPECT_TRUE(json::parse(text, nullptr, false).contains("error")) << path;
    }
    http.Stop();
}

TEST(HttpSideTest, IdleAndStalledConnectionsDoNotHoldUpTheStatusFile) {
    HttpSide::Options options{"127.0.0.1", 0, "", "Vietnam"};
    options.workers = 2;
    options.requestTimeout = 0.5;
    HttpSide http(options);
    ASSERT_TRUE(http.Start());
    asio::io_context io;
    // A deque never moves its elements as it grows at the end. The sockets live until the test
    // ends, so Stop below also runs while the client ends are still open.
    std::deque<asio::ip::tcp::socket> idle;
    // Two hundred connections against two workers: if each waiting connection held a worker, the
    // request below would not be reached in time.
    for (int i = 0; i < 200; ++i)
        idle.emplace_back(io).connect(
            {asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(http.Port())});
    // Two connections that start a request and stall hold both workers, up to the
    // request time limit.
    for (int i = 0; i < 2; ++i)
        asio::write(idle[i], asio::buffer(std::string("GET /Config.json HTTP/1.1\r\nHo")));

    // With a 0.5 second request limit the bound is 1.5 seconds: one limit for the stalled pair to
    // be dropped, and the rest as slack for a slow machine.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(http.Port(), "/Config.json")["Active"], true);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Idle connections hold no worker, so only the stalled two can delay the answer.
    EXPECT_LT(seconds, 3 * options.requestTimeout);

    // One connection kept alive serves request after request.
    httplib::Client client("127.0.0.1", http.Port());
    // Three requests stay well below the default of 100 per connection, so the server has no
    // reason to close it in between.
    client.set_keep_alive(true);
    for (int i = 0; i < 3; ++i) {
        auto response = client.Get("/country");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
    }
    http.Stop();
}

// The first server keeps the port while the second asks for the same one; Start must return false,
// leaving the caller to decide what happens next.
TEST(HttpSideTest, APortInUseIsReportedNotFatal) {
    HttpSide first({"127.0.0.1", 0, "", "Vietnam"});
    ASSERT_TRUE(first.Start());
    HttpSide second({"127.0.0.1", first.Port(), "", "Vietnam"});
    EXPECT_FALSE(second.Start());
}

}  // namespace
}  // namespace gameserver
