#pragma once
// Turns a damage table entry into a damage pair [damage, percent] (a roll of 90 to
// 120 percent of the base, or a critical 150 once in ten), and runs the box tests
// of skills and the hits of area attacks with the current attack's table entries.
#include <cstdint>
#include <vector>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/physics/physics_layers.hpp"

namespace game {

class Config;
class Controller;
class SharedScript;

enum class TakeDamageMode { Single = 0, Multiple = 1 };

class DamageManager : public engine::Component {
public:
    static constexpr int kCritical = 150;

    engine::Ref<Config> config;
    engine::Ref<Controller> ctl;
    engine::Ref<engine::SpriteRenderer> sr;  // the picture of the skill now running
    engine::Ref<SharedScript> ss;
    float SkillHeight = 0;
    engine::LayerMask MaskTarget;

    void Awake() override;
    void Start() override;

    // Index -1, or one outside the table, means the current attack's entry.
    std::vector<int32_t> GetDamage(int Index);
    // The entry of the last attack started; 0 before any.
    int GetIndex() const;
    void SetObject(float Height, engine::SpriteRenderer* skill);
    // Sweeps a thin box of the skill's height along the skill's picture and hits the
    // first (Single) or every (Multiple) target in it; true when something was hit.
    // Only the client that drives this fighter tests.
    bool HandleTakeDamge(TakeDamageMode mode);
    // Hits `obj` with the current attack's entries, applied here at once.
    void UseTakeDamage(engine::Object* obj, uint8_t Priority);

private:
    int OwnViewId() const;
};

}  // namespace game
