/*
 * Builds effect objects from JSON entries and animates them until they disappear. A registered
 * template looks up its entry by name when an object is built, adds the sprite and, for several
 * frames, the component that steps through them, then sets a lifetime. The two components take
 * their start time in Start and work out each later state from the age, so Update accumulates
 * nothing. Fields with the wrong JSON type are treated like missing ones and fall back to
 * defaults.
 */
#include "game/fighter/timed_effect.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"

namespace game {
namespace {

using nlohmann::json;

constexpr const char* kEffectsFile = "Effects/effects.json";

// Each thread parses the file once and keeps its own copy, so the returned reference stays valid
// for that thread. A failed read is stored as an empty object, which means one error per thread
// and no retry.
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

std::string Text(const json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// All or nothing: anything but exactly two numbers gives the whole fallback, never a mix.
engine::Vec2 Pair(const json& doc, const char* key, engine::Vec2 fallback) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
        return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

// Starts from white and overwrites channel by channel, so an array of three numbers keeps white's
// alpha and a non-number leaves its own channel alone.
engine::Color Colour(const json& doc) {
    engine::Color c = engine::Color::White();
    auto it = doc.find("color");
    if (it == doc.end() || !it->is_array()) return c;
    float* parts[] = {&c.r, &c.g, &c.b, &c.a};
    for (size_t i = 0; i < it->size() && i < 4; ++i)
        if ((*it)[i].is_number()) *parts[i] = (*it)[i].get<float>();
    return c;
}

// Entries that are not strings are dropped, which shortens the frame count that the timing is
// based on.
std::vector<std::string> Frames(const json& doc) {
    std::vector<std::string> frames;
    if (auto it = doc.find("frames"); it != doc.end() && it->is_array())
        for (const json& frame : *it)
            if (frame.is_string()) frames.push_back(frame.get<std::string>());
    return frames;
}

void BuildEffect(engine::Object& root, const std::string& name) {
    auto it = EffectsFile().find(name);
    static const json kEmpty = json::object();
    const json& entry = it != EffectsFile().end() && it->is_object() ? *it : kEmpty;
    // Compares addresses, not contents: an entry that exists but is empty takes the defaults
    // without a warning.
    if (&entry == &kEmpty) engine::Log::Warn("effects: no entry '{}' in '{}'", name, kEffectsFile);
    AddEffectPicture(root, entry);
    // The core's effects always fade away, a second at most if the entry says nothing.
    auto& effect = root.AddComponent<TimedEffect>();
    // With the defaults the effect stays opaque for 0.25 s and fades over the next 0.25 s.
    effect.lifetime = std::max(Number(entry, "lifetime", 0.5f), 0.f);
    effect.fadeFrom = std::clamp(Number(entry, "fadeFrom", 0.5f), 0.f, 1.f);
    effect.grow = Number(entry, "grow", 1);
}

// The effects the fighter core spawns by name.
const bool kCoreEffects = [] {
    // Runs during static initialisation and only registers names; the JSON is not read until a
    // template is built.
    for (const char* name : {"Bui Flash", "Hieu ung tan cong 2", "Dom sang do", "Dom sang xanh",
                             "Vu lo vang", "Hieu ung bui", "Bui tung len", "Nut vo"})
        RegisterEffectTemplate(name);
    return true;
}();

}  // namespace

engine::SpriteRenderer& AddEffectPicture(engine::Object& o, const json& entry) {
    auto& sprite = o.AddComponent<engine::SpriteRenderer>();
    std::vector<std::string> frames = Frames(entry);
    sprite.sprite = frames.empty() ? Text(entry, "sprite") : frames.front();
    sprite.placeholder = Text(entry, "shape") == "box" ? engine::PlaceholderShape::Box
                                                       : engine::PlaceholderShape::Circle;
    sprite.blend =
        Text(entry, "blend") == "add" ? engine::SpriteBlend::Additive : engine::SpriteBlend::Alpha;
    sprite.color = Colour(entry);
    sprite.size = Pair(entry, "size", {1, 1});
    sprite.pivot = Pair(entry, "pivot", {0.5f, 0.5f});
    std::string layer = Text(entry, "layer");
    sprite.sortingLayer = layer.empty() ? "Effects" : layer;
    sprite.sortingOrder = static_cast<int>(Number(entry, "order", 0));
    // A single frame is already shown as the sprite and needs no stepping component.
    if (frames.size() > 1) {
        auto& steps = o.AddComponent<EffectFrames>();
        steps.frames = std::move(frames);
        steps.fps = std::max(Number(entry, "fps", 0), 0.f);
        // Used when fps is 0: the frames are then spread once over the lifetime.
        steps.span = std::max(Number(entry, "lifetime", 0), 0.f);
    }
    return sprite;
}

void AddEffectLifetime(engine::Object& o, const json& entry) {
    float lifetime = Number(entry, "lifetime", 0);
    // Without a positive lifetime the object gets no timed removal here.
    if (lifetime <= 0) return;
    auto fade = entry.find("fade");
    // Only a literal false turns fading off; the object then vanishes at full strength when its
    // time is up.
    if (fade != entry.end() && fade->is_boolean() && !fade->get<bool>()) {
        engine::Object::Destroy(&o, lifetime);
        return;
    }
    auto& timed = o.AddComponent<TimedEffect>();
    timed.lifetime = lifetime;
    timed.fadeFrom = std::clamp(Number(entry, "fadeFrom", 0.5f), 0.f, 1.f);
    timed.grow = Number(entry, "grow", 1);
}

bool RegisterEffectTemplate(const std::string& name) {
    return engine::Templates::Register("Effects/" + name,
                                       [name](engine::Object& root) { BuildEffect(root, name); });
}

// The starting scale and alpha are kept because Update multiplies them afresh each frame; the
// lifetime must be set before this runs, as the removal is scheduled here.
void TimedEffect::Start() {
    bornAt_ = engine::World::Current().Now();
    baseScale_ = transform().LocalScale();
    if (auto* sprite = object().GetComponent<engine::SpriteRenderer>())
        baseAlpha_ = sprite->color.a;
    engine::Object::Destroy(&object(), lifetime);
}

void TimedEffect::Update() {
    // Guards the division below.
    if (lifetime <= 0) return;
    float t = std::clamp(static_cast<float>(engine::World::Current().Now() - bornAt_) / lifetime,
                         0.f, 1.f);
    // With grow 2, halfway through the lifetime gives a scale of 1.5.
    float scale = 1 + (grow - 1) * t;
    transform().SetLocalScale({baseScale_.x * scale, baseScale_.y * scale, baseScale_.z});
    if (auto* sprite = object().GetComponent<engine::SpriteRenderer>()) {
        // With fadeFrom 0.5, t = 0.75 gives 1 - 0.25 / 0.5 = 0.5; the lower bound keeps the
        // divisor above zero when fadeFrom is close to 1.
        float fade = t <= fadeFrom ? 1 : 1 - (t - fadeFrom) / std::max(1 - fadeFrom, 1e-3f);
        sprite->color.a = baseAlpha_ * fade;
    }
}

void EffectFrames::Start() {
    bornAt_ = engine::World::Current().Now();
}

void EffectFrames::Update() {
    if (frames.empty()) return;
    if (auto* sprite = object().GetComponent<engine::SpriteRenderer>())
        sprite->sprite = FrameAt(engine::World::Current().Now() - bornAt_);
}

// A positive fps loops: 4 frames at 10 fps and age 0.65 give 6.5, wrapped to 2.5, so frame 2.
// Otherwise span plays them once and holds the last; with neither set, the first frame stays.
const std::string& EffectFrames::FrameAt(double age) const {
    static const std::string kNone;
    if (frames.empty()) return kNone;
    double n = static_cast<double>(frames.size());
    double step = fps > 0 ? age * fps : span > 0 ? age / span * n : 0;
    double index = fps > 0 ? std::fmod(std::max(step, 0.0), n) : std::clamp(step, 0.0, n - 1);
    return frames[static_cast<size_t>(index)];
}

}  // namespace game
