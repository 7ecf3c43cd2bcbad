// The tutorial entered without the sign-in screens (`--scene Tutorial`) gets its
// room from the same room manager as a new player's first character choice.
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/lobby/room_manager.hpp"
#include "game/match/dev_launch.hpp"

namespace game {
namespace {

void MakeTutorialRoom(engine::World& world) {
    world.CreateObject("Tutorial Room")->AddComponent<RoomManager>().CreateTutorialRoom();
}

const bool kRegistered = (SetTutorialRoomMaker(MakeTutorialRoom), true);

}  // namespace
}  // namespace game
