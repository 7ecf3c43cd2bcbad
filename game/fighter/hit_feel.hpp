#pragma once
// How a landed blow looks and feels: a spark where it meets the victim, sized by
// the blow's strength, and a hit-stop on heavy blows that freezes both fighters'
// animation for a few frames. The values are the attacker's character data
// ("HitFeel" in assets/Characters/<name>.json).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/math.hpp"

namespace game {

struct HitFeel {
    std::string spark = "Effects/Hieu ung tan cong 2";
    // The contact point from the victim's root: towards the attacker, and up.
    engine::Vec2 contact{0.35f, -0.1f};
    float lightScale = 0.7f;  // the spark of the lightest blow, times its size
    float heavyScale = 1.6f;  // and of a blow at full strength
    float fullKnock = 9;      // the knock-back that counts as full strength
    float fullShake = 0.2f;   // the camera shake that counts as full strength
    float heavyFrom = 0.85f;  // the strength from which a blow stops the fighters
    int hitStopFrames = 5;

    // Members missing from `doc` keep their defaults; out-of-range ones are clamped.
    static HitFeel Read(const nlohmann::json& doc);
    // 0 (a tap) to 1 (full strength), from what every client's copy of the hit carries.
    float Strength(engine::Vec2 knock, float shake) const;
    float SparkScale(float strength) const;
    // Frames of hit-stop; 0 for a blow below heavy.
    int StopFrames(float strength) const;
};

}  // namespace game
