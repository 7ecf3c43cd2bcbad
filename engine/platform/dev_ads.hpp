#pragma once
// The development advertising provider: every placement is a stand-in drawn
// with the UI widgets on a canvas over everything else, so screens that show
// advertisements can be run, tested and looked at without an ad network. The
// stand-in covers the screen for the placement's length, shows a countdown and
// a Skip button that can be pressed once the placement allows it; it survives
// scene loads and counts unscaled time. Placements come from
// assets/platform/ads.json.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ref.hpp"
#include "engine/platform/ads.hpp"

namespace engine {

class Object;
class Text;
class Button;
class RectTransform;

struct DevAdPlacement {
    std::string id;
    AdFormat format = AdFormat::Interstitial;
    float seconds = 5;    // how long it covers the screen
    float skipAfter = 0;  // seconds before Skip can be pressed
};

struct DevAdsConfig {
    float loadSeconds = 0;  // from asking for a placement to its being ready
    std::vector<DevAdPlacement> placements;

    // The placements of assets/platform/ads.json; built-in ones when the file
    // is missing or unreadable.
    static DevAdsConfig Load();
    // Entries that cannot be read are dropped with a log line; numbers are
    // kept in range (skipping never waits longer than the advertisement).
    static DevAdsConfig Parse(const nlohmann::json& document, const std::string& origin);
    static DevAdsConfig BuiltIn();
    const DevAdPlacement* Find(const std::string& id) const;
};

class DevAds : public Ads {
public:
    explicit DevAds(World& world);
    DevAds(World& world, DevAdsConfig config);
    ~DevAds() override;

    void Load(const std::string& placement) override;
    bool IsReady(const std::string& placement) const override;
    bool IsShowing() const override { return showing_.has_value(); }
    bool Show(const std::string& placement, AdCompletion done) override;
    void Poll() override;

    // The Skip button: false while nothing shows or skipping is not yet allowed.
    bool Skip();
    // Ends the showing advertisement at once, as the device's back key would.
    void Close();
    // Without fill no placement loads, as when the network has nothing to show.
    void SetFill(bool fill);

    const DevAdsConfig& Config() const { return config_; }
    // The advertisement on screen: its placement, seconds shown, and its canvas.
    const DevAdPlacement* Showing() const { return showing_ ? &showing_->placement : nullptr; }
    float Elapsed() const;
    Object* Overlay() const { return showing_ ? showing_->view.root.Get() : nullptr; }

private:
    struct View {
        Ref<Object> root;
        Ref<Text> countdown;
        Ref<Button> skip;
        Ref<Text> skipLabel;
        Ref<RectTransform> progress;
    };
    struct Run {
        DevAdPlacement placement;
        AdCompletion done;
        double startedAt = 0;
        View view;
    };
    struct LoadState {
        std::string id;
        bool loading = false;
        double readyAt = 0;
    };

    LoadState* StateOf(const std::string& placement);
    const LoadState* StateOf(const std::string& placement) const;
    View BuildView(const DevAdPlacement& placement);
    void UpdateView();
    void Finish(bool ranToEnd);

    World& world_;
    DevAdsConfig config_;
    std::vector<LoadState> loads_;
    std::optional<Run> showing_;
    bool fill_ = true;
    // Button listeners hold this weakly: the overlay may outlive the provider by a frame.
    std::shared_ptr<DevAds*> self_ = std::make_shared<DevAds*>(this);
};

}  // namespace engine
