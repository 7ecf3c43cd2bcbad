#pragma once
// Sign-in and account creation, after one of the two outside sign-ins has given
// an id and an avatar: `GetUser` loads the account into the session and goes to
// the main menu (or the first-character choice); a new id gets the nickname
// panel, `CreateUser`, and then the choice. The avatar is uploaded at every
// sign-in; a failed or unanswered upload does not stop the sign-in.
//
// Lives in the start-up scene; Create builds its panels from ui/login.json.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

struct RequestFailure;

// What sign-in asks of the start-up screen that holds the sign-in buttons.
class SignInPanel {
public:
    virtual ~SignInPanel() = default;
    // Back to the sign-in buttons after a sign-in that failed.
    virtual void ShowUI() = 0;
    // Nothing of the sign-in panel stays up (a new player chooses a nickname).
    virtual void HideAll() = 0;
    // The sign-in buttons go for good (the account is known).
    virtual void HideLoginButtons() {}
};

class Login : public engine::Component {
public:
    static constexpr const char* kNicknamePanel = "Create Nickname";
    static constexpr const char* kMenuScene = "New UI";
    static constexpr const char* kAvatarFile = "avatar.jpg";
    static constexpr int kUploadSide = 32;

    static inline thread_local engine::Ref<Login> instance;
    // A sign-in with an existing account is under way or done.
    static inline thread_local bool OnLogin = false;

    engine::Ref<engine::Text> Username;  // the nickname panel's title
    engine::Ref<engine::InputField> InputName;
    engine::Ref<engine::Button> Accept;
    engine::Ref<engine::Object> CreateNickname;  // the nickname panel
    engine::Ref<engine::Object> Loading;
    engine::Ref<engine::Object> GChoose;  // the first-character panel
    // The start-up screen; it lives in the same scene as this component.
    SignInPanel* cts = nullptr;
    std::vector<uint8_t> _Avatar;  // JPEG, 32 × 32
    std::string _EmailOrID;
    // How long the sign-in waits for the avatar upload's result before going on.
    float uploadWaitSeconds = 10;

    // Builds the nickname panel and the loading cover on a canvas of their own,
    // and the first-character panel through BuildChooser.
    static Login& Create(engine::World& world);
    // Installed by the lobby, which owns the first-character panel: builds it
    // hidden and returns the object to show.
    using ChooserBuilder = std::function<engine::Object*(engine::World&)>;
    static ChooserBuilder& BuildChooser();

    void GetUser(const std::string& EmailOrID, std::vector<uint8_t> Avatar, SignInPanel* panel);
    void OnCreateUser();
    void CheckTextInput();
    // Shows the broken rule's message and returns false.
    bool CheckName(const std::string& newName);

    void Awake() override;
    void OnDestroy() override;

private:
    void GetUserCallback(const std::string& data);
    void TakeProfile(const nlohmann::json& info);
    void CreateUser();
    void CreateUserCallback(const std::string& data);
    void CreateUserFailed(const RequestFailure& failure);
    void SignInFailed(const std::string& why, const std::string& playerText);
    void UploadAvatar();
    void UploadAvatarCallback(bool uploaded);
    void ShowLoading(bool shown);
    void ShowNicknamePanel(bool shown);

    bool uploadPending_ = false;
};

}  // namespace game
