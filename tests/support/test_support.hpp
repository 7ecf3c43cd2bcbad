#pragma once
// Helpers shared by tests.
#include <filesystem>
#include <string>

namespace duel::test {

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
