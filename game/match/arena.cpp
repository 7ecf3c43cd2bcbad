/*
 * Builds the solid ground, two side walls, limit markers and spawn points of a match from a JSON
 * layout, with a built-in place for each. The builder gives every object a fixed name, and the
 * measuring function later finds the ground and the two side markers by those names. It therefore
 * needs a built world, and it reports the objects as they stand then, not the layout.
 */
#include "game/match/arena.hpp"

#include <optional>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/match/stage.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;
using engine::World;
using nlohmann::json;
using stagefile::Need;

constexpr const char* kLayoutFile = "Stages/arena.json";
constexpr const char* kOrigin = "arena layout";

// Places used for what the layout lacks, so a scene stays playable without it.
struct BoxPlace {
    Vec2 position;
    Vec2 size;
};
// The top face lies at -2.5 + 0.5 * 1 = -2, the ground height measured when the layout gives no
// ground.
constexpr BoxPlace kFallbackGround{{0, -2.5f}, {48, 1}};
constexpr BoxPlace kFallbackLeft{{-8.5f, 0}, {1, 30}};
constexpr BoxPlace kFallbackRight{{8.5f, 0}, {1, 30}};
// Paired by index with the marker names listed in BuildArena, so both lists must keep the same
// order.
constexpr Vec2 kFallbackMarkers[] = {{0, 8}, {0, -6}, {-9, -2}, {9, -2}};
// Paired by index with arena::kSpawnPoints, which must not grow longer than this list.
constexpr Vec2 kFallbackSpawns[] = {{-3, -0.6f}, {-5.5f, -0.6f}, {3, -0.6f}, {5.5f, -0.6f}};

// The by-value place arrives holding the fallback and is overwritten by what is read, position and
// size separately.
BoxPlace ReadBox(const json& layout, const char* name, BoxPlace place) {
    // A named object, because the reference below may bind to it and must stay valid through both
    // reads.
    const json empty = json::object();
    auto it = layout.is_object() ? layout.find(name) : layout.end();
    const json& entry = it != layout.end() ? *it : empty;
    std::string origin = std::string(kOrigin) + " '" + name + "'";
    stagefile::ReadVec2(entry, "position", place.position, origin);
    stagefile::ReadVec2(entry, "size", place.size, origin);
    return place;
}

Vec2 ReadPoint(const json& layout, const char* name, Vec2 fallback) {
    stagefile::ReadVec2(layout, name, fallback, kOrigin);
    return fallback;
}

Object* Marker(World& world, const char* name, Vec2 position, engine::Transform* parent) {
    Object* o = world.CreateObject(name, parent);
    o->transform().SetPosition({position, 0});
    return o;
}

// The offset shifts only the collider; the object itself stays at the place's position.
Object* Solid(World& world, const char* name, std::string_view tag, std::string_view layer,
              BoxPlace place, Vec2 offset, engine::Transform* parent) {
    Object* o = Marker(world, name, place.position, parent);
    o->tag = std::string(tag);
    o->layer = engine::PhysicsLayers::NameToLayer(layer);
    auto& box = o->AddComponent<engine::BoxCollider>();
    box.size = place.size;
    box.offset = offset;
    return o;
}

}  // namespace

void BuildArena(World& world) {
    std::optional<json> layout = engine::Resources::ReadJson(kLayoutFile);
    if (!layout || !layout->is_object())
        engine::Log::Error("{}: '{}' is missing or not an object", kOrigin, kLayoutFile);
    // After the error the build goes on with an empty object, so every place falls back.
    BuildArena(world, layout ? *layout : json::object());
}

void BuildArena(World& world, const json& layout) {
    Solid(world, arena::kGround, tags::kGround, layers::kGround,
          ReadBox(layout, arena::kGround, kFallbackGround), {0, 0}, nullptr);

    Object* limitMap = world.CreateObject(arena::kLimitMap);
    engine::Transform* limits = &limitMap->transform();
    // The walls reach outwards from their inner faces.
    BoxPlace left = ReadBox(layout, arena::kLeft, kFallbackLeft);
    BoxPlace right = ReadBox(layout, arena::kRight, kFallbackRight);
    // Half the width moves the box off its position: the fallback at x = -8.5, 1 wide, gets offset
    // -0.5 and covers -9.5 to -8.5.
    Solid(world, arena::kLeft, tags::kLimit, layers::kLimit, left, {-left.size.x * 0.5f, 0},
          limits);
    Solid(world, arena::kRight, tags::kLimit, layers::kLimit, right, {right.size.x * 0.5f, 0},
          limits);
    const char* plain[] = {arena::kTop, arena::kBottom, arena::kMaxLeftX, arena::kMaxRightX};
    for (size_t i = 0; i < std::size(plain); ++i)
        Marker(world, plain[i], ReadPoint(layout, plain[i], kFallbackMarkers[i]), limits);

    for (size_t i = 0; i < std::size(arena::kSpawnPoints); ++i) {
        const char* name = arena::kSpawnPoints[i];
        Marker(world, name, ReadPoint(layout, name, kFallbackSpawns[i]), nullptr);
    }
}

std::optional<ArenaLines> MeasureArena(const World& world) {
    Object* ground = world.Find(arena::kGround);
    auto* box = ground ? ground->GetComponent<engine::BoxCollider>() : nullptr;
    Object* maxLeft = world.Find(arena::kMaxLeftX);
    Object* maxRight = world.Find(arena::kMaxRightX);
    // Any one of the three missing makes the result empty; callers must check before using the
    // lines.
    if (!box || !maxLeft || !maxRight) {
        engine::Log::Warn("arena: no '{}' with a box, '{}' or '{}'", arena::kGround,
                          arena::kMaxLeftX, arena::kMaxRightX);
        return std::nullopt;
    }
    ArenaLines lines;
    lines.groundY = ground->transform().Position().y + 0.5f * box->size.y + box->offset.y;
    // Added on the left and subtracted on the right, so a positive inset brings both lines closer
    // together.
    lines.wallLeft = maxLeft->transform().Position().x + arena::kWallInset;
    lines.wallRight = maxRight->transform().Position().x - arena::kWallInset;
    return lines;
}

}  // namespace game
