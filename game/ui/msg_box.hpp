#pragma once
// The modal message box: a text with one OK button or a Yes/No pair, and a
// callback run when the player answers. All of its state is class-wide, so any
// code can show it without holding a reference; the box itself is a persistent
// object of the client's world, built on first use.
//
// Lifecycle: hidden (scale zero) → Show → showing → OK / Yes / No / Close →
// hide animation (isShowing still true, callback already run) → HideUI → hidden.
// A Show while a box is up replaces its text, buttons and the callback of that
// kind; nothing queues.
//
// Keyboard: Enter answers OK or Yes, Escape answers No.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Button;
class CanvasGroup;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

class SetText;

enum class MsgboxButtons : int32_t { OkInfo = 0, OkError = 1, YesOrNo = 2 };

// The box's show and hide animation, in the two states "Show_UI_Msgbox" and
// "Hide_UI_Msgbox". The sprite animator does not drive UI elements, so this is
// a timed routine that scales the box up from zero and fades it in (and back),
// on unscaled time so that it runs while a frozen game holds the time scale at 0.
// The end of the hide hands off to `onHidden`, as a clip event would.
class MsgBoxAnimation : public engine::Component {
public:
    static constexpr std::string_view kShowState = "Show_UI_Msgbox";
    static constexpr std::string_view kHideState = "Hide_UI_Msgbox";

    float showSeconds = 0.22f;
    float hideSeconds = 0.16f;
    std::function<void()> onHidden;

    // Plays a state from wherever the box is now, so a show interrupting a hide
    // grows from the size it had. Does nothing while disabled or for an unknown state.
    void Play(std::string_view state);
    // The state last played; empty before the first.
    const std::string& CurrentState() const { return state_; }
    bool IsPlaying() const { return routine_.Running(); }

private:
    engine::Routine Animate(float target, float seconds);
    void Apply();

    std::string state_;
    float progress_ = 0;  // 0 hidden, 1 fully shown
    engine::RoutineHandle routine_;
};

class MsgBox : public engine::Component {
public:
    using OkCallback = std::function<void()>;
    using YesNoCallback = std::function<void(bool isYes)>;

    // Names of the box's parts, as its builder makes them and Awake finds them.
    static constexpr const char* kBackgroundName = "MsgBox BG";
    static constexpr const char* kOkName = "Bt OK";
    static constexpr const char* kYesName = "Bt Yes";
    static constexpr const char* kNoName = "Bt No";
    static constexpr const char* kTextName = "Text";

    // The OK button's normal and pressed pictures for the two looks, and the
    // tint each look gives it (the information and error looks share pictures).
    std::string Info, Error, InfoPressed, ErrorPressed;
    engine::Color InfoColor = engine::Color::White();
    engine::Color ErrorColor = engine::Color::White();

    // Class-wide state; one client runs on one thread.
    static inline thread_local engine::Ref<engine::Button> btOk, btYes, btNo;
    static inline thread_local engine::Ref<engine::Text> textUI;
    static inline thread_local engine::Ref<MsgBoxAnimation> anim;
    static inline thread_local engine::Ref<engine::Object> MsgboxBG;
    static inline thread_local OkCallback CallBackOk;
    static inline thread_local YesNoCallback CallbackYesOrNo;
    // True from a Show until the hide animation has ended.
    static inline thread_local bool isShowing = false;

    // Builds the box in `world` (a persistent canvas over every screen, with the
    // dimming "MsgBox BG" unless `dimBackground` is false) and returns it.
    // Show builds the default box on first use.
    static MsgBox& Create(engine::World& world, bool dimBackground = true);
    // The box of the calling thread's world, built when there is none.
    static MsgBox& Instance();

    // The Yes/No form; `bt` is not looked at.
    static void Show(const std::string& text, MsgboxButtons bt, YesNoCallback Callback);
    // The OK form: the information look for OkInfo, the error look for any other
    // value. An empty callback is allowed.
    static void Show(const std::string& text, MsgboxButtons bt, OkCallback Callback);
    // Shows the box with the callback its slot holds now (normally none); an
    // unknown `bt` does nothing.
    static void Show(const std::string& text, MsgboxButtons bt);
    // Replaces the text of an open box (a count-down) and nothing else.
    static void SetNewText(const std::string& text);
    // The OK answer, also used by code to close the box.
    static void Close();
    static void OnBtOkClick() { Close(); }
    static void OnBtYesOrNoClick(bool isYes);
    // The end of the hide animation.
    static void HideUI();

    void Awake() override;
    void Update() override;

private:
    static void AnimShow();
    static void PlayHide();
    static void SetOkLook(MsgboxButtons bt);
    static void ShowButtons(bool ok);
    // Copies of the four pictures and two tints of the box last created.
    static inline thread_local std::string sInfo, sError, sInfoPressed, sErrorPressed;
    static inline thread_local engine::Color sInfoColor, sErrorColor;
    static inline thread_local engine::Ref<SetText> labels;
    static inline thread_local engine::Ref<MsgBox> box;
    // The frame of the last Show: a key pressed in that frame opened the box, so
    // it does not answer it too.
    static inline thread_local int64_t shownFrame = -1;
};

}  // namespace game
