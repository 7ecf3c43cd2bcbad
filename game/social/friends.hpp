#pragma once
// The friends panel of the main menu: three tabs (my friends with presence,
// level and rank; add friends, a search by displayed id or nickname showing at
// most two results; requests received, with Accept and Refuse), the online
// counter and the request badge. The store behind it is FriendRequest's; the
// panel redraws whenever the store changes. Its look is assets/ui/friends.json.
//
// Opened from the menu's "Friends" entry as a pop-up; closing destroys it.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "game/server/game_types.hpp"

namespace engine {
class Button;
class Image;
class InputField;
class Object;
class RectTransform;
class ScrollRect;
class Text;
class World;
}  // namespace engine

namespace game {

class FriendRequest;
class InfoFriend;
struct RequestFailure;

class Friends : public engine::Component {
public:
    static constexpr const char* kCanvasName = "Friends Canvas";
    static inline thread_local engine::Ref<Friends> instance;

    engine::Ref<engine::Image> Tab1, Tab2, Tab3;
    engine::Ref<engine::Text> CountRequest, CountFriendActive;
    engine::Ref<engine::Object> CountRequestBadge;
    engine::Ref<engine::InputField> InputText;
    engine::Ref<engine::Button> Search;
    engine::Ref<engine::Object> Input;
    engine::Ref<engine::ScrollRect> scrollRect;
    engine::Ref<engine::RectTransform> FriendList;  // the list's content
    std::array<engine::Ref<InfoFriend>, 2> FriendSearchs;
    engine::Ref<engine::Object> Loading;
    engine::Ref<engine::Text> EmptyHint;  // over the list while it has no rows
    engine::Ref<FriendRequest> friendRequest;

    int CurrentTab = 1;  // 1 my friends, 2 add friends, 3 requests
    int countrequest = 0;
    std::vector<std::string> Sent;  // asked in this visit and not yet accepted
    int CountFriendSearchs = 0;
    engine::Color MyGreen, MyBlue, MyGray, MyYellow;
    std::string TableShow, TableHide;  // tab pictures

    // The panel on a canvas of its own above the menu, shown on tab 1.
    static Friends& Create(engine::World& world);

    void OnShow();
    void OnClose();
    void ChangeTable(int Index);
    void OnReload();
    void OnSearchFriends();
    void CheckTextInput();
    void OnAddFriends(const std::string& ID);
    void OnAcceptFriend(const std::string& ID);
    void OnRefureFriend(const std::string& ID);
    void OnDeleteFriend(const std::string& ID, const std::string& Name, InfoFriend& info);
    void OnAdded(const std::string& ID, const std::string& Name);
    void SetCountRequest(int value);
    // The child `Child` of the list row of `FriendID`, or none.
    engine::Object* GetComponentOfObjectFriend(const std::string& Child,
                                               const std::string& FriendID);
    void CallbackSearchFriends(const std::string& data);

    engine::Color PresenceColor(UserStatus status) const;
    // The rows of the list now shown (tab 1 or 3).
    std::vector<InfoFriend*> Rows() const;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct RowData {
        std::string id, name;
        int exp = 0, rank = 0;
        UserStatus status = UserStatus::Offline;
    };
    void FillRow(InfoFriend& row, const RowData& data);
    void ShowAvatar(InfoFriend& row, const std::string& id);
    void FetchAvatars();
    void OnReloadAvatar(const std::string& ID, const std::vector<uint8_t>& bytes);
    void SetWaiting(bool waiting);
    void SearchFailed(const RequestFailure& failure);
    void LabelAddButton(InfoFriend& row);
    void ShowEmptyHint(bool empty);
    // Ends the cover of a row's request to the server.
    std::function<void(bool answered)> AfterRowRequest();

    nlohmann::json look_;
    bool waiting_ = false;
    std::vector<std::string> missingAvatars_;
};

}  // namespace game
