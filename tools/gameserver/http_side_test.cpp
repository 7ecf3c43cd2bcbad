#include "tools/gameserver/http_side.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "tests/support/test_support.hpp"

namespace gameserver {
namespace {
using nlohmann::json;

json Get(int port, const char* path) {
    httplib::Client client("127.0.0.1", port);
    auto response = client.Get(path);
    if (!response || response->status != 200) return nullptr;
    return json::parse(response->body);
}

TEST(HttpSideTest, ServesTheStatusFileAsItChangesAndTheCountry) {
    duel::test::TempDir dir;
    std::string statusPath = (dir.path() / "status.json").string();
    HttpSide http({"127.0.0.1", 0, statusPath, "Vietnam"});
    ASSERT_TRUE(http.Start());

    // Missing or broken file: the game stays open.
    EXPECT_EQ(Get(http.Port(), "/Config.json")["Active"], true);
    std::ofstream(statusPath) << "{ broken";
    EXPECT_EQ(Get(http.Port(), "/Config.json")["Active"], true);

    json closed{{"Active", false},
                {"Message", {{"English", "Back soon"}, {"Vietnamese", "Sắp quay lại"}}},
                {"OpenURL", "http://example.invalid/news"}};
    std::ofstream(statusPath) << closed.dump();
    EXPECT_EQ(Get(http.Port(), "/Config.json"), closed);

    http.SetStatus(HttpSide::OpenStatus());
    EXPECT_EQ(Get(http.Port(), "/Config.json")["Active"], true);

    EXPECT_EQ(Get(http.Port(), "/country"), (json{{"country", "Vietnam"}}));
    EXPECT_TRUE(Get(http.Port(), "/other").is_null());
    http.Stop();
}

TEST(HttpSideTest, APortInUseIsReportedNotFatal) {
    HttpSide first({"127.0.0.1", 0, "", "Vietnam"});
    ASSERT_TRUE(first.Start());
    HttpSide second({"127.0.0.1", first.Port(), "", "Vietnam"});
    EXPECT_FALSE(second.Start());
}

}  // namespace
}  // namespace gameserver
