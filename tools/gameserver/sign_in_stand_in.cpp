/*
 * Answers for the outside sign-ins with accounts made up from the key alone. Me hands out a name
 * numbered by order of first use and guards that table with mutex_; Picture keeps no state and
 * computes its image from a hash of the key. Both turn away malformed keys first.
 */
#include "tools/gameserver/sign_in_stand_in.hpp"

#include <algorithm>
#include <cmath>

#include "game/server/picture.hpp"

namespace gameserver {
namespace {

// The same key gives the same value in every run, so an account keeps its colours. Reading the
// bytes as unsigned char keeps the result independent of whether char is signed.
uint32_t Hash(std::string_view text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

game::Rgba Mix(game::Rgba a, game::Rgba b, float t) {
    // The difference is computed as int, so it may be negative: from 60 to 20 with t at 0.5 gives
    // 40.
    auto lerp = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (y - x) * t); };
    return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), 255};
}

}  // namespace

bool SignInStandIn::IsAccountKey(std::string_view key) {
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

std::optional<nlohmann::json> SignInStandIn::Me(std::string_view key) {
    if (!IsAccountKey(key)) return std::nullopt;
    std::lock_guard lock(mutex_);
    // The size is read before the insertion, so the first key gets 1. A known key keeps its
    // number, but the table lives in memory, so names can change after a restart while ids do not.
    auto [it, fresh] =
        numbers_.try_emplace(std::string(key), static_cast<int>(numbers_.size()) + 1);
    return nlohmann::json{{"id", it->first}, {"name", "Player " + std::to_string(it->second)}};
}

// A head and shoulders on a two-tone background, coloured from the key.
std::optional<std::vector<uint8_t>> SignInStandIn::Picture(std::string_view key, int width,
                                                           int height) {
    if (!IsAccountKey(key) || key.starts_with("nopic")) return std::nullopt;
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
        return std::nullopt;
    uint32_t h = Hash(key);
    // Each channel takes 7 bits of the hash and lands between 60 and 187.
    game::Rgba top{uint8_t(60 + (h & 0x7f)), uint8_t(60 + ((h >> 8) & 0x7f)),
                   uint8_t(60 + ((h >> 16) & 0x7f)), 255};
    game::Rgba bottom = Mix(top, {20, 20, 30, 255}, 0.6f);
    game::Rgba figure{235, 225, 210, 255};
    game::Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel centres are scaled to 0 to 1, so the drawing keeps its layout at any size.
            float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            bool head = std::hypot(u - 0.5f, v - 0.38f) < 0.2f;
            // The shoulders are the top of an ellipse centred below the lower edge, starting at
            // about 1.05 - 0.38 = 0.67 of the height.
            bool body = v > 0.66f && std::hypot((u - 0.5f) * 0.8f, v - 1.05f) < 0.38f;
            picture.At(x, y) = head || body ? figure : Mix(top, bottom, v);
        }
    return game::EncodeJpeg(picture);
}

}  // namespace gameserver
