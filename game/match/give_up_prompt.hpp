#pragma once
// Escape (the back key) during a fight asks whether to give the match up. Yes
// gives it up as losing the room would (the result shows the loss); No goes on
// with the fight. Against the bot the fight waits while the question is up.
#include "engine/core/component.hpp"

namespace game {

class Controller;

class GiveUpPrompt : public engine::Component {
public:
    void Awake() override;
    void OnDestroy() override;

    bool Asking() const { return asking_; }
    void OnBack();

private:
    // The player's own fighter while a round can be given up; none otherwise.
    Controller* OwnFighterInPlay() const;
    void Answer(bool isYes);

    bool asking_ = false;
    bool froze_ = false;
    float timeScaleBefore_ = 1;
};

}  // namespace game
