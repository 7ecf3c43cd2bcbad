#include "game/fighter/health_manager.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/net/network_object.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/network_gp.hpp"
#include "game/fighter/shared_script.hpp"

namespace game {

using engine::net::MessageInfo;
using engine::net::NetworkObject;
using engine::net::RpcTarget;

void HealthManager::Awake() {
    engine::Object& self = object();
    anim = self.GetComponent<engine::Animator>();
    rgb = self.GetComponent<engine::Rigidbody>();
    ctl = self.GetComponent<Controller>();
    mc = self.world().FindObjectOfType<_Camera>();
    ss = self.GetComponent<SharedScript>();
    mn = self.GetComponent<ManaManager>();
    if (engine::Transform* sprites = transform().Find("Sprites"))
        sr = sprites->object().GetComponent<engine::SpriteRenderer>();
    if (engine::Transform* ui = transform().Find("UI")) UI = &ui->object();
    if (engine::Transform* health = transform().Find("UI/Bar/Health"))
        HealthBar = &health->object();
    if (auto* view = self.GetComponent<NetworkObject>())
        view->RegisterRpc("_TakeDamage", this, &HealthManager::_TakeDamage);
}

void HealthManager::TakeDamage(int Player, bool isPlusMana, bool StopHit,
                               std::vector<int32_t> Damage, uint8_t Hit, float TimeHit, int ScaleX,
                               bool isShake, engine::Vec2 Knock, float Shake, float TimeShake,
                               float TimeKnock, uint8_t Priority) {
    auto* view = object().GetComponent<NetworkObject>();
    if (!view || Damage.size() != 2) return;
    CanBeDeath = CurrentHealth - Damage[0] <= 0;
    view->RPC("_TakeDamage", RpcTarget::AllBufferedViaServer, Player, isPlusMana, StopHit, Damage,
              Hit, TimeHit, ScaleX, isShake, Knock, Shake, TimeShake, TimeKnock, Priority);
}

// The damage itself: a raised guard takes a fifth, health never goes below 0, and
// a hit ends a running dash.
void HealthManager::_TakeDamage(int /*Player*/, bool /*isPlusMana*/, bool /*StopHit*/,
                                std::vector<int32_t> Damage, uint8_t /*Hit*/, float /*TimeHit*/,
                                int /*ScaleX*/, bool /*isShake*/, engine::Vec2 /*Knock*/,
                                float /*Shake*/, float /*TimeShake*/, float /*TimeKnock*/,
                                uint8_t /*Priority*/, const MessageInfo& /*info*/) {
    if (Damage.size() != 2) {
        engine::Log::Warn("fighter: a hit without its damage pair is dropped");
        return;
    }
    if (!ctl || ctl->IsDeath || ctl->IsWin) return;
    int d = std::max(Damage[0], 0);
    if (ctl->isDefense) d /= 5;
    CurrentHealth = std::max(CurrentHealth - d, 0);
    if (!BlockHit) ctl->ResetOthers();
}

void HealthManager::UnLockHit() {
    StopCoroutine(BreakHit);
    BreakHit = StartCoroutine(BreakHitRoutine(0));
}

engine::Routine HealthManager::BreakHitRoutine(float time) {
    co_await engine::Wait(time);
    isPriority = false;
    IsHit = false;
    if (anim) anim->SetInteger("Hit", 0);
    if (!ctl) co_return;
    ctl->UsingTriggerHead = true;
    if (isDeath) co_return;
    ctl->SetTag(true);
    ctl->SetLayer(true);
    ctl->OnFrozenPosition(false, false);
    if (NetworkGP::instance && NetworkGP::instance->StartMatch) {
        ctl->DontUseAnyKey = false;
        ctl->LockController = false;
        ctl->LockPosition = false;
    }
    if (!ctl->IsLocallyDriven() && rgb)
        rgb->constraints =
            engine::Constraints::FreezePositionX | engine::Constraints::FreezeRotation;
}

void HealthManager::SetUI(bool isVisible) {
    if (isVisible) CloseTakeHP();
    if (UI) UI->SetActive(isVisible);
}

void HealthManager::CloseTakeHP() {
    for (auto& parent : TakeHPs)
        if (parent) parent->SetActive(false);
}

}  // namespace game
