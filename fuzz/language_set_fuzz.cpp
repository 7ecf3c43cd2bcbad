// A language text set from the game server replaces the local texts; whatever
// arrives, the client keeps a usable set of texts and formats them safely.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/set_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::World* world = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        return new engine::World();
    }();
    (void)world;
    auto& st = engine::World::Current().CreateObject("texts")->AddComponent<game::SetText>();
    std::string text(reinterpret_cast<const char*>(data), size);
    game::Languages::GetLanguage::LanguagePasre(text, st);
    for (const auto& section : game::Languages::Keys())
        for (const auto& key : section.keys) {
            auto value = game::Languages::Current::GetValue(section.section, key);
            if (value) (void)game::Languages::Format(*value, "a", 1, 2.5);
        }
    engine::Object::Destroy(&st.object());
    engine::World::Current().Frame(1.f / 60);
    return 0;
}
