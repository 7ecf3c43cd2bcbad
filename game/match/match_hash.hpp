#pragma once
// Fingerprints of a match. Every second of game time it hashes the state of every
// fighter (position, velocity, health, mana, animation state and time, attack), so
// two runs of one seed can be compared second by second. In an online match each
// client also sends the others a hash of what all clients must agree on (the
// fighters' health) and checks theirs against its own: the first second where
// they part is logged and counted as a desync.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "engine/core/component.hpp"

namespace engine {
class World;
}

namespace game {

class Controller;

class MatchHash : public engine::Component {
public:
    static inline thread_local MatchHash* instance = nullptr;
    // Two clients' match clocks start a few frames apart and hits reach them a
    // little apart: a remote hash is matched against this many seconds around it.
    static constexpr double kClockTolerance = 1.0;
    // Seconds of this client's shared hashes kept for those comparisons.
    static constexpr double kHistorySeconds = 4.0;

    // One hash per whole second of the match, until the match is decided, and the
    // frame of the match each was taken at (slow motion and frozen time stretch
    // a second over more frames).
    const std::vector<uint64_t>& Hashes() const { return hashes_; }
    const std::vector<int64_t>& HashFrames() const { return hashFrames_; }
    // Frames from the start of the match to its decision (to now while undecided).
    int64_t MatchFrames() const;
    int Desyncs() const { return desyncs_; }
    std::optional<int> FirstDesyncSecond() const { return firstDesync_; }

    static uint64_t FighterHash(const Controller& fighter);
    // The fighters by network id, so every client lists them in one order.
    static std::vector<Controller*> Fighters(engine::World& world);
    static uint32_t SharedHash(const std::vector<Controller*>& fighters);

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    struct Remote {
        int second;
        uint32_t hash;
    };
    struct Sample {
        double time;
        uint32_t hash;
    };
    void TakeSecond(int second, const std::vector<Controller*>& fighters);
    void OnRemoteHash(int second, int hash);
    void CompareDue(double now);
    bool SeenAround(const Remote& remote) const;
    void Mismatch(int second);
    bool Decided() const;

    std::vector<uint64_t> hashes_;
    std::vector<int64_t> hashFrames_;
    std::deque<Sample> history_;
    std::vector<Remote> pending_;
    int nextSecond_ = 1;
    int64_t decidedFrame_ = -1;
    int desyncs_ = 0;
    std::optional<int> firstDesync_;
    // A single odd second can be two hits landing in one frame on one client
    // only; a desync is a mismatch that lasts into the next second.
    std::optional<int> mismatchSince_;
    bool mismatchCounted_ = false;
    int lastCompared_ = 0;
};

}  // namespace game
