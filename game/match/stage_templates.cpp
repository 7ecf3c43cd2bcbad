// The stage templates "Stages/DestroyedCity", "Stages/Storehouse",
// "Stages/CityOnFire" and "Stages/TrainingRoom": a root with `Stage` and the
// backdrop, both from assets/Stages/<Name>.json.
//
// A stage file:
//   { "Stage": { "left": [x, y], "right": ..., "top", "bottom", "maxleft",
//                "maxright", "ground", "useShadow": false },
//     "backdrop": [ { "sprite": "Sheet/Frame", "position": [x, y, z], "size": [w, h],
//                     optional: "name", "pivot" [0.5, 0], "color" "#RRGGBBAA",
//                     "layer" "Background", "order" 0, "flipX" false, "flipY" false,
//                     "rotation" 0 (degrees, about the pivot),
//                     "repeat" [ {"count": n, "step": [dx, dy, dz]}, ... ] }, ... ] }
// Pieces further away (larger z) move less as the fight camera travels. Each
// "repeat" multiplies the copies: every copy so far is repeated n times, `step` apart.
#include <string>
#include <vector>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "game/match/arena.hpp"
#include "game/match/stage.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;
using stagefile::Need;

constexpr const char* kSortingLayer = "Background";
constexpr const char* kPieceName = "Backdrop";
// More copies than a stage could sensibly show: a typo in a count, not a design.
constexpr size_t kMaxCopies = 512;

void ReadStagePoints(Stage& stage, const json& doc, const std::string& origin) {
    auto it = doc.is_object() ? doc.find("Stage") : doc.end();
    if (it == doc.end() || !it->is_object()) {
        engine::Log::Warn("{}: no \"Stage\" object; the scene's markers stay", origin);
        return;
    }
    const json& points = *it;
    std::string where = origin + " Stage";
    stagefile::ReadVec2(points, "left", stage.left, where);
    stagefile::ReadVec2(points, "right", stage.right, where);
    stagefile::ReadVec2(points, "top", stage.top, where);
    stagefile::ReadVec2(points, "bottom", stage.bottom, where);
    stagefile::ReadVec2(points, "maxleft", stage.maxleft, where);
    stagefile::ReadVec2(points, "maxright", stage.maxright, where);
    stagefile::ReadVec2(points, "ground", stage.ground, where);
    stagefile::ReadBool(points, "useShadow", stage.useShadow, where);
}

// Every copy's offset from the entry's position.
std::vector<Vec3> CopyOffsets(const json& entry, const std::string& origin) {
    std::vector<Vec3> offsets{{0, 0, 0}};
    auto it = entry.find("repeat");
    if (it == entry.end()) return offsets;
    if (!it->is_array()) {
        engine::Log::Warn("{}: 'repeat' should be a list of {{\"count\", \"step\"}}", origin);
        return offsets;
    }
    for (const json& rule : *it) {
        int count = 1;
        Vec3 step;
        if (!stagefile::ReadInt(rule, "count", count, origin) ||
            !stagefile::ReadVec3(rule, "step", step, origin))
            continue;
        if (count < 1 || offsets.size() * static_cast<size_t>(count) > kMaxCopies) {
            engine::Log::Warn("{}: a repeat count of {} is below 1 or makes over {} copies", origin,
                              count, kMaxCopies);
            continue;
        }
        std::vector<Vec3> grown;
        for (int i = 0; i < count; ++i)
            for (Vec3 o : offsets)
                grown.push_back(o + step * static_cast<float>(i));
        offsets.swap(grown);
    }
    return offsets;
}

// The director and Stage find the scene's markers by name; a backdrop piece
// under one of those names could be found in their place.
bool IsMarkerName(std::string_view name) {
    const std::string_view markers[] = {arena::kGround,   arena::kLimitMap, arena::kLeft,
                                        arena::kRight,    arena::kTop,      arena::kBottom,
                                        arena::kMaxLeftX, arena::kMaxRightX};
    for (std::string_view m : markers)
        if (m == name) return true;
    for (std::string_view p : arena::kSpawnPoints)
        if (p == name) return true;
    return false;
}

