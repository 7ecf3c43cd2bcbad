#pragma once
// The components of one fighter find each other when created; one of them missing
// is a wiring fault of the fighter's template, never a state to play on. A method
// that needs a sibling says so with DUEL_CHECK, which reports the fault with the
// object's name and leaves the method:
//
//   DUEL_CHECK(ctl);         // in a void method
//   DUEL_CHECK(box2d, true); // in one that returns a value
//   DUEL_CHECK_ROUTINE(anim); // in a timed routine, which it ends
//
// A sibling that may be missing in a working fighter keeps a plain check, with
// the reason written where the reference is declared.
#include <atomic>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace game {

// Missing siblings reported since the process started (all threads); the tests
// fail on any.
inline std::atomic<int> missingSiblings{0};

inline void ReportMissingSibling(const engine::Object& object, std::string_view sibling,
                                 std::string_view method) {
    ++missingSiblings;
    engine::Log::Error("wiring: '{}' has no {} for {}", object.name, sibling, method);
}

}  // namespace game

#define DUEL_CHECK(sibling, ...)                                        \
    do {                                                                \
        if (!(sibling)) {                                               \
            ::game::ReportMissingSibling(object(), #sibling, __func__); \
            return __VA_ARGS__;                                         \
        }                                                               \
    } while (false)

#define DUEL_CHECK_ROUTINE(sibling)                                     \
    do {                                                                \
        if (!(sibling)) {                                               \
            ::game::ReportMissingSibling(object(), #sibling, __func__); \
            co_return;                                                  \
        }                                                               \
    } while (false)
