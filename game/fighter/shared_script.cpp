#include "game/fighter/shared_script.hpp"

#include <cmath>
#include <set>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/triggers.hpp"

namespace game {
namespace {

using engine::net::NetworkObject;
using engine::net::RpcTarget;

constexpr const char* kStrikeEffect = "Hieu ung tan cong 2";

std::string EffectName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

void SharedScript::Awake() {
    engine::Object& self = object();
    rgb = self.GetComponent<engine::Rigidbody>();
    anim = self.GetComponent<engine::Animator>();
    triggers = self.GetComponentInChildren<Triggers>(true);
    ctl = self.GetComponent<Controller>();
    hm = self.GetComponent<HealthManager>();
    mc = self.world().FindObjectOfType<_Camera>();
    box2d = self.GetComponent<engine::BoxCollider>();
    am = self.GetComponent<AudioManager>();
    if (auto* view = self.GetComponent<NetworkObject>())
        view->RegisterRpc("OptimizationInstances", this, &SharedScript::OptimizationInstances);
}

Controller* SharedScript::GetEnemy() const {
    for (Controller* c : object().world().FindObjectsOfType<Controller>())
        if (&c->object() != &object()) return c;
    return nullptr;
}

void SharedScript::InstancesRPC(const std::string& nameEffect, bool SetParent,
                                engine::Vec2 Position, float Rotation, bool WithoutParent) {
    uint8_t index = 0;
    for (size_t i = 0; i < Effects.size() && i < 256; ++i)
        if (EffectName(Effects[i]) == nameEffect) index = static_cast<uint8_t>(i);
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RPC("OptimizationInstances", RpcTarget::All, index, SetParent, Position, Rotation,
                  WithoutParent);
}

void SharedScript::OptimizationInstances(uint8_t IndexEffect, bool SetParent, engine::Vec2 Position,
                                         float Rotation, bool WithoutParent) {
    if (IndexEffect >= Effects.size()) {
        engine::Log::Warn("fighter: effect index {} is not in the effect list", IndexEffect);
        return;
    }
    Instances(EffectName(Effects[IndexEffect]), SetParent, Position, Rotation, WithoutParent);
}

engine::Object* SharedScript::Instances(const std::string& nameEffect, bool SetParent,
                                        engine::Vec2 Position, float Rotation, bool WithoutParent) {
    ObjectCache.Reset();
    if (nameEffect == kStrikeEffect && hm && hm->IsHit) return nullptr;
    std::string path = GetEffect(nameEffect);
    if (path.empty()) return nullptr;
    if (!engine::Templates::Find(path)) {
        static thread_local std::set<std::string> warned;
        if (warned.insert(path).second)
            engine::Log::Warn("fighter: the effect template '{}' does not exist", path);
        return nullptr;
    }
    engine::Object* copy = object().world().Instantiate(path, engine::Vec3(Position, 0));
    if (!copy) return nullptr;
    engine::Transform& t = copy->transform();
    if (SetParent) {
        t.SetParent(&transform(), false);
        t.SetLocalPosition(engine::Vec3(Position, 0));
    }
    engine::Vec3 scale = t.LocalScale();
    scale.x = Rotation == kMirrored ? -std::fabs(scale.x) : std::fabs(scale.x);
    t.SetLocalScale(scale);
    if (Rotation != 0 && Rotation != kMirrored) t.SetLocalRotation(Rotation);
    if (WithoutParent) t.SetParent(nullptr, true);
    ObjectCache = copy;
    return copy;
}

std::string SharedScript::GetEffect(const std::string& NameEffect) const {
    for (const std::string& path : Effects)
        if (EffectName(path) == NameEffect) return path;
    return {};
}

void SharedScript::StopScript() {
    StopAllCoroutines();
    Dropping = false;
    isTriggerAttack3BG = false;
    isTriggerAttack8BG = false;
}

}  // namespace game
