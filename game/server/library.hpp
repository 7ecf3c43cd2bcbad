#pragma once
// Globals of the running client: the player's stored preferences, the documents
// received at sign-in, room and stage facts, the players of the current room and a
// few picture helpers. Everything in memory belongs to the calling thread's client
// and starts empty; the preferences live in the world's stored preferences.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "engine/net/player.hpp"
#include "game/server/game_types.hpp"
#include "game/server/picture.hpp"

namespace game {

class Library {
public:
    // --- stored preferences
    static std::string CurrentLanguage();  // "EN", "VI" or empty
    static void CurrentLanguage(const std::string& code);
    static bool CompletedTutorial();
    static void CompletedTutorial(bool completed);
    static bool isRated();  // the rating prompt has been answered
    static void isRated(bool rated);
    static bool isPlayed();  // the player has met an opponent in a match
    static void isPlayed(bool played);
    static float GetMainAudioVolume();  // music
    static void SetMainAudioVolume(float volume);
    static float GetAudioVolume();  // sound effects
    static void SetAudioVolume(float volume);
    // The player's own keys and pad buttons, kept as a preference.
    static void LoadKeyBindings(engine::World& world);
    static void SaveKeyBindings(engine::World& world);

    // --- the session, in memory
    static inline thread_local std::shared_ptr<const Picture> Avatar;  // 64 × 64
    static SpritePicture SpriteAvatar();
    static inline thread_local Characters CurrentCharacter = Characters::SwordMaster;
    static inline thread_local int LevelCharacter = 0;
    static inline thread_local nlohmann::json JsonBackpack;    // array of items
    static inline thread_local nlohmann::json JsonFriendList;  // friends and requests
    static inline thread_local nlohmann::json JsonInboxList;   // stored chat messages
    static inline thread_local nlohmann::json MoreInfo;        // "ADS", "Share"
    static inline thread_local nlohmann::json Alert;           // a penalty notice, shown once
    static inline thread_local nlohmann::json GoogleConfig;    // advertising configuration
    static inline thread_local bool UseBot = false;
    static inline thread_local int MyIndexInMatch = 0;
    static inline thread_local float GroundPointY = 0;
    static inline thread_local float WallLeft = 0;
    static inline thread_local float WallRight = 0;
    // The player record the bot plays as: known to this client only, never in the room.
    static inline thread_local std::optional<engine::net::Player> BotPlayer;
    static inline thread_local std::string Teammate;  // never set by this client
    static inline thread_local bool inCustomRoom = false;
    static inline thread_local Maps CurrentStageInCustomRoom = Maps::None;
    static inline thread_local nlohmann::json CustomRoomTable;  // room properties to rejoin with
    static inline thread_local bool SomeoneOtherPlayerDisconnected = false;
    // One {"ID", "Name", "Exp", "team"} per player in the room, and their avatars.
    static inline thread_local nlohmann::json JsonInfoPlayersInRoom;
    static inline thread_local std::map<std::string, std::shared_ptr<const Picture>>
        AvatarPlayersInRoom;

    // --- helpers
    static void ClearInfoPlayersInRoom();
    // Does nothing when the player is already listed.
    static void AddInfoPlayer(const std::string& ID, const std::string& Name, int Exp,
                              std::shared_ptr<const Picture> avatar, int team);
    static void ClearInfoPlayerInRoom(const std::string& ID);
    static SpritePicture ConvertTexture2DtoSprite(std::shared_ptr<const Picture> tex,
                                                  PictureRect r);
    // "#RRGGBB" or "#RRGGBBAA"; white when the text cannot be read.
    static engine::Color HexToColor(std::string_view HexColor);
    // A bilinear resampling of `source` to the target size.
    static Picture ScaleTexture(const Picture& source, int targetWidth, int targetHeight);

    // Forgets the in-memory session (a new client on this thread).
    static void Reset();
};

}  // namespace game
