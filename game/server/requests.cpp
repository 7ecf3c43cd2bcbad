/*
 * Builds the JSON objects for the game server and opens no connection. BuildRequest runs each
 * field through FieldValue, so a value that cannot be sent throws before a request exists. Ordered
 * JSON keeps members in the order they are added, which makes the order of the assignments part of
 * the format. Request fields and user lists travel as JSON text inside a string, not as nested
 * objects.
 */
#include "game/server/requests.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace game::wire {
using nlohmann::ordered_json;

namespace {
ordered_json FieldValue(const std::string& name, const ordered_json& value) {
    if (value.is_string()) return value;
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        // Unsigned values get their own comparison: 18446744073709551615 read as int64_t would
        // become -1 and pass. 2147483647 is the largest value accepted, and 2147483648 throws.
        bool fits = value.is_number_unsigned()
                        ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                        : value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                              value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (fits) return value;
        throw std::invalid_argument("request field \"" + name + "\" does not fit in 32 bits");
    }
    // Fractions, nulls, arrays and nested objects end here.
    throw std::invalid_argument("request field \"" + name + "\" is a " + value.type_name() +
                                "; only texts, integers and flags can be sent");
}
}  // namespace

// Null fields count as no fields. For example {"id": 7, "on": true} gives the content text
// {"id":7,"on":1}.
ordered_json BuildRequest(const RequestFields& fields, std::string_view method) {
    if (!fields.is_null() && !fields.is_object())
        throw std::invalid_argument("request fields must be a JSON object");
    ordered_json content = ordered_json::object();
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            content[it.key()] = FieldValue(it.key(), it.value());

    ordered_json request;
    request["return"] = 1;
    request["method"] = method;
    if (!content.empty()) request["content"] = content.dump();
    return request;
}

ordered_json BuildRelayedCall(std::string_view target, std::string_view method,
                              const std::vector<nlohmann::json>& parameters) {
    ordered_json call;
    call["target"] = target;
    call["method"] = method;
    if (!parameters.empty()) {
        ordered_json list = ordered_json::array();
        // Parameters keep their JSON types and are not limited as request fields are; the
        // conversion is needed because json and ordered_json are different types.
        for (const auto& p : parameters)
            list.push_back(ordered_json(p));
        call["Parameters"] = std::move(list);
    }
    return call;
}

ordered_json BuildPresence(std::string_view statusName) {
    // The outer braces hold one pair that starts with a string, which the JSON library reads as an
    // object with one member.
    return {{"userstatus", statusName}};
}

ordered_json BuildOwnFileRequest(std::string_view filePath) {
    return {{"file", filePath}};
}

ordered_json BuildUserFilesRequest(std::string_view filePath,
                                   const std::vector<std::string>& userIds) {
    // Starting from an object makes an empty id list come out as "{}" instead of "null". The ids
    // "42" and "7" give {"0":"42","1":"7"}.
    ordered_json users = ordered_json::object();
    for (size_t i = 0; i < userIds.size(); ++i)
        users[std::to_string(i)] = userIds[i];
    ordered_json request;
    request["getfile"] = filePath;
    request["users"] = users.dump();
    return request;
}

}  // namespace game::wire
