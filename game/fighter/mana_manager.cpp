/*
 * Keeps one fighter's mana count and feeds it to either the special buttons or the overhead bar,
 * depending on who owns the fighter. UseMana deducts locally and then sends the remaining total,
 * not the cost, so ChangeMana on a copy simply overwrites whatever that copy held. PlusMana
 * changes nothing itself: it works out the amount and passes it to CallbackPlusMana. Plus sends no
 * call of its own.
 */
#include "game/fighter/mana_manager.hpp"

#include <algorithm>

#include "engine/net/network_object.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/setting_controller.hpp"

namespace game {

using engine::net::NetworkObject;
using engine::net::RpcTarget;

namespace {
constexpr double kVictimFactor = 10000;
constexpr double kAttackerFactor = 8000;
}  // namespace

void ManaManager::Awake() {
    TotalMana = 1000;
    CurrentMana = 500;
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RegisterRpc("ChangeMana", this, &ManaManager::ChangeMana);
}

// Who owns the fighter is settled once it is first active: the bot's fighter is
// refused by its creator only after it was made.
void ManaManager::Start() {
    // ManaBar is set only on this branch, which is why LateUpdate returns at once for the own
    // fighter.
    if (!IsMine()) {
        if (engine::Transform* bar = transform().Find("UI/Bar/Mana")) ManaBar = &bar->object();
        return;
    }
    // The costs of the special buttons are the own fighter's.
    SettingController::config = object().GetComponent<Config>();
    ShowKeys();
}

bool ManaManager::IsMine() const {
    auto* view = object().GetComponent<NetworkObject>();
    return view && view->IsMine();
}

void ManaManager::ShowKeys() {
    if (IsMine()) SettingController::HandleHideKeys(CurrentMana);
}

bool ManaManager::UseMana(int value) {
    if (CurrentMana < value) return false;
    CurrentMana -= value;
    ShowKeys();
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RPC("ChangeMana", RpcTarget::OthersBuffered, CurrentMana);
    return true;
}

void ManaManager::PlusMana(int Damage, int TotalHealth, bool isMine) {
    if (!CallbackPlusMana || TotalHealth <= 0) return;
    double factor = isMine ? kVictimFactor : kAttackerFactor;
    // Dividing as double keeps small hits from vanishing: 7 of 3000 gives 23.3, cut to 23, for the
    // victim and 18.7, cut to 18, for the attacker.
    CallbackPlusMana(static_cast<int>(static_cast<double>(Damage) / TotalHealth * factor));
}

void ManaManager::Plus(int Mana) {
    CurrentMana = std::min(TotalMana, CurrentMana + Mana);
    ShowKeys();
}

void ManaManager::ReloadMana() {
    ShowKeys();
}

void ManaManager::LateUpdate() {
    if (!ManaBar || TotalMana <= 0) return;
    engine::Vec3 scale = ManaBar->transform().LocalScale();
    // A total received from a peer is not capped by ChangeMana, so the bar is: 1200 of 1000 still
    // draws at 1.
    scale.x = std::min(static_cast<float>(CurrentMana) / static_cast<float>(TotalMana), 1.f);
    ManaBar->transform().SetLocalScale(scale);
}

}  // namespace game
