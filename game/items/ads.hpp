#pragma once
// The game's use of the advertising service: the interstitial between screens
// and the rewarded video whose reward the game server grants. The placements
// are the advertising provider's "video" and "rewardedVideo"; `info` is the
// "ADS" object of the server's advertising configuration.
#include <functional>

#include <nlohmann/json.hpp>

namespace engine {
class World;
}

namespace game {

struct RequestFailure;

class ads {
public:
    static constexpr const char* kInterstitial = "video";
    static constexpr const char* kRewarded = "rewardedVideo";

    // Told with the coins the server granted.
    using RewardCallback = std::function<void(int amount)>;
    // Told when no reward came: the video was not watched to its end
    // (`watched` false), the server granted nothing, or its answer failed.
    using NoRewardCallback = std::function<void(bool watched, const RequestFailure* failure)>;

    // Library.GoogleConfig "ADS", or an empty object.
    static nlohmann::json info();

    // Shows the interstitial when it is ready; false (and `done` not called) otherwise.
    static bool OnShowInterstitial(engine::World& world, std::function<void()> done = nullptr);
    // Starts the rewarded video when it is ready and none is showing. Watched
    // to its end, HandleRewardBasedVideo asks the server for the reward and
    // `callback` gets the amount granted; every other end reaches `noReward`.
    // False when it cannot start (then neither is called).
    static bool OnShowRewardBasedVideo(engine::World& world, RewardCallback callback,
                                       NoRewardCallback noReward = nullptr);
    static bool IsShowingRewarded();
    // While the server's answer to a watched video is awaited.
    static bool IsWaitingForReward();
    // Forgets a video in progress (a new client on this thread).
    static void Reset();
};

}  // namespace game
