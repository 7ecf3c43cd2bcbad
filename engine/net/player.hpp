#pragma once
// A member of the current room as this client sees it: actor number, nickname and
// player properties. Players are owned by the RoomClient; a Player reference is
// valid until the next room event (store the actor number to keep one).
#include <string>

#include "engine/net/property_cache.hpp"

namespace engine::net {

class Player {
public:
    // A record of a player that is in no room, such as a bot standing in for one.
    static Player Make(int actor, std::string nickname, Table properties) {
        Player p;
        p.actor_ = actor;
        p.nickname_ = std::move(nickname);
        p.properties_.Reset(std::move(properties));
        return p;
    }

    int ActorNumber() const { return actor_; }
    const std::string& NickName() const { return nickname_; }
    const Table& CustomProperties() const { return properties_.Visible(); }
    // A property, or null when the player has none of that name.
    const Value& Get(const std::string& key) const { return properties_.Get(key); }
    bool IsLocal() const { return local_; }
    bool IsMasterClient() const { return master_; }

private:
    friend class RoomClient;
    int actor_ = 0;
    std::string nickname_;
    bool local_ = false;
    bool master_ = false;
    PropertyCache properties_;
};

}  // namespace engine::net
