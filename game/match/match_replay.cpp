/*
 * Records a match into a ReplayData and feeds one back in place of the server and the keyboard.
 * Record or Play chooses the mode, and OnMatchStart fills in the recording's header and lets the
 * per-frame key work in OnPhase begin. Server replies pass through OnReply when recording and
 * RecordedReply when playing. Save adds the report and hashes and writes the file, which Parse
 * reads back; DivergedAt then compares a playback's hashes with the recorded ones.
 */
#include "game/match/match_replay.hpp"

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"
#include "game/match/dev_launch.hpp"

namespace game {

using engine::InputSource;
using engine::KeyCode;
using nlohmann::json;

namespace {

// A missing key and a value that cannot be converted both give nullopt, so Parse can choose for
// each field whether to refuse the file or use a default.
template <typename T>
std::optional<T> Member(const json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end()) return std::nullopt;
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// --- the file

json ReplayData::ToJson() const {
    // Starts as an array so that a match without replies is written as [] and not null, which
    // Parse would refuse.
    json replyList = json::array();
    for (const auto& [method, data] : replies)
        replyList.push_back({{"method", method}, {"data", data}});
    return json{{"format", kFormat},    {"version", kVersion},
                {"seed", seed},         {"scene", scene},
                {"autoplay", autoplay}, {"stage", stage},
                {"replies", replyList}, {"keys", keys},
                {"hashes", hashes},     {"hash_frames", hashFrames},
                {"report", report}};
}

std::variant<ReplayData, std::string> ReplayData::Parse(const std::string& text) {
    // With exceptions turned off, broken text yields a discarded value. That is not an object, so
    // it gets the same refusal as a wrong format.
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_object() || Member<std::string>(doc, "format") != std::string(kFormat))
        return std::string("not a readable replay (cut short, or another kind of file)");
    std::optional<int> version = Member<int>(doc, "version");
    // An absent version also differs from kVersion and is reported as "?". This check comes before
    // the required fields, so a file of another version is refused for its version and not for a
    // field it lacks.
    if (version != kVersion)
        return "a replay of format version " +
               (version ? std::to_string(*version) : std::string("?")) +
               "; this build plays version " + std::to_string(kVersion);
    ReplayData data;
    auto seed = Member<uint64_t>(doc, "seed");
    auto scene = Member<std::string>(doc, "scene");
    auto keys = Member<std::vector<uint16_t>>(doc, "keys");
    auto hashes = Member<std::vector<std::string>>(doc, "hashes");
    auto replies = doc.find("replies");
    if (!seed || !scene || !keys || !hashes || replies == doc.end() || !replies->is_array())
        return std::string("a replay without its seed, scene, keys, hashes or replies");
    for (const json& reply : *replies) {
        auto method = reply.is_object() ? Member<std::string>(reply, "method") : std::nullopt;
        auto body = reply.is_object() ? Member<std::string>(reply, "data") : std::nullopt;
        if (!method || !body) return std::string("a replay with an unreadable server reply");
        data.replies.emplace_back(*method, *body);
    }
    data.seed = *seed;
    data.scene = *scene;
    data.autoplay = Member<bool>(doc, "autoplay").value_or(false);
    data.stage = Member<int>(doc, "stage").value_or(0);
    data.hashFrames =
        Member<std::vector<int64_t>>(doc, "hash_frames").value_or(std::vector<int64_t>{});
    data.keys = std::move(*keys);
    data.hashes = std::move(*hashes);
    data.report = doc.value("report", json::object());
    return data;
}

// --- recording and playback

const std::vector<int>& MatchReplay::Keys() {
    // The position in this list is the key's bit in every recorded mask: A is bit 0, D bit 1, J
    // bit 5, so D and J held together give 2 + 32 = 34. Reordering the list would change what
    // existing replays mean, and a mask has room for 16 keys.
    static const std::vector<int> keys = {
        static_cast<int>(KeyCode::A),     static_cast<int>(KeyCode::D),
        static_cast<int>(KeyCode::W),     static_cast<int>(KeyCode::S),
        static_cast<int>(KeyCode::Space), static_cast<int>(KeyCode::J),
        static_cast<int>(KeyCode::K),     static_cast<int>(KeyCode::L),
        static_cast<int>(KeyCode::O)};
    return keys;
}

void MatchReplay::Record(std::string path) {
    recordPath_ = std::move(path);
}

void MatchReplay::Play(ReplayData data) {
    playing_ = std::move(data);
    nextReply_ = 0;
}

void MatchReplay::OnMatchStart() {
    matchStarted_ = true;
    // Only the keys are cleared. Replies gathered before the start belong to this match and must
    // stay.
    recorded_.keys.clear();
    recorded_.seed = world_.options().seed;
    recorded_.scene = world_.ActiveSceneName();
    recorded_.autoplay = DevLaunch::Current().autoplay;
    recorded_.stage = 0;
    auto* client = world_.TryGet<engine::net::RoomClient>();
    if (const auto* room = client ? client->CurrentRoom() : nullptr) {
        const engine::net::Value& map = room->Get("Map");
        // The room's value may be held as a byte or as a 32-bit integer; with neither, the stage
        // stays 0.
        if (const auto* byte = map.As<uint8_t>()) recorded_.stage = *byte;
        if (const auto* number = map.As<int32_t>()) recorded_.stage = *number;
    }
}

void MatchReplay::OnReply(const std::string& method, const std::string& data) {
    if (Recording()) recorded_.replies.emplace_back(method, data);
}

// The search only moves forward, and replies it passes over are used up. With A, B, A recorded,
// asking for B returns the second entry, and asking for A after that returns the third, not the
// first.
std::optional<std::string> MatchReplay::RecordedReply(const std::string& method) {
    if (!playing_) return std::nullopt;
    for (; nextReply_ < playing_->replies.size(); ++nextReply_)
        if (playing_->replies[nextReply_].first == method)
            return playing_->replies[nextReply_++].second;
    return std::nullopt;
}

void MatchReplay::AtServerStep(std::function<void()> fn) {
    atServerStep_.push_back(std::move(fn));
}

void MatchReplay::OnPhase(engine::Phase phase) {
    // Playback sets the keys early in the frame and recording reads them at its end, so both deal
    // with the keys of the same frame.
    if (phase == engine::Phase::NetReceive && matchStarted_ && playing_) PlayKeys();
    if (phase == engine::Phase::EndOfFrame && matchStarted_ && Recording()) RecordKeys();
    if (phase == engine::Phase::ServerStep && !atServerStep_.empty()) {
        std::vector<std::function<void()>> due;
        // The queue is emptied before anything runs, so a callback that calls AtServerStep again
        // adds to the next step and does not change the list being walked.
        due.swap(atServerStep_);
        for (auto& fn : due)
            engine::World::Guard("match server step", fn);
    }
}

// The keys as the fighter read them this frame: the input step has fixed them.
void MatchReplay::RecordKeys() {
    // The first mask stored is thus for match frame 1; PlayKeys relies on this.
    if (world_.MatchFrame() < 1) return;
    engine::Input& input = engine::Input::Of(world_);
    uint16_t mask = 0;
    const auto& keys = Keys();
    for (size_t bit = 0; bit < keys.size(); ++bit)
        if (input.Held(static_cast<KeyCode>(keys[bit]))) mask |= uint16_t(1u << bit);
    recorded_.keys.push_back(mask);
}

// Before this frame's input step: the recorded keys are the only ones pressed.
void MatchReplay::PlayKeys() {
    // Match frame 1 reads entry 0. Before the match and past the end of the recording the mask is
    // 0, which releases all the keys.
    int64_t frame = world_.MatchFrame() - 1;
    uint16_t mask = frame >= 0 && frame < static_cast<int64_t>(playing_->keys.size())
                        ? playing_->keys[static_cast<size_t>(frame)]
                        : 0;
    engine::Input& input = engine::Input::Of(world_);
    const auto& keys = Keys();
    for (size_t bit = 0; bit < keys.size(); ++bit)
        input.SetKey(InputSource::Script, static_cast<KeyCode>(keys[bit]), (mask >> bit) & 1u);
}

bool MatchReplay::Save(const json& report, const std::vector<std::string>& hashes,
                       const std::vector<int64_t>& hashFrames) {
    if (!Recording()) return false;
    recorded_.hashes = hashes;
    recorded_.hashFrames = hashFrames;
    recorded_.report = report;
    // When the write fails, the recorded data is kept.
    if (!engine::WriteFileAtomic(recordPath_, recorded_.ToJson().dump() + "\n")) {
        engine::Log::Error("replay: cannot write {}", recordPath_);
        return false;
    }
    engine::Log::Info("replay: recorded {} frames to {}", recorded_.keys.size(), recordPath_);
    recorded_.replies.clear();  // the next match asks again
    return true;
}

// Entry 0 belongs to second 1, hence the + 1. A difference in length also counts: 8 equal hashes
// against 10 recorded ones give 9. The result is empty when all agree, but also when nothing is
// being played.
std::optional<int> MatchReplay::DivergedAt(const std::vector<std::string>& hashes) const {
    if (!playing_) return std::nullopt;
    const auto& recorded = playing_->hashes;
    for (size_t i = 0; i < hashes.size() || i < recorded.size(); ++i)
        if (i >= hashes.size() || i >= recorded.size() || hashes[i] != recorded[i])
            return static_cast<int>(i) + 1;
    return std::nullopt;
}

}  // namespace game
