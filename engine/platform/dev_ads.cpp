/*
 * Plays the part of an advertising network with timers and a drawn overlay. The configuration is
 * read from JSON into placements, and each gets a load state that Load arms and IsReady compares
 * with unscaled time. Show uses up that state and fills showing_, which also marks that an
 * advertisement is running. Poll then redraws it each frame until Poll, Skip or Close leads to
 * Finish, which clears the run, loads the placement again and reports the result last.
 */
#include "engine/platform/dev_ads.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/widget_style.hpp"

namespace engine {
namespace {
constexpr const char* kConfigPath = "platform/ads.json";
// Above every screen of the game, message boxes included.
constexpr int kOverlayOrder = 30000;
constexpr Vec2 kPanelSize{560, 320};

std::optional<AdFormat> ParseFormat(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& name = value.get_ref<const std::string&>();
    if (name == "interstitial") return AdFormat::Interstitial;
    if (name == "rewarded") return AdFormat::Rewarded;
    return std::nullopt;
}

// A number of seconds at `key`, or `fallback` (with a log line) when it is not
// a finite number of at least zero.
float Seconds(const nlohmann::json& entry, const char* key, float fallback,
              const std::string& where) {
    // A missing key takes the fallback silently; only a value that is present but unusable is
    // logged.
    auto it = entry.find(key);
    if (it == entry.end()) return fallback;
    if (it->is_number()) {
        double value = it->get<double>();
        if (std::isfinite(value) && value >= 0) return static_cast<float>(value);
    }
    Log::Warn("{}: \"{}\" is not a number of seconds; {} is used", where, key, fallback);
    return fallback;
}

std::optional<DevAdPlacement> ParsePlacement(const nlohmann::json& entry,
                                             const std::string& where) {
    // The order matters: operator[] on a const JSON object needs the key to exist, so contains is
    // asked first.
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() ||
        entry["id"].get_ref<const std::string&>().empty()) {
        Log::Warn("{}: a placement without an \"id\" is dropped", where);
        return std::nullopt;
    }
    DevAdPlacement placement;
    placement.id = entry["id"].get<std::string>();
    std::string at = where + " \"" + placement.id + "\"";
    auto format = entry.contains("format") ? ParseFormat(entry["format"]) : std::nullopt;
    if (!format) {
        Log::Warn("{}: \"format\" must be \"interstitial\" or \"rewarded\"; dropped", at);
        return std::nullopt;
    }
    placement.format = *format;
    placement.seconds = Seconds(entry, "seconds", placement.seconds, at);
    // Seconds lets 0 through, but the progress bar divides by this length, so it must be above
    // zero here.
    if (placement.seconds <= 0) {
        Log::Warn("{}: an advertisement of no length is dropped", at);
        return std::nullopt;
    }
    // A skipAfter of 20 on a 10 second advertisement becomes 10.
    placement.skipAfter = std::min(Seconds(entry, "skipAfter", 0, at), placement.seconds);
    return placement;
}

std::string WholeSeconds(float seconds) {
    // Rounds up, so 2.1 seconds left reads "3" and "0" appears only once the time is up; negative
    // rests count as 0.
    return std::to_string(static_cast<int>(std::ceil(std::max(seconds, 0.f))));
}
}  // namespace

// --- configuration

DevAdsConfig DevAdsConfig::BuiltIn() {
    DevAdsConfig config;
    // Lasts 5 seconds and can be skipped after 3; the rewarded one below lasts 10 and can be
    // skipped at once.
    config.placements.push_back({"video", AdFormat::Interstitial, 5, 3});
    config.placements.push_back({"rewardedVideo", AdFormat::Rewarded, 10, 0});
    return config;
}

DevAdsConfig DevAdsConfig::Load() {
    auto document = Resources::ReadJson(kConfigPath);
    if (!document) return BuiltIn();
    return Parse(*document, kConfigPath);
}

