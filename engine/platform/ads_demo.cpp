/*
 * Builds a small scene around one component that remembers a requested placement and shows it once
 * the provider reports it ready. Start and the buttons only store a request; Update checks it each
 * frame, stops the game's time and calls Show. The completion starts time again and writes the
 * result to the status line.
 */
#include "engine/platform/ads_demo.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/ads.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/ui_factory.hpp"

namespace engine {
namespace {
constexpr const char* kInterstitial = "video";
constexpr const char* kRewarded = "rewardedVideo";

// Asks for an advertisement and waits while it is still loading. The game is
// frozen while one shows, as after a match.
class AdsDemo : public Component {
public:
    Ref<Text> status;

    void Start() override { Request(kInterstitial); }

    void Update() override {
        if (pending_.empty() || !Ads::Of(object().world()).IsReady(pending_)) return;
        // Emptied before Show, so one request leads to one Show call, whatever its result.
        std::string placement = std::exchange(pending_, {});
        World& world = object().world();
        // Must come before Show: a refused Show runs the completion inside the call, and freezing
        // afterwards would leave the time scale at 0.
        world.SetTimeScale(0);
        // The component may be destroyed while the advertisement runs; the completion then skips
        // the status text but still restores the time scale.
        Ref<AdsDemo> self = this;
        Ads::Of(world).Show(placement, [self, placement, &world](AdResult result) {
            world.SetTimeScale(1);
            if (self && self->status)
                self->status->text = "\"" + placement + "\": " + std::string(AdResultName(result));
        });
    }

    void Request(std::string placement) {
        // A request made while another is still waiting replaces it, so only the latest placement
        // is shown.
        pending_ = std::move(placement);
        if (status) status->text = "Loading \"" + pending_ + "\"...";
    }

private:
    std::string pending_;
};

Button& DemoButton(RectTransform& root, std::string label, Vec2 at, AdsDemo& demo,
                   const char* placement) {
    Button& button = ui::CreateButton(root, label, label, at, {200, 44});
    Ref<AdsDemo> target = &demo;
    button.onClick.AddListener([target, placement] {
        if (target) target->Request(placement);
    });
    return button;
}
}  // namespace

void BuildAdsDemo(World& world) {
    Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    Camera& camera = eye->AddComponent<Camera>();
    camera.backgroundColor = {0.16f, 0.2f, 0.29f, 1};
    eye->transform().SetPosition({0, 0, -10});

    Canvas& canvas = Canvas::Create(world, "Canvas");
    RectTransform& root = canvas.rect();
    Text& title = ui::CreateText(root, "Title", "Ads Demo", {0, 150}, {600, 40}, 28);
    title.alignment = TextAnchor::MiddleCenter;
    title.color = Color::White();
    Text& status = ui::CreateText(root, "Status", "", {0, 90}, {600, 28}, 18);
    status.alignment = TextAnchor::MiddleCenter;
    status.color = {0.85f, 0.88f, 0.95f, 1};

    AdsDemo& demo = canvas.object().AddComponent<AdsDemo>();
    demo.status = &status;
    DemoButton(root, "Interstitial", {-120, 0}, demo, kInterstitial);
    DemoButton(root, "Rewarded video", {120, 0}, demo, kRewarded);
}

void RegisterAdsDemo() {
    Scenes::Register("Ads Demo", BuildAdsDemo);
}

DUEL_REGISTER_SCENE("Ads Demo", BuildAdsDemo);

}  // namespace engine
