// The scene "HUD Demo": two fighters on a small stage under the fight camera,
// with both HUD bars, the battery icon and the on-screen controls. It plays a
// short round start on its own: the camera zooms in, the bars fill up, then the
// right fighter takes a hit of 30 % (the bar slides, the trailing bar shakes
// and waits) and the left fighter spends mana on a special attack, which hides
// the special button it can no longer afford.
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/battery_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/setting_controller.hpp"
#include "game/server/library.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;
using engine::World;

constexpr float kGroundY = -2;
constexpr float kMarkX = 9;
constexpr float kFollowAt = 0.5f;  // seconds: the camera starts following the fighters
constexpr float kHitAt = 1.2f;     // seconds: just after the fill

class HudDemoScript : public engine::Component {
public:
    engine::Ref<Controller> left, right;
    engine::Ref<Bar> leftBar, rightBar;
    engine::Ref<_Camera> camera;

    // The scene's components are all awake by now.
    void Start() override {
        left->SetActivePlayer(true);
        right->SetActivePlayer(true);
        // Nobody owns these fighters (there is no room), so both took the right
        // bar when created; each gets its own bar here.
        leftBar->SetupBar(*left, "SwordMaster");
        rightBar->SetupBar(*right, "Shadow");
        SettingController::config = left->config;
        StartCoroutine(Play());
    }

private:
    engine::Routine Play() {
        // The left side won the first round: this is the start of round two.
        leftBar->SetWinOrLose(true);
        rightBar->SetWinOrLose(false);
        leftBar->AnimationPlusHPAndMN();
        rightBar->AnimationPlusHPAndMN();
        camera->ZoomInCamera();
        co_await engine::Wait(kFollowAt);
        camera->SetReferences();
        co_await engine::Wait(kHitAt - kFollowAt);
        HealthManager& victim = *right->hm;
        victim.CurrentHealth -= victim.TotalHealth * 3 / 10;
        camera->ShakeCamera(0.25f, 0.15f);
        // The left fighter's special O (without a room, spent here rather than sent).
        ManaManager& mana = *left->mn;
        mana.ChangeMana(mana.CurrentMana -
                        Config::At(left->config->Manas, attack::Entry(attack::kSpecialO)));
        SettingController::HandleHideKeys(mana.CurrentMana);
    }
};

void Box(World& world, const char* name, Vec3 at, Vec2 size, engine::Color color,
         const char* sortingLayer) {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(at);
    auto& sprite = o->AddComponent<engine::SpriteRenderer>();
    sprite.size = size;
    sprite.pivot = {0.5f, 0};
    sprite.color = color;
    sprite.sortingLayer = sortingLayer;
}

void Collider(World& world, const char* name, const char* tagAndLayer, Vec2 center, Vec2 size) {
    Object* o = world.CreateObject(name);
    o->tag = tagAndLayer;
    o->layer = engine::PhysicsLayers::NameToLayer(tagAndLayer);
    o->transform().SetPosition({center, 0});
    o->AddComponent<engine::BoxCollider>().size = size;
}

void BuildStage(World& world) {
    Library::GroundPointY = kGroundY;
    Library::WallLeft = -kMarkX;
    Library::WallRight = kMarkX;
    Collider(world, "Ground", "Ground", {0, kGroundY - 0.5f}, {2 * kMarkX + 4, 1});
    Collider(world, "Left Wall", "Limit", {-kMarkX - 0.5f, kGroundY + 5}, {1, 10});
    Collider(world, "Right Wall", "Limit", {kMarkX + 0.5f, kGroundY + 5}, {1, 10});
    world.CreateObject("Max Left X")->transform().SetPosition({-kMarkX, kGroundY, 0});
    world.CreateObject("Max Right X")->transform().SetPosition({kMarkX, kGroundY, 0});

    Box(world, "Floor", {0, kGroundY - 3, 0}, {2 * kMarkX + 8, 3}, {0.24f, 0.22f, 0.27f, 1},
        "Background");
    const float towers[][3] = {
        {-7, 5, 2.5f}, {-3.5f, 7, 3}, {1, 4, 2}, {4.5f, 6, 3.5f}, {8, 4.5f, 2.5f}};
    for (const auto& t : towers)
        Box(world, "Tower", {t[0], kGroundY, 6}, {t[2], t[1]}, {0.2f, 0.25f, 0.38f, 1},
            "Background");
}

Controller& Fighter(World& world, const char* character, float x, float facing) {
    Object* o = world.Instantiate(std::string("Characters/") + character, {x, kGroundY + 1.22f, 0});
    o->transform().SetLocalScale({facing, 1, 1});
    return *o->GetComponent<Controller>();
}

void BuildHudDemo(World& world) {
    Library::CurrentCharacter = Characters::SwordMaster;
    BuildStage(world);
    _Camera& camera = _Camera::Create(world);
    camera.object().GetComponent<engine::Camera>()->backgroundColor = {0.42f, 0.5f, 0.66f, 1};

    engine::Canvas& canvas = engine::Canvas::Create(world, "HUD");
    Bar& leftBar = Bar::Create(canvas.rect(), "Left Bar", false);
    Bar& rightBar = Bar::Create(canvas.rect(), "Right Bar", true);
    BatteryManager::Create(canvas.rect());
    SettingController::CreateFightControls(canvas.rect());

    Controller& left = Fighter(world, "SwordMaster", -2.5f, 1);
    Controller& right = Fighter(world, "Shadow", 2.5f, -1);

    auto& script = world.CreateObject("HUD Demo")->AddComponent<HudDemoScript>();
    script.left = &left;
    script.right = &right;
    script.leftBar = &leftBar;
    script.rightBar = &rightBar;
    script.camera = &camera;
}

}  // namespace

DUEL_REGISTER_SCENE("HUD Demo", BuildHudDemo);

}  // namespace game
