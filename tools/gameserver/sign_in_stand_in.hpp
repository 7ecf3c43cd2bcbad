#pragma once
// Local stand-ins for the two outside sign-ins a desktop player has no account
// with: a social network's graph ("/me", "/me/picture") and a game-services
// player service. An account is a key the client keeps (1 to 64 of
// [A-Za-z0-9_-]); it exists from its first use and its id is the key itself, so
// the same machine signs in as the same player after the server restarts. Each
// account gets a picture drawn from its key. Accounts whose key starts with
// "nopic" have no picture, as an account without a profile photo.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace gameserver {

class SignInStandIn {
public:
    static constexpr int kMaxPictureSide = 256;

    static bool IsAccountKey(std::string_view key);
    // {"id", "name"} of the account, made on its first use; nullopt for a bad key.
    std::optional<nlohmann::json> Me(std::string_view key);
    // The account's picture as a JPEG of the given size; nullopt for a bad key, a
    // size outside 1..kMaxPictureSide or an account without a picture.
    static std::optional<std::vector<uint8_t>> Picture(std::string_view key, int width, int height);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, int> numbers_;  // key to the order of first use
};

}  // namespace gameserver
