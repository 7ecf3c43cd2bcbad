#pragma once
// A damage number above a fighter. `HealthManager.ShowTakeHP` writes its text,
// scales and activates its parent and calls `Show`; the number rises while
// "MinusHealth" plays, and the clip's end event "HideTakeHP" hides the parent
// again, which frees the number for the next hit.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Animator;
}

namespace game {

class WorldText;

class DamageNumber : public engine::Component {
public:
    static constexpr const char* kClipPath = "anim/Effects/TakeHP.json";
    static constexpr const char* kLookPath = "ui/hud/damage_numbers.json";
    // How a number is drawn; `scale` multiplies the size its roll gives it.
    struct Look {
        engine::Color color = engine::Color::White();
        engine::Color outlineColor = engine::Color::Black();
        int outline = 1;
        float scale = 1;
    };
    Look plain, critical;  // read from kLookPath when created
    float rise = 0.5f;     // over the whole clip, in the parent's units
    float gap = 0.05f;     // between stacked numbers, in the overhead interface's units

    // Plays the number from its start. Quick hits would print their numbers on
    // one another, so the parent is lifted to the lowest place where this number
    // stays clear of the others still showing over the same fighter.
    void Show(bool isCritical = false);

    void Awake() override;
    void LateUpdate() override;

private:
    struct Span {
        float bottom, top;
    };
    void Apply(const Look& look);
    float Progress() const;
    float Scale() const;
    float Height() const;
    // Where this number is drawn, in the overhead interface's units, and how far
    // it will move against a number just shown at `youngerScale` while it lives.
    Span SpanAgainst(float youngerScale) const;
    float LowestClearPlace() const;

    engine::Ref<engine::Animator> anim_;
    engine::Ref<WorldText> text_;
    float baseY_ = 0;        // the text's place in its parent
    float parentBaseY_ = 0;  // the parent's place in the overhead interface
};

}  // namespace game
