#pragma once
// The JSON texts the client sends to the game server, member order as the server
// reads them. Shared with the stand-in server's tests; no sockets here.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace game::wire {

// Request fields: a JSON object whose values are texts, 32-bit integers or flags
// (sent as 1 or 0). Anything else is a programming error: std::invalid_argument.
using RequestFields = nlohmann::ordered_json;

// {"return": 1, "method": ..., "content": "<fields as JSON text>"}; "content" only
// when there are fields. The reply marker is added by the sender.
nlohmann::ordered_json BuildRequest(const RequestFields& fields, std::string_view method);
// {"target": ..., "method": "Class.Operation", "Parameters": [...]} ("Parameters"
// only when there are arguments).
nlohmann::ordered_json BuildRelayedCall(std::string_view target, std::string_view method,
                                        const std::vector<nlohmann::json>& parameters);
nlohmann::ordered_json BuildPresence(std::string_view statusName);
nlohmann::ordered_json BuildOwnFileRequest(std::string_view filePath);
// {"getfile": path, "users": "{\"0\": id, \"1\": id, ...}"}
nlohmann::ordered_json BuildUserFilesRequest(std::string_view filePath,
                                             const std::vector<std::string>& userIds);

}  // namespace game::wire