DevAdsConfig DevAdsConfig::Parse(const nlohmann::json& document, const std::string& origin) {
    if (!document.is_object() || !document.contains("placements") ||
        !document["placements"].is_array()) {
        Log::Warn("{}: no \"placements\" list; the built-in placements are used", origin);
        return BuiltIn();
    }
    DevAdsConfig config;
    config.loadSeconds = Seconds(document, "loadSeconds", 0, origin);
    // An empty list stays empty; the built-in placements replace only a document that has no list.
    for (const auto& entry : document["placements"]) {
        auto placement = ParsePlacement(entry, origin);
        if (!placement) continue;
        // Ids must be unique, because Find and StateOf both stop at the first match.
        if (config.Find(placement->id)) {
            Log::Warn("{}: placement \"{}\" is listed twice; the first is kept", origin,
                      placement->id);
            continue;
        }
        config.placements.push_back(std::move(*placement));
    }
    return config;
}

// The pointer leads into the placements vector, so it holds only while that vector is unchanged.
const DevAdPlacement* DevAdsConfig::Find(const std::string& id) const {
    for (const DevAdPlacement& p : placements)
        if (p.id == id) return &p;
    return nullptr;
}

// --- provider

DevAds::DevAds(World& world) : DevAds(world, DevAdsConfig::Load()) {}

DevAds::DevAds(World& world, DevAdsConfig config) : world_(world), config_(std::move(config)) {
    for (const DevAdPlacement& p : config_.placements) {
        // The state must exist before Load is called, which looks it up by id and otherwise only
        // logs a warning.
        loads_.push_back({p.id});
        Load(p.id);
    }
}

DevAds::~DevAds() {
    // Replaced while showing: the stand-in goes with its provider, unannounced.
    if (showing_ && showing_->view.root) Object::Destroy(showing_->view.root.Get());
}

DevAds::LoadState* DevAds::StateOf(const std::string& placement) {
    for (LoadState& s : loads_)
        if (s.id == placement) return &s;
    return nullptr;
}

const DevAds::LoadState* DevAds::StateOf(const std::string& placement) const {
    // Reuses the search above, which changes nothing itself; the result becomes const again on
    // return.
    return const_cast<DevAds*>(this)->StateOf(placement);
}

void DevAds::Load(const std::string& placement) {
    LoadState* state = StateOf(placement);
    if (!state) {
        Log::Warn("ads: no placement \"{}\" to load", placement);
        return;
    }
    if (!fill_) {
        // Also withdraws a placement that was ready before, so IsReady turns false.
        state->loading = false;
        Log::Info("ads: \"{}\" has nothing to show (no fill)", placement);
        return;
    }
    state->loading = true;
    // Asking again restarts the wait: with loadSeconds 2, a Load at 10 is ready at 12, but a
    // second one at 11 moves that to 13.
    state->readyAt = world_.UnscaledNow() + config_.loadSeconds;
}

bool DevAds::IsReady(const std::string& placement) const {
    const LoadState* state = StateOf(placement);
    // loading stays true after the wait is over; it means asked for and not yet used up, so
    // readiness needs the time check as well.
    return state && state->loading && world_.UnscaledNow() >= state->readyAt;
}

void DevAds::SetFill(bool fill) {
    fill_ = fill;
    // Load reads fill_, so this either withdraws each placement or starts its wait afresh.
    for (LoadState& s : loads_)
        Load(s.id);
}

