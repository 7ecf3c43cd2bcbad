#pragma once
// The fight camera. One perspective camera looks along the depth axis at the
// stage; this component keeps every fighter in view: it centres between them
// without showing anything past the stage's left and right marks, moves in
// (nearer the stage) or out as they come together or spread and rise, lifts
// itself as it moves out, and shakes on hits. For a death it can lock onto one
// fighter. Depths are negative z: MinDistanceX is the nearest, MaxDistanceX the
// furthest.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class TouchControlsPanel;
class World;
}  // namespace engine

namespace game {

class _Camera : public engine::Component {
public:
    static constexpr float kEndlessShake = 99;  // a shake time that lasts until stopped
    static constexpr float kMarkMargin = 0.1f;  // the view may pass the marks by this much
    static constexpr float kAssumedAspect = 1.78f;
    static constexpr int kFadeSteps = 30;
    static constexpr float kFadeTick = 0.01f;

    engine::RoutineHandle ShakeAnimation;
    // No limits until SetReferences reads the stage's marks.
    float MaxLeftX = -1e9f, MaxRightX = 1e9f;
    engine::Ref<engine::Object> LockAtObject;
    std::vector<engine::Ref<engine::Object>> PlayerTransforms;
    float MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    float MinDistanceX = -6;
    float MaxDistanceX = -11;
    float Shake = 0;
    engine::Vec3 CurrentPosition;
    engine::Vec2 FixZoomLeftRight{-6, 6};
    engine::Vec2 FixZoomTopBottom{-1, 2};
    bool isShake = false;
    bool isLock = false;
    // While the touch controls show, the fighters are framed clear of them: the
    // view widens until they (and a body's width round them) fit the strip of
    // `ControlsFreeWidth` of its width between the controls, and the camera goes
    // `ControlsLift` lower, so they stand higher on the screen.
    float ControlsFreeWidth = 1;
    float ControlsBodyWidth = 0;
    float ControlsLift = 0;

    void Awake() override;
    void LateUpdate() override;

    void ZoomInCamera();
    void SetReferences();
    void ShakeCamera(float Time, float Shake);
    void StopShakeAnimation();
    void LockAtPosition(engine::Object& LockAt);
    void UnLockAtPosition(engine::Vec3 newPosition);
    void SetSizeCamera(float NewSize);

    // The vertical field of view of the camera on this object (60 without one).
    float FieldOfView() const;

    // "Main Camera" with a perspective camera and this component, tuned by
    // assets/Fight/camera.json.
    static _Camera& Create(engine::World& world);

private:
    void Follow();
    void FollowLocked();
    bool ControlsShown() const;
    float ControlsClearDepth() const;
    // Sets the camera at `position`, jittered vertically while shaking.
    void Place(engine::Vec3 position);
    void WaitStopShake();
    engine::Routine FadeShake();
    engine::Routine ZoomIn();

    engine::RoutineHandle zoom_;
    engine::Ref<engine::TouchControlsPanel> controls_;  // found with the fighters
};

}  // namespace game
