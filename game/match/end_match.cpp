// Placeholder result screen: records the outcome; the panel comes next.
#include "game/match/end_match.hpp"

#include "engine/core/world.hpp"
#include "game/fighter/controller.hpp"

namespace game {

EndMatch& EndMatch::Create(engine::World& world) {
    return world.CreateObject("EndMatch")->AddComponent<EndMatch>();
}

void EndMatch::Awake() {
    instance = this;
    isLoaded = false;
}

void EndMatch::OnDestroy() {
    if (instance == this) instance = nullptr;
}

int EndMatch::CalculateRank(bool, int) const {
    return 0;
}

void EndMatch::LoadInfo(Controller& player, bool enemyOut, bool) {
    EndGame = true;
    player.EndGame = true;
    if (isLoaded) return;
    isEnemyOut = enemyOut;
    Player = &player;
    isLoaded = true;
}

void EndMatch::OnShow() {
    isShow = true;
}

void EndMatch::AFK(Controller& player) {
    player.EndGame = true;
    if (!isLoaded) LoadInfo(player, false, true);
    isAFK = true;
}

void EndMatch::OnAccept() {}
void EndMatch::OnLeftRoom() {}
void EndMatch::OnPlayerLeftRoom(const engine::net::Player&) {}
void EndMatch::OnMasterClientSwitched(const engine::net::Player&) {}

void Loading::OnBackToMainScene() {}

}  // namespace game
