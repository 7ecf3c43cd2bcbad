// The player's config file and --set assignments on top of the built-in
// defaults: whatever they hold, loading gives an error message or settings with
// exactly the defaults' members, each of its default's type.
// Input: the config file's text, then '\0'-separated assignments.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"

namespace {
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool SameType(const nlohmann::json& before, const nlohmann::json& after) {
    if (before.is_number_integer()) return after.is_number_integer();
    if (before.is_number()) return after.is_number();
    return before.type() == after.type();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        auto dir = std::filesystem::temp_directory_path() /
                   ("duel-settings-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "config.json";
    }();
    static const nlohmann::json defaults = *engine::Resources::ReadJson("settings/defaults.json");

    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\0');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input.substr(0, end);
    std::vector<std::string> assignments;
    while (end != std::string_view::npos) {
        size_t next = input.find('\0', end + 1);
        assignments.emplace_back(input.substr(end + 1, next == input.npos ? next : next - end - 1));
        end = next;
    }

    auto result = engine::Settings::Load(file.string(), assignments);
    if (auto* settings = std::get_if<nlohmann::json>(&result)) {
        Check(settings->is_object() && settings->size() == defaults.size());
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            Check(settings->contains(it.key()) && SameType(it.value(), settings->at(it.key())));
    } else {
        Check(!std::get<std::string>(result).empty());
    }
    return 0;
}
