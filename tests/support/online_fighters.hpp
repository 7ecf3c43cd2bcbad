#pragma once
// Two (or more) clients in one room on the fighter test stage, stepped in
// lockstep, each owning one fighter with its input unlocked.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "game/fighter/controller.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/lockstep.hpp"

namespace duel::test {

// The stage of an online match (no bot).
FighterStageOptions OnlineStage();

// The fighter this client owns (mine) or the copy of another client's fighter.
game::Controller* FighterOf(engine::World& world, bool mine);

struct OnlineFighter {
    std::string path;  // "Characters/SwordMaster"
    float x = 0;
    bool setTeam = true;  // the owner's "Team" property: the client's index
};

// One client per entry, joined to one room; client i creates fighter i at its x.
// Null when the clients cannot join.
std::unique_ptr<Lockstep> StartOnlineFighters(const std::vector<OnlineFighter>& fighters,
                                              engine::net::LinkConditions link = {});

}  // namespace duel::test
