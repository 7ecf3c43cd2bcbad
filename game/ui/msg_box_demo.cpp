// "MsgBox Demo": a mock menu with a Yes/No message box open over it, for
// looking at the box in a window or in a headless screenshot. The answer is
// logged and the box comes back a moment later.
//
// The language is the "DemoLanguage" setting (a code such as "VI") when given,
// else the player's stored choice or the system language.
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/widget_style.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
namespace {
using namespace engine;
using Texts = Languages::Current;

constexpr float kReopenSeconds = 1.5f;

// A demo run must not change the player's stored language, so the demo's
// language is loaded and the stored choice put back as it was.
void LoadDemoLanguage() {
    std::string code = Settings::GetString("DemoLanguage");
    if (code.empty()) {
        Languages::GetLanguage loader;
        return;
    }
    bool stored = Prefs::HasKey(Languages::kPrefKey);
    std::string storedCode = Prefs::GetString(Languages::kPrefKey);
    Languages::GetLanguage::LoadJson(Languages::GetLanguage::CodeToName(code));
    if (stored)
        Prefs::SetString(Languages::kPrefKey, storedCode);
    else
        Prefs::DeleteKey(Languages::kPrefKey);
}

class MsgBoxDemo : public Component {
public:
    void Start() override { Ask(); }

private:
    void Ask() {
        MsgBox::Show(Texts::MsgBox::Quit(), MsgboxButtons::YesOrNo, [this](bool isYes) {
            Log::Info("MsgBox Demo: answered {}", isYes ? "Yes" : "No");
            Invoke("Ask", kReopenSeconds, [this] { Ask(); });
        });
    }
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
    title.outline = true;
    title.outlineColor = {0.05f, 0.07f, 0.12f, 1};
    // A row along the bottom, where the box leaves them in sight, dimmed.
    float x = -250;
    for (const std::string& label : {Texts::UI::Play(), Texts::UI::Shop(), Texts::UI::Settings()}) {
        ui::CreateButton(root, "Bt " + label, label, {x, -178}, {200, 50});
        x += 250;
    }
}

void BuildDemo(World& world) {
    // A menu screen: a headless run of it keeps the wall clock's pace, as menus do.
    world.KeepWallClockPace();
    LoadDemoLanguage();
    BuildMenu(world);
    world.CreateObject("MsgBox Demo")->AddComponent<MsgBoxDemo>();
}

DUEL_REGISTER_SCENE("MsgBox Demo", BuildDemo);

}  // namespace
}  // namespace game
