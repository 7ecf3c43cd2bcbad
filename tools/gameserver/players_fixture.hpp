#pragma once
// Players on an in-memory store, talking to the request handlers directly as a
// client's messages would: the fixture of the handler tests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tools/gameserver/request_handlers.hpp"

namespace gameserver::test {

class PlayersFixture : public testing::Test {
protected:
    using json = nlohmann::json;

    explicit PlayersFixture(RequestHandlers::Clock clock = RequestHandlers::UtcNow)
        : store_(":memory:"), handlers_(store_, tuning_, nullptr, std::move(clock)) {}

    // `method` with `fields` as its content, sent by `session`.
    Outcome Send(Session& session, const std::string& method, const json& fields) {
        json message{{"method", method}, {"content", fields.dump()}, {"Callback", 1}};
        return handlers_.OnMessage(session, message);
    }
    // The reply's data parsed; null without a reply that carries data.
    static json Data(const Outcome& outcome) {
        for (const auto& out : outcome.toSender)
            if (auto* message = std::get_if<nlohmann::ordered_json>(&out);
                message && message->contains("data"))
                return message->at("data").is_string()
                           ? json::parse(message->at("data").get<std::string>())
                           : json();
        return json();
    }
    // The refusal's code; empty when the request was not refused.
    static std::string Error(const Outcome& outcome) {
        for (const auto& out : outcome.toSender)
            if (auto* message = std::get_if<nlohmann::ordered_json>(&out);
                message && message->contains("error"))
                return message->at("error");
        return "";
    }
    // The pushed calls of an outcome as "target method params".
    static std::vector<std::string> Pushes(const Outcome& outcome) {
        std::vector<std::string> out;
        for (const auto& push : outcome.pushes)
            out.push_back(std::to_string(push.userId) + " " +
                          push.message["method"].get<std::string>() + " " +
                          push.message["Parameters"].dump());
        return out;
    }
    // A new account "fb-<name>" named `name`, signed in on its own session.
    Session NewPlayer(const std::string& name) {
        Session session;
        Send(session, "CreateUser", {{"EmailOrID", "fb-" + name}, {"UserName", name}});
        EXPECT_TRUE(session.userId) << name;
        return session;
    }
    static std::string Id(const Session& s) { return std::to_string(*s.userId); }

    Store store_;
    Tuning tuning_;
    RequestHandlers handlers_;
};

}  // namespace gameserver::test
