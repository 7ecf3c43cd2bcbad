#pragma once
// Helpers shared by tests.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace engine {
class World;
}

namespace duel::test {

// Runs frames of 1/60 s until `done` holds, with a short real-time pause after
// each so servers in other processes keep up; false once `limit` of real time
// has passed.
bool FramesUntil(engine::World& world, const std::function<bool()>& done,
                 std::chrono::milliseconds limit,
                 std::chrono::microseconds pause = std::chrono::milliseconds(1));

// The current test expects this many callbacks to throw (caught by the frame loop).
void ExpectCaughtExceptions(int count);

// A fresh folder below the system temp folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace duel::test
