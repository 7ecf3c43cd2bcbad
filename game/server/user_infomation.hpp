#pragma once
// The signed-in player's profile, and what each player of a room publishes about
// itself to the others through the room service.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

// The room-player properties "ID", "Avatar" (JPEG, 32 × 32), "Exp" and "Rank".
struct PublishedPlayer {
    std::string ID;
    std::vector<uint8_t> Avatar;
    int Exp = 0;
    int Rank = 0;
};

class UserInfomation {
public:
    static inline thread_local std::string UserID;      // the server's id of the player
    static inline thread_local std::string UserIDFake;  // the id shown to players
    static inline thread_local std::string UserName;
    static inline thread_local int Coins = 0;
    static inline thread_local int Diamond = 0;  // gems
    static inline thread_local int Exp = 0;
    static inline thread_local int Rank = 0;  // rank points, not a rank
    static inline thread_local int Wins = 0;
    static inline thread_local int Losses = 0;

    static void Set(const std::string& userId, const std::string& userName);
    // From the sign-in profile ("UserID", "UserName", "Coins", "Diamond", "Exp",
    // "Rank", "Wins", "Losses"). A profile with a member missing or of the wrong
    // kind changes nothing and returns false.
    static bool Set(const nlohmann::json& info);
    static void Set(int exp, int rank, int coins);
    static void UpdateCoins(int value);    // the new total, not a difference
    static void UpdateDiamond(int value);  // the new total
    static std::string GetIDFake(std::string_view idReal);

    // Publishes the profile as the local room player's properties and nickname.
    static void SetPlayer();
    static PublishedPlayer GetInformationOtherPlayer(const nlohmann::json& playerProperties);

    // Where SetPlayer publishes: the room service of the calling thread's world
    // (PublishToRoomService); tests may stand in their own.
    using Publisher =
        std::function<void(const nlohmann::json& properties, const std::string& nickName)>;
    static void PublishToRoomService(const nlohmann::json& properties, const std::string& nickName);
    static inline thread_local Publisher PublishLocalPlayer = PublishToRoomService;

    static void Reset();
};

}  // namespace game
