#pragma once
// Reading look-and-layout files (assets/ui/...): a member that is missing or of
// the wrong kind gives the fallback, so a designer's typo never breaks a screen.
#include <nlohmann/json.hpp>

#include "engine/core/math.hpp"
#include "engine/ui/widget_style.hpp"

namespace game::layout {

inline engine::Vec2 ReadVec2(const nlohmann::json& doc, const char* key, engine::Vec2 fallback) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
        return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

inline float ReadFloat(const nlohmann::json& doc, const char* key, float fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<float>() : fallback;
}

inline engine::Color ReadColor(const nlohmann::json& doc, const char* key, engine::Color fallback) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return fallback;
    // A malformed colour text reads as white, like the game-server colour fields.
    return engine::ParseColor(it->get<std::string>()).value_or(engine::Color::White());
}

// A part's place and size, written [x, y, width, height].
struct Box {
    engine::Vec2 position, size;
};
inline Box ReadBox(const nlohmann::json& doc, const char* key, Box fallback) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array() || it->size() != 4) return fallback;
    for (const auto& v : *it)
        if (!v.is_number()) return fallback;
    return {{(*it)[0].get<float>(), (*it)[1].get<float>()},
            {(*it)[2].get<float>(), (*it)[3].get<float>()}};
}

inline const nlohmann::json& Section(const nlohmann::json& doc, const char* key) {
    static const nlohmann::json kEmpty = nlohmann::json::object();
    auto it = doc.find(key);
    return it != doc.end() && it->is_object() ? *it : kEmpty;
}

}  // namespace game::layout
