#pragma once
// Base of every behaviour attached to an object. A component overrides the hooks
// it needs; the world calls them in the frame order (see World::Frame).
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace engine {

class Object;
class Transform;
class Collider;
struct Collision;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    Object& object() const { return *object_; }
    Transform& transform() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    inline bool IsActiveAndEnabled() const;

    const LifeHandle& Life() const { return life_; }

    // Hooks, in the order a component sees them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}

    // Timed routines owned by this component; they end when it is disabled or destroyed.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle& handle);
    void StopAllCoroutines();

    // Named delayed calls in scaled time; scheduling a name again replaces the pending call.
    void Invoke(const std::string& name, float seconds, std::function<void()> fn);
    void InvokeRepeating(const std::string& name, float seconds, float repeatRate,
                         std::function<void()> fn);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    // Which per-frame hooks a component type overrides, so the frame loop only
    // visits components that have work in each pass.
    enum Hook : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kAllHooks = 7 };
    // A hook that is not accessible from here (declared protected) counts as overridden.
    template <typename T>
    static constexpr uint8_t HooksOf() {
        uint8_t m = 0;
        if constexpr (requires { &T::FixedUpdate; }) {
            if (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
                m |= kFixedUpdate;
        } else {
            m |= kFixedUpdate;
        }
        if constexpr (requires { &T::Update; }) {
            if (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kUpdate;
        } else {
            m |= kUpdate;
        }
        if constexpr (requires { &T::LateUpdate; }) {
            if (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kLateUpdate;
        } else {
            m |= kLateUpdate;
        }
        return m;
    }

private:
    friend class Object;
    friend class World;

    uint8_t hooks_ = kAllHooks;
    // The component's own type, numbered per thread (see detail::CastComponent).
    int typeIndex_ = -1;

    Object* object_ = nullptr;
    LifeHandle life_ = std::make_shared<LifeToken>();
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableNotified_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyPending_ = false;
};

}  // namespace engine
