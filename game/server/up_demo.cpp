// "Up Demo": a mock main menu visited by a player whose level and rank both
// rose since the last visit, so the popup plays the level-up announcement and
// then puts up the rank card. Accepting it logs and brings the popup back.
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/level.hpp"
#include "game/server/up.hpp"
#include "game/server/up_view.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using namespace engine;

constexpr int kExp = 600;         // level 4
constexpr int kRankPoints = 650;  // Gold 4
constexpr float kReopenSeconds = 1;

// Each visit starts one level and one rank family below the player.
void PrepareVisit() {
    UserInfomation::Exp = kExp;
    UserInfomation::Rank = kRankPoints;
    Up::CurrentLevel = Level::GetCurrentLevel() - 1;
    Up::CurrentRank = Ranks::Silver_1;
}

class UpDemo : public Component {
public:
    void Start() override { Open(); }
    void Update() override {
        if (!prompt_ || !prompt_->ActiveSelf()) return;
        Log::Info("Up Demo: popup closed");
        Object::Destroy(prompt_.Get());
        prompt_ = nullptr;
        Invoke("Open", kReopenSeconds, [this] { Open(); });
    }

private:
    void Open() {
        PrepareVisit();
        // The popup's closing activates the prompt object: the demo's cue to reopen.
        prompt_ = object().world().CreateObject("Rating Prompt");
        prompt_->SetActive(false);
        UpView::Create(object().world(), prompt_.Get());
    }

    Ref<Object> prompt_;
};

void BuildMenu(World& world) {
    Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    Camera& camera = eye->AddComponent<Camera>();
    camera.backgroundColor = {0.16f, 0.2f, 0.29f, 1};

    Canvas& canvas = Canvas::Create(world, "Menu");
    RectTransform& root = canvas.rect();
    Text& title = ui::CreateText(root, "Title", "DUEL", {0, 150}, {400, 70}, 52);
    title.alignment = TextAnchor::MiddleCenter;
    title.color = Color::White();
    float x = -250;
    for (const std::string& label : {Languages::Current::UI::Play(), Languages::Current::UI::Shop(),
                                     Languages::Current::UI::Settings()}) {
        ui::CreateButton(root, "Bt " + label, label, {x, -178}, {200, 50});
        x += 250;
    }
}

void BuildDemo(World& world) {
    // A menu screen: a headless run of it keeps the wall clock's pace, as menus do.
    world.KeepWallClockPace();
    Languages::GetLanguage loader;
    BuildMenu(world);
    world.CreateObject("Up Demo")->AddComponent<UpDemo>();
}

DUEL_REGISTER_SCENE("Up Demo", BuildDemo);

}  // namespace
}  // namespace game
