/*
 * Looks up effect descriptions in JSON files and builds components from them. Entry fetches a
 * named object through a per-thread cache, the small readers take typed values out of it, and the
 * Add functions attach the matching components. A value that is absent or of the wrong type yields
 * a fallback instead of an exception.
 */
#include "game/characters/effect_file.hpp"

#include <map>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "game/characters/effect_events.hpp"
#include "game/fighter/timed_effect.hpp"

namespace game::effect_file {

using engine::Object;
using engine::Vec2;
using nlohmann::json;

namespace {

// One shared immutable object, so lookups that fail can still return a reference that stays valid.
const json& Empty() {
    static const json kEmpty = json::object();
    return kEmpty;
}

const json& File(const std::string& path) {
    // Map nodes do not move on insertion, so references handed out earlier survive the loading of
    // further files. They belong to this thread's cache and must not outlive the thread.
    static thread_local std::map<std::string, json> files;
    auto it = files.find(path);
    if (it == files.end()) {
        std::optional<json> doc = engine::Resources::ReadJson(path);
        if (!doc || !doc->is_object()) {
            engine::Log::Error("effects: '{}' is missing or not an object", path);
            // The empty object is cached as well, so a bad file is read and reported once per
            // thread, while each Entry call on it still warns.
            doc = json::object();
        }
        it = files.emplace(path, std::move(*doc)).first;
    }
    return it->second;
}

}  // namespace

const json& Entry(const std::string& path, const std::string& name) {
    const json& doc = File(path);
    auto it = doc.find(name);
    if (it == doc.end() || !it->is_object()) {
        engine::Log::Warn("effects: no entry '{}' in '{}'", name, path);
        return Empty();
    }
    return *it;
}

// The result may point into `doc`, which must therefore outlive it.
const json& Member(const json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_object() ? *it : Empty();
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
    // Anything but exactly two numbers gives the whole fallback: [1, 2, 3] or [1, "x"] never
    // yields a half-read point.
    if (it == doc.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
        return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

engine::SpriteRenderer& AddPicture(Object& o, const json& doc) {
    return AddEffectPicture(o, doc);
}

void AddLifetime(Object& o, const json& doc) {
    AddEffectLifetime(o, doc);
}

engine::Animator& AddAnimation(Object& o, const json& doc) {
    auto& animator = o.AddComponent<engine::Animator>();
    animator.LoadController(Text(doc, "anim"));
    if (Flag(doc, "unscaled", false))
        animator.SetUpdateMode(engine::AnimatorUpdateMode::UnscaledTime);
    // Added after the animator because EffectEvents looks for one in its Awake.
    o.AddComponent<EffectEvents>();
    return animator;
}

}  // namespace game::effect_file