void AddPiece(Object& root, const json& entry, const std::string& origin) {
    if (!entry.is_object()) {
        engine::Log::Warn("{}: not an object; left out", origin);
        return;
    }
    std::string sprite;
    Vec3 position;
    Vec2 size;
    if (!stagefile::ReadString(entry, "sprite", sprite, origin) ||
        !stagefile::ReadVec3(entry, "position", position, origin) ||
        !stagefile::ReadVec2(entry, "size", size, origin))
        return;
    if (size.x <= 0 || size.y <= 0) {
        engine::Log::Warn("{}: 'size' should be positive", origin);
        return;
    }
    std::string name = kPieceName, layer = kSortingLayer;
    Vec2 pivot{0.5f, 0};
    engine::Color color = engine::Color::White();
    int order = 0;
    bool flipX = false, flipY = false;
    float rotation = 0;
    stagefile::ReadString(entry, "name", name, origin, Need::Optional);
    if (IsMarkerName(name)) {
        engine::Log::Warn("{}: '{}' is the name of a scene marker; named '{}'", origin, name,
                          kPieceName);
        name = kPieceName;
    }
    stagefile::ReadVec2(entry, "pivot", pivot, origin, Need::Optional);
    stagefile::ReadColor(entry, "color", color, origin, Need::Optional);
    stagefile::ReadString(entry, "layer", layer, origin, Need::Optional);
    stagefile::ReadInt(entry, "order", order, origin, Need::Optional);
    stagefile::ReadBool(entry, "flipX", flipX, origin, Need::Optional);
    stagefile::ReadBool(entry, "flipY", flipY, origin, Need::Optional);
    stagefile::ReadFloat(entry, "rotation", rotation, origin, Need::Optional);

    for (Vec3 offset : CopyOffsets(entry, origin)) {
        Object* piece = root.world().CreateObject(name, &root.transform());
        piece->transform().SetLocalPosition(position + offset);
        piece->transform().SetLocalRotation(rotation);
        auto& sr = piece->AddComponent<engine::SpriteRenderer>();
        sr.sprite = sprite;
        sr.size = size;
        sr.pivot = pivot;
        sr.color = color;
        sr.sortingLayer = layer;
        sr.sortingOrder = order;
        sr.flipX = flipX;
        sr.flipY = flipY;
    }
}

void BuildNamedStage(Object& root, Maps map) {
    std::string path = StageTemplatePath(map) + ".json";
    std::optional<json> doc = engine::Resources::ReadJson(path);
    if (!doc) engine::Log::Error("stage: '{}' is missing or unreadable", path);
    BuildStage(root, doc ? *doc : json::object(), path);
}

}  // namespace

void BuildStage(Object& root, const json& doc, std::string_view origin) {
    std::string where(origin);
    if (!doc.is_object()) engine::Log::Warn("{}: not an object", where);
    ReadStagePoints(root.AddComponent<Stage>(), doc, where);
    auto it = doc.is_object() ? doc.find("backdrop") : doc.end();
    if (it == doc.end() || !it->is_array()) {
        engine::Log::Warn("{}: no \"backdrop\" list; the stage shows nothing", where);
        return;
    }
    for (size_t i = 0; i < it->size(); ++i)
        AddPiece(root, (*it)[i], where + " backdrop #" + std::to_string(i));
}

DUEL_REGISTER_TEMPLATE("Stages/DestroyedCity",
                       [](Object& root) { BuildNamedStage(root, Maps::DestroyedCity); });
DUEL_REGISTER_TEMPLATE("Stages/Storehouse",
                       [](Object& root) { BuildNamedStage(root, Maps::Storehouse); });
DUEL_REGISTER_TEMPLATE("Stages/CityOnFire",
                       [](Object& root) { BuildNamedStage(root, Maps::CityOnFire); });
DUEL_REGISTER_TEMPLATE("Stages/TrainingRoom",
                       [](Object& root) { BuildNamedStage(root, Maps::TrainingRoom); });

}  // namespace game
