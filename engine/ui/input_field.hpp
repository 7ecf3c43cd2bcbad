#pragma once
// A text entry field: a press gives it the focus; typed and pasted text goes in
// at the caret, editing keys move the caret or delete, Return (single line) or
// Escape ends the editing. Its text shows in `textComponent`, the placeholder
// while the text is empty. Text from outside (typed, pasted, set by code) is
// kept valid UTF-8; a single-line field turns line breaks and tabs into spaces
// and drops other control characters.
#include <string>

#include "engine/core/ref.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine {

class InputField : public Selectable, public SelectHandler {
public:
    Ref<Text> textComponent;
    Ref<Text> placeholder;
    int characterLimit = 0;  // 0: none
    bool multiLine = false;
    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&> onEndEdit;

    const std::string& GetText() const { return text_; }
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);

    bool IsFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();
    // Caret position in characters from the start.
    size_t CaretPosition() const;
    void SetCaretPosition(size_t characters);
    // Inserts at the caret, as typing or pasting does.
    void Insert(std::string_view text);

    void LateUpdate() override;
    void OnSelect() override;
    void OnDeselect() override;
    bool WantsText() const override { return focused_ && IsInteractable(); }
    void OnText(const TextEvent& event) override;

private:
    std::string Clean(std::string_view text) const;
    void Changed();
    void ShowText();

    std::string text_;
    size_t caret_ = 0;  // byte offset, always on a character boundary
    bool focused_ = false;
    bool baseAlignmentKnown_ = false;
    TextAnchor baseAlignment_ = TextAnchor::MiddleLeft;
};

}  // namespace engine
