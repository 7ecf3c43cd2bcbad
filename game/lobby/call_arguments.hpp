#pragma once
// Reading the arguments of a call pushed by the game server or another player:
// a missing value or one of the wrong kind reads as nothing, so the receiver
// drops the call instead of acting on it.
#include <cstddef>
#include <optional>
#include <string>

#include "game/server/rpc_handler.hpp"

namespace game {

inline std::optional<std::string> ArgText(const RpcHandler::Arguments& a, size_t i) {
    if (i < a.size() && a[i].is_string()) return a[i].get<std::string>();
    return std::nullopt;
}

inline std::optional<int> ArgNumber(const RpcHandler::Arguments& a, size_t i) {
    if (i < a.size() && a[i].is_number_integer()) return a[i].get<int>();
    return std::nullopt;
}

// A flag sent as a boolean or as an integer (zero is false).
inline std::optional<bool> ArgFlag(const RpcHandler::Arguments& a, size_t i) {
    if (i < a.size() && a[i].is_boolean()) return a[i].get<bool>();
    if (i < a.size() && a[i].is_number_integer()) return a[i].get<int>() != 0;
    return std::nullopt;
}

}  // namespace game
