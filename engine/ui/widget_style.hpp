#pragma once
// The default look of the widgets the UI factory builds: pictures, colours and
// the text size, read from assets/ui/widgets.json (built-in values fill gaps).
// Colours are "#rrggbb" or "#rrggbbaa".
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/math.hpp"
#include "engine/core/world.hpp"

namespace engine {

struct WidgetStyleValues {
    int fontSize = 16;
    Color text{0.13f, 0.14f, 0.17f, 1};
    std::string panel = "UI/Panel";
    std::string button = "UI/Button";
    std::string buttonPressed = "UI/ButtonPressed";
    Color buttonColor{0.35f, 0.63f, 0.9f, 1};
    Color buttonText = Color::White();
    std::string box = "UI/Box";
    std::string check = "UI/Check";
    Color checkColor{0.18f, 0.49f, 0.2f, 1};
    std::string track = "UI/Bar";
    Color trackColor{0.79f, 0.81f, 0.85f, 1};
    Color fillColor{0.35f, 0.63f, 0.9f, 1};
    std::string knob = "UI/Knob";
    Color knobColor = Color::White();
    std::string field = "UI/Panel";
    Color fieldColor = Color::White();
    Color placeholderText{0.54f, 0.56f, 0.6f, 1};
    Color caret{0.13f, 0.14f, 0.17f, 1};
    Color listColor{0.93f, 0.94f, 0.96f, 1};
};

class WidgetStyle : public Service {
public:
    explicit WidgetStyle(World& world);
    static const WidgetStyleValues& Of(World& world) { return world.Get<WidgetStyle>().values_; }

private:
    WidgetStyleValues values_;
};

// "#rrggbb" or "#rrggbbaa"; nullopt for anything else.
std::optional<Color> ParseColor(std::string_view text);

}  // namespace engine
