#pragma once
// What a child process left behind: its log and the files it wrote.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace duel::test {

// The last `lines` lines of a text file (a child's log, for a failure message).
std::string TailOfFile(const std::filesystem::path& file, size_t lines = 40);
// A JSON document from a file; nothing when it is missing or not JSON.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& file);

}  // namespace duel::test
