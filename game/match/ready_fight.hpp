#pragma once
// The round banners "Ready" and "Fight", the lock-scene curtain and the round
// counter's pulse: a short timed show (grow, hold, fade) in unscaled time. A
// banner announces itself at its cue (the director plays the round or fight
// sound and, for "Fight", reports this client ready) and hides itself at the end.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

namespace game {

struct BannerTiming {
    float grow = 0.2f;
    float hold = 0.8f;
    float fade = 0.3f;
    float cue = -1;  // seconds after the start; negative: no cue
    float fromScale = 1;
    // The timing named `name` in assets/ui/hud/banners.json (defaults when missing).
    static BannerTiming Load(const std::string& name);
};

class ReadyFight : public engine::Component {
public:
    enum class Cue { None, Ready, Fight };

    Cue cue = Cue::None;
    // Stay shown at the end instead of hiding (the round counter's pulse).
    bool keepShown = false;
    BannerTiming timing;

    // Shows the object and starts the show from its beginning.
    void Show();
    // The moments of the show: the round's announcement, the fight's, the end.
    void PlayAudioReady();
    void PlayAudioFight();
    void OnHide();
    bool IsPlaying() const { return playing_; }

private:
    engine::Routine Play();
    void Apply(float scale, float alpha);
    void Announce();

    engine::RoutineHandle show_;
    bool playing_ = false;
};

// The round counter's "Total Round" pulse; enabled only while the counter animates.
class UiPulse : public engine::Component {
public:
    BannerTiming timing = BannerTiming::Load("Total Round");
    void Play();
    void OnDisable() override;

private:
    engine::Routine Pulse();
    engine::RoutineHandle pulse_;
};

}  // namespace game
