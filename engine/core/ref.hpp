#pragma once
// Weak references to objects and components that may be destroyed. A `Ref<T>`
// tests false once its target is gone, so stale entries are dropped with `if (!r)`.
#include <memory>

namespace engine {

// Shared by an object (or component) and every reference to it.
struct LifeToken {
    bool alive = true;
};
using LifeHandle = std::shared_ptr<LifeToken>;

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target), life_(target ? target->Life() : nullptr) {}
    Ref(T& target) : Ref(&target) {}
    template <typename U>
    Ref(const Ref<U>& other) : ptr_(other.Get()), life_(other.Get() ? other.Life() : nullptr) {}

    T* Get() const { return Alive() ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Alive(); }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    const LifeHandle& Life() const { return life_; }
    void Reset() {
        ptr_ = nullptr;
        life_.reset();
    }

private:
    bool Alive() const { return ptr_ && life_ && life_->alive; }
    T* ptr_ = nullptr;
    LifeHandle life_;
};

}  // namespace engine
