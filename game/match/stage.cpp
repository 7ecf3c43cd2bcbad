/*
 * Applies a stage's layout to the scene and supplies the checked readers that stage data is parsed
 * with. On waking, a stage publishes itself as the current instance, installs the shadow query for
 * fighters and moves the scene's markers, so code that measures the markers has to run after that.
 * The readers share one path: look the member up, check its kind and range, and only then write
 * the result. Stage names and enumeration values are converted through a single table, which also
 * yields the template path.
 */
#include "game/match/stage.hpp"
#include "game/characters/shadow_of_character.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/match/arena.hpp"
#include "game/server/library.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;

// Both lookups below search this table, so a stage missing here has neither a name nor a template
// path.
constexpr std::array<std::pair<Maps, std::string_view>, 4> kStageNames{{
    {Maps::DestroyedCity, "DestroyedCity"},
    {Maps::Storehouse, "Storehouse"},
    {Maps::CityOnFire, "CityOnFire"},
    {Maps::TrainingRoom, "TrainingRoom"},
}};

// Accepts a null parent, so Awake can build its whole list even when the scene has no limit map.
Object* FindMarker(Object* limitMap, const char* name) {
    if (!limitMap) return nullptr;
    engine::Transform* t = limitMap->transform().Find(name);
    return t ? &t->object() : nullptr;
}

}  // namespace

void Stage::Awake() {
    instance = this;
    // Fighters ask the stage whether they show a ground shadow.
    ShadowOfCharacter::StageUsesShadow = [] {
        return Stage::instance && Stage::instance->useShadow;
    };
    engine::World& world = object().world();
    Object* limitMap = world.Find(arena::kLimitMap);
    if (!limitMap) engine::Log::Warn("stage: the scene has no '{}'", arena::kLimitMap);
    struct Move {
        Vec2 point;
        const char* marker;
        Object* found;
    };
    const Move moves[] = {
        {left, arena::kLeft, FindMarker(limitMap, arena::kLeft)},
        {right, arena::kRight, FindMarker(limitMap, arena::kRight)},
        {top, arena::kTop, FindMarker(limitMap, arena::kTop)},
        {bottom, arena::kBottom, FindMarker(limitMap, arena::kBottom)},
        {maxleft, arena::kMaxLeftX, FindMarker(limitMap, arena::kMaxLeftX)},
        {maxright, arena::kMaxRightX, FindMarker(limitMap, arena::kMaxRightX)},
        {ground, arena::kGround, world.Find(arena::kGround)},
    };
    for (const Move& move : moves) {
        if (!move.found) {
            // Without "Limit Map" its children were reported with it.
            if (limitMap || std::string_view(move.marker) == arena::kGround)
                engine::Log::Warn("stage: the scene has no marker '{}'", move.marker);
            continue;
        }
        // (0, 0) is the stage's way of saying "where the scene put it".
        if (move.point.x != 0 || move.point.y != 0)
            move.found->transform().SetPosition({move.point, 0});
    }
}

void Stage::OnDestroy() {
    // If another stage has already woken and taken the slot, destroying this one must not clear
    // it.
    if (instance == this) instance = nullptr;
}

std::string_view StageName(Maps stage) {
    for (auto [map, name] : kStageNames)
        if (map == stage) return name;
    return {};
}

std::optional<Maps> StageFromName(std::string_view name) {
    for (auto [map, known] : kStageNames)
        if (known == name) return map;
    return std::nullopt;
}

