#pragma once
// The match director's state that fighters read: which kind of match this is,
// whether the local player's fighter exists yet, and whether the enemies are
// known and a round is being fought. One director per match scene.
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/time.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fighter_types.hpp"

namespace engine::net {
class NetworkObject;
}

namespace game {

class NetworkGP : public engine::Component {
public:
    static inline thread_local NetworkGP* instance = nullptr;
    static constexpr float kDeathTimeScale = 0.3f;
    static constexpr float kDeathSlowMotion = 0.5f;  // seconds of game time

    bool isStartGame = false;  // enemies are known; fighters may turn
    bool StartMatch = false;   // a round is being fought
    bool isTutorial = false;
    bool isBot = false;
    bool isCreatedPlayer = false;  // the next fighter created is the bot's
    Teams teamWin = Teams::None;
    // An opponent's stream has gone silent; the director waits for it to come back.
    bool isWaitingEnemy = false;

    void StartWaitingEnemy(engine::net::NetworkObject* /*view*/) { isWaitingEnemy = true; }
    void StopWaitingEnemy() { isWaitingEnemy = false; }
    // Deaths of the round by team, as the fighters report them.
    int GreenDeath = 0;
    int RedDeath = 0;
    bool isSetTimeSacale = true;  // no death slow motion is running

    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }

    // A fighter died (reported once by every client).
    void SetDeath(Controller& player, bool /*isMine*/) {
        ++(player.team == Teams::Red ? RedDeath : GreenDeath);
    }
    // The slow motion of a finish.
    void SetTimeScale(Controller& /*enemy*/) {
        StopCoroutine(slowMotion_);
        slowMotion_ = StartCoroutine(_SetTimeScale());
    }

private:
    engine::Routine _SetTimeScale() {
        isSetTimeSacale = false;
        engine::Time::SetTimeScale(kDeathTimeScale);
        co_await engine::Wait(kDeathSlowMotion);
        engine::Time::SetTimeScale(1);
        isSetTimeSacale = true;
    }

    engine::RoutineHandle slowMotion_;
};

}  // namespace game
