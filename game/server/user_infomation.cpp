/*
 * Holds the signed-in player's profile in per-thread statics and shares part of it with the other
 * players of a room. The Set overloads that take an identity fill the fields, derive the display
 * id and finish in SetPlayer, which packs the shared values as JSON for the current publisher. The
 * default publisher turns that JSON into the room client's table. GetInformationOtherPlayer goes
 * the other way and reads the same keys from another player's properties.
 */
#include "game/server/user_infomation.hpp"

#include <limits>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "game/server/display_id.hpp"
#include "game/server/library.hpp"

namespace game {
namespace {
using engine::Log;
using nlohmann::json;

constexpr int kPublishedAvatarSize = 32;

// A missing member and one of the wrong kind look the same to the caller, which then either
// refuses the whole input or uses a default.
std::optional<std::string> Text(const json& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<int> Int32(const json& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end() || !it->is_number_integer()) return std::nullopt;
    // The library stores integers as signed or unsigned, and each is range-checked in its own
    // type. 4294967295 is refused here, where a plain conversion could turn it into -1. A number
    // such as 3.0 is no integer and is refused earlier.
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        if (v > uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
        return int(v);
    }
    auto v = it->get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

// No avatar, or one that fails to encode, gives empty bytes, so the rest of the profile is still
// published.
std::vector<uint8_t> PublishedAvatar() {
    if (!Library::Avatar) return {};
    Picture small =
        Library::ScaleTexture(*Library::Avatar, kPublishedAvatarSize, kPublishedAvatarSize);
    return EncodeJpeg(small).value_or(std::vector<uint8_t>{});
}
}  // namespace

void UserInfomation::Set(const std::string& userId, const std::string& userName) {
    UserID = userId;
    // Computed only while empty: a later Set keeps the display id already in use, and Reset clears
    // it.
    if (UserIDFake.empty()) UserIDFake = GetIDFake(UserID);
    UserName = userName;
    SetPlayer();
}

bool UserInfomation::Set(const json& info) {
    if (!info.is_object()) {
        Log::Warn("player profile is not a JSON object");
        return false;
    }
    auto userId = Text(info, "UserID"), userName = Text(info, "UserName");
    // The order must match the assignments from numbers[0] to numbers[5] below, which go by index
    // alone.
    const char* numberKeys[] = {"Coins", "Diamond", "Exp", "Rank", "Wins", "Losses"};
    std::optional<int> numbers[6];
    for (int i = 0; i < 6; ++i)
        numbers[i] = Int32(info, numberKeys[i]);
    if (!userId || !userName) {
        Log::Warn("player profile without a text \"UserID\" and \"UserName\"");
        return false;
    }
    for (int i = 0; i < 6; ++i)
        if (!numbers[i]) {
            Log::Warn("player profile without a 32-bit integer \"{}\"", numberKeys[i]);
            return false;
        }
    // Everything has been checked by now. Assigning earlier could leave half a new profile behind
    // when a later member is refused.
    UserID = *userId;
    if (UserIDFake.empty()) UserIDFake = GetIDFake(UserID);
    UserName = *userName;
    Coins = *numbers[0];
    Diamond = *numbers[1];
    Exp = *numbers[2];
    Rank = *numbers[3];
    Wins = *numbers[4];
    Losses = *numbers[5];
    SetPlayer();
    return true;
}

// Does not publish: other players keep seeing the old Exp and Rank until SetPlayer runs.
void UserInfomation::Set(int exp, int rank, int coins) {
    Exp = exp;
    Rank = rank;
    Coins = coins;
}

void UserInfomation::UpdateCoins(int value) {
    Coins = value;
}
void UserInfomation::UpdateDiamond(int value) {
    Diamond = value;
}

std::string UserInfomation::GetIDFake(std::string_view idReal) {
    std::string permutation = engine::Settings::GetString("DisplayIdPermutation");
    auto map = DisplayIdMap::FromPermutation(permutation);
    if (!map) {
        Log::Error("the setting DisplayIdPermutation \"{}\" is not a permutation of the ten digits",
                   permutation);
        // A bad setting is logged but still yields an id. The digits in order are a valid
        // permutation, so the map can be used below without another test.
        map = DisplayIdMap::FromPermutation("0123456789");
    }
    return map->Map(idReal);
}

void UserInfomation::SetPlayer() {
    // An empty publisher switches publishing off.
    if (!PublishLocalPlayer) return;
    // The avatar is wrapped as binary so that the publisher can tell it from an array. Coins,
    // Diamond, Wins and Losses are not shared.
    json properties = {
        {"ID", UserID}, {"Avatar", json::binary(PublishedAvatar())}, {"Exp", Exp}, {"Rank", Rank}};
    PublishLocalPlayer(properties, UserName);
}

void UserInfomation::PublishToRoomService(const json& properties, const std::string& nickName) {
    engine::World* world = engine::World::CurrentOrNull();
    // Without a world on this thread there is no room client to reach, so the call does nothing.
    if (!world) return;
    engine::net::Table table;
    // Values of other kinds, such as floats or nested objects, are left out of the table.
    for (const auto& [key, value] : properties.items()) {
        if (value.is_binary())
            table[key] = engine::net::Value(std::vector<uint8_t>(value.get_binary()));
        else if (value.is_string())
            table[key] = engine::net::Value(value.get<std::string>());
        else if (value.is_number_integer())
            table[key] = engine::net::Value(value.get<int32_t>());
    }
    auto& client = engine::net::RoomClient::Of(*world);
    client.SetNickName(nickName);
    // Outside a room the properties wait for the next join.
    client.SetLocalPlayerProperties(table);
}

// Another player's properties are read leniently: each unusable member falls back to empty or 0
// without affecting the others.
PublishedPlayer UserInfomation::GetInformationOtherPlayer(const json& playerProperties) {
    PublishedPlayer player;
    if (!playerProperties.is_object()) return player;
    player.ID = Text(playerProperties, "ID").value_or("");
    player.Exp = Int32(playerProperties, "Exp").value_or(0);
    player.Rank = Int32(playerProperties, "Rank").value_or(0);
    if (auto it = playerProperties.find("Avatar"); it != playerProperties.end() && it->is_binary())
        player.Avatar = it->get_binary();
    return player;
}

void UserInfomation::Reset() {
    UserID.clear();
    UserIDFake.clear();
    UserName.clear();
    Coins = Diamond = Exp = Rank = Wins = Losses = 0;
    // The default publisher comes back too, so a replacement has to be installed after Reset.
    PublishLocalPlayer = PublishToRoomService;
}

}  // namespace game
