/*
 * Puts several lockstep clients in one room, each with a fighter of its own. The setup callback
 * gives every world its input and stage, then JoinAll brings the clients into "duel", and only
 * after that does each client instantiate its fighter on its own thread.
 */
#include "tests/support/online_fighters.hpp"

#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"

namespace duel::test {

FighterStageOptions OnlineStage() {
    FighterStageOptions o;
    o.botMatch = false;
    return o;
}

// Null when no controller matches. With three or more clients, `mine` false gives whichever
// foreign fighter comes first in the search.
game::Controller* FighterOf(engine::World& world, bool mine) {
    for (game::Controller* c : world.FindObjectsOfType<game::Controller>())
        if (c->IsMine() == mine) return c;
    return nullptr;
}

std::unique_ptr<Lockstep> StartOnlineFighters(const std::vector<OnlineFighter>& fighters,
                                              engine::net::LinkConditions link) {
    LockstepOptions o = Clients(static_cast<int>(fighters.size()), link);
    o.setup = [](int, engine::World& w) {
        w.Get<engine::Input>();
        BuildFighterStage(w, OnlineStage());
    };
    auto net = std::make_unique<Lockstep>(o);
    if (!net->JoinAll("duel")) return nullptr;
    for (int client = 0; client < static_cast<int>(fighters.size()); ++client) {
        const OnlineFighter& f = fighters[static_cast<size_t>(client)];
        // No frame is stepped after this, so callers step the net before looking for the copies on
        // other clients.
        net->Run(client, [client, &f](engine::World& w) {
            auto& room = engine::net::RoomClient::Of(w);
            if (f.setTeam)
                room.SetPlayerProperties(room.LocalActorNumber(), {{"Team", int32_t(client)}});
            engine::Object* o = room.Instantiate(f.path, {f.x, StandingY(OnlineStage()), 0});
            auto* ctl = o->GetComponent<game::Controller>();
            ctl->LockController = false;
            ctl->DontUseAnyKey = false;
        });
    }
    return net;
}

}  // namespace duel::test
