#pragma once
// The older web client's screen, built from ui/legacy.json on a canvas of its
// own: the profile lines with a sign-in button and the quick-match button, the
// nickname panel for a new account (`CreateUser`), and the loading cover shown
// while a form post waits. Texts come from the "Legacy" language section.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Button;
class InputField;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

class CreateUser;

class LegacyView : public engine::Component {
public:
    static constexpr const char* kCanvasName = "Legacy Canvas";
    static constexpr const char* kProfileName = "Profile";
    static constexpr const char* kNicknameName = "Create Nickname";
    static constexpr const char* kSignInName = "Bt SignIn";
    static constexpr const char* kFindMatchName = "Bt FindMatch";
    static constexpr const char* kInputName = "InputName";
    static constexpr const char* kCreateName = "Bt Create";
    static constexpr const char* kProblemName = "Problem";
    static constexpr const char* kStatusName = "Status";

    // Builds the screen; the nickname panel and the cover start hidden.
    static LegacyView& Create(engine::World& world);

    engine::Ref<engine::Object> profile, nicknamePanel, loading, matchTest;
    engine::Ref<engine::Button> signIn, findMatch;
    engine::Ref<engine::Text> nickName, coins, gems, exp, rank, unread, friendRequest, invite,
        status;
    engine::Ref<CreateUser> createUser;

    // The profile lines from InfoUser (a signed-out look while it has no nickname).
    void ShowProfile();
    void SetStatus(const std::string& text);
    void ShowInvite(const std::string& inviter);
    void SetWaiting(bool waiting);
    void ShowNicknamePanel(bool shown);
    // The quick-match button, shown once the room service has answered.
    void ShowMatchTest(bool shown);
};

}  // namespace game
