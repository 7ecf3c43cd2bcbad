// The Sword Master's effect templates "Effects/<name>", with the values of
// assets/Effects/SwordMaster.json (which describes each one).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/effect_events.hpp"
#include "game/characters/loop_attacks.hpp"
#include "game/characters/power_circle.hpp"
#include "game/characters/projectile_rules.hpp"
#include "game/characters/rubble.hpp"
#include "game/characters/skill.hpp"
#include "game/fighter/timed_effect.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;
using nlohmann::json;

constexpr const char* kFile = "Effects/SwordMaster.json";

const json& Entry(const std::string& name) {
    static thread_local std::optional<json> doc;
    if (!doc) {
        doc = engine::Resources::ReadJson(kFile);
        if (!doc || !doc->is_object()) {
            engine::Log::Error("effects: '{}' is missing or not an object", kFile);
            doc = json::object();
        }
    }
    static const json kEmpty = json::object();
    auto it = doc->find(name);
    if (it == doc->end() || !it->is_object()) {
        engine::Log::Warn("effects: no entry '{}' in '{}'", name, kFile);
        return kEmpty;
    }
    return *it;
}

const json& Member(const json& doc, const char* key) {
    static const json kEmpty = json::object();
    auto it = doc.find(key);
    return it != doc.end() && it->is_object() ? *it : kEmpty;
}

float Number(const json& doc, const char* key, float fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<float>() : fallback;
}

