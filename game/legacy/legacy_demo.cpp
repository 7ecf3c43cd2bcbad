// "Legacy Demo": the older web client's profile of a signed-in player with an
// unread message, a friend request and the quick-match button up.
// "Legacy Nickname Demo": the nickname panel of a new account, after a name
// with a character outside the rule was refused. Neither needs a server.
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "game/legacy/create_user.hpp"
#include "game/legacy/info_user.hpp"
#include "game/legacy/legacy_view.hpp"
#include "game/server/localised_text.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using namespace engine;

LegacyView& BuildScreen(World& world) {
    world.KeepWallClockPace();
    Languages::GetLanguage loader;
    Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    eye->AddComponent<Camera>().backgroundColor = {0.1f, 0.13f, 0.2f, 1};
    return LegacyView::Create(world);
}

void BuildProfileDemo(World& world) {
    InfoUser::Reset();
    InfoUser::NickName = "Ann Lee";
    InfoUser::coins = "1500";
    InfoUser::Diamon = "12";
    InfoUser::Exp = "3400";
    InfoUser::Rank = "5";
    InfoUser::TotalUnReadMessage = 2;
    InfoUser::NameFriendRequest = "Bob";
    LegacyView& view = BuildScreen(world);
    view.ShowProfile();
    view.ShowMatchTest(true);
    view.SetStatus(LocalisedText::Get("Legacy", "Searching"));
}

void BuildNicknameDemo(World& world) {
    InfoUser::Reset();
    LegacyView& view = BuildScreen(world);
    view.ShowNicknamePanel(true);
    if (view.createUser && view.createUser->label) {
        view.createUser->label->SetText("Ann_Lee");
        view.createUser->Create();  // refused: the underscore is outside the rule
    }
}

DUEL_REGISTER_SCENE("Legacy Demo", BuildProfileDemo);
DUEL_REGISTER_SCENE("Legacy Nickname Demo", BuildNicknameDemo);

}  // namespace
}  // namespace game
