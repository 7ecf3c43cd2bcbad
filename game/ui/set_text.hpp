#pragma once
// Fills the fixed button and nickname labels of a screen from the current texts,
// when it first becomes active and again after the game server's texts arrive.
#include <functional>
#include <string>

#include "engine/core/component.hpp"

namespace engine {
class Text;
}

namespace game {

// Where a localised text is written: a label's text setter. Empty when the
// screen has no such label.
using TextTarget = std::function<void(const std::string&)>;

class SetText : public engine::Component {
public:
    TextTarget textOk;
    TextTarget textYes;
    TextTarget textNo;
    TextTarget textLogin;
    TextTarget textAccept;
    TextTarget EnterYourNickname;
    TextTarget Help1;
    TextTarget Help2;

    // A target writing into a UI text widget; a label destroyed since is skipped.
    static TextTarget Label(engine::Text& label);

    void Start() override { Set(); }
    void Set();
};

}  // namespace game
