#pragma once
// What every move set does the same way: find the fighter's components, plug
// its hooks into the fighter core (each hook does nothing while another holds
// the controller's attack callback, as a test's stand-in may), and unplug them.
// `M` has the fighter-component fields (anim, ctl, rgb, ss, config, box2d, hm,
// dm, mn, am, network), the hook methods and a nested AttackHook.
#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/match/network_gp.hpp"

namespace game::move_set {

// A friend of each move set, so the plumbing reaches its private hooks.
struct Plumbing {
    template <typename M>
    static void FindReferences(M& m) {
        engine::Object& self = m.object();
        m.anim = self.GetComponent<engine::Animator>();
        m.ctl = self.GetComponent<Controller>();
        m.rgb = self.GetComponent<engine::Rigidbody>();
        m.ss = self.GetComponent<SharedScript>();
        m.config = self.GetComponent<Config>();
        m.box2d = self.GetComponent<engine::BoxCollider>();
        m.hm = self.GetComponent<HealthManager>();
        m.dm = self.GetComponent<DamageManager>();
        m.mn = self.GetComponent<ManaManager>();
        m.am = self.GetComponent<AudioManager>();
        m.network = NetworkGP::instance;
    }

    template <typename M>
    static bool InCharge(const M& m) {
        if (!m.ctl) return false;
        const auto* hook = m.ctl->CallbackAttack.template target<typename M::AttackHook>();
        return hook && hook->self == &m;
    }

    template <typename M>
    static void PlugHooks(M& m) {
        if (m.ctl) {
            m.ctl->CallbackAttack = typename M::AttackHook{&m};
            m.ctl->CallbackNextRound = [&m] {
                if (m.InCharge()) m.CallbackNextRound();
            };
        }
        if (m.mn)
            m.mn->CallbackPlusMana = [&m](int value) {
                if (m.InCharge()) m.CallbackPlusMana(value);
            };
        if (m.ss)
            m.ss->CallbackStopRoutines = [&m] {
                if (m.InCharge()) m.StopRoutines();
            };
        if (m.hm)
            m.hm->CallbackHit = [&m] {
                if (m.InCharge()) m.HandleClearAttacks();
            };
    }

    template <typename M>
    static void UnplugHooks(M& m) {
        if (m.InCharge()) m.ctl->CallbackAttack = nullptr;
        if (m.ctl) m.ctl->CallbackNextRound = nullptr;
        if (m.mn) m.mn->CallbackPlusMana = nullptr;
        if (m.ss) m.ss->CallbackStopRoutines = nullptr;
        if (m.hm) m.hm->CallbackHit = nullptr;
    }
};

}  // namespace game::move_set