namespace stagefile {
namespace {

using nlohmann::json;

// The member, or nullptr (logged when it is required) when it is absent.
const json* Member(const json& doc, std::string_view key, std::string_view origin, Need need) {
    // find() on something other than an object would not look up a key, so such a document counts
    // as lacking the member.
    if (doc.is_object())
        if (auto it = doc.find(key); it != doc.end()) return &*it;
    if (need == Need::Required) engine::Log::Warn("{}: no '{}'", origin, key);
    return nullptr;
}

// Returns false so that a reader can log and fail in one statement.
bool Bad(std::string_view origin, std::string_view key, std::string_view expected) {
    engine::Log::Warn("{}: '{}' should be {}", origin, key, expected);
    return false;
}

// Stage coordinates are tens of units; anything past this is a typo that would
// only upset the physics.
constexpr double kMaxCoordinate = 1e5;

// True only for an array of minCount to maxCount numbers, each within the coordinate limit. The
// comparison is negated so that NaN, which fails every comparison, is rejected too.
bool Numbers(const json& value, size_t minCount, size_t maxCount) {
    if (!value.is_array() || value.size() < minCount || value.size() > maxCount) return false;
    for (const json& n : value)
        if (!n.is_number() || !(std::fabs(n.get<double>()) <= kMaxCoordinate)) return false;
    return true;
}

// Seven characters are # and three byte pairs, nine add the alpha pair. The cast matters because
// isxdigit is undefined for negative char values.
bool IsHexColor(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    for (char c : text.substr(1))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// As in the other readers, the result tells whether `out` was written. False therefore also covers
// an absent optional member, which is no error and is not logged.
bool ReadVec2(const json& doc, std::string_view key, Vec2& out, std::string_view origin,
              Need need) {
    const json* v = Member(doc, key, origin, need);
    if (!v) return false;
    if (!Numbers(*v, 2, 2)) return Bad(origin, key, "[x, y]");
    out = {(*v)[0].get<float>(), (*v)[1].get<float>()};
    return true;
}

bool ReadVec3(const json& doc, std::string_view key, engine::Vec3& out, std::string_view origin,
              Need need) {
    const json* v = Member(doc, key, origin, need);
    if (!v) return false;
    if (!Numbers(*v, 2, 3)) return Bad(origin, key, "[x, y] or [x, y, z]");
    // Given [3, 4] and an `out` of (0, 0, 7), the result is (3, 4, 7), so callers set their
    // default z beforehand.
    out = {(*v)[0].get<float>(), (*v)[1].get<float>(),
           v->size() == 3 ? (*v)[2].get<float>() : out.z};
    return true;
}

bool ReadBool(const json& doc, std::string_view key, bool& out, std::string_view origin,
              Need need) {
    const json* v = Member(doc, key, origin, need);
    if (!v) return false;
    if (!v->is_boolean()) return Bad(origin, key, "true or false");
    out = v->get<bool>();
    return true;
}

bool ReadFloat(const json& doc, std::string_view key, float& out, std::string_view origin,
               Need need) {
    const json* v = Member(doc, key, origin, need);
    if (!v) return false;
    // The coordinate limit applies to every float read here, whatever it measures, so 200000 is
    // refused.
    if (!v->is_number() || !(std::fabs(v->get<double>()) <= kMaxCoordinate))
        return Bad(origin, key, "a number");
    out = v->get<float>();
    return true;
}

bool ReadInt(const json& doc, std::string_view key, int& out, std::string_view origin, Need need) {
    const json* v = Member(doc, key, origin, need);
    if (!v) return false;
    // A number written as 2.0 is stored as a float and refused. The range is compared as double
    // because converting first would wrap: 3000000000 does not fit an int.
    if (!v->is_number_integer() || v->get<double>() < std::numeric_limits<int>::min() ||
        v->get<double>() > std::numeric_limits<int>::max())
        return Bad(origin, key, "a whole number");
    out = v->get<int>();
    return true;
}

bool ReadString(const json& doc, std::string_view key, std::string& out, std::string_view origin,
                Need need) {
    const json* v = Member(doc, key, origin, need);
    if (!v) return false;
    if (!v->is_string()) return Bad(origin, key, "a text");
    out = v->get<std::string>();
    return true;
}

// The text goes through a local string and is checked before conversion, so `out` keeps its colour
// when the format is wrong.
bool ReadColor(const json& doc, std::string_view key, engine::Color& out, std::string_view origin,
               Need need) {
    std::string text;
    if (!ReadString(doc, key, text, origin, need)) return false;
    if (!IsHexColor(text)) return Bad(origin, key, "\"#RRGGBB\" or \"#RRGGBBAA\"");
    out = Library::HexToColor(text);
    return true;
}

}  // namespace stagefile

std::string StageTemplatePath(Maps stage) {
    std::string_view name = StageName(stage);
    // An unnamed stage gives an empty path rather than a bare "Stages/".
    return name.empty() ? std::string() : "Stages/" + std::string(name);
}

}  // namespace game
