/*
 * Keeps an editable UTF-8 text and mirrors it into a Text component and a placeholder. The event
 * system's selection drives the focus: OnSelect starts an edit, OnText applies typing and keys,
 * and OnDeselect ends it and reports the result. Typed and assigned text both pass through Clean,
 * and ShowText runs before listeners hear of a change. caret_ is a byte offset that must stay on
 * the start of a character or at the end, while CaretPosition and SetCaretPosition count
 * characters.
 */
#include "engine/ui/input_field.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/utf8.hpp"
#include "engine/ui/event_system.hpp"

namespace engine {
namespace {
constexpr double kCaretBlinkSeconds = 0.5;

// The same row of the alignment, at its right end (to keep the end of a long line in view).
TextAnchor RightOf(TextAnchor a) {
    // Relies on the anchors being numbered three to a row, left to right: 3 gives 3 / 3 * 3 + 2 =
    // 5, and 5 stays 5.
    return static_cast<TextAnchor>(static_cast<int>(a) / 3 * 3 + 2);
}
}  // namespace

std::string InputField::Clean(std::string_view text) const {
    std::string valid = utf8::Sanitize(text);
    std::string out;
    out.reserve(valid.size());
    // Going byte by byte is enough, as the bytes of a multi-byte character are all 0x80 or above
    // and match none of the tests below.
    for (char ch : valid) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Dropped so that "\r\n" counts once: "a\r\nb" becomes "a b" in a single-line field.
        if (c == '\r') continue;
        if ((c == '\n' || c == '\t') && !multiLine) {
            out += ' ';
        } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            continue;
        } else {
            out += ch;
        }
    }
    return out;
}

void InputField::SetTextWithoutNotify(std::string_view text) {
    text_ = Clean(text);
    if (characterLimit > 0)
        text_.resize(utf8::ByteOffset(text_, static_cast<size_t>(characterLimit)));
    // The text is valid UTF-8 now, so stepping back over continuation bytes finds a character
    // start.
    caret_ = std::min(caret_, text_.size());
    while (caret_ > 0 && caret_ < text_.size() &&
           (static_cast<unsigned char>(text_[caret_]) & 0xC0) == 0x80)
        --caret_;
    ShowText();
}

void InputField::SetText(std::string_view text) {
    std::string before = text_;
    SetTextWithoutNotify(text);
    // Compared after cleaning and cutting, so listeners are not called when the stored text ends
    // up the same.
    if (text_ != before) Changed();
}

void InputField::Changed() {
    onValueChanged.Invoke(text_);
}

size_t InputField::CaretPosition() const {
    return utf8::Count(std::string_view(text_).substr(0, caret_));
}

void InputField::SetCaretPosition(size_t characters) {
    caret_ = utf8::ByteOffset(text_, characters);
    ShowText();
}

void InputField::Insert(std::string_view raw) {
    std::string text = Clean(raw);
    if (characterLimit > 0) {
        // Counted in characters. The min keeps the unsigned subtraction from wrapping: a limit of
        // 5 with 7 characters present leaves 0, and 10 with 8 leaves 2.
        size_t room = static_cast<size_t>(characterLimit) -
                      std::min(utf8::Count(text_), static_cast<size_t>(characterLimit));
        text.resize(utf8::ByteOffset(text, room));
    }
    if (text.empty()) return;
    text_.insert(caret_, text);
    caret_ += text.size();
    ShowText();
    Changed();
}

void InputField::ActivateInputField() {
    EventSystem::Of(object().world()).SetSelected(&object());
}

void InputField::DeactivateInputField() {
    EventSystem& events = EventSystem::Of(object().world());
    if (events.Selected() == &object()) events.SetSelected(nullptr);
}

void InputField::OnSelect() {
    // The element stays selected but unfocused, so OnDeselect will then report no end of edit.
    if (!IsInteractable()) return;
    focused_ = true;
    caret_ = text_.size();
    ShowText();
}

void InputField::OnDeselect() {
    if (!focused_) return;
    focused_ = false;
    ShowText();
    onEndEdit.Invoke(text_);
}

void InputField::OnText(const TextEvent& event) {
    if (event.kind != TextEvent::Kind::Key) {
        Insert(event.text);
        return;
    }
    switch (event.key) {
        case EditKey::Backspace:
            if (caret_ > 0) {
                // Removes a whole character, which may be several bytes.
                size_t from = utf8::Prev(text_, caret_);
                text_.erase(from, caret_ - from);
                caret_ = from;
                ShowText();
                Changed();
            }
            break;
        case EditKey::Delete:
            if (caret_ < text_.size()) {
                text_.erase(caret_, utf8::Next(text_, caret_) - caret_);
                ShowText();
                Changed();
            }
            break;
        case EditKey::Left:
            caret_ = utf8::Prev(text_, caret_);
            break;
        case EditKey::Right:
            caret_ = utf8::Next(text_, caret_);
            break;
        case EditKey::Home:
            caret_ = 0;
            break;
        case EditKey::End:
            caret_ = text_.size();
            break;
        case EditKey::Return:
            if (multiLine) {
                Insert("\n");
                break;
            }
            [[fallthrough]];
        case EditKey::Escape:
            // Return in a single-line field ends the edit just as Escape does, and both keep the
            // text.
            DeactivateInputField();
            break;
    }
    // Needed for the keys that only move the caret.
    ShowText();
}

void InputField::LateUpdate() {
    Selectable::LateUpdate();
    // Repeated each frame so that the caret blinks without any input.
    ShowText();
}

void InputField::ShowText() {
    Text* shown = textComponent.Get();
    if (shown) {
        // Remembered once, before this method first changes it. Read later, the right-aligned
        // overflow look could be taken for the base.
        if (!baseAlignmentKnown_) {
            baseAlignment_ = shown->alignment;
            baseAlignmentKnown_ = true;
        }
        shown->text = text_;
        bool blinkOn =
            std::fmod(object().world().UnscaledNow(), 2 * kCaretBlinkSeconds) < kCaretBlinkSeconds;
        // Shown for the first half of each second: on at 3.2, off at 3.7.
        shown->caret = focused_ && blinkOn ? caret_ : std::string::npos;
        // A single line longer than the field shows its end, where typing happens.
        bool overflows = !multiLine && shown->PreferredWidth() > shown->rect().Size().x;
        // Moving the caret back from the end restores the base alignment.
        shown->alignment =
            overflows && caret_ == text_.size() ? RightOf(baseAlignment_) : baseAlignment_;
    }
    if (Text* hint = placeholder.Get()) hint->SetEnabled(text_.empty());
}

}  // namespace engine
