#pragma once
// One row of a list of players (friends, requests, search results, and the
// slots of other screens): the row's player and the handlers of its buttons.
// Its children are found by name: "Name", "Status", "Avatar" (the picture is its
// first child), "Level", "Rank", and the buttons "Invite", "Inbox", "Remove",
// "Accept", "Refuse" or "Add", whichever the row has.
#include <functional>
#include <string>

#include "engine/core/component.hpp"

namespace game {

class InfoFriend : public engine::Component {
public:
    std::string ID;
    std::string Name;
    int Rank = 0;

    // Installed by screens outside the friends panel that reuse the row.
    static inline thread_local std::function<void(const std::string& id)> onInvite;
    // Whether "Invite" is offered for a friend who is online (a room's master,
    // who has not invited that friend yet).
    static inline thread_local std::function<bool(const std::string& id)> canInvite;
    static inline thread_local std::function<void(const std::string& id, bool closePanel)> onInbox;
    static inline thread_local std::function<void(const std::string& id)> onKick;
    static inline thread_local std::function<void()> onLeaveRoom;

    void OnInvite();
    void OnInbox();
    void OpenInbox();
    void OnAdd();
    void OnDelete();
    void OnAccept();
    void OnRefuse();
    void OnKick();
    void OnLeaveRoom();
    // Shows the row's player's profile over the pop-up the row is on.
    void OnProfile();
    void SetInactiveBtFriendRequest();
    void SetInactiveBtFriend();

    // The labels of the row's buttons, in the current language.
    void OnEnable() override;

private:
    void Hide(const char* child);
};

}  // namespace game
