/*
 * Runs a guided match as a chain of numbered tips and exercises. OnShowTip shows a text and raises
 * Index; the window's OK button calls SetAction, which picks the step for that number. A step
 * starts a coroutine that watches the player and ends in CheckDone, or plays the curtain, whose
 * darkest moment calls LockSceneEvent to set up the exercise. Key locks and the clock reach beyond
 * this object, so OnDestroy gives both back. BuildTutorial makes the screens from a JSON layout
 * and joins the parts by callbacks.
 */
#include "game/match/tutorial.hpp"

#include <cmath>
#include <iterator>
#include <numbers>

#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/platform/back_key.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/touch_controls.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/match/lock_scene.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"

namespace game {

using engine::Input;
using engine::KeyCode;
using engine::RectTransform;
using engine::Vec2;
using engine::net::RoomClient;
using nlohmann::json;

namespace {

constexpr const char* kIdle = "Idle";
constexpr const char* kDefense = "Defense";
constexpr const char* kCloseDoubleTap = "CloseDoubleTap";
constexpr Vec2 kCursorStart{267.3f, -103.1f};
// The keys of the buttons by their place in `Buttons`.
constexpr KeyCode kButtonKeys[] = {KeyCode::K, KeyCode::Space, KeyCode::O,
                                   KeyCode::W, KeyCode::J,     KeyCode::L};
// The keys of the buttons plus A and D for the stick. OnDestroy unlocks from this list, so a key
// that gets locked elsewhere in this class has to be here too.
constexpr KeyCode kLockedKeys[] = {KeyCode::K, KeyCode::Space, KeyCode::O, KeyCode::W,
                                   KeyCode::J, KeyCode::L,     KeyCode::A, KeyCode::D};

RectTransform* RectOf(engine::Object* o) {
    return o ? o->GetComponent<RectTransform>() : nullptr;
}

// A point of one canvas in the units of another (both may scale differently).
Vec2 Across(RectTransform& from, Vec2 point, engine::Canvas& to) {
    // A control without a root canvas leaves the point unconverted.
    engine::Canvas* canvas = from.RootCanvas();
    return canvas ? to.ScreenToCanvas(canvas->CanvasToScreen(point)) : point;
}

}  // namespace

// --- set-up

void Tutorial::Awake() {
    instance = this;
    // `registered_` remembers the registration, so OnDestroy removes the callback target only if
    // it was added.
    if (auto* client = object().world().TryGet<RoomClient>()) {
        client->AddCallbackTarget(this);
        registered_ = true;
    }
}

void Tutorial::Start() {
    tips.clear();
    // Tip numbers start at 1 and the vector at 0, so tip 1 is kept in tips[0].
    for (int number = 1; number <= kTipCount; ++number)
        tips.push_back(Languages::Current::Text("Tutorial", Languages::TipKey(number)));
    instance = this;
    LockAllControls();
    if (RectTransform* cursor = RectOf(Cursor.Get())) {
        cursor->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        cursor->SetAnchoredPosition(kCursorStart);
    }
    // The callback holds a Ref and tests it, so a Back press after the tutorial is gone does
    // nothing.
    engine::Ref<Tutorial> self(this);
    engine::BackKey::Of(object().world()).Listen(Life(), [self] {
        if (self) self->OnBack();
    });
}

void Tutorial::OnDestroy() {
    if (registered_)
        if (auto* client = object().world().TryGet<RoomClient>())
            client->RemoveCallbackTarget(this);
    if (instance == this) instance = nullptr;
    // Destroyed in the middle of a stopped moment, the tutorial would otherwise leave the time
    // scale at 0 for whatever comes next.
    if (holdTimeStill_) engine::Time::SetTimeScale(1);
    // The locks are the world's: the menu and the next match get every key back.
    if (auto* input = object().world().TryGet<engine::Input>())
        for (KeyCode key : kLockedKeys)
            input->SetLocked(key, false);
}

// Controls stay drawn while untouched; none of them presses its key yet.
void Tutorial::LockAllControls() {
    if (Joystick) {
        Joystick->stayVisible = true;
        EnableDirection(true, false);
        EnableDirection(false, false);
    }
    // Empty places are passed on as well: the key has to be locked even when no on-screen button
    // was found for it.
    for (int i = 0; i < static_cast<int>(Buttons.size()); ++i) {
        if (Buttons[i]) Buttons[i]->stayVisible = true;
        EnableButton(i, false);
    }
}

// A control's lock holds its key for every source (keyboard, touch, autoplay),
// not only the on-screen control's binding.
void Tutorial::EnableButton(int index, bool enabled) {
    // Two bounds are checked apart: the key table here, and `Buttons` below, which may be shorter
    // or hold empty entries while the key lock still applies.
    if (index < 0 || index >= static_cast<int>(std::size(kButtonKeys))) return;
    engine::Input::Of(object().world()).SetLocked(kButtonKeys[index], !enabled);
    if (index < static_cast<int>(Buttons.size()) && Buttons[index])
        Buttons[index]->SetBindingEnabled(enabled);
}

void Tutorial::EnableDirection(bool right, bool enabled) {
    engine::Input::Of(object().world()).SetLocked(right ? KeyCode::D : KeyCode::A, !enabled);
    if (!Joystick) return;
    using Direction = engine::TouchStick::Direction;
    Joystick->SetDirectionEnabled(right ? Direction::Right : Direction::Left, enabled);
}

// Numbers come from the "steps" section of the layout that BuildTutorial stored in `tuning`.
float Tutorial::Tune(const char* key, float fallback) const {
    return layout::ReadFloat(layout::Section(tuning, "steps"), key, fallback);
}

int Tutorial::TuneInt(const char* key, int fallback) const {
    // Rounded, not cut off, so a value stored as 2.9999 gives 3 and not 2.
    return static_cast<int>(std::lround(Tune(key, static_cast<float>(fallback))));
}

// --- the tip window

void Tutorial::OnShowTip() {
    // Past the last tip nothing happens, and Index stays at kTipCount.
    if (Index >= kTipCount) return;
    // The fighters are looked up once, with the first tip. Either may stay empty, so the later
    // steps test them before use.
    if (Index == 0) {
        engine::World& world = object().world();
        if (engine::Object* o = world.FindWithTag(tags::kPlayer))
            Player = o->GetComponent<Controller>();
        if (engine::Object* o = world.FindWithTag(tags::kEnemy))
            Enemy = o->GetComponent<Controller>();
    }
    if (TipUI) TipUI->SetActive(true);
    if (Panel) Panel->SetActive(true);
    if (tip && Index < static_cast<int>(tips.size())) tip->text = tips[Index];
    // Raised after the text is set, so while a tip is open Index is its number counted from 1. The
    // first call shows tips[0] and leaves 1, and OK then runs case 1 of SetAction.
    ++Index;
}

void Tutorial::HideTip() {
    if (TipUI) TipUI->SetActive(false);
    if (Panel) Panel->SetActive(false);
}

// The common end of an exercise: the next tip opens, and its OK button leads back into SetAction.
void Tutorial::CheckDone() {
    HideCursor();
    OnShowTip();
}

// --- the cursor

void Tutorial::PointAt(RectTransform* control, Vec2 along, const char* offsetName, Pose pose) {
    RectTransform* cursor = RectOf(Cursor.Get());
    engine::Canvas* canvas = cursor ? cursor->RootCanvas() : nullptr;
    if (!control || !canvas) return;
    engine::UiRect r = control->CanvasRect();
    // `along` is a fraction of the control's rectangle: with x = 100 and width = 200, an `along.x`
    // of 0.8 gives 260, which is then converted to the cursor's canvas.
    Vec2 target = Across(*control, {r.x + r.width * along.x, r.y + r.height * along.y}, *canvas);
    Vec2 offset = layout::ReadVec2(layout::Section(tuning, "cursorOffsets"), offsetName, {});
    // Canvas space is centred; the cursor hangs from the middle of the screen.
    cursor->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    // The offset is subtracted, so {10, 0} puts the cursor 10 units to the left of the target.
    cursor->SetAnchoredPosition(target - offset);
    // "Right" shows the hand's mirror image, pointing up and to the left.
    cursorMirrored_ = pose == Pose::Right;
    // The picture sits on the first child, the "Hand" that BuildCursor makes; the cursor object
    // itself has none.
    if (cursor->transform().ChildCount() > 0)
        if (auto* hand = cursor->transform().GetChild(0)->object().GetComponent<engine::Image>()) {
            const json& look = layout::Section(tuning, "cursor");
            hand->sprite = look.value(cursorMirrored_ ? "mirrored" : "sprite", std::string());
        }
    Cursor->SetActive(true);
}

void Tutorial::PointAtButton(int index, const char* offsetName, Pose pose) {
    // FindControls leaves an empty entry for a button that is not in the scene; the cursor then
    // stays as it was.
    if (index < 0 || index >= static_cast<int>(Buttons.size()) || !Buttons[index]) return;
    PointAt(RectOf(&Buttons[index]->object()), {0.5f, 0.5f}, offsetName, pose);
}

// The stick's arrows sit left and right of its middle.
void Tutorial::PointAtStick(bool right, const char* offsetName, Pose pose) {
    if (!Joystick) return;
    // A fraction of the stick's width: 0.3 points at 0.2 of it for left and at 0.8 for right.
    float arrow = layout::ReadFloat(tuning, "stickArrow", 0.3f);
    PointAt(RectOf(&Joystick->object()), {0.5f + (right ? arrow : -arrow), 0.5f}, offsetName, pose);
}

void Tutorial::HideCursor() {
    if (Cursor) Cursor->SetActive(false);
}

// --- the steps

void Tutorial::SetAction() {
    // The number of the tip the player has just confirmed. It is kept aside because OnShowTip,
    // called in case 1, raises Index.
    int shown = Index;
    bool waitsForIdle = (shown >= 7 && shown <= 10) || shown == 15;
    // The chapter moves the fighters: it waits until both stand still.
    if (waitsForIdle && !BothIdle()) return;
    HideTip();
    switch (shown) {
        case 1:
            // Tip 1 has no exercise, so tip 2 follows at once.
            OnShowTip();
            break;
        case 2:
            // The control is opened before its check starts; a locked key could not complete the
            // exercise.
            EnableDirection(true, true);
            PointAtStick(true, "Joystick Right", Pose::Right);
            StartCheck(HoldCheck(Key::D));
            break;
        case 3:
            EnableDirection(false, true);
            PointAtStick(false, "Joystick Left", Pose::Left);
            StartCheck(HoldCheck(Key::A));
            break;
        case 4:
            EnableButton(kButtonJump, true);
            PointAtButton(kButtonJump, "Button Space");
            StartCheck(JumpCheck());
            break;
        case 5:
            // With `true` the curtain itself brings up the next tip when it is over, as this step
            // has no check that would do so.
            ShowOverlay(true);
            break;
        case 6:
            EnableButton(kButtonJ, true);
            PointAtButton(kButtonJ, "Button J");
            StartCheck(PressCheck(Key::J, TuneInt("attackPresses", 20)));
            break;
        case 7:
            // Jumping is closed from here until JumpKick opens it again.
            EnableButton(kButtonJump, false);
            ShowOverlay(false);
            break;
        case 8:
        case 9:
            // With `false` no tip follows the curtain: LockSceneEvent starts a check, and the end
            // of that check shows the next tip.
            ShowOverlay(false);
            break;
        case 10:
        case 15:
            ShowOverlay(true);
            break;
        case 11:
            PointAtButton(kButtonDefense, "Button W");
            // The specials of the chapters before close again: one control at a time.
            EnableButton(kButtonO, false);
            EnableButton(kButtonL, false);
            EnableButton(kButtonDefense, true);
            StartCheck(DefenseCheck());
            break;
        case 12:
            EnableButton(kButtonDefense, false);
            // LockSceneEvent has no case 12, so this curtain leaves the fighters where they are
            // and just leads to tip 13.
            ShowOverlay(true);
            break;
        case 13:
            // JumpKick shows tip 14 itself while the clock stands still, and tip 15 when it is
            // done.
            StartCheck(JumpKick());
            break;
        case 16:
            StartCheck(DashStrikeCheck());
            break;
        case 17:
            // Must come before StartCheck, or it would stop the final step as well.
            StopChecks();
            PointAtButton(kButtonJ, "Button J");
            StartCheck(FinalStep());
            break;
        default:
            break;  // 14: the jump kick's check goes on
    }
}

// A missing fighter or animator counts as not idle, so a step that waits for both does not begin.
bool Tutorial::BothIdle() const {
    auto idle = [](const engine::Ref<Controller>& c) {
        return c && c->anim && c->anim->IsInState(kIdle);
    };
    return idle(Player) && idle(Enemy);
}

void Tutorial::ShowOverlay(bool showTipAfter) {
    // Without a LockScene nothing plays, so neither LockSceneEvent nor the tip after it follows.
    if (LockScene* curtain = lockScene ? lockScene->GetComponent<LockScene>() : nullptr)
        curtain->Play(showTipAfter);
}

void Tutorial::FillMana() {
    // Asks for the whole of TotalMana whatever the player has left, so that the coming exercise
    // can be paid for.
    if (Player && Player->mn) Player->mn->Plus(Player->mn->TotalMana);
}

void Tutorial::PlaceFighters(float playerX, float enemyX) {
    for (auto [fighter, x] : {std::pair{Player.Get(), playerX}, std::pair{Enemy.Get(), enemyX}}) {
        if (!fighter) continue;
        engine::Vec3 at = fighter->transform().Position();
        fighter->transform().SetPosition({x, at.y, at.z});
        // Sideways speed is cleared, or a fighter would slide away from its new place; the
        // vertical speed is kept so that a fall goes on.
        if (fighter->rgb) fighter->rgb->SetVelocity({0, fighter->rgb->Velocity().y});
    }
}

// The chapters of the curtain, at its darkest moment.
void Tutorial::LockSceneEvent() {
    const json& places = layout::Section(tuning, "places");
    auto place = [&](const char* chapter) {
        // One number serves both fighters: 3 puts the player at -3 and the enemy at 3. A chapter
        // without a number puts both at x = 0.
        float x = layout::ReadFloat(places, chapter, 0);
        PlaceFighters(-x, x);
    };
    // Index has not changed since SetAction started the curtain, so the cases here carry the same
    // numbers as there.
    switch (Index) {
        case 5:
            place("5");
            break;
        case 7:
            FillMana();
            PointAtButton(kButtonK, "Button K");
            // The control of the exercise before is closed as the next one opens; cases 8 and 9 do
            // the same for K and O.
            EnableButton(kButtonJ, false);
            EnableButton(kButtonK, true);
            StartCheck(PressCheck(Key::K, TuneInt("throwPresses", 3)));
            place("7");
            break;
        case 8:
            FillMana();
            PointAtButton(kButtonO, "Button O");
            EnableButton(kButtonK, false);
            EnableButton(kButtonO, true);
            StartCheck(PressCheck(Key::O, TuneInt("specialPresses", 1)));
            place("8");
            break;
        case 9:
            FillMana();
            PointAtButton(kButtonL, "Button L");
            EnableButton(kButtonO, false);
            EnableButton(kButtonL, true);
            StartCheck(PressCheck(Key::L, TuneInt("specialPresses", 1)));
            place("9");
            break;
        case 10:
            place("10");
            break;
        case 15:
            place("15");
            // Jump and left are closed, so that the dash to the right is what remains of the
            // movement. No check starts here; the curtain brings tip 16, whose OK starts it.
            EnableButton(kButtonJump, false);
            EnableDirection(false, false);
            PointAtStick(true, "Joystick Right", Pose::Right);
            break;
        default:
            break;
    }
}

// --- the checks

void Tutorial::StartCheck(engine::Routine check) {
    // The handle is kept so that StopChecks can end the routine from outside.
    checks_.push_back(StartCoroutine(std::move(check)));
}

void Tutorial::StopChecks() {
    for (auto& check : checks_)
        StopCoroutine(check);
    // Handles of checks that have already finished are in the list too; clearing it drops them
    // all.
    checks_.clear();
}

// The key counts only while held: each step of holding waits a moment of game
// time, and letting go keeps what was gathered.
engine::Routine Tutorial::HoldCheck(Key key) {
    float step = Tune("holdStep", 0.01f);
    // By default 0.25 / 0.01 gives 25 steps, and at least one is asked for. A step costs its wait
    // plus a frame, so the key is really held for longer than `holdSeconds`.
    int steps = std::max(1, static_cast<int>(std::lround(Tune("holdSeconds", 0.25f) / step)));
    for (int held = 0; held < steps;) {
        if (Input::GetKey(key)) {
            co_await engine::Wait(step);
            ++held;
        }
        // Outside the `if` on purpose: with the key up, a loop without this wait would spin within
        // one frame for ever.
        co_await engine::NextFrame();
    }
    CheckDone();
}

engine::Routine Tutorial::PressCheck(Key key, int presses) {
    for (int pressed = 0; pressed < presses;) {
        if (Input::GetKeyDown(key)) ++pressed;
        // Waiting a frame between counts keeps one press from being counted several times; after
        // the last press it is skipped, so the check ends in that same frame.
        if (pressed < presses) co_await engine::NextFrame();
    }
    CheckDone();
}

engine::Routine Tutorial::JumpCheck() {
    // First off the ground, then back on it; without the first wait a standing player would pass
    // at once. A missing player passes both waits, so the tutorial does not hang.
    co_await engine::WaitUntil([this] { return !Player || !Player->isGround; });
    co_await engine::WaitUntil([this] { return !Player || Player->isGround; });
    CheckDone();
}

engine::Routine Tutorial::DefenseCheck() {
    auto defending = [this] { return Player && Player->anim && Player->anim->IsInState(kDefense); };
    // The state has to be entered before leaving it can count; the second wait alone would succeed
    // immediately.
    co_await engine::WaitUntil([defending] { return defending(); });
    co_await engine::WaitUntil([defending] { return !defending(); });
    CheckDone();
}

// Jump, stop the clock at the top of the jump, and dash through the air on a
// double tap, which has no time limit while the clock stands still.
engine::Routine Tutorial::JumpKick() {
    EnableButton(kButtonJump, true);
    PointAtButton(kButtonJump, "Button Space");
    // The vertical speed of a standing fighter is zero as well, so the wait for the top of the
    // jump may begin only after the feet have left the ground.
    co_await engine::WaitUntil([this] { return !Player || !Player->isGround; });
    co_await engine::WaitUntil(
        [this] { return !Player || !Player->rgb || Player->rgb->Velocity().y <= 0; });
    // While this flag is up, Update puts the time scale back to 0 if something else changes it.
    holdTimeStill_ = true;
    engine::Time::SetTimeScale(0);
    EnableDirection(true, true);
    PointAtStick(true, "Joystick Right", Pose::Right);
    // This is tip 14; its OK falls to the default of SetAction, which just closes the window while
    // this routine runs on.
    OnShowTip();
    float window = Tune("doubleTapSeconds", 0.8f);
    for (;;) {
        if (Input::GetKeyDown(Key::D)) {
            // The first tap raises HasTime and a second one while it is up ends the loop. HasTime
            // stays up then, until the pending Invoke lowers it.
            if (HasTime) break;
            HasTime = true;
            Invoke(kCloseDoubleTap, window, [this] { HasTime = false; });
        }
        co_await engine::NextFrame();
    }
    // The flag goes down along with the scale change; if it stayed up, Update would stop the clock
    // again.
    holdTimeStill_ = false;
    engine::Time::SetTimeScale(1);
    // The dash is started directly, as the loop above has already recognised the double tap.
    if (Player) Player->StartFlash(Key::D);
    CheckDone();
}

engine::Routine Tutorial::DashStrikeCheck() {
    // The state's name is copied into the lambda, so it no longer depends on `tuning`. A missing
    // player counts as having struck.
    auto struck = [this, state = tuning.value("dashStrikeState", std::string("Attack5"))] {
        return !Player || (Player->anim && Player->anim->IsInState(state));
    };
    co_await engine::WaitUntil(struck);
    CheckDone();
    // The strike freezes in mid-air behind the tip just opened, and the clock stays stopped until
    // FinalStep lets it go.
    holdTimeStill_ = true;
    engine::Time::SetTimeScale(0);
}

// Every control opens; the player's attack restarts the clock, and a moment
// later the tutorial is done.
engine::Routine Tutorial::FinalStep() {
    EnableDirection(true, true);
    EnableDirection(false, true);
    for (int i = 0; i < static_cast<int>(Buttons.size()); ++i)
        EnableButton(i, true);
    // Watches the key frame by frame, which goes on while the time scale is 0.
    while (!Input::GetKeyDown(Key::J))
        co_await engine::NextFrame();
    HideCursor();
    if (Player) Player->HandleAttackJ();
    holdTimeStill_ = false;
    engine::Time::SetTimeScale(1);
    // A wait in game time, so it has to come after the clock is running again; at scale 0 it would
    // not end.
    co_await engine::Wait(Tune("completedDelay", 3.5f));
    if (Lock) Lock->SetActive(true);
    // Recorded before the box is answered. OnBack asks for the same flag before it lets the player
    // leave.
    Library::CompletedTutorial(true);
    engine::Ref<Tutorial> self(this);
    MsgBox::Show(Languages::Current::Tutorial::CompletedTutorial(), MsgboxButtons::OkInfo,
                 MsgBox::OkCallback([self] {
                     if (self) self->OnExitRoom();
                 }));
}

void Tutorial::Update() {
    if (holdTimeStill_ && engine::Time::TimeScale() != 0) engine::Time::SetTimeScale(0);
    RectTransform* cursor = RectOf(Cursor.Get());
    if (!cursor || !Cursor->ActiveSelf() || cursor->transform().ChildCount() == 0) return;
    // The hand taps towards what it points at, in real time (the clock may stand still).
    engine::Transform& hand = *cursor->transform().GetChild(0);
    float bob = layout::ReadFloat(tuning, "cursorBob", 6);
    // The lower bound keeps the division below away from zero.
    float period = std::max(0.1f, layout::ReadFloat(tuning, "cursorBobSeconds", 0.6f));
    float phase =
        static_cast<float>(std::sin(engine::Time::UnscaledNow() * 2 * std::numbers::pi / period));
    float sideways = cursorMirrored_ ? -1.f : 1.f;
    // `phase + 1` runs from 0 to 2, so the hand goes out and back without crossing its rest
    // position. With a bob of 6 the reach peaks at about 4.24 on both axes, which is 6 units along
    // the diagonal.
    float reach = bob * 0.5f * (phase + 1) * 0.7071f;
    hand.SetLocalPosition({sideways * reach, reach, 0});
}

// --- leaving

void Tutorial::OnBack() {
    // Back does nothing until the tutorial has been completed once, nor while leaving or while a
    // message box is open.
    if (!Library::CompletedTutorial() || left_ || MsgBox::isShowing) return;
    if (Lock) Lock->SetActive(true);
    engine::Ref<Tutorial> self(this);
    MsgBox::Show(Languages::Current::Tutorial::ExitTutorial(), MsgboxButtons::YesOrNo,
                 MsgBox::YesNoCallback([self](bool isYes) {
                     if (!self) return;
                     // Lowered for either answer, so that "no" gives the controls back.
                     if (self->Lock) self->Lock->SetActive(false);
                     if (isYes) self->OnExitRoom();
                 }));
}

void Tutorial::OnExitRoom() {
    if (left_) return;
    // Set first: OnLeftRoom ignores calls made before it, and a second exit request stops at the
    // check above.
    left_ = true;
    if (LoadMatch) LoadMatch->SetActive(true);
    // A check that ended now would open another tip over the loading cover.
    StopChecks();
    holdTimeStill_ = false;
    engine::Time::SetTimeScale(1);
    RoomClient* client = object().world().TryGet<RoomClient>();
    if (!client || !client->InRoom()) {
        // Without a room there is no leaving to wait for, so the last step is called directly.
        OnLeftRoom();
        return;
    }
    // Objects and properties are cleared while the client is still in the room, before LeaveRoom.
    client->DestroyAll();
    // Every key goes, so nothing of this match is left in the room.
    engine::net::Table cleared;
    for (const auto& [key, value] : client->CurrentRoom()->CustomProperties())
        cleared[key] = engine::net::Value();
    if (!cleared.empty()) client->SetRoomProperties(cleared);
    // If leaving cannot even be started, the tutorial does not wait for a callback and goes on to
    // the menu.
    if (!client->LeaveRoom()) OnLeftRoom();
}

void Tutorial::OnLeftRoom() {
    // Reached by direct call or as a room callback. `left_` filters out a departure not begun in
    // OnExitRoom, and `leaving_` keeps the menu from being loaded twice.
    if (!left_ || leaving_) return;
    leaving_ = true;
    StartCoroutine(LeaveForMenu());
}

engine::Routine Tutorial::LeaveForMenu() {
    // Counted in real time, so the time scale has no say in it.
    co_await engine::WaitRealtime(Tune("leaveDelay", 1));
    if (SocketServer::IsConnected()) SocketServer::ChangeUserStatus(UserStatus::Online);
    object().world().LoadScene(kMenuScene);
}

// --- the screen

namespace {

constexpr const char* kLayout = "ui/tutorial.json";
// In the same order as kButtonKeys: the place in this list becomes the index in `Buttons`, and
// through it the key that gets locked.
constexpr const char* kButtonNames[] = {"Button K", "Button Space", "Button O",
                                        "Button W", "Button J",     "Button L"};

engine::Image& FullScreen(RectTransform& parent, const char* name, engine::Color color) {
    engine::Image& image = engine::ui::CreateImage(parent, name, "", {0, 0}, {0, 0});
    // The zero size given at creation does not matter, since the image is stretched over its
    // parent here.
    engine::ui::Stretch(image.rect());
    image.color = color;
    return image;
}

engine::Canvas& LayerCanvas(engine::World& world, const char* name, int order) {
    engine::Canvas& canvas = engine::Canvas::Create(world, name);
    canvas.sortingOrder = order;
    return canvas;
}

// The tip text with its OK button, in a window pinned to the top of the screen.
engine::Object& BuildTipWindow(RectTransform& root, const json& look, Tutorial& tutorial) {
    engine::Image& window =
        engine::ui::CreateImage(root, "Tip UI", look.value("sprite", std::string("UI/Panel")),
                                {0, 0}, layout::ReadVec2(look, "size", {560, 112}));
    Vec2 anchor = layout::ReadVec2(look, "anchor", {0.5f, 1});
    // Both anchors are the same point, so the window keeps its size. The default {0.5, 1} with
    // position {0, -92} hangs it 92 units below the middle of the top edge.
    window.rect().SetAnchors(anchor, anchor);
    window.rect().SetAnchoredPosition(layout::ReadVec2(look, "position", {0, -92}));
    window.type = engine::Image::Type::Sliced;
    window.color = layout::ReadColor(look, "color", engine::Color::Black());
    engine::Text& text =
        engine::ui::CreateText(window.rect(), "Tip", "", layout::ReadVec2(look, "textPosition", {}),
                               layout::ReadVec2(look, "textSize", {440, 92}),
                               static_cast<int>(layout::ReadFloat(look, "fontSize", 17)));
    text.alignment = engine::TextAnchor::MiddleLeft;
    text.color = layout::ReadColor(look, "textColor", engine::Color::White());
    tutorial.tip = &text;
    engine::Button& next =
        engine::ui::CreateButton(window.rect(), "Bt Next", Languages::Current::Buttons::Ok(),
                                 layout::ReadVec2(look, "buttonPosition", {224, 0}),
                                 layout::ReadVec2(look, "buttonSize", {84, 42}));
    // The button's present colour is the fallback, so a layout without `buttonColor` leaves it
    // alone.
    if (auto* image = next.object().GetComponent<engine::Image>())
        image->color = layout::ReadColor(look, "buttonColor", image->color);
    if (engine::Transform* label = next.transform().Find("Text"))
        if (auto* t = label->object().GetComponent<engine::Text>())
            t->fontSize = static_cast<int>(layout::ReadFloat(look, "buttonFontSize", 17));
    engine::Ref<Tutorial> self(&tutorial);
    next.onClick.AddListener([self] {
        if (self) self->SetAction();
    });
    // Hidden until OnShowTip opens it.
    window.object().SetActive(false);
    return window.object();
}

engine::Object& BuildCursor(RectTransform& root, const json& look) {
    Vec2 size = layout::ReadVec2(look, "size", {72, 72});
    RectTransform& cursor = engine::ui::CreateElement(root, "Cursor", {0, 0}, size);
    // The picture is a child of its own, so Update can make the hand bob while PointAt places the
    // parent, without the two overwriting each other.
    engine::Image& hand = engine::ui::CreateImage(
        cursor, "Hand", look.value("sprite", std::string("Tutorial/Hand")), {0, 0}, size);
    // The hand lies over the very control it points at, so presses have to pass through it.
    hand.raycastTarget = false;
    cursor.object().SetActive(false);
    return cursor.object();
}

void FindControls(engine::World& world, Tutorial& tutorial) {
    tutorial.Joystick = world.FindObjectOfType<engine::TouchStick>();
    tutorial.Buttons.clear();
    for (const char* name : kButtonNames) {
        engine::Object* o = world.Find(name);
        // An entry is added even when nothing was found; skipping it would shift the later buttons
        // onto the wrong keys.
        tutorial.Buttons.emplace_back(o ? o->GetComponent<engine::TouchButton>() : nullptr);
        if (!o) engine::Log::Warn("tutorial: no control \"{}\" in the scene", name);
    }
}

}  // namespace

Tutorial& BuildTutorial(engine::World& world, NetworkGP& director) {
    json look = engine::Resources::ReadJson(kLayout).value_or(json::object());
    // A missing file or one that holds no object becomes an empty object, so the reads below fall
    // back to their defaults.
    if (!look.is_object()) look = json::object();
    engine::Canvas& screen = LayerCanvas(
        world, "Tutorial UI", static_cast<int>(layout::ReadFloat(look, "sortingOrder", 25)));
    RectTransform& root = screen.rect();
    engine::Object* holder = world.CreateObject("Tutorial");
    auto& tutorial = holder->AddComponent<Tutorial>();
    // The whole layout is stored, because the steps, places and cursor offsets are read from it
    // while the tutorial runs.
    tutorial.tuning = look;

    engine::Image& backdrop =
        FullScreen(root, "Panel", layout::ReadColor(look, "backdrop", engine::Color::Clear()));
    backdrop.object().SetActive(false);
    tutorial.Panel = &backdrop.object();
    tutorial.TipUI = &BuildTipWindow(root, layout::Section(look, "window"), tutorial);
    tutorial.Cursor = &BuildCursor(root, layout::Section(look, "cursor"));

    const json& curtainLook = layout::Section(look, "curtain");
    // The default orders rise from 25 for the tips through 35 for the curtain to 900 for the lock,
    // so each layer covers the ones before it.
    engine::Canvas& curtainCanvas = LayerCanvas(
        world, "Tutorial Curtain", static_cast<int>(layout::ReadFloat(look, "curtainOrder", 35)));
    engine::Image& curtain =
        FullScreen(curtainCanvas.rect(), "Lock Scene Tutorial",
                   layout::ReadColor(curtainLook, "color", engine::Color::Black()));
    auto& lock = curtain.object().AddComponent<LockScene>();
    lock.group = &curtain.object().AddComponent<engine::CanvasGroup>();
    lock.timing = {layout::ReadFloat(curtainLook, "fadeIn", 0.35f),
                   layout::ReadFloat(curtainLook, "hold", 0.25f),
                   layout::ReadFloat(curtainLook, "fadeOut", 0.35f)};
    engine::Ref<Tutorial> self(&tutorial);
    // LockScene knows nothing of the tutorial; these two hooks are how the curtain moves the
    // chapters on.
    lock.onEvent = [self] {
        if (self) self->LockSceneEvent();
    };
    lock.onShowNextTip = [self] {
        if (self) self->OnShowTip();
    };
    curtain.object().SetActive(false);
    tutorial.lockScene = &curtain.object();

    engine::Canvas& lockCanvas = LayerCanvas(
        world, "Tutorial Lock", static_cast<int>(layout::ReadFloat(look, "lockOrder", 900)));
    engine::Image& blocker = FullScreen(lockCanvas.rect(), "Lock",
                                        layout::ReadColor(look, "lock", engine::Color::Clear()));
    // Raised in FinalStep and OnBack to cover the screen while a message box waits for its answer.
    blocker.object().SetActive(false);
    tutorial.Lock = &blocker.object();
    engine::Image& cover = FullScreen(lockCanvas.rect(), "Load Match",
                                      layout::ReadColor(look, "loadMatch", engine::Color::Black()));
    cover.object().SetActive(false);
    tutorial.LoadMatch = &cover.object();

    FindControls(world, tutorial);
    // The director opens the first tip through this hook, since nothing in the tutorial itself
    // shows a tip until OK is pressed or a check ends.
    director.OnTutorialTip = [self] {
        if (self) self->OnShowTip();
    };
    return tutorial;
}

}  // namespace game
