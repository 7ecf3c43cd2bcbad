#pragma once
// An effect file of assets/Effects/ (one member per effect template, described at
// the top of each file) and the parts its builders put together: the picture, a
// lifetime, an animation. Files are read once per client thread; a missing file
// or entry is logged and built from defaults.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"

namespace game::effect_file {

// The entry `name` of the file at `path` (under the assets folder); an empty
// object when either is missing.
const nlohmann::json& Entry(const std::string& path, const std::string& name);

// Members of an entry; the fallback when absent or of another type.
const nlohmann::json& Member(const nlohmann::json& doc, const char* key);
float Number(const nlohmann::json& doc, const char* key, float fallback);
bool Flag(const nlohmann::json& doc, const char* key, bool fallback);
std::string Text(const nlohmann::json& doc, const char* key);
engine::Vec2 Point(const nlohmann::json& doc, const char* key, engine::Vec2 fallback);

// The picture (game/fighter/timed_effect.hpp tells the members).
engine::SpriteRenderer& AddPicture(engine::Object& o, const nlohmann::json& doc);
// "lifetime" seconds of game time, growing to "grow" and fading after "fadeFrom",
// or (with "fade" false) only removed at the end.
void AddLifetime(engine::Object& o, const nlohmann::json& doc);
// The animation "anim", in unscaled time with "unscaled" (an effect that plays on
// while the clock stands still), with the effect clip events.
engine::Animator& AddAnimation(engine::Object& o, const nlohmann::json& doc);

}  // namespace game::effect_file