bool DevAds::Show(const std::string& placement, AdCompletion done) {
    const DevAdPlacement* entry = config_.Find(placement);
    // The first matching reason wins, and IsReady is asked only for a known placement while
    // nothing is showing.
    const char* refusal = !entry                ? "is not a placement"
                          : showing_            ? "is refused: another advertisement is showing"
                          : !IsReady(placement) ? "is not ready"
                                                : nullptr;
    if (refusal) {
        Log::Info("ads: \"{}\" {}", placement, refusal);
        // The caller hears of the refusal before Show returns, so its own state must be in order
        // before the call.
        if (done) World::Guard("advertisement completion", [&] { done(AdResult::NotShown); });
        return false;
    }
    StateOf(placement)->loading = false;  // used up; loaded again once it ends
    showing_.emplace(Run{});  // clang 14 wrongly deems Run not default-constructible here
    showing_->placement = *entry;
    showing_->done = std::move(done);
    showing_->startedAt = world_.UnscaledNow();
    showing_->view = BuildView(*entry);
    // Fills in the countdown, bar and Skip button at once; BuildView leaves the countdown empty,
    // and Poll would come only later.
    UpdateView();
    Log::Info("ads: showing \"{}\"", placement);
    return true;
}

float DevAds::Elapsed() const {
    return showing_ ? static_cast<float>(world_.UnscaledNow() - showing_->startedAt) : 0;
}

bool DevAds::Skip() {
    if (!showing_ || Elapsed() < showing_->placement.skipAfter) return false;
    // A press after the full length but before the next Poll still counts as watched. A 10 second
    // rewarded video skipped at 4 seconds gives Skipped.
    Finish(Elapsed() >= showing_->placement.seconds);
    return true;
}

void DevAds::Close() {
    // Unlike Skip, this ignores skipAfter.
    if (showing_) Finish(Elapsed() >= showing_->placement.seconds);
}

void DevAds::Poll() {
    if (!showing_) return;
    // Its canvas destroyed by someone else counts as closed by the player.
    if (!showing_->view.root)
        Finish(false);
    else if (Elapsed() >= showing_->placement.seconds)
        Finish(true);
    else
        UpdateView();
}

void DevAds::Finish(bool ranToEnd) {
    // The run is moved out and showing_ cleared before anything else, since the completion may
    // call Show, which refuses while showing_ is set and would overwrite the run if it did not.
    Run ended = std::move(*showing_);
    showing_.reset();
    if (ended.view.root) Object::Destroy(ended.view.root.Get());
    // Comes before the completion, so with loadSeconds 0 and fill the same placement can be shown
    // again from inside it.
    Load(ended.placement.id);
    // An interstitial reports Closed however it ended; ranToEnd matters only for rewarded videos.
    AdResult result = ended.placement.format == AdFormat::Interstitial ? AdResult::Closed
                      : ranToEnd                                       ? AdResult::Watched
                                                                       : AdResult::Skipped;
    Log::Info("ads: \"{}\" {} after {:.1f} s", ended.placement.id, AdResultName(result),
              world_.UnscaledNow() - ended.startedAt);
    // Last, so the completion may show the next advertisement.
    if (ended.done) World::Guard("advertisement completion", [&] { ended.done(result); });
}

// --- the stand-in on screen

