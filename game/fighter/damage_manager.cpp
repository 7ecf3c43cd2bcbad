#include "game/fighter/damage_manager.hpp"

#include <algorithm>

#include "engine/core/random.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/shared_script.hpp"

namespace game {

void DamageManager::Awake() {
    config = object().GetComponent<Config>();
    ctl = object().GetComponent<Controller>();
    ss = object().GetComponent<SharedScript>();
}

std::vector<int32_t> DamageManager::GetDamage(int Index) {
    float percent = kCritical;
    if (engine::Random::Range(0, 10) != 0) percent = engine::Random::Range(90.f, 120.f);
    int entries = config ? static_cast<int>(config->Damages.size()) : 0;
    if (Index < 0 || Index >= entries) Index = GetIndex();
    int base = Config::At(config ? config->Damages : std::vector<int>{}, Index);
    int damage = static_cast<int>(percent * (static_cast<float>(base) / 100.f));
    return {damage, static_cast<int32_t>(percent)};
}

int DamageManager::GetIndex() const {
    return ctl ? std::max(ctl->DefCurrentAttack - 1, 0) : 0;
}

}  // namespace game
