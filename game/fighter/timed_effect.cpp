#include "game/fighter/timed_effect.hpp"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"

namespace game {
namespace {

using nlohmann::json;

constexpr const char* kEffectsFile = "Effects/effects.json";

const json& EffectsFile() {
    static thread_local std::optional<json> doc;
    if (!doc) {
        doc = engine::Resources::ReadJson(kEffectsFile);
        if (!doc || !doc->is_object()) {
            engine::Log::Error("effects: '{}' is missing or not an object", kEffectsFile);
            doc = json::object();
        }
    }
    return *doc;
}

float Number(const json& doc, const char* key, float fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<float>() : fallback;
}

engine::Vec2 Pair(const json& doc, const char* key, engine::Vec2 fallback) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
        return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

engine::Color Colour(const json& doc) {
    auto it = doc.find("color");
    if (it == doc.end() || !it->is_array() || it->size() < 3) return engine::Color::White();
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < it->size() && i < 4; ++i)
        if ((*it)[i].is_number()) c[i] = (*it)[i].get<float>();
    return {c[0], c[1], c[2], c[3]};
}

engine::PlaceholderShape Shape(const json& doc) {
    std::string shape = doc.value("shape", std::string("circle"));
    return shape == "box" ? engine::PlaceholderShape::Box : engine::PlaceholderShape::Circle;
}

void BuildEffect(engine::Object& root, const std::string& name) {
    auto it = EffectsFile().find(name);
    static const json kEmpty = json::object();
    const json& entry = it != EffectsFile().end() && it->is_object() ? *it : kEmpty;
    if (&entry == &kEmpty) engine::Log::Warn("effects: no entry '{}' in '{}'", name, kEffectsFile);
    auto& sprite = root.AddComponent<engine::SpriteRenderer>();
    sprite.sprite = entry.value("sprite", std::string());
    sprite.placeholder = Shape(entry);
    sprite.color = Colour(entry);
    sprite.size = Pair(entry, "size", {1, 1});
    sprite.pivot = Pair(entry, "pivot", {0.5f, 0.5f});
    sprite.sortingLayer = "Effects";
    sprite.sortingOrder = static_cast<int>(Number(entry, "order", 0));
    auto& effect = root.AddComponent<TimedEffect>();
    effect.lifetime = std::max(Number(entry, "lifetime", 0.5f), 0.f);
    effect.fadeFrom = std::clamp(Number(entry, "fadeFrom", 0.5f), 0.f, 1.f);
    effect.grow = Number(entry, "grow", 1);
}

// The effects the fighter core spawns by name.
const bool kCoreEffects = [] {
    for (const char* name : {"Bui Flash", "Hieu ung tan cong 2", "Dom sang do", "Dom sang xanh",
                             "Vu lo vang", "Hieu ung bui", "Bui tung len", "Nut vo"})
        RegisterEffectTemplate(name);
    return true;
}();

}  // namespace

bool RegisterEffectTemplate(const std::string& name) {
    return engine::Templates::Register("Effects/" + name,
                                       [name](engine::Object& root) { BuildEffect(root, name); });
}

void TimedEffect::Start() {
    bornAt_ = engine::World::Current().Now();
    baseScale_ = transform().LocalScale();
    if (auto* sprite = object().GetComponent<engine::SpriteRenderer>())
        baseAlpha_ = sprite->color.a;
    engine::Object::Destroy(&object(), lifetime);
}

void TimedEffect::Update() {
    if (lifetime <= 0) return;
    float t = std::clamp(static_cast<float>(engine::World::Current().Now() - bornAt_) / lifetime,
                         0.f, 1.f);
    float scale = 1 + (grow - 1) * t;
    transform().SetLocalScale({baseScale_.x * scale, baseScale_.y * scale, baseScale_.z});
    if (auto* sprite = object().GetComponent<engine::SpriteRenderer>()) {
        float fade = t <= fadeFrom ? 1 : 1 - (t - fadeFrom) / std::max(1 - fadeFrom, 1e-3f);
        sprite->color.a = baseAlpha_ * fade;
    }
}

}  // namespace game
