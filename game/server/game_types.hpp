#pragma once
// Small enumerations shared across the game: the playable characters, the stages,
// the presence announced to the game server and how its connection ended.
#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

enum class Characters : int32_t { SwordMaster = 0, Shadow = 1 };

// The stage of a match, sent as one byte in room properties.
enum class Maps : uint8_t {
    None = 0,
    DestroyedCity = 1,
    Storehouse = 2,
    CityOnFire = 3,
    TrainingRoom = 4
};

enum class UserStatus : int32_t { Offline = 0, Online = 1, InGame = 2, Busy = 3, Custom = 4 };

// Lost: the liveness check found the connection gone; Kick: the server closed it.
enum class TypeDisconnect : int32_t { Lost = 0, Kick = 1 };

constexpr std::string_view UserStatusName(UserStatus status) {
    switch (status) {
        case UserStatus::Offline:
            return "Offline";
        case UserStatus::Online:
            return "Online";
        case UserStatus::InGame:
            return "InGame";
        case UserStatus::Busy:
            return "Busy";
        case UserStatus::Custom:
            return "Custom";
    }
    return "Offline";
}

// nullopt for a name that is no status.
constexpr std::optional<UserStatus> UserStatusFromName(std::string_view name) {
    for (int i = 0; i <= static_cast<int>(UserStatus::Custom); ++i)
        if (UserStatusName(static_cast<UserStatus>(i)) == name) return static_cast<UserStatus>(i);
    return std::nullopt;
}

constexpr std::string_view TypeDisconnectName(TypeDisconnect type) {
    return type == TypeDisconnect::Kick ? "Kick" : "Lost";
}

}  // namespace game
