/*
 * Samples the fighters in each LateUpdate and turns them into two kinds of hash. The detailed one,
 * built from FighterHash, goes into a per-second list that stops once the match is decided. The
 * narrow one, SharedHash, goes into a short history every frame and to the other clients every
 * second. Hashes received from them wait in pending_ until CompareDue looks for them in that
 * history, and Mismatch decides when failed comparisons add up to a desync.
 */
#include "game/match/match_hash.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/match/network_gp.hpp"

namespace game {
namespace {

constexpr const char* kStateHashRpc = "StateHash";
// A clock that reads a rounding error short of a second, such as 2.99999999, still counts as
// second 3.
constexpr double kTimeEpsilon = 1e-7;

// FNV-1a over the bytes of each value, in the order they are mixed in.
class Fnv {
public:
    // Hashes the raw bytes of the object, so T must be a plain value without padding or pointers.
    // A std::string passed here would have its internals hashed, not its text; wrap it in a
    // string_view to reach the other overload.
    template <typename T>
    void Mix(const T& value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (size_t i = 0; i < sizeof(T); ++i)
            hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ull;
    }
    void Mix(std::string_view text) {
        for (char c : text)
            Mix(c);
        // The terminator keeps neighbouring texts apart: "ab" then "c" must not hash like "a" then
        // "bc".
        Mix('\0');
    }
    uint64_t Value() const { return hash_; }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

int ViewIdOf(const Controller& fighter) {
    auto* view = fighter.object().GetComponent<engine::net::NetworkObject>();
    return view ? view->ViewID() : 0;
}

}  // namespace

uint64_t MatchHash::FighterHash(const Controller& fighter) {
    Fnv fnv;
    fnv.Mix(ViewIdOf(fighter));
    engine::Vec3 at = fighter.transform().Position();
    engine::Vec2 velocity = fighter.rgb ? fighter.rgb->Velocity() : engine::Vec2{};
    // The exact bits are mixed, without rounding, so even the smallest drift between two runs
    // shows.
    fnv.Mix(std::bit_cast<uint32_t>(at.x));
    fnv.Mix(std::bit_cast<uint32_t>(at.y));
    fnv.Mix(std::bit_cast<uint32_t>(velocity.x));
    fnv.Mix(std::bit_cast<uint32_t>(velocity.y));
    // -1 marks a missing health manager, to tell it apart from a fighter at 0 health.
    fnv.Mix(fighter.hm ? fighter.hm->CurrentHealth : -1);
    fnv.Mix(fighter.mn ? fighter.mn->CurrentMana : -1);
    if (fighter.anim) {
        fnv.Mix(std::string_view(fighter.anim->CurrentStateName()));
        fnv.Mix(std::bit_cast<uint32_t>(fighter.anim->NormalisedTime()));
    }
    fnv.Mix(fighter.CurrentAttack);
    return fnv.Value();
}

std::vector<Controller*> MatchHash::Fighters(engine::World& world) {
    std::vector<Controller*> fighters = world.FindObjectsOfType<Controller>();
    // The hashes depend on the order of the fighters, so it must not follow the order the world
    // finds them in. Fighters without a network object have id 0 and come first.
    std::stable_sort(fighters.begin(), fighters.end(),
                     [](Controller* a, Controller* b) { return ViewIdOf(*a) < ViewIdOf(*b); });
    return fighters;
}

uint32_t MatchHash::SharedHash(const std::vector<Controller*>& fighters) {
    Fnv fnv;
    for (Controller* fighter : fighters) {
        fnv.Mix(ViewIdOf(*fighter));
        fnv.Mix(fighter->hm ? fighter->hm->CurrentHealth : -1);
    }
    uint64_t h = fnv.Value();
    // Folds both halves into 32 bits, because the RPC carries the hash as an int32_t.
    return static_cast<uint32_t>(h ^ (h >> 32));
}

int64_t MatchHash::MatchFrames() const {
    return decidedFrame_ >= 0 ? decidedFrame_ : object().world().MatchFrame();
}

void MatchHash::Awake() {
    instance = this;
    if (auto* view = object().GetComponent<engine::net::NetworkObject>()) {
        engine::Ref<MatchHash> self(this);
        view->RegisterRpc(kStateHashRpc,
                          [self](int second, int hash, const engine::net::MessageInfo&) {
                              if (self) self->OnRemoteHash(second, hash);
                          });
    }
}

void MatchHash::OnDestroy() {
    if (instance == this) instance = nullptr;
}

bool MatchHash::Decided() const {
    return NetworkGP::instance && NetworkGP::instance->teamWin != Teams::None;
}

void MatchHash::LateUpdate() {
    engine::World& world = object().world();
    // Set before the seconds are taken, so a second that falls in the deciding frame is no longer
    // added to the list.
    if (decidedFrame_ < 0 && Decided()) decidedFrame_ = world.MatchFrame();
    std::vector<Controller*> fighters = Fighters(world);
    double now = world.Now();
    history_.push_back({now, SharedHash(fighters)});
    while (!history_.empty() && history_.front().time < now - kHistorySeconds)
        history_.pop_front();
    // One long frame can cross several seconds. Each still gets its own entry, taken from the same
    // state, so entry i of the list stays second i + 1.
    while (now + kTimeEpsilon >= nextSecond_)
        TakeSecond(nextSecond_++, fighters);
    CompareDue(now);
}

void MatchHash::TakeSecond(int second, const std::vector<Controller*>& fighters) {
    if (decidedFrame_ < 0) {
        Fnv fnv;
        fnv.Mix(second);
        for (Controller* fighter : fighters)
            fnv.Mix(FighterHash(*fighter));
        hashes_.push_back(fnv.Value());
        hashFrames_.push_back(object().world().MatchFrame());
    }
    // The exchange with the other clients goes on after the decision; only the local list stops.
    auto* view = object().GetComponent<engine::net::NetworkObject>();
    auto* client = object().world().TryGet<engine::net::RoomClient>();
    if (!view || !client || !client->InRoom() || client->PlayerList().size() < 2) return;
    view->RPC(kStateHashRpc, engine::net::RpcTarget::Others, int32_t{second},
              static_cast<int32_t>(SharedHash(fighters)));
}

void MatchHash::OnRemoteHash(int second, int hash) {
    if (second <= lastCompared_) return;  // out of order or repeated: nothing new to say
    pending_.push_back({second, static_cast<uint32_t>(hash)});
}

// A remote second is compared once this client's clock has gone past it by the
// tolerance, so every state it could be matched with has been seen.
void MatchHash::CompareDue(double now) {
    size_t done = 0;
    for (; done < pending_.size(); ++done) {
        const Remote& remote = pending_[done];
        // Remote second 5 waits until the clock reads 6, then is looked for among samples from 4
        // to 6. The history reaches back 4 seconds, so those are still there.
        if (now + kTimeEpsilon < remote.second + kClockTolerance) break;
        lastCompared_ = remote.second;
        if (SeenAround(remote)) {
            mismatchSince_.reset();
            mismatchCounted_ = false;
        } else {
            Mismatch(remote.second);
        }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
}

bool MatchHash::SeenAround(const Remote& remote) const {
    return std::any_of(history_.begin(), history_.end(), [&](const Sample& s) {
        return std::abs(s.time - remote.second) <= kClockTolerance + kTimeEpsilon &&
               s.hash == remote.hash;
    });
}

// If seconds 5 and 6 both fail, the first call only notes 5 and the second counts one desync,
// dated 5. Further failures add nothing until a comparison succeeds and CompareDue resets both
// fields.
void MatchHash::Mismatch(int second) {
    if (!mismatchSince_) {
        mismatchSince_ = second;
        return;
    }
    if (mismatchCounted_) return;
    mismatchCounted_ = true;
    ++desyncs_;
    if (!firstDesync_) firstDesync_ = *mismatchSince_;
    engine::Log::Warn("match: desync from second {}: the other client's fighters differ",
                      *mismatchSince_);
}

}  // namespace game
