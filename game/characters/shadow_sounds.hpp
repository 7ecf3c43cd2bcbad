#pragma once
// The Shadow's sounds by their number in the fighter's clip list ("AudioClips" of
// assets/Characters/Shadow.json, where each number's sound is described).
#include <span>

namespace game::shadow_sound {

inline constexpr int kBlow = 9;           // a blow lands
inline constexpr int kSwing = 10;         // a quick swing
inline constexpr int kBlowHigh = 11;      // the second layer of a landed blow
inline constexpr int kLaunch = 12;        // attack 3 throws up; attack 8 starts
inline constexpr int kImpact = 13;        // attack 8 and attack 11 land
inline constexpr int kOpener = 15;        // the first blow of a combo lands
inline constexpr int kKick = 16;          // attack 10 starts
inline constexpr int kHeavy = 17;         // attack 8 and attack 11 land, heavy layer
inline constexpr int kHeavyWhoosh = 18;   // attack 11
inline constexpr int kAirHit = 19;        // the aerial blow of attack 3
inline constexpr int kThrownUp = 20;      // attack 3's victim flies up
inline constexpr int kSlamThrow = 21;     // attack 8 throws its victim into the wall
inline constexpr int kShot = 22;          // a shot leaves the gun
inline constexpr int kShotEcho = 23;      // the echo of a shot
inline constexpr int kShotHit = 24;       // a shot lands; each blow of the time stop's slash
inline constexpr int kGoldenCharge = 25;  // attack 13 starts: the light gathers
inline constexpr int kGoldenSkill = 27;   // attack 13's wave
inline constexpr int kTimeStop = 28;      // attack 14 stops the clock (source 1)
inline constexpr int kTimeSlash = 29;     // attack 14's slash

// The sounds an attack starts with, played on every client.
inline std::span<const int> StartClips(int attackId) {
    static constexpr int kSwings[] = {kSwing};
    static constexpr int kAttack10[] = {kKick, kSwing};
    static constexpr int kAttack13[] = {kGoldenCharge};
    switch (attackId) {
        case 1:
        case 2:
        case 7:
        case 9:
            return kSwings;
        case 10:
            return kAttack10;
        case 13:
            return kAttack13;
        default:
            return {};
    }
}

// The clip a landed blow starts with: the first blows of the combos (attacks 1, 5
// and 9, entries 0, 4 and 8) ring out.
inline bool OpensCombo(int entry) {
    return entry == 0 || entry == 4 || entry == 8;
}

}  // namespace game::shadow_sound
