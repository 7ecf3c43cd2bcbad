/*
 * Fills the widget look from a JSON file when the service is constructed; callers then read the
 * finished values through Of. Each key is optional and handled by itself, so a bad entry keeps its
 * built-in value while the others still apply. ParseColor turns colour text into channels from 0
 * to 1.
 */
#include "engine/ui/widget_style.hpp"

#include <charconv>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace engine {

std::optional<Color> ParseColor(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    float channels[4] = {1, 1, 1, 1};
    // Seven characters give three rounds and nine give four, so without an alpha pair that channel
    // stays 1. "#ff8000" becomes 1, 0.502, 0, 1.
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        unsigned value = 0;
        const char* begin = text.data() + 1 + i * 2;
        auto [end, ec] = std::from_chars(begin, begin + 2, value, 16);
        // from_chars succeeds on a partial number: "1g" yields 1 and stops at the g, so the end
        // has to be checked too.
        if (ec != std::errc() || end != begin + 2) return std::nullopt;
        channels[i] = static_cast<float>(value) / 255.f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

WidgetStyle::WidgetStyle(World&) {
    auto doc = Resources::ReadJson("ui/widgets.json");
    if (!doc || !doc->is_object()) return;
    auto picture = [&](const char* key, std::string& out) {
        if (auto it = doc->find(key); it != doc->end() && it->is_string())
            out = it->get<std::string>();
    };
    auto colour = [&](const char* key, Color& out) {
        auto it = doc->find(key);
        if (it == doc->end()) return;
        // A value that is not a string is logged like a malformed colour, while picture skips one
        // silently.
        auto parsed = it->is_string() ? ParseColor(it->get<std::string>()) : std::nullopt;
        if (parsed)
            out = *parsed;
        else
            Log::Warn("ui/widgets.json: \"{}\" is not a colour like \"#rrggbb\"", key);
    };
    WidgetStyleValues& v = values_;
    // A size written as 16.5 or "16" is not a JSON integer and leaves the default.
    if (auto it = doc->find("fontSize"); it != doc->end() && it->is_number_integer())
        v.fontSize = it->get<int>();
    colour("text", v.text);
    picture("panel", v.panel);
    picture("button", v.button);
    picture("buttonPressed", v.buttonPressed);
    colour("buttonColor", v.buttonColor);
    colour("buttonText", v.buttonText);
    picture("box", v.box);
    picture("check", v.check);
    colour("checkColor", v.checkColor);
    picture("track", v.track);
    colour("trackColor", v.trackColor);
    colour("fillColor", v.fillColor);
    picture("knob", v.knob);
    colour("knobColor", v.knobColor);
    picture("field", v.field);
    colour("fieldColor", v.fieldColor);
    colour("placeholderText", v.placeholderText);
    colour("caret", v.caret);
    colour("listColor", v.listColor);
}

}  // namespace engine
