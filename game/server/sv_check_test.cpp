// Reading the replies of the start-up's two web requests: what is not the
// expected document counts as a failed request.
#include "game/server/sv_check.hpp"

#include <gtest/gtest.h>

#include "game/server/country.hpp"

namespace game {
namespace {

TEST(SVCheckTest, ReadsOnlyAStatusWithAnActiveFlag) {
    struct Row {
        const char* body;
        bool read;
        bool active;
    };
    // The first three rows are read, including one whose "OpenURL" is null. The others each fail
    // for one reason: no JSON, an array instead of an object, a flag that is missing or not a
    // boolean, a wrong type in an optional field, or a missing closing brace.
    const Row rows[] = {
        {R"({"Active": true})", true, true},
        {R"({"Active": false, "Message": {"English": "Closed"}, "OpenURL": "https://x.org/"})",
         true, false},
        {R"({"Active": true, "OpenURL": null})", true, true},
        {"", false, false},
        {"<html>Not found</html>", false, false},
        {R"(["Active", true])", false, false},
        {R"({"Message": {"English": "Closed"}})", false, false},
        {R"({"Active": "yes"})", false, false},
        {R"({"Active": false, "Message": "Closed"})", false, false},
        {R"({"Active": false, "OpenURL": 7})", false, false},
        {R"({"Active": true)", false, false},
    };
    for (const Row& row : rows) {
        // Names the row's body in a failure, as the rows share the same assertions.
        SCOPED_TRACE(row.body);
        auto status = SVCheck::Parse(row.body);
        // A mismatch ends the whole test here, so later rows are not tried.
        ASSERT_EQ(status.has_value(), row.read);
        if (status) {
            EXPECT_EQ(status->Active, row.active);
        }
    }
}

TEST(SVCheckTest, MessageFallsBackToEnglish) {
    auto status = SVCheck::Parse(
        R"({"Active": false, "Message": {"English": "Closed", "Vietnamese": "Đóng", "French": 3}})");
    // Must hold before the status is dereferenced below.
    ASSERT_TRUE(status);
    EXPECT_EQ(status->MessageFor("Vietnamese"), "Đóng");
    EXPECT_EQ(status->MessageFor("German"), "Closed");
    // "French" is present but holds the number 3, so it falls back just as the absent "German"
    // does.
    EXPECT_EQ(status->MessageFor("French"), "Closed");
    // Without any "Message" there is no English text to fall back to either.
    EXPECT_EQ(SVCheck::Parse(R"({"Active": false})")->MessageFor("English"), std::nullopt);
}

TEST(CountryTest, ReadsTheCountryNameOrNothing) {
    EXPECT_EQ(Country::Parse(R"({"country": "Vietnam", "ip": "1.2.3.4"})"), "Vietnam");
    // Held as std::string because the last body is put together at run time: a name of 500
    // characters, which is expected to be refused, as is an empty one.
    for (const std::string& body : std::vector<std::string>{
             "", "Vietnam", R"({"country": 84})", R"({"name": "Vietnam"})", R"({"country": ""})",
             R"(["country"])", R"({"country": ")" + std::string(500, 'x') + R"("})"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(Country::Parse(body), std::nullopt);
    }
}

}  // namespace
}  // namespace game
