/*
 * Reads a character's hit-feel settings from JSON and turns a blow's knock-back and shake into
 * effect sizes. Read keeps both divisors above zero for Strength, whose 0 to 1 result feeds
 * SparkScale and StopFrames.
 */
#include "game/fighter/hit_feel.hpp"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

using nlohmann::json;

// Shakes from this value up mean "no reaction", not a strong blow.
constexpr float kNoReactionShake = 99;
constexpr int kMaxStopFrames = 30;

float Number(const json& doc, const char* key, float fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<float>() : fallback;
}

}  // namespace

HitFeel HitFeel::Read(const json& doc) {
    HitFeel feel;
    if (!doc.is_object()) return feel;
    if (auto it = doc.find("spark"); it != doc.end() && it->is_string())
        feel.spark = it->get<std::string>();
    // A malformed pair is ignored whole, so contact never mixes one read coordinate with one
    // default.
    if (auto it = doc.find("contact"); it != doc.end() && it->is_array() && it->size() == 2 &&
                                       (*it)[0].is_number() && (*it)[1].is_number())
        feel.contact = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    feel.lightScale = std::max(Number(doc, "lightScale", feel.lightScale), 0.f);
    feel.heavyScale = std::max(Number(doc, "heavyScale", feel.heavyScale), 0.f);
    feel.fullKnock = std::max(Number(doc, "fullKnock", feel.fullKnock), 0.01f);
    feel.fullShake = std::max(Number(doc, "fullShake", feel.fullShake), 0.001f);
    feel.heavyFrom = std::clamp(Number(doc, "heavyFrom", feel.heavyFrom), 0.f, 1.f);
    // Clamped while still a float, because casting an out-of-range float to int is undefined; the
    // cast drops fractions, so 4.9 gives 4.
    float frames = Number(doc, "hitStopFrames", static_cast<float>(feel.hitStopFrames));
    feel.hitStopFrames = static_cast<int>(std::clamp(frames, 0.f, float{kMaxStopFrames}));
    return feel;
}

// The stronger cue wins rather than the sum: by default, knock {3, 4} gives 5 / 9 = 0.56 and shake
// 0.1 gives 0.5, so the result is 0.56.
float HitFeel::Strength(engine::Vec2 knock, float shake) const {
    float byKnock = std::hypot(knock.x, knock.y) / fullKnock;
    float byShake = shake > 0 && shake < kNoReactionShake ? shake / fullShake : 0;
    float strength = std::max(byKnock, byShake);
    return std::isfinite(strength) ? std::clamp(strength, 0.f, 1.f) : 0.f;
}

float HitFeel::SparkScale(float strength) const {
    return lightScale + (heavyScale - lightScale) * std::clamp(strength, 0.f, 1.f);
}

// A heavyFrom of 0 makes even a tap stop the fighters.
int HitFeel::StopFrames(float strength) const {
    return strength >= heavyFrom ? hitStopFrames : 0;
}

}  // namespace game
