#pragma once
// One property table as a client sees it. Writes made here are visible at once
// and sent to the hub; the hub applies every write in one order and tells every
// client, the writer included. The cache keeps the hub's confirmed table and the
// writes still in flight on top of it, so that two clients writing the same key at
// once end with the same value (the hub's last), and a writer never sees its own
// value flicker back while its write travels.
#include <cstdint>
#include <deque>
#include <utility>

#include "engine/net/value.hpp"

namespace engine::net {

class PropertyCache {
public:
    const Table& Visible() const { return visible_; }
    // A value, or null when absent.
    const Value& Get(const std::string& key) const;

    // Replaces everything with the hub's table (on joining a room).
    void Reset(Table confirmed);
    // A local write; returns the keys whose visible value changed, with the new values
    // (null for a removed key).
    Table ApplyLocal(uint32_t requestId, const Table& changes);
    // A write the hub applied. `ownRequest` is its id when this client sent it, else 0.
    Table ApplyConfirmed(const Table& changes, uint32_t ownRequest);
    // A local write the hub refused.
    Table Reject(uint32_t requestId);
    bool HasPending() const { return !pending_.empty(); }

private:
    Table Refresh(const Table& keys);

    Table confirmed_;
    Table visible_;
    std::deque<std::pair<uint32_t, Table>> pending_;
};

}  // namespace engine::net
