/*
 * Changes come in through the confirmed table or the pending queue, and Refresh then recomputes
 * the touched keys of the visible table and returns those that differ. Reset instead replaces all
 * three containers and reports nothing. Callers must therefore edit the other two before calling
 * Refresh.
 */
#include "engine/net/property_cache.hpp"

#include <algorithm>

namespace engine::net {
namespace {
// A null erases the key, so neither table stores nulls and an absent key reads the same as a
// removed one.
void Assign(Table& table, const std::string& key, const Value& v) {
    if (v.IsNull())
        table.erase(key);
    else
        table.insert_or_assign(key, v);
}
}  // namespace

const Value& PropertyCache::Get(const std::string& key) const {
    // Static, so the returned reference outlives the call.
    static const Value kNull;
    auto it = visible_.find(key);
    return it == visible_.end() ? kNull : it->second;
}

void PropertyCache::Reset(Table confirmed) {
    for (auto it = confirmed.begin(); it != confirmed.end();)
        it = it->second.IsNull() ? confirmed.erase(it) : std::next(it);
    confirmed_ = std::move(confirmed);
    visible_ = confirmed_;
    pending_.clear();
}

Table PropertyCache::ApplyLocal(uint32_t requestId, const Table& changes) {
    pending_.emplace_back(requestId, changes);
    return Refresh(changes);
}

Table PropertyCache::ApplyConfirmed(const Table& changes, uint32_t ownRequest) {
    for (const auto& [key, v] : changes)
        Assign(confirmed_, key, v);
    Table touched = changes;
    if (ownRequest != 0) {
        // The write leaves the queue before Refresh, or it would keep masking the hub's value.
        // With 1:{k=5} and 2:{k=7} pending, confirming 1 sets k=5 underneath while 7 stays
        // visible, so nothing is reported.
        auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&](const auto& p) { return p.first == ownRequest; });
        if (it != pending_.end()) pending_.erase(it);
    }
    return Refresh(touched);
}

Table PropertyCache::Reject(uint32_t requestId) {
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const auto& p) { return p.first == requestId; });
    if (it == pending_.end()) return {};
    // Copied first, since the erase destroys the table holding these keys.
    Table touched = it->second;
    pending_.erase(it);
    return Refresh(touched);
}

Table PropertyCache::Refresh(const Table& keys) {
    Table changed;
    for (const auto& [key, unused] : keys) {
        // The confirmed value with every write in flight on top, oldest first.
        auto c = confirmed_.find(key);
        Value now = c == confirmed_.end() ? Value() : c->second;
        for (const auto& [id, write] : pending_)
            if (auto w = write.find(key); w != write.end()) now = w->second;
        const Value& before = Get(key);
        if (now == before) continue;
        changed.insert_or_assign(key, now);
        Assign(visible_, key, now);
    }
    return changed;
}

}  // namespace engine::net
