#pragma once
// A fighter's mana: filled by damage dealt and taken, spent by the special
// attacks, and mirrored to the other clients when spent. The owned fighter tells
// the control layout (SettingController) after every change, so it shows the
// special buttons the mana pays for; a fighter not owned shows its mana in its overhead bar.
#include <functional>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace game {

class ManaManager : public engine::Component {
public:
    std::function<void(int)> CallbackPlusMana;
    engine::Ref<engine::Object> ManaBar;  // overhead bar of a fighter not owned
    int TotalMana = 1000;
    int CurrentMana = 500;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // Spends `value` when there is that much; the other copies follow.
    bool UseMana(int value);
    bool CheckMana(int value) const { return CurrentMana >= value; }
    // Hands the mana a hit earns to the move set (which adds it with Plus): the
    // victim's share of its health lost times 10000, the attacker's times 8000.
    void PlusMana(int Damage, int TotalHealth, bool isMine);
    void Plus(int Mana);
    void ChangeMana(int value) { CurrentMana = value; }
    // The round starts: the control layout shows the buttons again.
    void ReloadMana();

private:
    bool IsMine() const;
    void ShowKeys();
};

}  // namespace game
