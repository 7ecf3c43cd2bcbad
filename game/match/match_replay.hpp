#pragma once
// Recording and playback of a match. A match is a function of its seed, of what
// the game server told it about the fighters, and of the keys the player's fighter
// read each frame (whoever pressed them: keyboard, touch or autoplay); a replay
// holds exactly these, plus the report and the state hashes of the recorded run,
// so a playback without any server can show that it plays the same match.
//
//   MatchReplay::Of(world).Record("last-replay.json");     // written at the match's end
//   auto data = ReplayData::Parse(text);                   // or why it cannot be played
//   MatchReplay::Of(world).Play(std::get<ReplayData>(data));
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/world.hpp"

namespace game {

struct ReplayData {
    static constexpr int kVersion = 1;
    static constexpr const char* kFormat = "duel-replay";

    uint64_t seed = 1;
    std::string scene = "Bot";
    bool autoplay = false;  // the recorded player's fighter was played by a brain
    int stage = 0;          // the room's "Map"; 0 when the room did not say
    // The game server's replies the match used, in the order it used them.
    std::vector<std::pair<std::string, std::string>> replies;
    // The fighter keys held in each frame of the match, one bit per key of kKeys.
    std::vector<uint16_t> keys;
    std::vector<std::string> hashes;  // of the recorded run, one per second
    std::vector<int64_t> hashFrames;  // the frame of the match each hash was taken at
    nlohmann::json report;            // of the recorded run

    nlohmann::json ToJson() const;
    static std::variant<ReplayData, std::string> Parse(const std::string& text);
};

class MatchReplay : public engine::Service {
public:
    explicit MatchReplay(engine::World& world) : world_(world) {}
    static MatchReplay& Of(engine::World& world) { return world.Get<MatchReplay>(); }

    void Record(std::string path);
    bool Recording() const { return !recordPath_.empty(); }
    void Play(ReplayData data);
    bool Playing() const { return playing_.has_value(); }
    const std::optional<ReplayData>& Played() const { return playing_; }

    // --- what the match tells it
    void OnMatchStart();
    void OnReply(const std::string& method, const std::string& data);
    // While playing, the recorded reply to `method`; nothing when the recording has none.
    std::optional<std::string> RecordedReply(const std::string& method);
    // Runs `fn` at this frame's game-server step, where replies arrive, so a match
    // starts at the same point of its frame with or without a server.
    void AtServerStep(std::function<void()> fn);
    // Writes the recording with the run's report and hashes; false (logged) on failure.
    bool Save(const nlohmann::json& report, const std::vector<std::string>& hashes,
              const std::vector<int64_t>& hashFrames);
    // While playing: the first second whose hash differs from the recording's.
    std::optional<int> DivergedAt(const std::vector<std::string>& hashes) const;

    void OnPhase(engine::Phase phase) override;

    // The keys a fighter reads, in the order of their bits.
    static const std::vector<int>& Keys();

private:
    void RecordKeys();
    void PlayKeys();

    engine::World& world_;
    std::string recordPath_;
    ReplayData recorded_;
    std::optional<ReplayData> playing_;
    size_t nextReply_ = 0;
    bool matchStarted_ = false;
    std::vector<std::function<void()>> atServerStep_;
};

}  // namespace game
