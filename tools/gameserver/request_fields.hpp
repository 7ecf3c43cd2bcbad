#pragma once
// What the request handlers share for reading a request's fields and refusing it.
// Private to the handlers' source files.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gameserver::handlers {

// Error codes sent back; fixed texts only, so nothing a client sent is echoed and
// no reply can be mistaken for another kind of message.
inline constexpr const char* kBadRequest = "BAD REQUEST";
inline constexpr const char* kUnknownRequest = "UNKNOWN REQUEST";
inline constexpr const char* kNotSignedIn = "NOT SIGNED IN";
inline constexpr const char* kServerError = "SERVER ERROR";
inline constexpr const char* kNotFriend = "NOT FRIEND";

// Thrown inside a handler to reject the message; caught once in OnMessage, which
// rolls the message's transaction back.
struct Rejection {
    const char* code;
    std::string problem;
};
[[noreturn]] inline void Reject(const char* code, std::string problem) {
    throw Rejection{code, std::move(problem)};
}

inline std::string Text(const nlohmann::json& fields, const char* name, size_t maxLength = 1024) {
    auto it = fields.find(name);
    if (it == fields.end() || !it->is_string())
        Reject(kBadRequest, std::string("\"") + name + "\" must be a text");
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty() || text.size() > maxLength)
        Reject(kBadRequest, std::string("\"") + name + "\" is empty or too long");
    return text;
}

inline int64_t Integer(const nlohmann::json& fields, const char* name) {
    auto it = fields.find(name);
    if (it == fields.end() || !it->is_number_integer())
        Reject(kBadRequest, std::string("\"") + name + "\" must be an integer");
    return it->get<int64_t>();
}

// Flags travel as true/false or as 1/0.
inline bool Flag(const nlohmann::json& fields, const char* name) {
    auto it = fields.find(name);
    if (it != fields.end() && it->is_boolean()) return it->get<bool>();
    if (it != fields.end() && it->is_number_integer() &&
        (it->get<int64_t>() == 0 || it->get<int64_t>() == 1))
        return it->get<int64_t>() == 1;
    Reject(kBadRequest, std::string("\"") + name + "\" must be a flag");
}

inline std::string Dump(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline nlohmann::ordered_json PushedCall(std::string_view method,
                                         nlohmann::ordered_json parameters) {
    return nlohmann::ordered_json{{"method", method}, {"Parameters", std::move(parameters)}};
}

}  // namespace gameserver::handlers
