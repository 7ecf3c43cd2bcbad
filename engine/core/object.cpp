/*
 * Implements the transform hierarchy and the object's active state, scene membership and
 * destruction requests. Transforms store only values relative to their parent; world values are
 * worked out on each call by walking up the parent chain, so moving a parent needs no update of
 * its children. Active state works the other way: it is cached per object and pushed down the tree
 * by RefreshActive whenever a flag or a parent changes. Registering, activating and destroying are
 * handed to the world.
 */
#include "engine/core/object.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {
// Turns x and y about the z axis and leaves z alone: (1, 0) by 90 degrees becomes (0, 1), up to
// rounding. The early return skips the trigonometry and keeps unrotated values exact.
Vec3 Rotate(Vec3 v, float degrees) {
    if (degrees == 0) return v;
    float r = degrees * mathf::kDeg2Rad;
    float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
}  // namespace

// --- Transform

void Transform::Touch() {
    ++version_;
}

void Transform::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    Touch();
}

Vec3 Transform::Position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vec3 p) {
    // Stores the world point in the parent's space. With an unrotated parent at x = 10 and scale
    // 2, world x = 14 is stored as (14 - 10) / 2 = 2.
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Touch();
}

void Transform::SetLocalRotation(float degrees) {
    localRotation_ = degrees;
    Touch();
}

float Transform::Rotation() const {
    return parent_ ? parent_->Rotation() + localRotation_ : localRotation_;
}

void Transform::SetRotation(float degrees) {
    // Angles simply add and subtract along the chain and are not wrapped to 0..360.
    localRotation_ = parent_ ? degrees - parent_->Rotation() : degrees;
    Touch();
}

void Transform::SetLocalScale(Vec3 s) {
    localScale_ = s;
    Touch();
}

Vec3 Transform::LossyScale() const {
    return parent_ ? Vec3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    // The order is scale, rotate, translate. With scale 2, rotation 90 and position (5, 0), the
    // point (1, 0) becomes (2, 0), then (0, 2), then (5, 2).
    Vec3 p = Rotate(Vec3::Scale(local, localScale_), localRotation_) + localPosition_;
    return parent_ ? parent_->TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    // Undoes TransformPoint in reverse, so the outermost parent comes first and this transform's
    // own scale last.
    Vec3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    p = Rotate(p - localPosition_, -localRotation_);
    // A zero scale has no inverse; that axis yields 0 instead of infinity.
    auto inv = [](float s) { return std::fabs(s) < 1e-12f ? 0.f : 1.f / s; };
    return {p.x * inv(localScale_.x), p.y * inv(localScale_.y), p.z * inv(localScale_.z)};
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // A cycle would make every walk up the parents endless, so the request is refused and the tree
    // stays as it was.
    if (parent && (parent == this || parent->IsChildOf(*this))) {
        Log::Warn("cannot parent '{}' under its own child", object_->name);
        return;
    }
    // World values must be read before relinking, because they are computed through the current
    // parent.
    Vec3 worldPos = Position();
    float worldRot = Rotation();
    Vec3 worldScale = LossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        // parent_ is already the new one here, so these setters convert the saved world values
        // into its space.
        SetPosition(worldPos);
        SetRotation(worldRot);
        if (parent_) {
            Vec3 ps = parent_->LossyScale();
            // Example: world scale 4 under a parent of scale 2 gives local scale 2. Under a zero
            // scale the world value is kept, to avoid dividing by zero.
            auto div = [](float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; };
            localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y),
                           div(worldScale.z, ps.z)};
        } else {
            localScale_ = worldScale;
        }
    }
    // Needed even after the setters above, because without worldPositionStays nothing else bumps
    // the version.
    Touch();
    object_->sceneId_ = parent_ ? parent_->object_->sceneId_ : object_->sceneId_;
    // An object without a parent counts as having an active one, so only its own flag decides.
    object_->RefreshActive(parent_ ? parent_->object_->ActiveInHierarchy() : true);
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// Each path part picks the first matching child, without going back to try a later sibling of the
// same name. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : at->children_)
            if (!child->object_->DestroyPending() && child->object_->name == part) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(at);
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

// --- Object

Object::Object(World& world, std::string n)
    : name(std::move(n)), world_(&world), transform_(*this) {}

Object::~Object() {
    // The token is shared, so holders of the handle can still read it after the object is gone.
    life_->alive = false;
}

void Object::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    // The owner is set and the component stored before the world hears of it, so object() is valid
    // from registration on.
    c.object_ = this;
    components_.push_back(std::move(component));
    world_->Register(c);
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    Transform* parent = transform_.Parent();
    RefreshActive(parent ? parent->object().ActiveInHierarchy() : true);
}

void Object::RefreshActive(bool parentActive) {
    // A child whose own flag is off stays inactive when its parent is activated.
    bool now = parentActive && activeSelf_;
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        // Indexing with a fresh size() check keeps the loop valid if the vector grows during a
        // call.
        for (size_t i = 0; i < components_.size(); ++i) {
            Component& c = *components_[i];
            if (now)
                world_->Activate(c);
            else
                world_->Deactivate(c);
        }
    }
    for (size_t i = 0; i < transform_.children_.size(); ++i)
        transform_.children_[i]->object_->RefreshActive(activeInHierarchy_);
}

void Object::DontDestroyOnLoad() {
    // Starts at the root, so the whole tree persists, not just this object's branch. Scene id 0 is
    // the mark that Persistent tests.
    Transform& root = transform_.Root();
    std::vector<Transform*> stack{&root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->object_->sceneId_ = 0;
        for (Transform* c : t->children_)
            stack.push_back(c);
    }
}

bool Object::Persistent() const {
    return sceneId_ == 0;
}
int Object::SceneId() const {
    return sceneId_;
}

void Object::Destroy(Object* object, float delay) {
    if (!object || !object->Alive()) return;
    object->world_->ScheduleDestroy(*object, delay);
}

void Object::Destroy(Component* component, float delay) {
    // object_ stays null until Attach, so a component never added to an object is ignored.
    if (!component || !component->object_) return;
    component->object_->world_->ScheduleDestroy(*component, delay);
}

}  // namespace engine
