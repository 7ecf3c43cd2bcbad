// Attack input and dispatch: which key starts which attack id, the three-press J
// combo with its random step and its time windows, and the attack state the
// move set reports back.
#include "engine/core/random.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

using engine::Input;
using engine::KeyCode;

namespace {

constexpr const char* kResetAttackJ = "ResetAttackJ";
constexpr const char* kResetStepAttack = "ResetStepAttack";
// The next J press must come within this long after an attack ended to continue the combo.
constexpr float kComboWindow = 0.3f;
// A dash strike's combo step lasts this long.
constexpr float kDashStepWindow = 0.6f;
constexpr int kPressesPerCombo = 3;

}  // namespace

int Controller::ManaCost(int attackId) const {
    DUEL_CHECK(config, 0);
    return Config::At(config->Manas, attack::Entry(attackId));
}

// At most one attack key per frame, in this order.
void Controller::ReadAttackKeys() {
    DUEL_CHECK(mn);
    if (Input::GetKeyDown(KeyCode::J) && isGround) {
        HandleAttackJ();
    } else if (Input::GetKey(KeyCode::K) && mn->UseMana(ManaCost(attack::kHeld))) {
        StartAttack(attack::kHeld);
    } else if (Input::GetKeyDown(KeyCode::L) && isGround &&
               mn->CheckMana(ManaCost(attack::kSpecialL))) {
        StartAttack(attack::kSpecialL);
    } else if (Input::GetKeyDown(KeyCode::O) && isGround &&
               mn->UseMana(ManaCost(attack::kSpecialO))) {
        StartAttack(attack::kSpecialO);
    }
}

void Controller::StartAttack(int Index) {
    if (CallbackAttack && IsLocallyDriven()) CallbackAttack(Index);
}

void Controller::_StartAttack(int Index) {
    DUEL_CHECK(hm);
    DUEL_CHECK(anim);
    if (hm->isDeath) return;
    if (Index != 0) DefCurrentAttack = Index;
    CurrentAttack = Index;
    anim->SetInteger("Attacks", Index);
}

void Controller::EndAttack() {
    _StartAttack(attack::kNone);
    if (CurrentAttackJ != 0) Invoke(kResetAttackJ, kComboWindow, [this] { ResetAttackJ(); });
}

void Controller::HandleAttackJ() {
    CancelInvoke(kResetAttackJ);
    if (StepAttack != 0) CancelInvoke(kResetStepAttack);
    int n = ++CurrentAttackJ;
    if (n == 1 && StepAttack == 0)
        StepAttack = engine::Random::Range(0, 2) == 0 ? attack::kStepA : attack::kStepB;
    StartAttack(StepAttack + n);
    if (n >= kPressesPerCombo) {
        StepAttack = 0;
        CurrentAttackJ = 0;
    }
}

void Controller::ChangeStepAttack(int Step) {
    StepAttack = Step;
    Invoke(kResetStepAttack, kDashStepWindow, [this] { ResetStepAttack(); });
}

void Controller::ResetStepAttack() {
    StepAttack = 0;
}

void Controller::ResetAttackJ() {
    CurrentAttackJ = 0;
    StepAttack = 0;
}

void Controller::ResetCurrentAttack() {
    CurrentAttackJ = 0;
    StepAttack = 0;
}

// The attacker is drawn above its victim.
void Controller::CheckCurrentAttack() {
    DUEL_CHECK(anim);
    SetSortingOrder(anim->GetInteger("Attacks") != 0);
}

}  // namespace game
