#pragma once
// The Sword Master's sounds by their number in the fighter's clip list ("AudioClips"
// of assets/Characters/SwordMaster.json, where each number's sound is described).
#include <span>

namespace game::sound {

inline constexpr int kHeavySlash = 0;    // attack 3 lands
inline constexpr int kFlame = 1;         // the flame breath
inline constexpr int kSwing = 2;         // a blade swing; each slash of the grab
inline constexpr int kPunch = 3;         // a blow lands
inline constexpr int kSwingHigh = 4;     // the second layer of a swing
inline constexpr int kDashSwing = 5;     // the dash strike
inline constexpr int kShout = 6;         // attack 3 starts; the grab's last slash
inline constexpr int kImpact = 7;        // attack 3 lands; the grab's last slash
inline constexpr int kCircleRise = 11;   // a power circle rises
inline constexpr int kCircleFall = 12;   // the circles strike down
inline constexpr int kExplosion = 13;    // attack 11, a circle or the giant sword lands
inline constexpr int kSlashWave = 14;    // attack 11
inline constexpr int kPunchHeavy = 17;   // the blow of attack 6
inline constexpr int kDashCombo = 18;    // attack 6 starts
inline constexpr int kGrab = 19;         // the grab takes hold
inline constexpr int kGrabLift = 20;     // the grabbed fighter is thrown up
inline constexpr int kThrow = 21;        // a star leaves the hand
inline constexpr int kStarHit = 22;      // a star hits a fighter
inline constexpr int kStarGround = 23;   // a star hits the floor
inline constexpr int kSwordHit = 24;     // each hit of the giant sword
inline constexpr int kSpecial = 25;      // attack 14 starts
inline constexpr int kGrabStart = 27;    // attack 8 starts
inline constexpr int kFlameCharge = 31;  // attack 13 starts: the breath gathers

// The sounds an attack starts with, played on every client.
inline std::span<const int> StartClips(int attackId) {
    static constexpr int kSwings[] = {kSwing, kSwingHigh};
    static constexpr int kAttack3[] = {kShout};
    static constexpr int kDash[] = {kSwing, kDashSwing};
    static constexpr int kAttack6[] = {kDashCombo};
    static constexpr int kAttack8[] = {kGrabStart};
    static constexpr int kAttack13[] = {kFlameCharge};
    switch (attackId) {
        case 1:
        case 2:
        case 7:
        case 9:
        case 10:
            return kSwings;
        case 3:
            return kAttack3;
        case 5:
            return kDash;
        case 6:
            return kAttack6;
        case 8:
            return kAttack8;
        case 13:
            return kAttack13;
        default:
            return {};
    }
}

}  // namespace game::sound
