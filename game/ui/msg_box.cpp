/*
 * Builds the message box in a world, shows it in one of two forms and runs the callback that
 * belongs to the answer. Create assembles the widgets inside a batch and sets their look, and
 * Awake then finds the parts by name and stores them class-wide, which lets the static methods
 * work without an instance. A Show that carries a callback fills that form's slot and ends in
 * AnimShow. A click or key goes through PlayHide and RunOnce, and the end of the shrinking
 * animation calls HideUI, which clears isShowing.
 */
#include "game/ui/msg_box.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/widget_style.hpp"
#include "game/ui/set_text.hpp"

namespace game {
namespace {
using engine::Color;
using engine::Vec2;

// The box's look and timing, from assets/ui/msgbox.json; these values fill gaps.
struct Look {
    int sortingOrder = 1000;
    Color background{0.02f, 0.03f, 0.06f, 0.65f};
    std::string panel = "UI/Panel";
    Color panelColor{0.95f, 0.96f, 0.98f, 1};
    Vec2 panelSize{440, 220};
    int fontSize = 19;
    Color textColor{0.13f, 0.14f, 0.17f, 1};
    Vec2 textSize{392, 118};
    Vec2 textPosition{0, 32};
    Vec2 buttonSize{140, 44};
    float buttonY = -66;
    // Distance between the centres of Yes and No: 170 with buttons 140 wide leaves a gap of 30.
    float pairSpacing = 170;
    int buttonFontSize = 18;
    std::string info = "UI/Button", infoPressed = "UI/ButtonPressed";
    std::string error = "UI/Button", errorPressed = "UI/ButtonPressed";
    Color infoColor{0.35f, 0.63f, 0.9f, 1};
    Color errorColor{0.85f, 0.33f, 0.31f, 1};
    Color yesColor{0.31f, 0.62f, 0.36f, 1};
    Color noColor{0.54f, 0.56f, 0.61f, 1};
    float showSeconds = 0.22f;
    float hideSeconds = 0.16f;
};

constexpr const char* kLookFile = "ui/msgbox.json";

// Each member is taken on its own: a missing one silently keeps its default, one of the wrong kind
// keeps it with a warning, and the rest of the file still counts.
Look ReadLook() {
    Look look;
    auto doc = engine::Resources::ReadJson(kLookFile);
    if (!doc || !doc->is_object()) return look;
    auto member = [&](const char* key) -> const nlohmann::json* {
        auto it = doc->find(key);
        return it == doc->end() ? nullptr : &*it;
    };
    auto bad = [](const char* key, const char* what) {
        engine::Log::Warn("{}: \"{}\" is not {}", kLookFile, key, what);
    };
    auto text = [&](const char* key, std::string& out) {
        if (auto* v = member(key)) v->is_string() ? void(out = *v) : bad(key, "a text");
    };
    // Serves int and float members alike; a fraction given for an int, such as 19.7 for fontSize,
    // is cut to 19.
    auto number = [&](const char* key, auto& out) {
        if (auto* v = member(key)) v->is_number() ? void(out = *v) : bad(key, "a number");
    };
    auto colour = [&](const char* key, Color& out) {
        auto* v = member(key);
        if (!v) return;
        auto parsed = v->is_string() ? engine::ParseColor(v->get<std::string>()) : std::nullopt;
        parsed ? void(out = *parsed) : bad(key, "a colour like \"#rrggbb\"");
    };
    auto size = [&](const char* key, Vec2& out) {
        auto* v = member(key);
        if (!v) return;
        if (v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number())
            out = {(*v)[0].get<float>(), (*v)[1].get<float>()};
        else
            bad(key, "a pair of numbers");
    };
    number("sortingOrder", look.sortingOrder);
    colour("background", look.background);
    text("panel", look.panel);
    colour("panelColor", look.panelColor);
    size("panelSize", look.panelSize);
    number("fontSize", look.fontSize);
    colour("textColor", look.textColor);
    size("textSize", look.textSize);
    size("textPosition", look.textPosition);
    size("buttonSize", look.buttonSize);
    number("buttonY", look.buttonY);
    number("pairSpacing", look.pairSpacing);
    number("buttonFontSize", look.buttonFontSize);
    text("info", look.info);
    text("infoPressed", look.infoPressed);
    text("error", look.error);
    text("errorPressed", look.errorPressed);
    colour("infoColor", look.infoColor);
    colour("errorColor", look.errorColor);
    colour("yesColor", look.yesColor);
    colour("noColor", look.noColor);
    number("showSeconds", look.showSeconds);
    number("hideSeconds", look.hideSeconds);
    return look;
}

// Dereferences each step unchecked, so it may be used only on a button that has a child named
// kTextName carrying a Text.
engine::Text& LabelOf(engine::Button& button) {
    return *button.transform().Find(MsgBox::kTextName)->object().GetComponent<engine::Text>();
}

engine::Button& MakeButton(engine::RectTransform& parent, const char* name, float x,
                           const Look& look, Color color) {
    engine::Button& button =
        engine::ui::CreateButton(parent, name, "", {x, look.buttonY}, look.buttonSize);
    button.targetGraphic->color = color;
    LabelOf(button).fontSize = look.buttonFontSize;
    return button;
}

// Out of the slot before it runs: a callback that opens the next box fills the
// slot again, and that new callback must survive this one's end.
template <typename Callback, typename... Args>
void RunOnce(Callback& slot, Args... args) {
    if (!slot) return;
    Callback callback = std::exchange(slot, nullptr);
    callback(args...);
}

// Fast at first, then slowing: 0 gives 0, 0.5 gives 1 - 0.125 = 0.875, and 1 gives 1, so both ends
// are exact.
float EaseOutCubic(float t) {
    float u = 1 - t;
    return 1 - u * u * u;
}
}  // namespace

// --- animation

void MsgBoxAnimation::Play(std::string_view state) {
    if (!IsActiveAndEnabled()) return;
    bool show = state == kShowState;
    if (!show && state != kHideState) {
        engine::Log::Warn("message box animation has no state '{}'", state);
        return;
    }
    state_ = std::string(state);
    // The old routine must stop first, or a show and a hide would pull progress_ in opposite
    // directions. The durations are for the full way: a show that interrupts a hide at 0.5 needs
    // only half of showSeconds.
    StopCoroutine(routine_);
    routine_ = StartCoroutine(show ? Animate(1, showSeconds) : Animate(0, hideSeconds));
}

engine::Routine MsgBoxAnimation::Animate(float target, float seconds) {
    Apply();
    // The exact comparison relies on MoveTowards stopping on the target without overshooting. At
    // 60 frames a second and 0.22 seconds a step is about 0.076, so a full show takes 14 frames; a
    // duration of zero or less gives a step of 1 and finishes in one.
    while (progress_ != target) {
        co_await engine::NextFrame();
        float step = seconds > 0 ? object().world().UnscaledDeltaTime() / seconds : 1;
        progress_ = engine::mathf::MoveTowards(progress_, target, step);
        Apply();
    }
    // Called last, since HideUI disables the component this routine belongs to.
    if (target == 0 && onHidden) onHidden();
}

void MsgBoxAnimation::Apply() {
    float scale = EaseOutCubic(progress_);
    transform().SetLocalScale({scale, scale, 1});
    if (auto* group = object().GetComponent<engine::CanvasGroup>()) {
        group->alpha = progress_;
        group->blocksRaycasts = progress_ > 0;
    }
}

// --- building

MsgBox& MsgBox::Create(engine::World& world, bool dimBackground) {
    using namespace engine;
    Look look = ReadLook();
    world.BeginBatch();  // the box finds its parts once they all exist
    Canvas& canvas = Canvas::Create(world, "MsgBox Canvas");
    canvas.sortingOrder = look.sortingOrder;
    RectTransform& root = canvas.rect();
    if (dimBackground) {
        Image& dim = ui::CreateImage(root, kBackgroundName, "", {0, 0}, {0, 0});
        ui::Stretch(dim.rect());
        dim.color = look.background;
        dim.SetEnabled(false);
    }
    Image& panel = ui::CreateImage(root, "MsgBox", look.panel, {0, 0}, look.panelSize);
    panel.type = Image::Type::Sliced;
    panel.color = look.panelColor;
    RectTransform& body = panel.rect();
    // Matches progress_ 0 in the animation, so the box is invisible until its first show.
    body.transform().SetLocalScale({0, 0, 1});
    Text& text =
        ui::CreateText(body, kTextName, "", look.textPosition, look.textSize, look.fontSize);
    text.color = look.textColor;
    text.alignment = TextAnchor::MiddleCenter;
    text.raycastTarget = false;
    Button& ok = MakeButton(body, kOkName, 0, look, look.infoColor);
    Button& yes = MakeButton(body, kYesName, -look.pairSpacing / 2, look, look.yesColor);
    Button& no = MakeButton(body, kNoName, look.pairSpacing / 2, look, look.noColor);

    // The animation parts sit on the panel and not on the canvas, so the scale and the fade affect
    // the panel with its text and buttons but leave the dimming image alone.
    Object& o = body.object();
    auto& group = o.AddComponent<CanvasGroup>();
    group.alpha = 0;
    group.blocksRaycasts = false;
    auto& animation = o.AddComponent<MsgBoxAnimation>();
    animation.showSeconds = look.showSeconds;
    animation.hideSeconds = look.hideSeconds;
    animation.onHidden = &MsgBox::HideUI;
    auto& buttonLabels = o.AddComponent<SetText>();
    buttonLabels.textOk = SetText::Label(LabelOf(ok));
    buttonLabels.textYes = SetText::Label(LabelOf(yes));
    buttonLabels.textNo = SetText::Label(LabelOf(no));
    MsgBox& msgBox = o.AddComponent<MsgBox>();
    // Must be set before EndBatch: Awake copies these six into the class-wide fields that
    // SetOkLook reads, and later changes to them are not seen.
    msgBox.Info = look.info;
    msgBox.InfoPressed = look.infoPressed;
    msgBox.Error = look.error;
    msgBox.ErrorPressed = look.errorPressed;
    msgBox.InfoColor = look.infoColor;
    msgBox.ErrorColor = look.errorColor;
    canvas.object().DontDestroyOnLoad();
    world.EndBatch();
    return msgBox;
}

MsgBox& MsgBox::Instance() {
    // A box left by another world on this thread is not reused; a new one is built and its Awake
    // takes over the class-wide references.
    if (MsgBox* existing = box.Get();
        existing && &existing->object().world() == &engine::World::Current())
        return *existing;
    return Create(engine::World::Current());
}

void MsgBox::Awake() {
    using engine::Button;
    // A new box starts empty: callbacks left by an earlier box would refer to
    // screens that are gone.
    isShowing = false;
    CallBackOk = nullptr;
    CallbackYesOrNo = nullptr;
    box = this;
    auto button = [this](const char* name) -> Button* {
        engine::Transform* child = transform().Find(name);
        return child ? child->object().GetComponent<Button>() : nullptr;
    };
    btOk = button(kOkName);
    btYes = button(kYesName);
    btNo = button(kNoName);
    engine::Transform* label = transform().Find(kTextName);
    textUI = label ? label->object().GetComponent<engine::Text>() : nullptr;
    anim = object().GetComponent<MsgBoxAnimation>();
    labels = object().GetComponent<SetText>();
    // Searched in the whole world because the dimming image is a sibling of the panel, not its
    // child. It may be absent, as when the box was created without dimming.
    MsgboxBG = object().world().Find(kBackgroundName);
    sInfo = Info;
    sError = Error;
    sInfoPressed = InfoPressed;
    sErrorPressed = ErrorPressed;
    sInfoColor = InfoColor;
    sErrorColor = ErrorColor;
    if (btOk) btOk->onClick.AddListener([] { OnBtOkClick(); });
    if (btYes) btYes->onClick.AddListener([] { OnBtYesOrNoClick(true); });
    if (btNo) btNo->onClick.AddListener([] { OnBtYesOrNoClick(false); });
}

void MsgBox::Update() {
    // Keys count only in the show state, so Enter pressed during the hide animation does not
    // answer again even though isShowing is still true.
    if (!isShowing || !anim || anim->CurrentState() != MsgBoxAnimation::kShowState) return;
    if (object().world().FrameCount() <= shownFrame) return;
    bool okForm = btOk && btOk->object().ActiveSelf();
    if (engine::Input::GetKeyDown(engine::KeyCode::Return)) {
        okForm ? OnBtOkClick() : OnBtYesOrNoClick(true);
    } else if (!okForm && engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        OnBtYesOrNoClick(false);
    }
}

// --- showing and answering

void MsgBox::Show(const std::string& text, MsgboxButtons, YesNoCallback Callback) {
    // Comes first because building a box runs Awake, which would clear isShowing and the callback
    // slot if they had been set already.
    Instance();
    isShowing = true;
    ShowButtons(false);
    SetNewText(text);
    CallbackYesOrNo = std::move(Callback);
    AnimShow();
}

void MsgBox::Show(const std::string& text, MsgboxButtons bt, OkCallback Callback) {
    Instance();
    isShowing = true;
    SetNewText(text);
    CallBackOk = std::move(Callback);
    ShowButtons(true);
    SetOkLook(bt);
    AnimShow();
}

void MsgBox::Show(const std::string& text, MsgboxButtons bt) {
    Instance();  // a box built now starts with empty slots
    switch (bt) {
        case MsgboxButtons::OkInfo:
        case MsgboxButtons::OkError:
            // The slot is copied, because the overload moves its argument back into that same
            // slot. The explicit type also selects the overload.
            Show(text, bt, OkCallback(CallBackOk));
            return;
        case MsgboxButtons::YesOrNo:
            Show(text, bt, YesNoCallback(CallbackYesOrNo));
            return;
    }
}

void MsgBox::SetNewText(const std::string& text) {
    // Does not build a box, so before the first one exists the call has no effect.
    if (textUI) textUI->text = text;
}

void MsgBox::Close() {
    // The hide starts before the callback runs. If the callback shows another box, its show then
    // replaces the hide; in the other order the hide would close the box just opened. A second
    // click while the box shrinks finds the slot empty.
    PlayHide();
    RunOnce(CallBackOk);
}

void MsgBox::OnBtYesOrNoClick(bool isYes) {
    PlayHide();
    RunOnce(CallbackYesOrNo, isYes);
}

void MsgBox::HideUI() {
    if (MsgboxBG)
        if (auto* image = MsgboxBG->GetComponent<engine::Image>()) image->SetEnabled(false);
    isShowing = false;
    if (anim) {
        anim->transform().SetLocalScale({0, 0, 1});
        anim->SetEnabled(false);
    }
}

void MsgBox::AnimShow() {
    shownFrame = engine::World::Current().FrameCount();
    // Read on every show, so a language change shows on the next box.
    if (labels) labels->Set();
    if (MsgboxBG)
        if (auto* image = MsgboxBG->GetComponent<engine::Image>()) image->SetEnabled(true);
    if (anim) {
        // HideUI left the animation disabled and Play ignores a disabled one, so it has to be
        // enabled first.
        anim->SetEnabled(true);
        anim->Play(MsgBoxAnimation::kShowState);
    }
}

void MsgBox::PlayHide() {
    if (anim) anim->Play(MsgBoxAnimation::kHideState);
}

void MsgBox::SetOkLook(MsgboxButtons bt) {
    if (!btOk) return;
    bool info = bt == MsgboxButtons::OkInfo;
    if (engine::Image* image = btOk->targetGraphic.Get()) {
        image->sprite = info ? sInfo : sError;
        image->color = info ? sInfoColor : sErrorColor;
    }
    btOk->pressedSprite = info ? sInfoPressed : sErrorPressed;
}

void MsgBox::ShowButtons(bool ok) {
    // The two forms exclude each other; Update reads the OK button's active flag to decide what
    // Enter and Escape mean.
    if (btOk) btOk->object().SetActive(ok);
    if (btYes) btYes->object().SetActive(!ok);
    if (btNo) btNo->object().SetActive(!ok);
}

}  // namespace game
