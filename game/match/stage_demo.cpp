// The scene "Stage Demo": the match scene's markers, the fight camera and one
// stage (the "StageDemo" setting: "DestroyedCity", "Storehouse", "CityOnFire"
// or "TrainingRoom"; empty for the first), with two fighters at "P1" and "P3"
// for scale. The camera starts fully out, as a match does; after a second it
// zooms in and follows the fighters.
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/match/arena.hpp"
#include "game/match/stage.hpp"
#include "game/server/library.hpp"

namespace game {
namespace {

using engine::Object;
using engine::World;

constexpr const char* kSetting = "StageDemo";
constexpr float kFollowAt = 1;  // seconds: the camera zooms in and follows

Maps DemoStage() {
    std::string name = engine::Settings::GetString(kSetting);
    if (name.empty()) return Maps::DestroyedCity;
    if (std::optional<Maps> map = StageFromName(name)) return *map;
    engine::Log::Warn("Stage Demo: no stage '{}'; showing DestroyedCity", name);
    return Maps::DestroyedCity;
}

class StageDemoScript : public engine::Component {
public:
    engine::Ref<_Camera> camera;

    // Every marker has been moved by the stage by now.
    void Start() override {
        if (std::optional<ArenaLines> lines = MeasureArena(object().world())) {
            Library::GroundPointY = lines->groundY;
            Library::WallLeft = lines->wallLeft;
            Library::WallRight = lines->wallRight;
        }
        Spawn("SwordMaster", "P1", 1, {1, 0.72f, 0.45f, 1});
        Spawn("Shadow", "P3", -1, {0.72f, 0.62f, 1, 1});
        StartCoroutine(Play());
    }

private:
    void Spawn(const char* character, const char* point, float facing, engine::Color tint) {
        World& world = object().world();
        Object* at = world.Find(point);
        engine::Vec3 position = at ? at->transform().Position() : engine::Vec3{};
        Object* o = world.Instantiate(std::string("Characters/") + character, position);
        if (!o) return;
        o->transform().SetLocalScale({facing, 1, 1});
        if (auto* ctl = o->GetComponent<Controller>()) {
            ctl->SetActivePlayer(true);
            // The characters have no pictures yet: their placeholders take a colour each.
            if (ctl->sr) ctl->sr->color = tint;
        }
    }

    engine::Routine Play() {
        co_await engine::Wait(kFollowAt);
        camera->ZoomInCamera();
        camera->SetReferences();
    }
};

void BuildStageDemo(World& world) {
    Library::CurrentCharacter = Characters::SwordMaster;
    BuildArena(world);
    _Camera& camera = _Camera::Create(world);
    camera.object().GetComponent<engine::Camera>()->backgroundColor = engine::Color::Black();
    world.Instantiate(StageTemplatePath(DemoStage()));
    world.CreateObject("Stage Demo")->AddComponent<StageDemoScript>().camera = &camera;
}

}  // namespace

DUEL_REGISTER_SCENE("Stage Demo", BuildStageDemo);

}  // namespace game
