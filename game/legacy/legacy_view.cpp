/*
 * Builds the client's screen in code and redraws it on request. Create lays out the profile panel,
 * the nickname panel and the loading cover on one canvas, taking places and colours from a JSON
 * look file with built-in defaults, and stores Refs to the parts in the view. The Show and Set
 * methods then only change texts or switch objects on and off. Profile values are not passed in:
 * ShowProfile reads them from InfoUser, so callers update that first.
 */
#include "game/legacy/legacy_view.hpp"

#include <iterator>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/legacy/create_user.hpp"
#include "game/legacy/info_user.hpp"
#include "game/server/localised_text.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/popup.hpp"
#include "game/ui/widgets.hpp"

namespace game {
namespace {
using engine::Vec2;
using nlohmann::json;
constexpr const char* kLookFile = "ui/legacy.json";

std::string Text(const char* key) {
    return LocalisedText::Get("Legacy", key);
}

// The text stored under `key` is a format that `value` is put into.
std::string Line(const char* key, const std::string& value) {
    return Languages::Format(Text(key), value);
}

// `name` is the object's name, `key` picks the caption, and `boxKey` finds the place and size in
// `look`, with `fallback` as the default.
engine::Button& Button(engine::RectTransform& parent, const char* name, const char* key,
                       const json& look, const char* boxKey, popup::Box fallback, int fontSize) {
    popup::Box box = popup::ReadBox(look, boxKey, fallback);
    engine::Button& button =
        engine::ui::CreateButton(parent, name, Text(key), box.position, box.size);
    if (engine::Text* label = widgets::ButtonLabel(button)) label->fontSize = fontSize;
    return button;
}

void BuildProfile(LegacyView& view, engine::RectTransform& root, const json& look) {
    const json& part = layout::Section(look, "profile");
    engine::RectTransform& panel = popup::Panel(root, part, {{0, 0}, {520, 380}});
    panel.object().name = LegacyView::kProfileName;
    engine::Color ink = layout::ReadColor(look, "textColor", engine::Color::White());
    engine::Text& title = popup::Label(panel, "Title", part, "title", {{0, 160}, {460, 32}}, 24);
    title.color = layout::ReadColor(look, "accentColor", ink);
    title.text = Text("Title");

    const json& lines = layout::Section(part, "lines");
    // The origin is the left edge of the first line, not its centre; the loop below adds half the
    // width.
    Vec2 origin = layout::ReadVec2(lines, "origin", {-220, 112});
    float pitch = layout::ReadFloat(lines, "pitch", 30);
    Vec2 size = layout::ReadVec2(lines, "size", {440, 26});
    int fontSize = static_cast<int>(layout::ReadFloat(lines, "fontSize", 18));
    // `targets` and `names` run in parallel, so a new line needs an entry in both at the same
    // index. The order also sets the colour: the first five are profile values in the main ink,
    // the rest are muted.
    engine::Ref<engine::Text>* targets[] = {&view.nickName,      &view.coins, &view.gems,
                                            &view.exp,           &view.rank,  &view.unread,
                                            &view.friendRequest, &view.invite};
    const char* names[] = {"NickName", "Coins",  "Gems",          "Exp",
                           "Rank",     "Unread", "FriendRequest", "Invite"};
    for (size_t i = 0; i < std::size(targets); ++i) {
        // With the defaults, x is -220 + 440 / 2 = 0, and the third line, Gems, sits at y = 112 -
        // 30 * 2 = 52. The eighth ends up at -98, just above the status line at -118.
        Vec2 at{origin.x + size.x / 2, origin.y - pitch * static_cast<float>(i)};
        *targets[i] = &widgets::Label(panel, names[i], "", at, size, fontSize,
                                      i < 5 ? ink : layout::ReadColor(look, "mutedColor", ink),
                                      engine::TextAnchor::MiddleLeft);
    }
    view.status = &popup::Label(panel, LegacyView::kStatusName, part, "status",
                                {{0, -118}, {460, 24}}, 15, engine::TextAnchor::MiddleCenter,
                                "statusColor", layout::ReadColor(look, "mutedColor", ink));
    int buttonFont = static_cast<int>(layout::ReadFloat(part, "buttonFontSize", 18));
    view.signIn = &Button(panel, LegacyView::kSignInName, "SignIn", part, "signIn",
                          {{0, -160}, {220, 44}}, buttonFont);
    // Has the same default place as the sign-in button, which ShowProfile switches off once there
    // is a nickname; this one is switched by ShowMatchTest.
    view.findMatch = &Button(panel, LegacyView::kFindMatchName, "FindMatch", part, "findMatch",
                             {{0, -160}, {220, 44}}, buttonFont);
    view.matchTest = &view.findMatch->object();
    view.profile = &panel.object();
}

void BuildNickname(LegacyView& view, engine::RectTransform& root, const json& look) {
    const json& part = layout::Section(look, "nickname");
    // The panel is built inside the shade, so switching the shade on or off takes the whole
    // nickname form with it.
    engine::RectTransform& shade = popup::Shade(root, look, LegacyView::kNicknameName);
    engine::RectTransform& panel = popup::Panel(shade, part, {{0, 10}, {500, 270}});
    engine::Color ink = layout::ReadColor(look, "textColor", engine::Color::White());
    engine::Text& title = popup::Label(panel, "Title", part, "title", {{0, 96}, {460, 30}}, 21);
    title.color = layout::ReadColor(look, "accentColor", ink);
    title.text = Text("ChooseNickname");
    popup::Box input = popup::ReadBox(part, "input", {{0, 40}, {320, 42}});
    engine::InputField& field =
        engine::ui::CreateInputField(panel, LegacyView::kInputName, "", input.position, input.size);
    engine::Text& rule = popup::Label(panel, "Rule", part, "rule", {{0, -6}, {460, 22}}, 14);
    rule.color = layout::ReadColor(look, "mutedColor", ink);
    rule.text = Text("NicknameRule");
    engine::Text& problem =
        popup::Label(panel, LegacyView::kProblemName, part, "problem", {{0, -34}, {460, 24}}, 14,
                     engine::TextAnchor::MiddleCenter, "problemColor");
    engine::Button& create =
        Button(panel, LegacyView::kCreateName, "Create", part, "create", {{0, -94}, {200, 44}}, 18);
    // Sits on the shade, the object that ShowNicknamePanel switches.
    auto& createUser = shade.object().AddComponent<CreateUser>();
    createUser.label = &field;
    createUser.problem = &problem;
    // The capture refers to the component itself, not to the local name, so it stays valid after
    // this function returns. The button is built under the object that carries the component.
    create.onClick.AddListener([&createUser] { createUser.Create(); });
    view.createUser = &createUser;
    view.nicknamePanel = &shade.object();
}
}  // namespace

LegacyView& LegacyView::Create(engine::World& world) {
    // If the file gives no JSON, an empty object stands in and the defaults passed to the readers
    // below apply.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    // The batch stays open until both panels and the cover exist and the view's Refs are filled.
    world.BeginBatch();
    engine::Canvas& canvas = popup::Layer(world, kCanvasName, look, 60);
    LegacyView& view = canvas.object().AddComponent<LegacyView>();
    BuildProfile(view, canvas.rect(), look);
    BuildNickname(view, canvas.rect(), look);
    // Over both panels: nothing can be pressed while a post waits.
    view.loading = &popup::LoadingCover(canvas.rect(), look);
    world.EndBatch();
    // The starting state: profile panel up, nickname panel and match button down. ShowProfile
    // draws what InfoUser holds at this moment, so values set before Create appear at once.
    view.ShowNicknamePanel(false);
    view.ShowMatchTest(false);
    view.ShowProfile();
    return view;
}

// Being signed in is judged by a non-empty nickname. Signed out, the value lines are blanked, but
// the friend request line follows its own name only. The invitation line is not touched, so text
// from ShowInvite outlasts the redraw that follows each poll.
void LegacyView::ShowProfile() {
    bool signedIn = !InfoUser::NickName.empty();
    auto set = [](engine::Ref<engine::Text>& text, std::string value) {
        if (text) text->text = std::move(value);
    };
    set(nickName, signedIn ? Line("NickName", InfoUser::NickName) : Text("SignedOut"));
    set(coins, signedIn ? Line("Coins", InfoUser::coins) : "");
    set(gems, signedIn ? Line("Gems", InfoUser::Diamon) : "");
    set(exp, signedIn ? Line("Exp", InfoUser::Exp) : "");
    set(rank, signedIn ? Line("Rank", InfoUser::Rank) : "");
    set(unread, signedIn ? Line("Unread", std::to_string(InfoUser::TotalUnReadMessage)) : "");
    set(friendRequest, InfoUser::NameFriendRequest.empty()
                           ? ""
                           : Line("FriendRequest", InfoUser::NameFriendRequest));
    // Hidden once signed in, and brought back by a redraw after InfoUser has been reset.
    if (signIn) signIn->object().SetActive(!signedIn);
}

void LegacyView::SetStatus(const std::string& text) {
    if (status) status->text = text;
}

void LegacyView::ShowInvite(const std::string& inviter) {
    if (invite) invite->text = Line("Invite", inviter);
}

// A plain switch, not a count: the last call decides, however many posts have raised the cover.
void LegacyView::SetWaiting(bool waiting) {
    if (loading) loading->SetActive(waiting);
}

// The two panels are exclusive. The status line belongs to the profile panel, so while a nickname
// is being chosen, messages go to the form's own problem line.
void LegacyView::ShowNicknamePanel(bool shown) {
    if (nicknamePanel) nicknamePanel->SetActive(shown);
    // A new account has no profile to show behind the panel yet.
    if (profile) profile->SetActive(!shown);
}

void LegacyView::ShowMatchTest(bool shown) {
    // `matchTest` is the find-match button's own object, so this shows or hides just that button.
    if (matchTest) matchTest->SetActive(shown);
}

}  // namespace game
