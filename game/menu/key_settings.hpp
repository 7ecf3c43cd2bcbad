#pragma once
// The keys page of the settings pop-up: one row per action of a fight with the
// keyboard key that drives it. Pressing a row's key button waits for the next
// key; a key another action already uses is refused with a message, anything
// else is bound at once and kept as a preference. Reset brings the defaults
// back. Its look is assets/ui/settings_keys.json.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {
class Object;
class Text;
}  // namespace engine

namespace game {

class KeySettings : public engine::Component {
public:
    static constexpr const char* kObjectName = "Keys";

    // Built hidden inside `parent` (the settings pop-up's shade).
    static KeySettings& Create(engine::RectTransform& parent);

    void Show();
    void Hide();
    bool Shown() const;
    // The row's key button was pressed: the next key goes to its action.
    void Listen(size_t row);
    void ResetDefaults();

    struct Row {
        engine::KeyCode key;
        engine::Ref<engine::Text> action, bound;
    };
    std::vector<Row> rows;
    engine::Ref<engine::Text> title, message, resetLabel;
    engine::Ref<engine::Object> panel;

    void OnDestroy() override;

private:
    void Bind(size_t row, engine::KeyCode physical);
    void SetLabels();
    int listening_ = -1;
};

}  // namespace game
