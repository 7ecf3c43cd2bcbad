// The Shadow's effect templates "Effects/<name>", with the values of
// assets/Effects/Shadow.json (which describes each one).
#include <string>

#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/effect_events.hpp"
#include "game/characters/effect_file.hpp"
#include "game/characters/projectile_rules.hpp"
#include "game/characters/skill.hpp"

namespace game {
namespace {

using engine::Object;
using nlohmann::json;
namespace ef = effect_file;

constexpr const char* kFile = "Effects/Shadow.json";

const json& Entry(const std::string& name) {
    return ef::Entry(kFile, name);
}

// The entry's lifetime ends this effect, whereas BuildAnimated leaves the end to the animation.
void BuildSimple(Object& root, const std::string& name) {
    const json& doc = Entry(name);
    ef::AddPicture(root, doc);
    ef::AddLifetime(root, doc);
    // An entry without followCamera counts as false, so the backdrop component is added only where
    // the entry asks for it.
    if (ef::Flag(doc, "followCamera", false)) root.AddComponent<CameraBackdrop>();
}

// An effect that ends when its animation says so.
void BuildAnimated(Object& root, const std::string& name) {
    const json& doc = Entry(name);
    ef::AddPicture(root, doc);
    ef::AddAnimation(root, doc);
}

// A skill whose animation chooses its hit frames.
void BuildSkill(Object& root, const std::string& name) {
    BuildAnimated(root, name);
    // Skill::Awake looks for an Animator on this object or its children and silently gives up
    // without one, leaving the hit frames dead, so the animation goes on first.
    root.AddComponent<Skill>();
}

void BuildShot(Object& root) {
    const json& doc = Entry("Dan");
    root.tag = std::string(projectile::kBulletTag);
    ef::AddPicture(root, doc);
    root.layer = engine::PhysicsLayers::NameToLayer("Bullet");
    auto& body = root.AddComponent<engine::Rigidbody>();
    // A kinematic body ignores forces and gravity, and the trigger box reports overlaps without
    // pushing what it touches, so contact cannot knock the shot off its line.
    body.bodyType = engine::BodyType::Kinematic;
    body.gravityScale = 0;
    body.constraints = engine::Constraints::FreezeRotation;
    auto& box = root.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    // An entry without a collider gets a box 0.3 wide and 0.15 high.
    box.size = ef::Point(doc, "collider", {0.3f, 0.15f});
    // The shot flies from its centre towards this child: straight ahead of its turn.
    root.world().CreateObject("Target", &root.transform())->transform().SetLocalPosition({1, 0, 0});
    const json& tuning = ef::Member(doc, "Bullet");
    auto& bullet = root.AddComponent<Bullet>();
    // Speed and TimeDestroy fall back to the values Bullet itself starts with, so the entry needs
    // to list only what differs.
    bullet.Speed = ef::Number(tuning, "Speed", bullet.Speed);
    bullet.TimeDestroy = ef::Number(tuning, "TimeDestroy", bullet.TimeDestroy);
    bullet.EffectCenterEnemy = ef::Flag(tuning, "EffectCenterEnemy", false);
    bullet.Effect = ef::Text(tuning, "Effect");
    bullet.EffectGround = ef::Text(tuning, "EffectGround");
}

// The prefix belongs here alone: callers pass the bare name, and "Dan" becomes "Effects/Dan".
void Register(const std::string& name, engine::TemplateBuilder builder) {
    engine::Templates::Register("Effects/" + name, std::move(builder));
}

// The initializer runs once at program start purely for its registrations; the value itself
// carries nothing. The builders read their entries only when a template is built, so no file is
// needed this early.
const bool kRegistered = [] {
    for (const char* name : {"Tia dan", "Hieu ung nhanh"})
        Register(name, [name = std::string(name)](Object& root) { BuildSimple(root, name); });
    Register("Tron tim 2", [](Object& root) { BuildAnimated(root, "Tron tim 2"); });
    for (const char* name : {"Vang skill", "Tim Skill"})
        Register(name, [name = std::string(name)](Object& root) { BuildSkill(root, name); });
    Register("Dan", BuildShot);
    return true;
}();

}  // namespace
}  // namespace game
