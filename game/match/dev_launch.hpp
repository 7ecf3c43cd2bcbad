#pragma once
// Direct runs of a match scene from the command line, before the lobby exists:
// the options of the run, the bot and tutorial rooms that `--scene Bot` and
// `--scene Tutorial` make through the in-process room service, the online room that `--join` meets
// another client in, the autoplay of the player's own fighter and the summary written when the
// match ends.
#include <cstdint>
#include <string>

namespace engine {
class World;
}

namespace game {

class Controller;

struct DevLaunch {
    std::string user;       // --user: sign in to the game server with this outside id
    std::string character;  // --character: the account's active character
    std::string report;     // --report: the match summary is written here, then the run ends
    std::string join;       // --join: the online room to join or create
    bool autoplay = false;  // --autoplay: a brain presses the player's keys
    uint64_t seed = 1;

    static DevLaunch& Current();
};

// Makes a private bot room through an in-process room service kept for the
// whole run, then loads "Bot".
void StartBotRoom(engine::World& world);

// Makes the tutorial room, whose join loads "Tutorial", through the maker the
// lobby registers (on the room service this client is connected to; without one,
// through the in-process service).
void StartTutorialRoom(engine::World& world);

// The lobby sits above the match and makes the tutorial room for it; it hands its
// maker over when the program starts.
using TutorialRoomMaker = void (*)(engine::World& world);
void SetTutorialRoomMaker(TutorialRoomMaker maker);

// Joins or creates the two-player room of --join on the room server of the
// settings; the master client loads "Gameplay" on both once the room is full.
void StartJoinRoom(engine::World& world);

// With --user, signs in to the game server once and then runs `next`; true when
// the sign-in was started (and will hand over), false when there is nothing to do.
bool SignInFirst(engine::World& world, void (*next)(engine::World&));

// At the start of a match: the in-process room service of a run without a lobby
// moves its clock on to a whole second (see LocalRoomService).
void AlignLocalRoomClock(engine::World& world);

// The autoplay brain on the player's own fighter, when the run asks for it.
void MaybeAutoplay(Controller& playerFighter);

// The summary writer of a run with --report.
void MaybeReportMatch(engine::World& world);

}  // namespace game
