/*
 * Decides whom an attack reaches and what each hit carries, then hands it to the target's
 * HealthManager, which judges and sends it. Start picks the layer that skills are swept against.
 * SetObject must supply a skill's picture and height before HandleTakeDamge can sweep;
 * UseTakeDamage gets its target from the caller instead. Both read the Config tables at GetIndex,
 * so the controller's DefCurrentAttack has to name the attack while its hits land.
 */
#include "game/fighter/damage_manager.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/physics/physics.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {
namespace {

constexpr int kRollSides = 10;  // one side of ten is the critical
constexpr float kLowestRoll = 90;
constexpr float kHighestRoll = 120;
constexpr float kSkillBoxWidth = 0.1f;
constexpr float kEffectScatter = 0.4f;

// The object's own health wins; the parents are searched for a collider that sits on a child of
// the fighter.
HealthManager* HealthOf(engine::Object& object) {
    if (auto* hm = object.GetComponent<HealthManager>()) return hm;
    return object.GetComponentInParent<HealthManager>();
}

}  // namespace

void DamageManager::Awake() {
    config = object().GetComponent<Config>();
    ctl = object().GetComponent<Controller>();
    ss = object().GetComponent<SharedScript>();
}

// Once first active, as the bot's fighter is refused by its creator only after it was made.
void DamageManager::Start() {
    auto* view = object().GetComponent<engine::net::NetworkObject>();
    bool mine = view && view->IsMine();
    MaskTarget = engine::LayerMask::OfLayer(
        engine::PhysicsLayers::NameToLayer(mine ? layers::kEnemy : layers::kPlayer));
}

std::vector<int32_t> DamageManager::GetDamage(int Index) {
    // Even the fallback is a full pair, since SendHit drops damage that does not hold exactly two
    // entries.
    DUEL_CHECK(config, (std::vector<int32_t>{0, 100}));
    // Ordinary rolls end at 120, so ShowTakeHP can recognise a critical by the percent alone.
    float percent = kCritical;
    if (engine::Random::Range(0, kRollSides) != 0)
        percent = engine::Random::Range(kLowestRoll, kHighestRoll);
    int entries = static_cast<int>(config->Damages.size());
    if (Index < 0 || Index >= entries) Index = GetIndex();
    int base = Config::At(config->Damages, Index);
    // In double, so that whole rolls (the critical 150) give exact products.
    double damage = static_cast<double>(percent) * base / 100.0;
    // Both values are cut to whole numbers separately: a base of 200 with a roll of 97.6 gives 195
    // damage beside 97 percent, where 97 percent alone would give 194.
    return {static_cast<int32_t>(damage), static_cast<int32_t>(percent)};
}

int DamageManager::GetIndex() const {
    DUEL_CHECK(ctl, 0);
    // Attack ids start at 1 and entries at 0; the floor covers DefCurrentAttack 0, which OnDeath
    // sets.
    return std::max(ctl->DefCurrentAttack - 1, 0);
}

void DamageManager::SetObject(float Height, engine::SpriteRenderer* skill) {
    SkillHeight = Height;
    sr = skill;
}

int DamageManager::OwnViewId() const {
    auto* view = object().GetComponent<engine::net::NetworkObject>();
    return view ? view->ViewID() : 0;
}

bool DamageManager::HandleTakeDamge(TakeDamageMode mode) {
    DUEL_CHECK(ctl, false);
    DUEL_CHECK(config, false);
    DUEL_CHECK(ss, false);
    // The skill's picture is set by SetObject only while a skill runs.
    if (!ctl->IsLocallyDriven() || !sr) return false;
    engine::Transform& skill = sr->transform();
    float facing = transform().LocalScale().x < 0 ? -1.f : 1.f;
    engine::Vec2 origin{transform().Position().x, skill.Position().y};
    float reach = sr->size.x * std::fabs(skill.LossyScale().x);
    auto& physics = engine::Physics::Of(object().world());
    std::vector<engine::RaycastHit> hits;
    if (mode == TakeDamageMode::Single) {
        if (auto hit = physics.BoxCast(origin, {kSkillBoxWidth, SkillHeight}, 0, {facing, 0}, reach,
                                       MaskTarget))
            hits.push_back(hit);
    } else {
        hits = physics.BoxCastAll(origin, {kSkillBoxWidth, SkillHeight}, 0, {facing, 0}, reach,
                                  MaskTarget);
    }
    int i = GetIndex();
    bool any = false;
    for (const engine::RaycastHit& hit : hits) {
        engine::Object& target = hit.collider->object();
        HealthManager* hm = HealthOf(target);
        if (!hm) continue;
        // Set before the blow is judged, so the result is true even when SendHit sends nothing, as
        // against a fighter that has won.
        any = true;
        // Each target gets its own roll, as GetDamage runs inside the loop. The negated facing is
        // the side the victim turns to; KnockBack negates it again, so facing 1 pushes toward +x.
        hm->TakeDamage(OwnViewId(), false, false, GetDamage(-1),
                       static_cast<uint8_t>(Config::At(config->NameHits, i)),
                       Config::At(config->Hits, i), -static_cast<int>(facing), true,
                       Config::At(config->Knocks, i), Config::At(config->Shakes, i),
                       Config::At(config->TimeShakes, i), 0, 0);
        engine::Vec2 at = target.transform().Position().xy();
        at.x += engine::Random::Range(-kEffectScatter, kEffectScatter);
        at.y += engine::Random::Range(-kEffectScatter, kEffectScatter);
        ss->InstancesRPC(Config::At(config->Effects, i), false, at, 0, false);
    }
    return any;
}

void DamageManager::UseTakeDamage(engine::Object* obj, uint8_t Priority) {
    DUEL_CHECK(config);
    if (!obj) return;
    HealthManager* hm = HealthOf(*obj);
    if (!hm) return;
    int i = GetIndex();
    float facing = transform().LocalScale().x < 0 ? -1.f : 1.f;
    // Goes out through AllBuffered, where TakeDamage uses AllBufferedViaServer; the caller's
    // Priority replaces the 0 that skills send.
    hm->TakeDamageAsynchronous(
        OwnViewId(), false, GetDamage(-1), static_cast<uint8_t>(Config::At(config->NameHits, i)),
        Config::At(config->Hits, i), -static_cast<int>(facing), true, Config::At(config->Knocks, i),
        Config::At(config->Shakes, i), Config::At(config->TimeShakes, i), 0, Priority);
}

}  // namespace game
