/*
 * Gives tests scratch folders tied to an object's lifetime and a fixed-step frame loop bounded by
 * real time.
 */
#include "tests/support/test_support.hpp"

#include <unistd.h>
#include <atomic>
#include <random>
#include <thread>

#include "engine/core/world.hpp"

namespace duel::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("duel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool FramesUntil(engine::World& world, const std::function<bool()>& done,
                 std::chrono::milliseconds limit, std::chrono::microseconds pause) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Testing done before the deadline lets a condition met in the last frame count even past the
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        world.Frame(1.f / 60);
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace duel::test
