#pragma once
// The match director's state that fighters read: which kind of match this is,
// whether the local player's fighter exists yet, and whether the enemies are
// known and a round is being fought. One director per match scene.
#include "engine/core/component.hpp"
#include "game/fighter/fighter_types.hpp"

namespace engine::net {
class NetworkObject;
}

namespace game {

class NetworkGP : public engine::Component {
public:
    static inline thread_local NetworkGP* instance = nullptr;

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

    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
};

}  // namespace game
