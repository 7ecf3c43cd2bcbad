#include "game/social/info_friend.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/friends.hpp"
#include "game/social/information.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
namespace {
using Texts = Languages::Current;

void Label(engine::Object& row, const char* child, const std::string& text) {
    if (auto* button = row.transform().Find(child))
        if (auto* label = button->Find("Text"))
            if (auto* t = label->object().GetComponent<engine::Text>()) t->text = text;
}
}  // namespace

void InfoFriend::OnEnable() {
    engine::Object& row = object();
    if (row.transform().Find("Accept")) {
        Label(row, "Accept", Texts::UI::Accept());
        Label(row, "Refuse", Texts::UI::Refuse());
    } else if (row.transform().Find("Invite")) {
        Label(row, "Invite", Texts::UI::Invite());
        Label(row, "Inbox", Texts::UI::Inbox());
        Label(row, "Remove", Texts::UI::Remove());
    }
}

void InfoFriend::Hide(const char* child) {
    if (auto* found = object().transform().Find(child)) found->object().SetActive(false);
}

void InfoFriend::SetInactiveBtFriendRequest() {
    Hide("Accept");
    Hide("Refuse");
}

void InfoFriend::SetInactiveBtFriend() {
    Hide("Invite");
    Hide("Inbox");
    Hide("Remove");
}

void InfoFriend::OnInvite() {
    if (onInvite) onInvite(ID);
}

void InfoFriend::OnInbox() {
    if (onInbox) onInbox(ID, true);
}

void InfoFriend::OpenInbox() {
    if (onInbox) onInbox(ID, false);
}

void InfoFriend::OnAdd() {
    if (Friends::instance) return Friends::instance->OnAddFriends(ID);
    Hide("Add");
    if (FriendRequest::instance) FriendRequest::instance->AddFriend(ID);
}

void InfoFriend::OnDelete() {
    if (Friends::instance) Friends::instance->OnDeleteFriend(ID, Name, *this);
}

void InfoFriend::OnAccept() {
    SetInactiveBtFriendRequest();
    if (Friends::instance) Friends::instance->OnAcceptFriend(ID);
}

void InfoFriend::OnRefuse() {
    SetInactiveBtFriendRequest();
    if (Friends::instance) Friends::instance->OnRefureFriend(ID);
}

void InfoFriend::OnKick() {
    if (onKick) onKick(ID);
}

void InfoFriend::OnLeaveRoom() {
    if (onLeaveRoom) onLeaveRoom();
}

void InfoFriend::OnProfile() {
    Information::OpenPlayer(object().world(), ID, &transform().Root().object());
}

}  // namespace game
