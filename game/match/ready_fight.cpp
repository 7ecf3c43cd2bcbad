/*
 * Runs short timed shows on UI objects, each as a coroutine that advances by the world's unscaled
 * frame time, so slowed game time does not stretch them. Lengths, cue and scale can be loaded by
 * name from a JSON table, with built-in defaults where it is silent. A banner's show scales and
 * fades its object, calls the match director once when the cue is reached, then hides the object
 * or leaves it at full size. The pulse reads the same timing values but only scales. Restarting
 * either one stops its earlier coroutine first, since both would write the same transform.
 */
#include "game/match/ready_fight.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "game/match/network_gp.hpp"

namespace game {

namespace {

constexpr const char* kTimings = "ui/hud/banners.json";

float Member(const nlohmann::json& j, const char* key, float fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    // The type is tested first because get<float>() throws on a string or an object.
    if (!it->is_number() || !std::isfinite(it->get<float>())) {
        engine::Log::Warn("banners: '{}' is not a number", key);
        return fallback;
    }
    return it->get<float>();
}

// Fast at first, slowing towards the end: 0.5 gives 0.75.
float EaseOut(float t) {
    return 1 - (1 - t) * (1 - t);
}

}  // namespace

BannerTiming BannerTiming::Load(const std::string& name) {
    BannerTiming t;
    // Read once per thread and kept, so later changes to the file go unseen.
    static thread_local std::optional<nlohmann::json> all = engine::Resources::ReadJson(kTimings);
    // The contains() test must come first: operator[] would insert a null member for an unknown
    // name.
    if (!all || !all->contains(name) || !(*all)[name].is_object()) return t;
    const nlohmann::json& j = (*all)[name];
    t.grow = std::max(0.f, Member(j, "grow", t.grow));
    t.hold = std::max(0.f, Member(j, "hold", t.hold));
    t.fade = std::max(0.f, Member(j, "fade", t.fade));
    t.cue = Member(j, "cue", t.cue);
    t.fromScale = Member(j, "fromScale", t.fromScale);
    return t;
}

void ReadyFight::Show() {
    object().SetActive(true);
    StopCoroutine(show_);
    show_ = StartCoroutine(Play());
}

void ReadyFight::Apply(float scale, float alpha) {
    transform().SetLocalScale({scale, scale, 1});
    if (auto* group = object().GetComponent<engine::CanvasGroup>()) group->alpha = alpha;
}

void ReadyFight::Announce() {
    if (cue == Cue::Ready) PlayAudioReady();
    if (cue == Cue::Fight) PlayAudioFight();
}

void ReadyFight::PlayAudioReady() {
    if (NetworkGP::instance) NetworkGP::instance->PlayAudioReadyOrFight(true);
}

void ReadyFight::PlayAudioFight() {
    if (NetworkGP::instance) NetworkGP::instance->PlayAudioReadyOrFight(false);
}

// The banner hides itself, which the director watches for.
void ReadyFight::OnHide() {
    object().SetActive(false);
}

engine::Routine ReadyFight::Play() {
    playing_ = true;
    bool announced = timing.cue < 0;
    float elapsed = 0;
    float total = timing.grow + timing.hold + timing.fade;
    // Without a grow phase the banner starts opaque, as no later step would fade it in.
    Apply(timing.fromScale, timing.grow > 0 ? 0 : 1);
    // The announcement is checked before every wait, so a cue at 0 sounds at once.
    while (true) {
        if (!announced && elapsed >= timing.cue) {
            announced = true;
            Announce();
        }
        if (elapsed >= total) break;
        co_await engine::NextFrame();
        elapsed += object().world().UnscaledDeltaTime();
        if (elapsed < timing.grow) {
            float t = EaseOut(elapsed / timing.grow);
            Apply(timing.fromScale + (1 - timing.fromScale) * t, t);
        } else if (elapsed < timing.grow + timing.hold) {
            Apply(1, 1);
        } else if (timing.fade > 0) {
            // With grow 0.2, hold 0.8 and fade 0.3, an elapsed time of 1.15 gives t = 0.5, so half
            // the opacity.
            float t = std::min(1.f, (elapsed - timing.grow - timing.hold) / timing.fade);
            Apply(1, 1 - t);
        }
    }
    playing_ = false;
    if (keepShown) {
        Apply(1, 1);
        co_return;
    }
    OnHide();
}

void UiPulse::Play() {
    StopCoroutine(pulse_);
    pulse_ = StartCoroutine(Pulse());
}

// A pulse cut off midway would otherwise leave the counter enlarged.
void UiPulse::OnDisable() {
    transform().SetLocalScale({1, 1, 1});
}

// Here fromScale is the peak, not the start: with 1.5 the scale climbs from 1 to 1.5, holds, then
// falls back linearly. The 1e-3 floors keep a zero length from dividing by zero.
engine::Routine UiPulse::Pulse() {
    float elapsed = 0;
    float total = timing.grow + timing.hold + timing.fade;
    while (elapsed < total) {
        float scale = 1;
        if (elapsed < timing.grow)
            scale = 1 + (timing.fromScale - 1) * EaseOut(elapsed / std::max(timing.grow, 1e-3f));
        else if (elapsed < timing.grow + timing.hold)
            scale = timing.fromScale;
        else
            scale = timing.fromScale +
                    (1 - timing.fromScale) * std::min(1.f, (elapsed - timing.grow - timing.hold) /
                                                               std::max(timing.fade, 1e-3f));
        transform().SetLocalScale({scale, scale, 1});
        co_await engine::NextFrame();
        elapsed += object().world().UnscaledDeltaTime();
    }
    transform().SetLocalScale({1, 1, 1});
}

}  // namespace game
