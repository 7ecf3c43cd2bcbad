#pragma once
// Authored data files read by path below the assets folder ("Characters/Shadow.json").
// Paths are relative and may not climb out of the folder.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class Resources {
public:
    // The assets folder: --assets, else $DUEL_ASSETS, else the source tree's assets/.
    static std::filesystem::path Root();
    static void SetRoot(std::filesystem::path root);

    // Full path of an asset, or nullopt when `relative` is absolute or leaves the folder.
    static std::optional<std::filesystem::path> Resolve(const std::string& relative);
    static bool Exists(const std::string& relative);
    static std::optional<std::string> ReadText(const std::string& relative);
    // Parsed JSON (comments allowed); nullopt and one log line when missing or malformed.
    static std::optional<nlohmann::json> ReadJson(const std::string& relative);
};

// Writes a whole file atomically: a temporary file beside it, flushed, then renamed,
// so a crash never leaves half a file. Creates missing parent folders.
bool WriteFileAtomic(const std::filesystem::path& path, const std::string& contents);
// The temporary file WriteFileAtomic writes beside `path`; one left by a killed
// write holds nothing the target lacks and can be removed.
std::filesystem::path AtomicWriteTemporary(const std::filesystem::path& path);
std::optional<std::string> ReadFile(const std::filesystem::path& path);

}  // namespace engine
