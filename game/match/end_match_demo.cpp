// The scene "EndMatch Demo": a 2 vs 2 match just won 2–1 on a small stage, with
// the result screen filled from sample values as the game server would answer
// them; "EndMatch Demo Lost" shows a 1 vs 1 match lost 1–2, and "EndMatch Demo
// Forfeit" a 1 vs 1 match won when the opponent left in the second round (the
// room no longer lists the leaver). Accepting runs the
// way out (the interstitial, then the main menu or, while there is none, the
// same scene again).
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/net/player.hpp"
#include "engine/render/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;
using engine::World;

constexpr float kGroundY = -2;
constexpr int kHealth = 560000;

void Box(World& world, Vec3 at, Vec2 size, engine::Color color) {
    Object* o = world.CreateObject("Scenery");
    o->transform().SetPosition(at);
    auto& sprite = o->AddComponent<engine::SpriteRenderer>();
    sprite.size = size;
    sprite.pivot = {0.5f, 0};
    sprite.color = color;
    sprite.sortingLayer = "Background";
}

void BuildStage(World& world) {
    Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    eye->transform().SetPosition({0, 1, -10});
    eye->AddComponent<engine::Camera>().backgroundColor = {0.42f, 0.5f, 0.66f, 1};
    Box(world, {0, kGroundY - 3, 0}, {30, 3}, {0.24f, 0.22f, 0.27f, 1});
    const float towers[][3] = {
        {-7, 5, 2.5f}, {-3.5f, 7, 3}, {1, 4, 2}, {4.5f, 6, 3.5f}, {8, 4.5f, 2.5f}};
    for (const auto& t : towers)
        Box(world, {t[0], kGroundY, 6}, {t[2], t[1]}, {0.2f, 0.25f, 0.38f, 1});
}

Controller& Fighter(World& world, const char* character, float x, float facing, Teams team) {
    Object* o = world.Instantiate(std::string("Characters/") + character, {x, kGroundY + 1.22f, 0});
    o->transform().SetLocalScale({facing, 1, 1});
    auto& ctl = *o->GetComponent<Controller>();
    ctl.team = team;
    return ctl;
}

void SampleSession(bool twoVsTwo) {
    UserInfomation::UserID = "1001";
    UserInfomation::UserName = "Ann";
    UserInfomation::Exp = 2950;
    Library::ClearInfoPlayersInRoom();
    if (twoVsTwo) Library::AddInfoPlayer("1002", "Bao", 640, nullptr, 0);
    Library::AddInfoPlayer("1003", "Kira", 1480, nullptr, 1);
    if (twoVsTwo) Library::AddInfoPlayer("1004", "Mountain_King_1999", 90, nullptr, 1);
    Library::JsonFriendList = {{"UserID", {"1002"}}};
}

enum class Outcome { Won, Lost, Forfeit };

class EndMatchDemo : public engine::Component {
public:
    engine::Ref<Controller> player;
    Outcome outcome = Outcome::Won;

    void Start() override {
        if (!player || !EndMatch::instance) return;
        EndMatch& screen = *EndMatch::instance;
        // The fighters woke after the scene was built: their health is set now.
        for (Controller* c : object().world().FindObjectsOfType<Controller>())
            if (c->hm) c->hm->TotalHealth = c->hm->CurrentHealth = kHealth;
        // A winner who dealt 90 % and took 30 % of three rounds' health: an "S";
        // a loser who dealt 40 %: a "CC".
        bool won = outcome != Outcome::Lost;
        player->TotalDamage = 3 * kHealth * (won ? 9 : 4) / 10;
        player->TotalTakeDamage = 3 * kHealth * 3 / 10;
        player->IsWin = won;
        if (won && player->anim) player->anim->Play("Win");
        if (outcome == Outcome::Forfeit) {
            engine::net::Table kira{
                {"ID", std::string("1003")}, {"Exp", int32_t(1480)}, {"Team", int32_t(1)}};
            Library::ClearInfoPlayersInRoom();
            screen.OnPlayerLeftRoom(engine::net::Player::Make(2, "Kira", kira));
        }
        screen.LoadInfo(*player, outcome == Outcome::Forfeit, false);
        screen.ServerCallback(won ? R"({"Status": "Online", "valueRank": 17, "Rank": 1217,
            "Exp": 2995, "Coins": 1340, "valueExp": 45, "valueCoins": 100})"
                                  : R"({"Status": "Online", "valueRank": -12, "Rank": 1188,
            "Exp": 2962, "Coins": 1255, "valueExp": 12, "valueCoins": 15})");
        screen.ShowPanel();
    }
};

void BuildDemo(World& world, Outcome outcome) {
    Languages::GetLanguage loader;
    bool won = outcome == Outcome::Won;
    SampleSession(won);
    BuildStage(world);
    world.BeginBatch();
    auto& director = world.CreateObject("Director")->AddComponent<NetworkGP>();
    director.directs = false;
    director.TestScene = true;  // nothing is reported
    director.didPlayed = true;
    director.CountRound = outcome == Outcome::Forfeit ? 2 : 3;
    director.CountGreenWon = won ? 2 : 1;
    director.CountRedWon = won ? 1 : outcome == Outcome::Forfeit ? 0 : 2;
    world.EndBatch();
    Controller& me = Fighter(world, "SwordMaster", -2.5f, 1, Teams::Green);
    Fighter(world, "Shadow", 2.5f, -1, Teams::Red);
    EndMatch::Create(world);
    auto& demo = world.CreateObject("EndMatch Demo")->AddComponent<EndMatchDemo>();
    demo.player = &me;
    demo.outcome = outcome;
}

}  // namespace

DUEL_REGISTER_SCENE("EndMatch Demo", [](World& world) { BuildDemo(world, Outcome::Won); });
DUEL_REGISTER_SCENE("EndMatch Demo Lost", [](World& world) { BuildDemo(world, Outcome::Lost); });
DUEL_REGISTER_SCENE("EndMatch Demo Forfeit",
                    [](World& world) { BuildDemo(world, Outcome::Forfeit); });

}  // namespace game
