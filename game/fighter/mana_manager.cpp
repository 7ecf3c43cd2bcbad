#include "game/fighter/mana_manager.hpp"

#include <algorithm>

#include "engine/net/network_object.hpp"

namespace game {

using engine::net::NetworkObject;
using engine::net::RpcTarget;

void ManaManager::Awake() {
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RegisterRpc("ChangeMana", this, &ManaManager::ChangeMana);
}

bool ManaManager::UseMana(int value) {
    if (CurrentMana < value) return false;
    CurrentMana -= value;
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RPC("ChangeMana", RpcTarget::OthersBuffered, CurrentMana);
    return true;
}

void ManaManager::PlusMana(int Damage, int TotalHealth, bool isMine) {
    if (!CallbackPlusMana || TotalHealth <= 0) return;
    double factor = isMine ? 10000.0 : 8000.0;
    CallbackPlusMana(static_cast<int>(static_cast<double>(Damage) / TotalHealth * factor));
}

void ManaManager::Plus(int Mana) {
    CurrentMana = std::min(TotalMana, CurrentMana + Mana);
}

}  // namespace game
