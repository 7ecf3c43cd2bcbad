#pragma once
// The stage of a match. `Stage` sits on the root of every stage template
// ("Stages/DestroyedCity", ...): when it wakes it moves the scene's markers
// (see arena.hpp) to the points the stage gives, a point of (0, 0) leaving its
// marker where the scene put it. `StageObject` marks an entry of a stage picker.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "game/server/game_types.hpp"

namespace engine {
class Object;
}

namespace game {

class Stage : public engine::Component {
public:
    static inline thread_local Stage* instance = nullptr;

    engine::Vec2 left, right, top, bottom, maxleft, maxright, ground;
    bool useShadow = false;  // fighters on this stage show a ground shadow

    // Awake rather than creation, so that a template's builder has set the points.
    void Awake() override;
    void OnDestroy() override;
};

class StageObject : public engine::Component {
public:
    Maps stage = Maps::None;
};

// "DestroyedCity", ... ; empty for Maps::None and values outside the enumeration.
std::string_view StageName(Maps stage);
std::optional<Maps> StageFromName(std::string_view name);
// "Stages/" + the stage's name; empty when it has none.
std::string StageTemplatePath(Maps stage);

// Builds a stage template's root from its data (the layout of
// assets/Stages/<Name>.json): the Stage values and the backdrop sprites as
// children. Bad or missing members are logged (naming `origin`) and keep their
// defaults; a bad backdrop entry is left out.
void BuildStage(engine::Object& root, const nlohmann::json& doc, std::string_view origin);

// Reading the stage files (the arena layout and the stages): each reader leaves
// `out` as it was and logs, naming `origin`, when the member is missing (unless
// it is optional) or of the wrong kind.
namespace stagefile {
enum class Need { Required, Optional };
bool ReadVec2(const nlohmann::json& doc, std::string_view key, engine::Vec2& out,
              std::string_view origin, Need need = Need::Required);
// [x, y] or [x, y, z]; z stays as it was when left out.
bool ReadVec3(const nlohmann::json& doc, std::string_view key, engine::Vec3& out,
              std::string_view origin, Need need = Need::Required);
bool ReadBool(const nlohmann::json& doc, std::string_view key, bool& out, std::string_view origin,
              Need need = Need::Required);
bool ReadFloat(const nlohmann::json& doc, std::string_view key, float& out, std::string_view origin,
               Need need = Need::Required);
bool ReadInt(const nlohmann::json& doc, std::string_view key, int& out, std::string_view origin,
             Need need = Need::Required);
bool ReadString(const nlohmann::json& doc, std::string_view key, std::string& out,
                std::string_view origin, Need need = Need::Required);
// "#RRGGBB" or "#RRGGBBAA".
bool ReadColor(const nlohmann::json& doc, std::string_view key, engine::Color& out,
               std::string_view origin, Need need = Need::Required);
}  // namespace stagefile

}  // namespace game
