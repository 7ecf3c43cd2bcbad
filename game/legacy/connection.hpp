#pragma once
// The older web client: signs one account (the "LegacyEmail" setting) in to the
// form-post back end at the "LegacyHost" setting, creates it through the
// nickname panel when the back end does not know it, keeps InfoUser, starts the
// legacy quick match and polls for unread messages, friend requests and
// invitations every `pollSeconds`. Every form ends with the shared access key
// (the "LegacyKey" setting). Replies of the other operations go to the log.
//
// Lives on the main camera of the "Legacy" scene, beside `Realtime`.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/http/http_client.hpp"

namespace game {

class CreateUser;
class LegacyView;
class Realtime;

class Connection : public engine::Component {
public:
    static constexpr const char* URL_GETUSER = "GameServer/GetUser.php";
    static constexpr const char* URL_CREATEUSER = "GameServer/CreateUser.php";
    static constexpr const char* URL_ADDFRIEND = "GameServer/AddFriend.php";
    static constexpr const char* URL_REALTIMEDATA = "GameServer/RealtimeData.php";
    static constexpr const char* URL_ACCEPTFRIEND = "GameServer/AcceptFriend.php";
    static constexpr const char* URL_INVITEFRIEND = "GameServer/InviteFriend.php";
    static constexpr const char* URL_SENDMESSAGE = "GameServer/SendMessage.php";
    static constexpr const char* URL_GETMESSAGES = "GameServer/GetMessages.php";

    static inline thread_local engine::Ref<Connection> instance;

    engine::Ref<Realtime> realtime;
    engine::Ref<CreateUser> GCreateUser;
    engine::Ref<LegacyView> view;
    // Read from the settings when the component wakes.
    std::string Host, Key, Email, URLImage, RoomName, ChatContent;
    float requestSeconds = 10;
    float pollSeconds = 0.5f;
    // The last reply of GetMessages, kept as it came.
    std::string messages;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void GetUser();
    // Posts the nickname the panel accepted.
    void OnCreateUser(const std::string& nickname);
    void AddFriend(const std::string& name);
    void AcceptFriend(bool isAccept);
    void InviteFriend(const std::string& nameFriend);
    void SendMessage_(const std::string& nameFriend);
    void GetMessages();
    void RequestRealtimeData();
    bool Polling() const { return polling_; }

private:
    using OnReply = std::function<void(const std::string& body)>;
    // Posts `fields` and the key to Host + `path`; `waits`: the cover shows
    // until the reply, and a failure tells the player. `onFailed` runs after a
    // failure has been logged (and told).
    void Post(const char* path, engine::HttpFields fields, OnReply onReply, bool waits,
              std::function<void()> onFailed = nullptr);
    void Failed(const char* path, const engine::HttpResult& result, bool waits);
    void SignedIn(const std::string& reply);
    void ReadRealtimeData(const std::string& reply);
    void SchedulePoll();
    void LogReply(const char* path, const std::string& body);

    bool polling_ = false;
    bool pollFailed_ = false;  // the status line says so until a poll succeeds
};

}  // namespace game
