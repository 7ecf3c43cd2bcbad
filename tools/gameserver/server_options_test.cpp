/*
 * Checks the command line parser from both sides: a full set of options that must arrive in the
 * right fields, and argument lists that must be refused with a message.
 */
#include "tools/gameserver/server_options.hpp"

#include <gtest/gtest.h>

namespace gameserver {
namespace {

TEST(ServerOptionsTest, ReadsTheCommandLine) {
    auto parsed = ParseServerOptions({"--db", "g.db", "--port", "0", "--http-port", "-1", "--set",
                                      "GameServerPort=9000", "--threads", "2", "--status-file",
                                      "s.json", "--country", "Japan"});
    // The message is read only when the assertion fails; on success the variant holds no string
    // and std::get would throw.
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed)) << std::get<std::string>(parsed);
    const auto& o = std::get<ServerOptions>(parsed);
    EXPECT_EQ(o.dbPath, "g.db");
    // An optional equals 0 only when it holds 0, so this also shows that a port was set.
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.httpPort, -1);
    EXPECT_EQ(o.assignments, std::vector<std::string>{"GameServerPort=9000"});
    EXPECT_EQ(o.threads, 2);
    EXPECT_EQ(o.statusFile, "s.json");
    EXPECT_EQ(o.country, "Japan");
}

TEST(ServerOptionsTest, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {
        {},                                   // no database
        {"--db", "g.db", "--port", "70000"},  // out of range
        {"--db", "g.db", "--port", "12ab"},   // not a number
        {"--db", "g.db", "--http-port", "-2"},
        {"--db", "g.db", "--threads", "0"},
        {"--db", "g.db", "--verbose"},  // unknown
        {"--db"},                       // missing value
    };
    // "--verbose" is the last argument here, so the missing value check refuses it.
    for (const auto& args : bad)
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseServerOptions(args)))
            << (args.empty() ? "(none)" : args.back());
    EXPECT_TRUE(std::get<ServerOptions>(ParseServerOptions({"--help"})).help);
}

}  // namespace
}  // namespace gameserver
