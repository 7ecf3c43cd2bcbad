#pragma once
// Scene objects: a name, tag, layer, active flag, a transform and components.
// Objects are created and owned by the world (World::CreateObject, templates,
// scenes) and destroyed at the end of a frame (Object::Destroy).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {

class World;
class Object;

namespace detail {
// Component types numbered in the order they are first added, the same for every
// thread; each thread keeps its own table of resolved casts.
inline int NextComponentTypeIndex() {
    static std::atomic<int> next{0};
    return next++;
}
template <typename T>
int ComponentTypeIndex() {
    static const int index = NextComponentTypeIndex();
    return index;
}

// dynamic_cast from Component to T, resolved once per component type: for a
// given most-derived type the cast always lands at the same offset (or fails),
// and component lookups run many times a frame.
template <typename T>
T* CastComponent(Component* c, int typeIndex) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        static constexpr std::ptrdiff_t kUnknown = PTRDIFF_MAX;
        static constexpr std::ptrdiff_t kNoCast = PTRDIFF_MIN;
        if (typeIndex < 0) return dynamic_cast<T*>(c);
        static thread_local std::vector<std::ptrdiff_t> offsets;
        if (static_cast<size_t>(typeIndex) >= offsets.size())
            offsets.resize(static_cast<size_t>(typeIndex) + 1, kUnknown);
        std::ptrdiff_t& offset = offsets[static_cast<size_t>(typeIndex)];
        if (offset == kUnknown) {
            T* t = dynamic_cast<T*>(c);
            offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNoCast;
        }
        return offset == kNoCast ? nullptr
                                 : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
    }
}
}  // namespace detail

// Position, rotation about the screen axis (degrees) and scale, relative to the parent.
class Transform {
public:
    explicit Transform(Object& owner) : object_(&owner) {}

    Object& object() const { return *object_; }

    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p);
    Vec3 Position() const;
    void SetPosition(Vec3 p);
    float LocalRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees);
    float Rotation() const;
    void SetRotation(float degrees);
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s);
    Vec3 LossyScale() const;
    void Translate(Vec3 delta) { SetPosition(Position() + delta); }

    // Local point to world and back.
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    Transform* Parent() const { return parent_; }
    // Keeps the world position by default, as a re-parented object should not jump.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform& Root();
    int ChildCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    // A child by path of names ("UI/Bar/Health"); inactive children are found too.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& ancestor) const;

    // Bumped on every change of this transform's own values.
    uint64_t Version() const { return version_; }

private:
    friend class Object;
    friend class World;
    void Touch();

    Object* object_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{};
    float localRotation_ = 0;
    Vec3 localScale_{1, 1, 1};
    uint64_t version_ = 0;
};

class Object {
public:
    Object(World& world, std::string name);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    World& world() const { return *world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    const LifeHandle& Life() const { return life_; }
    bool Alive() const { return life_->alive; }

    void SetActive(bool active);
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    bool CompareTag(std::string_view t) const { return tag == t; }

    // Kept across single scene loads.
    void DontDestroyOnLoad();
    bool Persistent() const;
    int SceneId() const;

    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        ref.hooks_ = Component::HooksOf<T>();
        ref.typeIndex_ = detail::ComponentTypeIndex<T>();
        Attach(std::move(owned));
        return ref;
    }
    template <typename T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyPending_)
                if (auto* t = detail::CastComponent<T>(c.get(), c->typeIndex_)) return t;
        return nullptr;
    }
    template <typename T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (!c->destroyPending_)
                if (auto* t = detail::CastComponent<T>(c.get(), c->typeIndex_)) out.push_back(t);
    }
    // Depth first, this object first; inactive children only when asked for.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children_)
            if (auto* t = child->object().template GetComponentInChildren<T>(includeInactive))
                return t;
        return nullptr;
    }
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetComponents<T>(out);
        for (Transform* child : transform_.children_)
            child->object().template GetComponentsInChildren<T>(out, includeInactive);
    }
    template <typename T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->Parent())
            if (auto* c = t->object().template GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Deferred to the end of the frame (or later by `delay` seconds of scaled time).
    static void Destroy(Object* object, float delay = 0);
    static void Destroy(Component* component, float delay = 0);
    bool DestroyPending() const { return destroyPending_; }

private:
    friend class World;
    friend class Transform;
    friend class Component;
    void Attach(std::unique_ptr<Component> component);
    void RefreshActive(bool parentActive);

    World* world_;
    Transform transform_;
    LifeHandle life_ = std::make_shared<LifeToken>();
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    int sceneId_ = 0;
};

inline bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyPending_ && object_ && object_->ActiveInHierarchy();
}

}  // namespace engine
