/*
 * Writes the current language's button and nickname texts into whichever targets a screen has set;
 * each Set looks the texts up afresh, so it can be repeated.
 */
#include "game/ui/set_text.hpp"

#include "engine/core/ref.hpp"
#include "engine/ui/text.hpp"
#include "game/ui/languages.hpp"

namespace game {

TextTarget SetText::Label(engine::Text& label) {
    // Holds a Ref, which turns false once the label is destroyed, where a plain reference would
    // dangle.
    return [ref = engine::Ref<engine::Text>(label)](const std::string& text) {
        if (ref) ref->text = text;
    };
}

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
