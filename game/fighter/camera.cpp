/*
 * Moves the fight camera each frame, either to keep all fighters in view or to hold on one locked
 * object within fixed limits. SetReferences has to fill the fighter list first: until then
 * LateUpdate does nothing and ZoomIn may set the depth. Both follow paths end in Place, which adds
 * the vertical shake. Depths are negative z values, so further out means a smaller number, and the
 * minimum of two depths is the wider view.
 */
#include "game/fighter/camera.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/touch_controls.hpp"
#include "game/fighter/controller.hpp"

#include "game/ui/layout_json.hpp"

namespace game {

using layout::ReadFloat;
using layout::ReadVec2;

using engine::Vec2;
using engine::Vec3;
using engine::mathf::Clamp;
using engine::mathf::Lerp;

namespace {

constexpr const char* kTuningFile = "Fight/camera.json";
constexpr const char* kWaitStopShake = "WaitStopShake";
constexpr float kDefaultFieldOfView = 60;
constexpr float kSpreadToDepth = 1.5f;  // fighters this far apart move the camera out by 1
constexpr float kHeightToDepth = 3;     // a fighter this high moves the camera out by 1
constexpr float kMaxLift = 0.9f;        // camera height when fully out
constexpr float kFollowX = 0.5f;        // part of the way to the centre per frame
constexpr float kFollowDepth = 8;       // depth follow rate, per second
constexpr float kZoomInStep = 0.1f;
constexpr float kZoomInTolerance = 0.01f;
constexpr double kTickSlack = 1e-6;  // a tick due at the frame's time counts as due

}  // namespace

// The match starts fully zoomed out.
void _Camera::Awake() {
    Vec3 p = transform().Position();
    transform().SetPosition({p.x, p.y, MaxDistanceX});
}

float _Camera::FieldOfView() const {
    auto* camera = object().GetComponent<engine::Camera>();
    return camera ? camera->fieldOfView : kDefaultFieldOfView;
}

void _Camera::SetReferences() {
    engine::World& world = object().world();
    engine::Object* left = world.Find("Max Left X");
    engine::Object* right = world.Find("Max Right X");
    // A missing marker leaves its limit at the value it had.
    if (left) MaxLeftX = left->transform().Position().x - kMarkMargin;
    if (right) MaxRightX = right->transform().Position().x + kMarkMargin;
    if (!left || !right)
        engine::Log::Warn("fight camera: the stage has no 'Max Left X' or 'Max Right X'");
    // Rebuilt rather than added to, so a second call lists nobody twice.
    PlayerTransforms.clear();
    for (Controller* fighter : world.FindObjectsOfType<Controller>())
        PlayerTransforms.emplace_back(&fighter->object());
    // Looked for among inactive objects too: the controls are hidden between rounds.
    controls_ = nullptr;
    for (const auto& o : world.Objects())
        if (auto* panel = o->GetComponent<engine::TouchControlsPanel>()) {
            controls_ = panel;
            break;
        }
}

bool _Camera::ControlsShown() const {
    return controls_ && controls_->Shown();
}

// Solves for the depth at which the fighters' spread plus ControlsBodyWidth fits the free part of
// the view width: 4 + 1 over a free width of 2 per unit gives -2.5. It reads MinX and MaxX, so
// Follow must update them first. The fallback of 0 asks for nothing, since Follow takes the
// minimum with a depth that is already 0 or less.
float _Camera::ControlsClearDepth() const {
    float viewWidthPerDepth =
        2 * std::tan(FieldOfView() * 0.5f * engine::mathf::kDeg2Rad) * kAssumedAspect;
    float free = viewWidthPerDepth * ControlsFreeWidth;
    return free > 0 ? -(MaxX - MinX + ControlsBodyWidth) / free : 0;
}

// --- per frame

void _Camera::LateUpdate() {
    if (PlayerTransforms.empty()) return;
    if (isLock)
        FollowLocked();
    else
        Follow();
}

void _Camera::Follow() {
    // Fighters whose object is gone are dropped before the loop dereferences them, and the list
    // may be empty afterwards, hence the second check before front().
    std::erase_if(PlayerTransforms, [](const engine::Ref<engine::Object>& p) { return !p; });
    if (PlayerTransforms.empty()) return;
    Vec3 first = PlayerTransforms.front()->transform().Position();
    MinX = MaxX = first.x;
    MinY = MaxY = first.y;
    for (const engine::Ref<engine::Object>& player : PlayerTransforms) {
        Vec3 p = player->transform().Position();
        MinX = std::min(MinX, p.x);
        MaxX = std::max(MaxX, p.x);
        MinY = std::min(MinY, p.y);
        MaxY = std::max(MaxY, p.y);
    }
    Vec3 position = transform().Position();

    // h is minus the half-width of the view on the stage plane (z is negative).
    float b = (MinX + MaxX) * 0.5f;
    float h =
        std::tan(FieldOfView() * 0.5f * engine::mathf::kDeg2Rad) * kAssumedAspect * position.z;
    // b - h is the right edge of the view and b + h the left one. With h = -4, MaxRightX = 6 and b
    // = 3 the edge would be at 7, so b becomes 2 and the edge lands on 6. Only the side the centre
    // leans towards is limited.
    if (b > 0 && b - h > MaxRightX) b = h + MaxRightX;
    if (b < 0 && h + b < MaxLeftX) b = MaxLeftX - h;

    bool controls = ControlsShown();
    // The most demanding wish wins: a spread of 6 asks for -4, a fighter at height 2 asks for -6,
    // so -6 goes into the clamp.
    float depth = (MinX - MaxX) / kSpreadToDepth;
    depth = std::min(depth, -kHeightToDepth * MaxY);
    if (controls) depth = std::min(depth, ControlsClearDepth());
    depth = Clamp(depth, MaxDistanceX, MinDistanceX);

    float range = MinDistanceX - MaxDistanceX;
    // The height follows the present depth, not the wanted one: 0 at MinDistanceX, 0.45 halfway
    // and 0.9 at MaxDistanceX. Equal limits would divide by zero.
    float y = range != 0 ? (MinDistanceX - position.z) / range * kMaxLift : 0;
    if (controls) y -= ControlsLift;

    // x closes half its gap per call, while depth scales with frame time, about 13 % of the gap at
    // 60 frames per second.
    Place({Lerp(position.x, b, kFollowX), y,
           Lerp(position.z, depth, engine::Time::DeltaTime() * kFollowDepth)});
}

void _Camera::FollowLocked() {
    if (!LockAtObject) return;  // the fighter is gone: hold still
    Vec3 target = LockAtObject->transform().Position();
    Vec3 position{Clamp(target.x, FixZoomLeftRight.x, FixZoomLeftRight.y),
                  Clamp(target.y, FixZoomTopBottom.x, FixZoomTopBottom.y),
                  transform().Position().z};
    if (position.x != CurrentPosition.x || position.y != CurrentPosition.y ||
        position.z != CurrentPosition.z)
        CurrentPosition = position;
    Place(CurrentPosition);
}

void _Camera::Place(Vec3 position) {
    // Both callers work out y without reading the camera's own, so the offsets do not add up over
    // frames.
    if (isShake) position.y -= engine::Random::InsideUnitSphere().y * Shake;
    transform().SetPosition(position);
}

// --- zoom and lock

void _Camera::ZoomInCamera() {
    // Two zooms running together would both move the camera.
    StopCoroutine(zoom_);
    zoom_ = StartCoroutine(ZoomIn());
}

// Ends once the fighters are followed: from then on the follow sets the depth.
engine::Routine _Camera::ZoomIn() {
    Vec3 start = transform().Position();
    Vec3 target{start.x, start.y, MinDistanceX};
    // Each step covers a tenth of the remaining gap and so never quite arrives; the tolerance ends
    // the loop.
    while (std::fabs(transform().Position().z - MinDistanceX) > kZoomInTolerance &&
           PlayerTransforms.empty()) {
        transform().SetPosition(Lerp(transform().Position(), target, kZoomInStep));
        co_await engine::NextFrame();
    }
}

// Moves the camera at once instead of waiting for LateUpdate, and keeps the current depth.
void _Camera::LockAtPosition(engine::Object& LockAt) {
    isLock = true;
    LockAtObject = &LockAt;
    Vec3 target = LockAt.transform().Position();
    CurrentPosition = {Clamp(target.x, FixZoomLeftRight.x, FixZoomLeftRight.y),
                       Clamp(target.y, FixZoomTopBottom.x, FixZoomTopBottom.y),
                       transform().Position().z};
    transform().SetPosition(CurrentPosition);
}

void _Camera::UnLockAtPosition(Vec3 newPosition) {
    isShake = false;
    isLock = false;
    LockAtObject.Reset();
    // This ends a running zoom or fade. A stopped fade cannot clear isShake itself, so that is
    // done above, and the pending invoke is cancelled separately because it would start a new
    // fade.
    StopAllCoroutines();
    CancelInvoke(kWaitStopShake);
    transform().SetPosition(newPosition);
}

// NewSize is a z position; once fighters are followed, Follow eases the depth away from it again.
void _Camera::SetSizeCamera(float NewSize) {
    Vec3 p = transform().Position();
    transform().SetPosition({p.x, p.y, NewSize});
}

// --- shake

void _Camera::ShakeCamera(float Time, float strength) {
    // A new shake replaces the old one. The earlier end timer must go, and so must a running fade,
    // which would keep lowering Shake and then clear isShake.
    CancelInvoke(kWaitStopShake);
    Invoke(kWaitStopShake, Time, [this] { WaitStopShake(); });
    Shake = strength;
    StopCoroutine(ShakeAnimation);
    isShake = true;
}

void _Camera::StopShakeAnimation() {
    if (!isShake) return;
    CancelInvoke(kWaitStopShake);
    // The shake fades out early rather than cutting off; a fade already under way is left to
    // finish, not restarted.
    if (!ShakeAnimation.Running()) WaitStopShake();
}

void _Camera::WaitStopShake() {
    StopCoroutine(ShakeAnimation);
    ShakeAnimation = StartCoroutine(FadeShake());
}

// Thirty steps down to nothing, one every 0.01 s of game time (several in one
// frame when the frame is longer).
engine::Routine _Camera::FadeShake() {
    // The step is fixed from the starting strength: 0.3 gives 0.01, so Shake goes 0.29, 0.28 and
    // so on to 0.
    float step = Shake / kFadeSteps;
    double next = engine::Time::Now() + kFadeTick;
    int i = kFadeSteps - 1;
    while (i >= 0) {
        co_await engine::NextFrame();
        while (i >= 0 && engine::Time::Now() + kTickSlack >= next) {
            Shake = step * static_cast<float>(i--);
            // Advancing by the tick, not from the current time, lets a long frame catch up on the
            // steps it missed.
            next += kFadeTick;
        }
    }
    isShake = false;
}

// --- scene set-up

_Camera& _Camera::Create(engine::World& world) {
    std::optional<nlohmann::json> loaded = engine::Resources::ReadJson(kTuningFile);
    // The conditional yields a temporary that this reference keeps alive to the end of the
    // function. An absent or non-object file becomes an empty object, so the defaults stand.
    const nlohmann::json& doc = loaded && loaded->is_object() ? *loaded : nlohmann::json::object();
    // Awake waits for EndBatch, so it starts the camera at the MaxDistanceX read below.
    world.BeginBatch();
    engine::Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    auto& camera = eye->AddComponent<engine::Camera>();
    camera.fieldOfView = ReadFloat(doc, "fieldOfView", camera.fieldOfView);
    auto& fight = eye->AddComponent<_Camera>();
    fight.MinDistanceX = ReadFloat(doc, "MinDistanceX", fight.MinDistanceX);
    fight.MaxDistanceX = ReadFloat(doc, "MaxDistanceX", fight.MaxDistanceX);
    fight.FixZoomLeftRight = ReadVec2(doc, "FixZoomLeftRight", fight.FixZoomLeftRight);
    fight.FixZoomTopBottom = ReadVec2(doc, "FixZoomTopBottom", fight.FixZoomTopBottom);
    const nlohmann::json& controls = layout::Section(doc, "touchControls");
    // The lower bound of 0.1 keeps the divisor in ControlsClearDepth above zero.
    fight.ControlsFreeWidth =
        std::clamp(ReadFloat(controls, "freeWidth", fight.ControlsFreeWidth), 0.1f, 1.f);
    fight.ControlsBodyWidth = std::max(0.f, ReadFloat(controls, "bodyWidth", 0));
    fight.ControlsLift = ReadFloat(controls, "lift", 0);
    world.EndBatch();
    return fight;
}

}  // namespace game
