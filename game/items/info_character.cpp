#include "game/items/info_character.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/server/icon_ranks.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using Texts = Languages::Current;

void Show(engine::Text* text, const std::string& label, int value) {
    if (text) text->text = Languages::Format("{0}: {1}", label, value);
}

}  // namespace

void InfoCharacter::Awake() {
    instance = this;
}

void InfoCharacter::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void InfoCharacter::OnEnable() {
    if (TextInformation) TextInformation->text = Texts::UI::Information();
}

engine::Object* InfoCharacter::Panel() const {
    return transform().ChildCount() > 0 ? &transform().GetChild(0)->object() : nullptr;
}

void InfoCharacter::OnSetup(Characters Char, int level, int charLevel, int hp) {
    character = Char;
    Level = level;
    CharLevel = charLevel;
    HP = hp;
    if (TextName) TextName->text = Char == Characters::Shadow ? "Shadow" : "Sword Master";
    if (Icon && drawCharacter) {
        // The menu draws a character at its own size; here it keeps to the
        // panel's box, or its feet would cover the name below it.
        engine::Vec2 box = Icon->rect().SizeDelta();
        drawCharacter(*Icon, std::string(CharacterName(Char)), CharLevel);
        Icon->rect().SetSizeDelta(box);
    }
    Show(TextLevel.Get(), Texts::UI::Level(), Level);
    Show(TextCharLevel.Get(), Texts::UI::CharacterLevel(), CharLevel);
    Show(TextHP.Get(), Texts::UI::HP(), HP);
    if (infoStone) infoStone->SetActive(false);
    if (engine::Object* panel = Panel()) {
        panel->SetActive(true);
        if (panel->ActiveInHierarchy()) StartCoroutine(ShowRankNextFrame());
    }
}

void InfoCharacter::OnReload() {
    OnSetup(character, Level, CharLevel, HP);
}

// The badge names its rank when it first becomes active, a frame after the panel.
engine::Routine InfoCharacter::ShowRankNextFrame() {
    co_await engine::NextFrame();
    if (TextRank && rank)
        TextRank->text = Languages::Format("{0}: {1}", Texts::UI::Ranking(), rank->NameOfRank);
}

}  // namespace game
