// The Sword Master's effect templates "Effects/<name>", with the values of
// assets/Effects/SwordMaster.json (which describes each one).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/effect_file.hpp"
#include "game/characters/effect_events.hpp"
#include "game/characters/loop_attacks.hpp"
#include "game/characters/power_circle.hpp"
#include "game/characters/projectile_rules.hpp"
#include "game/characters/rubble.hpp"
#include "game/characters/skill.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;
using nlohmann::json;

// Turns the entries of one JSON document into effect objects. During static initialization a
// builder is registered for each name; when one is run, it looks up the entry of its name and adds
// components to the root object it is given. The entry supplies looks and tuning, while the code
// fixes the structure: which components and children exist, what is a trigger and what starts
// switched off. Values that depend on the fight, such as damage, are filled in by the attack code
// after it spawns the effect.
constexpr const char* kFile = "Effects/SwordMaster.json";

using namespace effect_file;

// The call must stay qualified: this one-argument function hides the two-argument one from an
// unqualified lookup in this namespace.
const json& Entry(const std::string& name) {
    return effect_file::Entry(kFile, name);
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
    // An entry without "collider" gets a box of 0.3 by 0.3.
    box.size = Point(doc, "collider", {0.3f, 0.3f});
    return body;
}

// Serves several names with the same code, so what sets these effects apart has to come from their
// entries.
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
    // The component's current value is passed as the fallback, so a key left out of the entry
    // keeps the default of Bullet. EffectCenterEnemy below falls back to false instead.
    bullet.Speed = Number(tuning, "Speed", bullet.Speed);
    bullet.TimeDestroy = Number(tuning, "TimeDestroy", bullet.TimeDestroy);
    bullet.EffectCenterEnemy = Flag(tuning, "EffectCenterEnemy", false);
    bullet.Effect = Text(tuning, "Effect");
    bullet.EffectGround = Text(tuning, "EffectGround");
}

// Sets only the flight times and the effect. Damage, TimeHit and Knock are written by
// HandleAttack9or10 on the acting client, once the circle has been spawned.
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
    // Unlike the flying bodies above, which set 0, a piece of rubble falls: without an entry value
    // its gravity scale is 1.
    body.gravityScale = Number(doc, "gravityScale", 1);
    body.constraints = engine::Constraints::FreezeRotation;
    root.AddComponent<engine::BoxCollider>().size = Point(doc, "collider", {0.2f, 0.2f});
    // The animation is attached but starts disabled, so a new piece does not animate until
    // something enables it.
    AddAnimation(root, doc).SetEnabled(false);
    const json& tuning = Member(doc, "Rubble");
    auto& rubble = root.AddComponent<Rubble>();
    rubble.MinSpeed = Point(tuning, "MinSpeed", rubble.MinSpeed);
    rubble.MaxSpeed = Point(tuning, "MaxSpeed", rubble.MaxSpeed);
    // The count passes through Number as a float and is cut back to an int, so 3.7 in the entry
    // would give 3.
    rubble.Popups = static_cast<int>(Number(tuning, "Popups", static_cast<float>(rubble.Popups)));
    // A missing or non-array "Rubbles" adds nothing, and elements that are not strings are
    // skipped: ["a", 5, "b"] adds two names.
    if (auto it = tuning.find("Rubbles"); it != tuning.end() && it->is_array())
        for (const json& picture : *it)
            if (picture.is_string()) rubble.Rubbles.push_back(picture.get<std::string>());
}

// The picture and the hit area sit on separate children, so each has its own place and the blade
// can be turned without turning the box. The animation is on the root, above both.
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
    // SpecialAttack14 looks this component up from the root, passing true because its object
    // starts inactive, and then hands it the damage source, the sounds and the landing callback.
    // Only the tuning is set here.
    auto& loop = area.AddComponent<LoopAttacks>();
    loop.NumberTakeDamge = static_cast<int>(
        Number(tuning, "NumberTakeDamge", static_cast<float>(loop.NumberTakeDamge)));
    loop.TimeDelay = Number(tuning, "TimeDelay", loop.TimeDelay);
    loop.TimeDelayNext = Number(tuning, "TimeDelayNext", loop.TimeDelayNext);
    loop.Effect = Text(tuning, "Effect");
    // It opens when the sword lands (the clip's "ActivateChild").
    area.SetActive(false);
}

// Callers of Spawn use the bare name; the "Effects/" prefix is added here for the whole set.
void Register(const std::string& name, engine::TemplateBuilder builder) {
    engine::Templates::Register("Effects/" + name, std::move(builder));
}

// The value only gives the initializer a reason to run; registration is its side effect. If this
// code is linked from a static library, something must pull its object file in, or the linker may
// drop it and no template is registered.
const bool kRegistered = [] {
    // Each lambda owns a std::string copy of its name, because the builder is called after the
    // loop has ended.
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
