/*
 * Stored preferences go through engine Prefs under fixed keys, with a default for a key that was
 * never written; the rest works on thread-local members that belong to the session. The players of
 * a room are held twice, as a JSON array and as an avatar map keyed by ID, and the functions that
 * add or clear players change both so that they agree. The colour and scaling helpers touch no
 * shared state. Reset puts the in-memory members back to their starting values and leaves the
 * preferences alone.
 */
#include "game/server/library.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/input/key_bindings.hpp"
#include "engine/prefs/prefs.hpp"

namespace game {
namespace {
using engine::Prefs;
using nlohmann::json;

// These strings are the names the values are stored under: changing one makes earlier values
// unreachable, and the getter falls back to its default.
constexpr const char* kCurrentLanguage = "CurrentLanguage";
constexpr const char* kCompletedTutorial = "CompletedTutorial";
constexpr const char* kIsRated = "isReted";
constexpr const char* kIsPlayed = "isPlayed";
constexpr const char* kMainAudioVolume = "MainAudioVolume";
constexpr const char* kAudioVolume = "AudioVolume";
constexpr const char* kKeyBindings = "KeyBindings";

// A key that was never written reads as false, and a stored number other than 0 reads as true.
bool GetFlag(const char* key) {
    return Prefs::GetInt(key, 0) != 0;
}
void SetFlag(const char* key, bool value) {
    Prefs::SetInt(key, value ? 1 : 0);
}

// Gives 0 to 15, or -1 for a character that is not a hex digit, which HexToColor tests for.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bilinear sample with texel centres at (i + 0.5) / size, clamped at the edges.
Rgba SampleBilinear(const Picture& p, float u, float v) {
    // With a width of 4 and u = 0.5, fx is 0.5 * 4 - 0.5 = 1.5, so columns 1 and 2 are mixed half
    // and half. The picture must be at least 1 × 1, since std::clamp needs a lower bound that is
    // not above the upper one.
    float fx = std::clamp(u * p.width - 0.5f, 0.f, float(p.width - 1));
    float fy = std::clamp(v * p.height - 0.5f, 0.f, float(p.height - 1));
    int x0 = int(fx), y0 = int(fy);
    // On the last column or row the neighbour is the texel itself, which keeps At inside the
    // picture.
    int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
    float tx = fx - x0, ty = fy - y0;
    // The pointer to member lets one function blend each of the four channels with the same
    // weights.
    auto mix = [&](uint8_t Rgba::*channel) {
        float top = p.At(x0, y0).*channel * (1 - tx) + p.At(x1, y0).*channel * tx;
        float bottom = p.At(x0, y1).*channel * (1 - tx) + p.At(x1, y1).*channel * tx;
        return static_cast<uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
    };
    return {mix(&Rgba::r), mix(&Rgba::g), mix(&Rgba::b), mix(&Rgba::a)};
}
}  // namespace

// --- stored preferences

std::string Library::CurrentLanguage() {
    return Prefs::GetString(kCurrentLanguage, "");
}
void Library::CurrentLanguage(const std::string& code) {
    Prefs::SetString(kCurrentLanguage, code);
}
bool Library::CompletedTutorial() {
    return GetFlag(kCompletedTutorial);
}
void Library::CompletedTutorial(bool completed) {
    SetFlag(kCompletedTutorial, completed);
}
bool Library::isRated() {
    return GetFlag(kIsRated);
}
void Library::isRated(bool rated) {
    SetFlag(kIsRated, rated);
}
bool Library::isPlayed() {
    return GetFlag(kIsPlayed);
}
void Library::isPlayed(bool played) {
    SetFlag(kIsPlayed, played);
}
float Library::GetMainAudioVolume() {
    return Prefs::GetFloat(kMainAudioVolume, 0.4f);
}
void Library::SetMainAudioVolume(float volume) {
    Prefs::SetFloat(kMainAudioVolume, volume);
}
float Library::GetAudioVolume() {
    return Prefs::GetFloat(kAudioVolume, 1.f);
}
void Library::SetAudioVolume(float volume) {
    Prefs::SetFloat(kAudioVolume, volume);
}
void Library::LoadKeyBindings(engine::World& world) {
    std::string stored = Prefs::GetString(kKeyBindings, "");
    if (stored.empty()) return;
    // Parsing is told not to throw and to accept comments, so malformed text reaches FromJson as a
    // discarded value instead of ending in an exception.
    int dropped = engine::KeyBindings::Of(world).FromJson(
        nlohmann::json::parse(stored, nullptr, false, true));
    if (dropped > 0)
        engine::Log::Warn("settings: {} stored key binding(s) could not be used", dropped);
}
void Library::SaveKeyBindings(engine::World& world) {
    Prefs::SetString(kKeyBindings, engine::KeyBindings::Of(world).ToJson().dump());
}

// --- helpers

SpritePicture Library::SpriteAvatar() {
    return ConvertTexture2DtoSprite(Avatar, {0, 0, 64, 64});
}

void Library::ClearInfoPlayersInRoom() {
    // An empty array here, where Reset leaves null; AddInfoPlayer and ClearInfoPlayerInRoom
    // therefore check is_array first.
    JsonInfoPlayersInRoom = json::array();
    AvatarPlayersInRoom.clear();
}

void Library::AddInfoPlayer(const std::string& ID, const std::string& Name, int Exp,
                            std::shared_ptr<const Picture> avatar, int team) {
    // The map decides who is listed, so a player added with a null avatar still counts as present.
    if (AvatarPlayersInRoom.count(ID)) return;
    if (!JsonInfoPlayersInRoom.is_array()) JsonInfoPlayersInRoom = json::array();
    JsonInfoPlayersInRoom.push_back({{"ID", ID}, {"Name", Name}, {"Exp", Exp}, {"team", team}});
    AvatarPlayersInRoom[ID] = std::move(avatar);
}

void Library::ClearInfoPlayerInRoom(const std::string& ID) {
    if (JsonInfoPlayersInRoom.is_array()) {
        auto& list = JsonInfoPlayersInRoom;
        auto it = std::find_if(list.begin(), list.end(), [&](const json& entry) {
            // value() throws on anything but an object, hence the is_object test before it.
            return entry.is_object() && entry.value("ID", std::string()) == ID;
        });
        if (it != list.end()) list.erase(it);
    }
    // Done even when the list had no such entry, because a leftover key would make AddInfoPlayer
    // ignore this ID.
    AvatarPlayersInRoom.erase(ID);
}

SpritePicture Library::ConvertTexture2DtoSprite(std::shared_ptr<const Picture> tex, PictureRect r) {
    return {std::move(tex), r, {0.5f, 0.5f}};
}

engine::Color Library::HexToColor(std::string_view HexColor) {
    // Both accepted lengths are odd, so after the '#' the digits come in whole pairs and
    // HexColor[i + 1] stays in range.
    if ((HexColor.size() != 7 && HexColor.size() != 9) || HexColor[0] != '#')
        return engine::Color::White();
    // Alpha keeps its 1 when only six digits are given.
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 1, c = 0; i < HexColor.size(); i += 2, ++c) {
        int hi = HexDigit(HexColor[i]), lo = HexDigit(HexColor[i + 1]);
        if (hi < 0 || lo < 0) return engine::Color::White();
        // For "#FF8000" the second pair gives 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
        channels[c] = float(hi * 16 + lo) / 255.f;
    }
    return {channels[0], channels[1], channels[2], channels[3]};
}

