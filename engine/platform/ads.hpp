#pragma once
// The advertising service of a world: placements (named by the game, e.g. an
// interstitial between screens and a rewarded video that earns coins) that a
// provider keeps loaded, asked whether they are ready and shown one at a time.
// The development provider (DevAds) draws its own stand-in; a real provider
// is installed with Ads::Install before the game first asks for the service.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class World;

enum class AdFormat { Interstitial, Rewarded };

enum class AdResult {
    Closed,    // an interstitial ended: it ran out, was skipped or was closed
    Watched,   // a rewarded video ran to its end: the reward is due
    Skipped,   // a rewarded video was skipped or closed before its end: no reward
    NotShown,  // not ready, unknown placement, or another advertisement is showing
};

std::string_view AdResultName(AdResult result);

// Called once per Show: when the advertisement ends, or before Show returns
// when it could not start.
using AdCompletion = std::function<void(AdResult)>;

class Ads {
public:
    virtual ~Ads() = default;

    // The world's provider; the development one unless another was installed.
    static Ads& Of(World& world);
    static Ads& Current();
    // Replaces the world's provider. An advertisement the old one was showing
    // ends without its completion being called.
    static void Install(World& world, std::unique_ptr<Ads> provider);

    // Providers load their placements by themselves and again after each show;
    // Load asks once more (after a failed load, say).
    virtual void Load(const std::string& placement) = 0;
    virtual bool IsReady(const std::string& placement) const = 0;
    virtual bool IsShowing() const = 0;
    // Starts the placement's advertisement over the game; false (and `done`
    // with NotShown) when it cannot start now. It runs on unscaled time, so a
    // caller may freeze the game's time while it shows.
    virtual bool Show(const std::string& placement, AdCompletion done) = 0;
    // Once a frame, at the end of the frame, on the world's thread.
    virtual void Poll() {}
};

}  // namespace engine
