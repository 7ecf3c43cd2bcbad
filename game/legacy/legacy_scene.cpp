// "Legacy": the older web client on its own. The main camera carries
// `Connection` and `Realtime`, which sign in as soon as the scene starts;
// `duel --legacy` opens it.
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/button.hpp"
#include "game/legacy/connection.hpp"
#include "game/legacy/create_user.hpp"
#include "game/legacy/info_user.hpp"
#include "game/legacy/legacy_view.hpp"
#include "game/legacy/realtime.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using namespace engine;

void BuildLegacy(World& world) {
    // It waits on the web back end and the room service, which keep the wall clock.
    world.KeepWallClockPace();
    Languages::GetLanguage loader;
    InfoUser::Reset();
    LegacyView& view = LegacyView::Create(world);

    // The network id must be set before the object wakes.
    world.BeginBatch();
    Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    eye->AddComponent<Camera>().backgroundColor = {0.1f, 0.13f, 0.2f, 1};
    eye->AddComponent<net::NetworkObject>().sceneViewId = Realtime::kViewId;
    Realtime& realtime = eye->AddComponent<Realtime>();
    realtime.view = &view;
    Connection& connection = eye->AddComponent<Connection>();
    connection.realtime = &realtime;
    connection.view = &view;
    connection.GCreateUser = view.createUser;
    world.EndBatch();

    Ref<Connection> link = &connection;
    Ref<Realtime> match = &realtime;
    if (view.signIn)
        view.signIn->onClick.AddListener([link] {
            if (link) link->GetUser();
        });
    if (view.findMatch)
        view.findMatch->onClick.AddListener([match] {
            if (match) match->FindMatch(match->NumberPlayer);
        });
}

DUEL_REGISTER_SCENE("Legacy", BuildLegacy);

}  // namespace
}  // namespace game
