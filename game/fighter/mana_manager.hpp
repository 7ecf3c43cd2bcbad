#pragma once
// A fighter's mana: filled by damage dealt and taken, spent by the special
// attacks, and mirrored to the other clients when spent.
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

    // Spends `value` when there is that much; the other copies follow.
    bool UseMana(int value);
    bool CheckMana(int value) const { return CurrentMana >= value; }
    void PlusMana(int Damage, int TotalHealth, bool isMine);
    void Plus(int Mana);
    void ChangeMana(int value) { CurrentMana = value; }
};

}  // namespace game
