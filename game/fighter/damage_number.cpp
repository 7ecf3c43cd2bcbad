/*
 * Styles one floating number, finds it a free place and lifts it while its clip runs. Two heights
 * are in play: the parent's, which Show fixes once per hit, and the text's inside it, which
 * LateUpdate moves with the clip. Awake records both resting heights before anything moves. The
 * caller must set the text and the parent's scale before Show, because the search for a free place
 * measures with them.
 */
#include "game/fighter/damage_number.hpp"

#include <algorithm>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "game/fighter/sibling_check.hpp"
#include "game/fighter/world_text.hpp"
#include "game/ui/layout_json.hpp"

namespace game {
namespace {

constexpr float kTouching = 1e-4f;  // numbers this close do not overlap

engine::Object* ParentObject(const engine::Transform& t) {
    return t.Parent() ? &t.Parent()->object() : nullptr;
}

DamageNumber::Look ReadLook(const nlohmann::json& doc, const char* key, DamageNumber::Look look) {
    const nlohmann::json& section = layout::Section(doc, key);
    look.color = layout::ReadColor(section, "color", look.color);
    look.outlineColor = layout::ReadColor(section, "outlineColor", look.outlineColor);
    look.outline = std::max(0, static_cast<int>(layout::ReadFloat(
                                   section, "outline", static_cast<float>(look.outline))));
    look.scale = std::max(0.1f, layout::ReadFloat(section, "scale", look.scale));
    return look;
}

}  // namespace

void DamageNumber::Awake() {
    anim_ = object().GetComponent<engine::Animator>();
    text_ = object().GetComponent<WorldText>();
    nlohmann::json look = engine::Resources::ReadJson(kLookPath).value_or(nlohmann::json::object());
    // The looks are layered: the plain section overrides the text's own colour, and the critical
    // section overrides the finished plain look, so plain has to be read first.
    if (text_) plain.color = text_->color;
    plain = ReadLook(look, "plain", plain);
    critical = ReadLook(look, "critical", plain);
    baseY_ = transform().LocalPosition().y;
    if (engine::Transform* parent = transform().Parent()) parentBaseY_ = parent->LocalPosition().y;
    DUEL_CHECK(anim_);
    anim_->RegisterEvent(
        "HideTakeHP",
        [this](const engine::AnimEventArg&) {
            if (engine::Object* parent = ParentObject(transform())) parent->SetActive(false);
        },
        this);
}

void DamageNumber::LateUpdate() {
    DUEL_CHECK(anim_);
    if (!anim_->IsInState("MinusHealth")) return;
    engine::Vec3 p = transform().LocalPosition();
    // Computed from the resting height each frame, so nothing accumulates: halfway through, a rise
    // of 0.5 puts the text 0.25 above baseY_.
    p.y = baseY_ + rise * Progress();
    transform().SetLocalPosition(p);
}

void DamageNumber::Show(bool isCritical) {
    DUEL_CHECK(anim_);
    const Look& look = isCritical ? critical : plain;
    Apply(look);
    if (engine::Transform* parent = transform().Parent()) {
        engine::Vec3 scale = parent->LocalScale();
        // Multiplies the scale ShowTakeHP has just set from the roll; without that reset the
        // look's scale would compound with each hit. It must come before LowestClearPlace, which
        // measures at the final size.
        parent->SetLocalScale({scale.x * look.scale, scale.y * look.scale, scale.z});
        engine::Vec3 at = parent->LocalPosition();
        at.y = LowestClearPlace();
        parent->SetLocalPosition(at);
    }
    engine::Vec3 p = transform().LocalPosition();
    p.y = baseY_;
    transform().SetLocalPosition(p);
    // Starts at time 0 even if the clip is already running, as ShowTakeHP reuses the first number
    // when none is free.
    anim_->Play("MinusHealth", -1, 0);
}

void DamageNumber::Apply(const Look& look) {
    if (!text_) return;
    text_->color = look.color;
    text_->outlineColor = look.outlineColor;
    text_->outline = look.outline;
}

float DamageNumber::Progress() const {
    if (!anim_ || !anim_->IsInState("MinusHealth")) return 1;
    return std::clamp(anim_->NormalisedTime(), 0.f, 1.f);
}

float DamageNumber::Scale() const {
    const engine::Transform* parent = transform().Parent();
    return parent ? parent->LocalScale().y : 1;
}

float DamageNumber::Height() const {
    if (!text_) return 0;
    auto lines = 1 + std::count(text_->text.begin(), text_->text.end(), '\n');
    return static_cast<float>(lines) * text_->lineHeight * Scale();
}

// Both numbers rise by `rise` times their own scale over the same clip, so a
// bigger one below catches up with a smaller one above until it hides.
DamageNumber::Span DamageNumber::SpanAgainst(float youngerScale) const {
    const engine::Transform* parent = transform().Parent();
    float centre =
        (parent ? parent->LocalPosition().y : 0) + transform().LocalPosition().y * Scale();
    // Only the rise still to come counts: at scale 1.5 against 1, halfway through, 0.5 times 0.5
    // times 0.5 adds 0.125 to the top. A smaller number drifts the other way and extends the
    // bottom.
    float drift = rise * (Scale() - youngerScale) * (1 - Progress());
    return {centre - Height() / 2 + std::min(drift, 0.f),
            centre + Height() / 2 + std::max(drift, 0.f)};
}

float DamageNumber::LowestClearPlace() const {
    const engine::Transform* parent = transform().Parent();
    const engine::Transform* overhead = parent ? parent->Parent() : nullptr;
    if (!overhead) return parentBaseY_;
    std::vector<Span> taken;
    for (int i = 0; i < overhead->ChildCount(); ++i) {
        const engine::Transform* other = overhead->GetChild(i);
        if (other == parent || !other->object().ActiveSelf()) continue;
        for (int j = 0; j < other->ChildCount(); ++j)
            if (auto* number = other->GetChild(j)->object().GetComponent<DamageNumber>())
                taken.push_back(number->SpanAgainst(Scale()));
    }
    // The text is centred on its place: try the resting place, then just above each
    // number showing, lowest first.
    float offset = baseY_ * Scale(), half = Height() / 2 + gap;
    std::vector<float> places{parentBaseY_};
    for (const Span& s : taken)
        places.push_back(std::max(parentBaseY_, s.top + half - offset));
    std::sort(places.begin(), places.end());
    for (float place : places) {
        float centre = place + offset;
        // With offset 0, half 0.25 and a number spanning -0.2 to 0.2, the resting place 0 overlaps
        // and 0.45 is taken. There the edges just meet, and kTouching keeps rounding from turning
        // that into an overlap.
        bool clear = std::none_of(taken.begin(), taken.end(), [&](const Span& s) {
            return centre + half > s.bottom + kTouching && centre - half < s.top - kTouching;
        });
        if (clear) return place;
    }
    return places.back();
}

}  // namespace game
