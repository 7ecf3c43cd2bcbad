#include "game/ui/set_text.hpp"

#include "game/ui/languages.hpp"

namespace game {

void SetText::Set() {
    using Texts = Languages::Current;
    auto fill = [](const TextTarget& label, std::string (*text)()) {
        if (label) label(text());
    };
    fill(textOk, &Texts::Buttons::Ok);
    fill(textYes, &Texts::Buttons::Yes);
    fill(textNo, &Texts::Buttons::No);
    fill(textLogin, &Texts::Buttons::Login);
    fill(textAccept, &Texts::Buttons::Accept);
    fill(Help1, &Texts::CreateNickname::help1);
    fill(Help2, &Texts::CreateNickname::help2);
    fill(EnterYourNickname, &Texts::CreateNickname::Enteryournickname);
}

}  // namespace game
