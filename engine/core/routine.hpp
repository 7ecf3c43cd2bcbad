#pragma once
// Timed routines as C++20 coroutines. A component starts one with StartCoroutine
// and gets a handle; inside, the routine suspends with
//   co_await Wait(seconds);          // scaled time: frozen while the time scale is 0
//   co_await WaitRealtime(seconds);  // unscaled time
//   co_await NextFrame();
//   co_await EndOfFrame();           // resumes after the frame's late updates
//   co_await WaitUntil(predicate);
//   co_await SomeOtherRoutine();     // runs it as a child and waits for its end
// Routines resume in step 5 of the frame (end-of-frame ones in step 8).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

class Component;

struct RoutineWait {
    enum class Kind { None, Scaled, Realtime, NextFrame, EndOfFrame, Until, Child };
    Kind kind = Kind::None;
    double until = 0;   // Scaled / Realtime: resume when the clock reaches this
    int64_t frame = 0;  // the frame in which the routine suspended
    std::function<bool()> predicate;
    uint64_t child = 0;  // Child: the id of the routine being awaited
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle Release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

    // Awaiting a routine runs it as a child of the awaiting one.
    struct ChildAwaiter {
        Handle child;
        uint64_t childId = 0;
        bool await_ready() noexcept;
        void await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

private:
    Handle handle_;
};

// A handle to a started routine; it stays valid (and reports not running) after
// the routine ends.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : id_(id) {}
    uint64_t Id() const { return id_; }
    // True while the routine exists in the calling thread's world.
    bool Running() const;
    explicit operator bool() const { return Running(); }
    void Reset() { id_ = 0; }

private:
    uint64_t id_ = 0;
};

namespace detail {
struct SimpleAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};
}  // namespace detail

detail::SimpleAwaiter Wait(float seconds);
detail::SimpleAwaiter WaitRealtime(float seconds);
detail::SimpleAwaiter NextFrame();
detail::SimpleAwaiter EndOfFrame();

namespace detail {
detail::SimpleAwaiter Until(std::function<bool()> predicate);
}  // namespace detail

// GCC 12 destroys a function object made inside a co_await expression twice
// once the routine resumes, which frees twice whatever its captures own. A
// predicate made in the co_await line may therefore capture only what needs no
// destruction (this, references, numbers, pointers); one that owns something (a
// std::string, a Ref) is named first and passed by name:
//   auto reached = [this, state] { return anim->IsInState(state); };
//   co_await WaitUntil(reached);
template <class F>
concept SafeUntilPredicate =
    std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>;

template <class F>
requires SafeUntilPredicate<F> && std::is_invocable_r_v<bool, F&> detail::SimpleAwaiter WaitUntil(
    F&& predicate) {
    return detail::Until(std::function<bool()>(std::forward<F>(predicate)));
}

}  // namespace engine