Picture Library::ScaleTexture(const Picture& source, int targetWidth, int targetHeight) {
    // Negative sizes count as 0; the loop below then has no pixels to visit and never divides by a
    // zero width.
    targetWidth = std::max(targetWidth, 0);
    targetHeight = std::max(targetHeight, 0);
    Picture target(targetWidth, targetHeight);
    // SampleBilinear cannot work on an empty source, so the target is returned as it was
    // constructed.
    if (source.width <= 0 || source.height <= 0) return target;
    for (size_t i = 0; i < target.pixels.size(); ++i) {
        // Pixels are taken row by row: with a width of 64, i = 130 is x = 2, y = 2.
        int x = int(i % targetWidth), y = int(i / targetWidth);
        target.pixels[i] = SampleBilinear(source, float(x) / targetWidth, float(y) / targetHeight);
    }
    return target;
}

void Library::Reset() {
    Avatar.reset();
    CurrentCharacter = Characters::SwordMaster;
    LevelCharacter = 0;
    JsonBackpack = JsonFriendList = JsonInboxList = MoreInfo = Alert = GoogleConfig = nullptr;
    UseBot = false;
    MyIndexInMatch = 0;
    GroundPointY = WallLeft = WallRight = 0;
    BotPlayer.reset();
    Teammate.clear();
    inCustomRoom = false;
    CurrentStageInCustomRoom = Maps::None;
    CustomRoomTable = nullptr;
    SomeoneOtherPlayerDisconnected = false;
    JsonInfoPlayersInRoom = nullptr;
    AvatarPlayersInRoom.clear();
}

}  // namespace game
