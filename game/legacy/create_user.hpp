#pragma once
// The older web client's nickname panel: the player types a nickname and
// presses Create. A name against the nickname rule is refused here, with the
// rule it breaks shown under the field, and nothing is sent.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class InputField;
class Text;
}  // namespace engine

namespace game {

class CreateUser : public engine::Component {
public:
    engine::Ref<engine::InputField> label;  // the nickname typed
    engine::Ref<engine::Text> problem;
    // Sends an accepted nickname (the legacy connection's CreateUser post).
    std::function<void(const std::string& nickname)> onAccepted;

    // The panel's button.
    void Create();
    void ShowProblem(const std::string& text);
};

}  // namespace game
