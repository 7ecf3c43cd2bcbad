/*
 * Shows interstitials and rewarded videos through the engine's ad provider and turns a watched
 * video into a reward request to the game server. One per-thread state carries a rewarded video
 * through its two stages, first showing and then waiting for the server, and holds the two
 * callbacks until one of them is used. Both asynchronous answers carry the run number they were
 * started with and are dropped when it is no longer the current one.
 */
#include "game/items/ads.hpp"

#include <limits>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/ads.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"

namespace game {
using nlohmann::json;

namespace {
struct RewardState {
    bool showing = false;
    bool waiting = false;
    ads::RewardCallback callback;
    ads::NoRewardCallback noReward;
    uint64_t run = 0;  // tells the answer of an earlier video from the current one
};
thread_local RewardState tReward;

void EndWithoutReward(bool watched, const RequestFailure* failure) {
    // Moved out and the state cleared before the call, so that noReward may itself start the next
    // video.
    auto noReward = std::move(tReward.noReward);
    tReward.callback = nullptr;
    tReward.noReward = nullptr;
    tReward.waiting = false;
    if (noReward) noReward(watched, failure);
}

void OnRewardReply(uint64_t run, const std::string& data) {
    if (run != tReward.run) return;
    // Parsing without exceptions turns malformed data into a value that is no object, which ends
    // without a reward like a missing amount.
    json reply = json::parse(data, nullptr, false);
    auto amount = reply.is_object() ? reply.find("amount") : reply.end();
    // An amount of 0 still counts as granted, while -1 or 2147483648 does not, since the callback
    // takes a non-negative int.
    bool granted = amount != reply.end() && amount->is_number_integer() &&
                   amount->get<int64_t>() >= 0 &&
                   amount->get<int64_t>() <= std::numeric_limits<int>::max();
    if (!granted) return EndWithoutReward(true, nullptr);
    auto callback = std::move(tReward.callback);
    tReward.callback = nullptr;
    tReward.noReward = nullptr;
    tReward.waiting = false;
    if (callback) callback(amount->get<int>());
}

void AskForReward() {
    if (!SocketServer::IsConnected()) {
        // The failure lives on this stack frame, so noReward may read it during the call but must
        // not keep the pointer.
        RequestFailure lost{RequestFailure::Reason::ConnectionLost, ""};
        return EndWithoutReward(true, &lost);
    }
    tReward.waiting = true;
    uint64_t run = tReward.run;
    // Our copy of the server's amount, as the message has it; the server pays its own.
    json rewarded = ads::info().value("rewarded", json(0));
    SocketServer::QueryDatabase(
        {{"amount", rewarded.is_number_integer() ? rewarded.get<int64_t>() : 0}},
        "HandleRewardBasedVideo", [run](const std::string& data) { OnRewardReply(run, data); },
        [run](const RequestFailure& failure) {
            if (run == tReward.run) EndWithoutReward(true, &failure);
        });
}
}  // namespace

json ads::info() {
    const json& config = Library::GoogleConfig;
    auto it = config.is_object() ? config.find("ADS") : config.end();
    // Anything but an object becomes an empty one, so callers can use value() on the result, which
    // throws on other JSON types.
    return it != config.end() && it->is_object() ? *it : json::object();
}

bool ads::OnShowInterstitial(engine::World& world, std::function<void()> done) {
    engine::Ads& provider = engine::Ads::Of(world);
    if (!provider.IsReady(kInterstitial)) return false;
    // The ad's result is ignored: done runs however the interstitial ended.
    return provider.Show(kInterstitial, [done](engine::AdResult) {
        if (done) done();
    });
}

bool ads::OnShowRewardBasedVideo(engine::World& world, RewardCallback callback,
                                 NoRewardCallback noReward) {
    engine::Ads& provider = engine::Ads::Of(world);
    if (tReward.showing || tReward.waiting || !provider.IsReady(kRewarded)) return false;
    // The state is filled before Show, so a result delivered from inside that call already finds
    // it.
    tReward.showing = true;
    tReward.callback = std::move(callback);
    tReward.noReward = std::move(noReward);
    uint64_t run = ++tReward.run;
    bool started = provider.Show(kRewarded, [run](engine::AdResult result) {
        // Clearing showing below also makes a second result for the same video fall out here.
        if (run != tReward.run || !tReward.showing) return;
        tReward.showing = false;
        if (result == engine::AdResult::Watched)
            AskForReward();
        else if (result != engine::AdResult::NotShown)
            EndWithoutReward(false, nullptr);
    });
    if (!started) {
        // A video that could not start ends here, without telling anybody.
        tReward.showing = false;
        tReward.callback = nullptr;
        tReward.noReward = nullptr;
    }
    return started;
}

bool ads::IsShowingRewarded() {
    return tReward.showing;
}

bool ads::IsWaitingForReward() {
    return tReward.waiting;
}

void ads::Reset() {
    tReward = RewardState{};
}

}  // namespace game
