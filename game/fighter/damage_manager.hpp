#pragma once
// Turns a damage table entry into a damage pair [damage, percent]: a roll of 90
// to 120 percent of the base, or a critical 150 once in ten.
#include <cstdint>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace game {

class Config;
class Controller;
class SharedScript;

class DamageManager : public engine::Component {
public:
    static constexpr int kCritical = 150;

    engine::Ref<Config> config;
    engine::Ref<Controller> ctl;
    engine::Ref<SharedScript> ss;

    void Awake() override;

    // Index -1, or one outside the table, means the current attack's entry.
    std::vector<int32_t> GetDamage(int Index);
    // The entry of the last attack started; 0 before any.
    int GetIndex() const;
};

}  // namespace game
