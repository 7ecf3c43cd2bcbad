// Stored preferences read back whatever a file holds: a readable file gives
// its values, anything else is moved aside and the store starts empty.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.hpp"
#include "engine/prefs/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        auto d = std::filesystem::temp_directory_path() /
                 ("duel-prefs-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto file = dir / "prefs.json";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    engine::PrefsStore store(file);
    (void)store.GetInt("CurrentLanguage");
    (void)store.GetFloat("Music");
    (void)store.GetString("Country");
    store.SetInt("Tutorial", 1);
    store.Save();
    engine::PrefsStore again(file);
    if (again.GetInt("Tutorial") != 1) __builtin_trap();  // a save must always read back
    return 0;
}