bool Flag(const json& doc, const char* key, bool fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string Text(const json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Vec2 Point(const json& doc, const char* key, Vec2 fallback) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
        return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

engine::Color Colour(const json& doc) {
    engine::Color c = engine::Color::White();
    auto it = doc.find("color");
    if (it == doc.end() || !it->is_array()) return c;
    float* parts[] = {&c.r, &c.g, &c.b, &c.a};
    for (size_t i = 0; i < it->size() && i < 4; ++i)
        if ((*it)[i].is_number()) *parts[i] = (*it)[i].get<float>();
    return c;
}

engine::SpriteRenderer& AddPicture(Object& o, const json& doc) {
    auto& sprite = o.AddComponent<engine::SpriteRenderer>();
    sprite.sprite = Text(doc, "sprite");
    sprite.placeholder = Text(doc, "shape") == "box" ? engine::PlaceholderShape::Box
                                                     : engine::PlaceholderShape::Circle;
    sprite.color = Colour(doc);
    sprite.size = Point(doc, "size", {1, 1});
    sprite.pivot = Point(doc, "pivot", {0.5f, 0.5f});
    std::string layer = Text(doc, "layer");
    sprite.sortingLayer = layer.empty() ? "Effects" : layer;
    sprite.sortingOrder = static_cast<int>(Number(doc, "order", 0));
    return sprite;
}

// A picture that lives for its lifetime: fading and growing, or (with "fade"
// false) only removed at the end.
void AddLifetime(Object& o, const json& doc) {
    float lifetime = Number(doc, "lifetime", 0);
    if (lifetime <= 0) return;
    if (!Flag(doc, "fade", true)) {
        Object::Destroy(&o, lifetime);
        return;
    }
    auto& timed = o.AddComponent<TimedEffect>();
    timed.lifetime = lifetime;
    timed.fadeFrom = Number(doc, "fadeFrom", 0.5f);
    timed.grow = Number(doc, "grow", 1);
}

void AddAnimation(Object& o, const json& doc, bool enabled = true) {
    auto& animator = o.AddComponent<engine::Animator>();
    animator.LoadController(Text(doc, "anim"));
    animator.SetEnabled(enabled);
    o.AddComponent<EffectEvents>();
}

// Trigger boxes that ride on a body moved by its velocity alone.
engine::Rigidbody& AddFlyingBody(Object& o, const json& doc, const char* layer) {
    o.layer = engine::PhysicsLayers::NameToLayer(layer);
    auto& body = o.AddComponent<engine::Rigidbody>();
    body.bodyType = engine::BodyType::Kinematic;
    body.gravityScale = 0;
    body.constraints = engine::Constraints::FreezeRotation;
    auto& box = o.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.size = Point(doc, "collider", {0.3f, 0.3f});
    return body;
}

void BuildSimple(Object& root, const std::string& name) {
    const json& doc = Entry(name);
    AddPicture(root, doc);
    AddLifetime(root, doc);
    if (Flag(doc, "followCamera", false)) root.AddComponent<CameraBackdrop>();
}

void BuildStar(Object& root) {
    const json& doc = Entry("Phi tieu");
    root.tag = std::string(projectile::kBulletTag);
    AddPicture(root, doc);
    AddFlyingBody(root, doc, "Bullet");
    // The star flies from its centre towards this child: straight ahead of its turn.
    root.world().CreateObject("Target", &root.transform())->transform().SetLocalPosition({1, 0, 0});
    const json& tuning = Member(doc, "Bullet");
    auto& bullet = root.AddComponent<Bullet>();
    bullet.Speed = Number(tuning, "Speed", bullet.Speed);
    bullet.TimeDestroy = Number(tuning, "TimeDestroy", bullet.TimeDestroy);
    bullet.EffectCenterEnemy = Flag(tuning, "EffectCenterEnemy", false);
    bullet.Effect = Text(tuning, "Effect");
    bullet.EffectGround = Text(tuning, "EffectGround");
}

void BuildCircle(Object& root) {
    const json& doc = Entry("Power Circle");
    AddPicture(root, doc);
    AddFlyingBody(root, doc, "Default");
    const json& tuning = Member(doc, "PowerCircle");
    auto& circle = root.AddComponent<PowerCircle>();
    circle.TimeFlyUp = Number(tuning, "TimeFlyUp", circle.TimeFlyUp);
    circle.TimeDestroy = Number(tuning, "TimeDestroy", circle.TimeDestroy);
    circle.Effect = Text(tuning, "Effect");
}

void BuildFlame(Object& root) {
    const json& doc = Entry("Phun lua");
    AddPicture(root, doc);
    AddAnimation(root, doc);
    root.AddComponent<Skill>();
}

void BuildRubble(Object& root) {
    const json& doc = Entry("Da vun");
    AddPicture(root, doc);
    auto& body = root.AddComponent<engine::Rigidbody>();
    body.gravityScale = Number(doc, "gravityScale", 1);
    body.constraints = engine::Constraints::FreezeRotation;
    root.AddComponent<engine::BoxCollider>().size = Point(doc, "collider", {0.2f, 0.2f});
    AddAnimation(root, doc, false);
    const json& tuning = Member(doc, "Rubble");
    auto& rubble = root.AddComponent<Rubble>();
    rubble.MinSpeed = Point(tuning, "MinSpeed", rubble.MinSpeed);
    rubble.MaxSpeed = Point(tuning, "MaxSpeed", rubble.MaxSpeed);
    rubble.Popups = static_cast<int>(Number(tuning, "Popups", static_cast<float>(rubble.Popups)));
    if (auto it = tuning.find("Rubbles"); it != tuning.end() && it->is_array())
        for (const json& picture : *it)
            if (picture.is_string()) rubble.Rubbles.push_back(picture.get<std::string>());
}

void BuildSword(Object& root) {
    const json& doc = Entry("Sword");
    engine::World& world = root.world();
    Object& blade = *world.CreateObject("Blade", &root.transform());
    const json& bladePlace = Member(doc, "blade");
    blade.transform().SetLocalPosition({Point(bladePlace, "at", {}), 0});
    blade.transform().SetLocalRotation(Number(bladePlace, "rotation", 0));
    AddPicture(blade, doc);
    AddAnimation(root, doc);

    const json& areaPlace = Member(doc, "area");
    Object& area = *world.CreateObject("Area", &root.transform());
    area.transform().SetLocalPosition({Point(areaPlace, "at", {}), 0});
    auto& box = area.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.size = Point(areaPlace, "size", {1.5f, 2.4f});
    const json& tuning = Member(doc, "LoopAttacks");
    auto& loop = area.AddComponent<LoopAttacks>();
    loop.NumberTakeDamge = static_cast<int>(
        Number(tuning, "NumberTakeDamge", static_cast<float>(loop.NumberTakeDamge)));
    loop.TimeDelay = Number(tuning, "TimeDelay", loop.TimeDelay);
    loop.TimeDelayNext = Number(tuning, "TimeDelayNext", loop.TimeDelayNext);
    loop.Effect = Text(tuning, "Effect");
    // It opens when the sword lands (the clip's "ActivateChild").
    area.SetActive(false);
}

void Register(const std::string& name, engine::TemplateBuilder builder) {
    engine::Templates::Register("Effects/" + name, std::move(builder));
}

const bool kRegistered = [] {
    for (const char* name : {"Tia kiem", "ShadowFX", "Xanh duoi chan", "Bui lon", "Bui lan"})
        Register(name, [name = std::string(name)](Object& root) { BuildSimple(root, name); });
    Register("Phi tieu", BuildStar);
    Register("Power Circle", BuildCircle);
    Register("Phun lua", BuildFlame);
    Register("Da vun", BuildRubble);
    Register("Sword", BuildSword);
    return true;
}();

}  // namespace
}  // namespace game
