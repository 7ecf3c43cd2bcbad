#pragma once
// What fighters and move sets need from the match they fight in. The match
// director implements it and registers itself while it lives; the fighter code
// below the match sees only this.
#include "engine/core/ref.hpp"
#include "game/fighter/fighter_types.hpp"

namespace engine::net {
class NetworkObject;
}  // namespace engine::net

namespace game {

class Controller;

class FightDirector {
public:
    // The director of this client's match; nullptr outside a match scene.
    static inline thread_local FightDirector* instance = nullptr;

    virtual ~FightDirector() = default;
    // The director's lifetime, so fighters may hold a weak `Ref` to it.
    virtual const engine::LifeHandle& Life() const = 0;

    // --- the kind of match and where it stands
    virtual bool IsBotMatch() const = 0;
    virtual bool IsTutorialMatch() const = 0;
    // The next fighter created is the second one of a bot or tutorial match.
    virtual bool CreatesSecondFighter() const = 0;
    // The enemies are known; fighters may turn to face them.
    virtual bool EnemiesKnown() const = 0;
    // A round is being fought.
    virtual bool RoundUnderway() const = 0;
    // The team that has won the match; None while it goes on.
    virtual Teams MatchWinner() const = 0;
    // The game-server connection is gone: the match can no longer be counted.
    virtual bool ServerConnectionLost() const = 0;

    // --- what fighters report
    // The bot's fighter has taken its role; the director gives it its driver.
    virtual void AdoptBotFighter(Controller& bot) = 0;
    // True the first time it is called for the current round: its result is shown once.
    virtual bool MarkRoundResult() = 0;
    virtual void SetUI(bool Active) = 0;
    virtual void ResetNetwork() = 0;
    virtual void StartWaitingEnemy(engine::net::NetworkObject* view) = 0;
    virtual void StopWaitingEnemy() = 0;
    virtual void SetDeath(Controller& player, bool isMine) = 0;
    virtual void SetTimeScale(Controller& enemy) = 0;
};

}  // namespace game
