// The match scenes "Gameplay" (online), "Bot" (against the computer) and
// "Tutorial" (the guided first match, with the tutorial's screen on top): the
// arena markers, the fight camera, the HUD canvas (bars, round counter, banners,
// lock-scene curtain, ping and waiting labels), the touch controls, the result
// screen and the director. The stage itself is built by the director from the
// room's "Map".
#include "game/match/match_scenes.hpp"

#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/touch_controls.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/characters/flash_light.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/battery_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/main_audio.hpp"
#include "game/fighter/setting_controller.hpp"
#include "game/match/arena.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/give_up_prompt.hpp"
#include "game/match/network_gp.hpp"
#include "game/match/ready_fight.hpp"
#include "game/match/tutorial.hpp"
#include "game/server/socket_server.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"

namespace game {

using engine::Object;
using engine::RectTransform;
using engine::Vec2;
using engine::World;
using nlohmann::json;

namespace {

constexpr const char* kHudLayout = "ui/hud/match_hud.json";
constexpr int kDirectorViewId = 1;
constexpr int kHudOrder = 10;
constexpr int kControlsOrder = 20;
constexpr int kCurtainOrder = 30;

engine::Text& Label(RectTransform& parent, const char* name, const json& look,
                    const std::string& fallbackText) {
    engine::Text& text = engine::ui::CreateText(
        parent, name, look.value("text", fallbackText), layout::ReadVec2(look, "position", {}),
        layout::ReadVec2(look, "size", {200, 40}),
        static_cast<int>(layout::ReadFloat(look, "fontSize", 18)));
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.color = layout::ReadColor(look, "color", engine::Color::White());
    if (look.contains("outline")) {
        text.outline = true;
        text.outlineColor = layout::ReadColor(look, "outline", engine::Color::Black());
        text.outlineWidth = layout::ReadFloat(look, "outlineWidth", 2);
    }
    return text;
}

// A banner: a label that shows itself for a moment and hides again.
Object& BannerLabel(RectTransform& parent, const char* name, const json& look, ReadyFight::Cue cue,
                    engine::Ref<engine::Text>* label = nullptr) {
    engine::Text& text = Label(parent, name, look, name);
    Object& o = text.object();
    o.AddComponent<engine::CanvasGroup>();
    auto& banner = o.AddComponent<ReadyFight>();
    banner.cue = cue;
    banner.timing = BannerTiming::Load(name);
    o.SetActive(false);
    if (label) *label = &text;
    return o;
}

void BuildHud(World& world, NetworkGP& director, const json& look) {
    engine::Canvas& hud = engine::Canvas::Create(world, "HUD");
    hud.sortingOrder = kHudOrder;
    RectTransform& root = hud.rect();
    Bar& left = Bar::Create(root, "Left Bar", false);
    Bar& right = Bar::Create(root, "Right Bar", true);
    director.bars = {&left, &right};
    director.iconRightBar = right.Avatar;
    BatteryManager::Create(root);

    engine::Text& total = Label(root, "Total Round", layout::Section(look, "totalRound"), "1/3");
    director.TotalRound = &total;
    director.TotalRoundAnim = &total.object().AddComponent<UiPulse>();
    director.TotalRoundAnim->SetEnabled(false);
    director.text = &Label(root, "Ping", layout::Section(look, "ping"), "Ping : 00");
    engine::Text& waiting = Label(root, "Waiting", layout::Section(look, "waiting"), "Waiting");
    waiting.object().SetActive(false);
    director.waiting = &waiting;

    // Banners sit apart from the HUD parts that SetUI shows and hides by name.
    RectTransform& banners = engine::ui::CreateElement(root, "Banners", {0, 0}, {0, 0});
    engine::ui::Stretch(banners);
    director.Ready = &BannerLabel(banners, "Ready", layout::Section(look, "ready"),
                                  ReadyFight::Cue::Ready, &director.ReadyText);
    director.Fight =
        &BannerLabel(banners, "Fight", layout::Section(look, "fight"), ReadyFight::Cue::Fight);

    engine::Canvas& controls = engine::Canvas::Create(world, "Touch Controls");
    controls.sortingOrder = kControlsOrder;
    SettingController::CreateFightControls(controls.rect());
    if (engine::Transform* panel = controls.rect().transform().Find("Control")) {
        director.controlsPanel = &panel->object();
        // The tutorial points at the controls it teaches.
        auto* shown = panel->object().GetComponent<engine::TouchControlsPanel>();
        if (director.isTutorial && shown && shown->mode == engine::TouchControlsMode::Auto)
            shown->mode = engine::TouchControlsMode::On;
    }

    engine::Canvas& curtain = engine::Canvas::Create(world, "Curtain");
    curtain.sortingOrder = kCurtainOrder;
    engine::Image& lock = engine::ui::CreateImage(curtain.rect(), "Lock Scene", "", {0, 0}, {0, 0});
    engine::ui::Stretch(lock.rect());
    lock.color =
        layout::ReadColor(layout::Section(look, "lockScene"), "color", engine::Color::Black());
    lock.object().AddComponent<engine::CanvasGroup>();
    auto& lockBanner = lock.object().AddComponent<ReadyFight>();
    lockBanner.timing = BannerTiming::Load("Lock Scene");
    lockBanner.timing.fromScale = 1;
    lock.object().SetActive(false);
    director.LockScene = &lock.object();
}

void LoadAudio(World& world, NetworkGP& director, const json& look) {
    engine::AudioSystem& audio = engine::AudioSystem::Of(world);
    const json& clips = layout::Section(look, "audio");
    auto clip = [&](const char* key) -> const engine::AudioClip* {
        auto it = clips.find(key);
        return it != clips.end() && it->is_string() ? audio.Clip(it->get<std::string>()) : nullptr;
    };
    if (auto it = look.find("stageMusic"); it != look.end() && it->is_object())
        for (const auto& entry : it->items())
            if (entry.value().is_string())
                director.StageMusic[entry.key()] = entry.value().get<std::string>();
    director.AudioFight = clip("fight");
    director.AudioSpecial = clip("special");
    if (auto it = clips.find("rounds"); it != clips.end() && it->is_array())
        for (const json& name : *it)
            director.AudioRounds.push_back(name.is_string() ? audio.Clip(name.get<std::string>())
                                                            : nullptr);
}

}  // namespace

NetworkGP& BuildMatchScene(World& world, const MatchSceneSettings& settings) {
    // The start-up screens load the player's language; a direct run starts here.
    if (!Languages::GetLanguage::current) Languages::GetLanguage{};
    json look = engine::Resources::ReadJson(kHudLayout).value_or(json::object());
    BuildArena(world);
    _Camera& camera = _Camera::Create(world);
    if (auto* view = camera.object().GetComponent<engine::Camera>())
        view->backgroundColor = layout::ReadColor(look, "background", view->backgroundColor);
    FlashLight::Create(world);
    EndMatch::Create(world);
    // A scene entered without ever reaching the game server is a development run:
    // its result shows without a report (a connection lost later is a real loss).
    EndMatch::offline = !SocketServer::IsConnected();

    Object* holder = world.CreateObject("NetworkGP");
    holder->AddComponent<engine::net::NetworkObject>().sceneViewId = kDirectorViewId;
    auto& music = holder->AddComponent<engine::AudioSource>();
    music.SetLoop(true);
    if (auto it = look.find("music"); it != look.end() && it->is_string())
        music.SetClip(engine::AudioSystem::Of(world).Clip(it->get<std::string>()));
    holder->AddComponent<engine::AudioSource>();
    holder->AddComponent<MainAudio>();
    auto& director = holder->AddComponent<NetworkGP>();
    holder->AddComponent<GiveUpPrompt>();
    director.isBot = settings.isBot;
    director.isTutorial = settings.isTutorial;
    director.TestScene = settings.TestScene;
    director.UseLockScene = settings.UseLockScene;
    director.mc = &camera;
    BuildHud(world, director, look);
    LoadAudio(world, director, look);
    MaybeReportMatch(world);
    return director;
}

namespace {

void BuildGameplay(World& world) {
    // The other clients of an online match live on the wall clock.
    world.KeepWallClockPace();
    // A direct run with --join first meets the other client in its room; the
    // room's master then loads the scene again on both.
    if (!DevLaunch::Current().join.empty() && !engine::net::RoomClient::Of(world).InRoom()) {
        StartJoinRoom(world);
        return;
    }
    BuildMatchScene(world, MatchSceneSettings{});
}

void BuildBot(World& world) {
    // A direct run of the scene (no lobby has put this client in a room yet)
    // first makes the bot room, then loads the scene again.
    if (!engine::net::RoomClient::Of(world).InRoom()) {
        StartBotRoom(world);
        return;
    }
    MatchSceneSettings settings;
    settings.isBot = true;
    BuildMatchScene(world, settings);
}

void BuildTutorialScene(World& world) {
    // Entered directly, the scene first makes its private room, then loads again.
    if (!engine::net::RoomClient::Of(world).InRoom()) {
        StartTutorialRoom(world);
        return;
    }
    MatchSceneSettings settings;
    settings.isTutorial = true;
    BuildTutorial(world, BuildMatchScene(world, settings));
}

}  // namespace

DUEL_REGISTER_SCENE("Gameplay", BuildGameplay);
DUEL_REGISTER_SCENE("Bot", BuildBot);
DUEL_REGISTER_SCENE("Tutorial", BuildTutorialScene);

}  // namespace game
