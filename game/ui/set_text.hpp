#pragma once
// Fills the fixed button and nickname labels of a screen from the current texts,
// when it first becomes active and again after the game server's texts arrive.
#include <functional>
#include <string>

#include "engine/core/component.hpp"

namespace game {

// Where a localised text is written: a label's text setter. Empty when the
// screen has no such label. The UI text widget plugs in here.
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

    void Start() override { Set(); }
    void Set();
};

}  // namespace game