DevAds::View DevAds::BuildView(const DevAdPlacement& placement) {
    const WidgetStyleValues& style = WidgetStyle::Of(world_);
    bool rewarded = placement.format == AdFormat::Rewarded;
    View view;
    Canvas& canvas = Canvas::Create(world_, "Advertisement");
    canvas.sortingOrder = kOverlayOrder;
    view.root = &canvas.object();
    // A scene load during the advertisement would otherwise destroy the canvas, which Poll takes
    // as an early close.
    canvas.object().DontDestroyOnLoad();
    RectTransform& root = canvas.rect();

    // Takes every touch, so nothing below reacts while it shows.
    Image& backdrop = ui::CreateImage(root, "Backdrop", "", {0, 0}, {0, 0});
    ui::Stretch(backdrop.rect());
    backdrop.color = {0.03f, 0.04f, 0.07f, 0.97f};

    Image& panel = ui::CreateImage(root, "Panel", style.panel, {0, 0}, kPanelSize);
    panel.type = Image::Type::Sliced;
    panel.color = {0.2f, 0.23f, 0.31f, 1};
    RectTransform& p = panel.rect();

    Text& title = ui::CreateText(p, "Title", "Advertisement", {0, 128}, {520, 36}, 26);
    title.alignment = TextAnchor::MiddleCenter;
    title.color = Color::White();
    title.outline = true;
    title.outlineColor = {0.05f, 0.07f, 0.12f, 1};

    Text& kind = ui::CreateText(
        p, "Kind",
        rewarded ? "Rewarded video: watch it to the end to earn the reward" : "Interstitial",
        {0, 98}, {520, 22}, 14);
    kind.alignment = TextAnchor::MiddleCenter;
    kind.color = {0.75f, 0.8f, 0.9f, 1};

    Image& screen = ui::CreateImage(p, "Screen", "", {0, 6}, {500, 150});
    screen.color = rewarded ? Color{0.42f, 0.3f, 0.65f, 1} : Color{0.23f, 0.43f, 0.65f, 1};
    // Only a picture, so it is left out of touch handling.
    screen.raycastTarget = false;
    Text& stand = ui::CreateText(screen.rect(), "Placement",
                                 "Stand-in for \"" + placement.id + "\"", {0, 0}, {480, 40}, 20);
    stand.alignment = TextAnchor::MiddleCenter;
    stand.color = {1, 1, 1, 0.85f};

    Image& track = ui::CreateImage(p, "Progress", "", {0, -82}, {500, 8});
    track.color = {0.12f, 0.14f, 0.2f, 1};
    // Given no size here; UpdateView stretches it within the track through its anchors.
    Image& fill = ui::CreateImage(track.rect(), "Fill", "", {0, 0}, {0, 0});
    fill.color = style.fillColor;
    view.progress = &fill.rect();

    Text& countdown = ui::CreateText(p, "Countdown", "", {-130, -122}, {240, 30}, 16);
    countdown.alignment = TextAnchor::MiddleLeft;
    countdown.color = Color::White();
    view.countdown = &countdown;

    Button& skip = ui::CreateButton(p, "Skip", "Skip", {180, -122}, {140, 40});
    // The listener holds a weak pointer to the shared cell, not to the provider, which is owned
    // elsewhere. The cell dies with the provider, so a late press finds nothing to lock and does
    // nothing.
    std::weak_ptr<DevAds*> self = self_;
    skip.onClick.AddListener([self] {
        if (auto alive = self.lock()) (*alive)->Skip();
    });
    view.skip = &skip;
    // The button's label is looked up as its child named "Text", so this depends on the name the
    // button factory gives it.
    view.skipLabel = skip.transform().Find("Text")->object().GetComponent<Text>();
    return view;
}

void DevAds::UpdateView() {
    const DevAdPlacement& placement = showing_->placement;
    // Each widget is tested before use, as its reference turns empty if the widget is destroyed
    // while the advertisement runs.
    View& view = showing_->view;
    float elapsed = Elapsed();
    if (view.progress) {
        float done = std::clamp(elapsed / placement.seconds, 0.f, 1.f);
        // With a zero size delta the bar spans exactly its anchors: 2.5 of 10 seconds gives 0.25,
        // or 125 of the track's 500 units.
        view.progress->SetAnchors({0, 0}, {done, 1});
        view.progress->SetSizeDelta({0, 0});
        view.progress->SetAnchoredPosition({0, 0});
    }
    std::string left = WholeSeconds(placement.seconds - elapsed) + " s";
    if (view.countdown)
        view.countdown->text =
            (placement.format == AdFormat::Rewarded ? "Reward in " : "Ends in ") + left;
    // The same limit as in Skip, so the button becomes pressable when Skip would accept. At 1.2
    // seconds with skipAfter 3 the label reads "Skip in 2".
    bool canSkip = elapsed >= placement.skipAfter;
    if (view.skip) view.skip->SetInteractable(canSkip);
    if (view.skipLabel)
        view.skipLabel->text =
            canSkip ? "Skip" : "Skip in " + WholeSeconds(placement.skipAfter - elapsed);
}

}  // namespace engine
