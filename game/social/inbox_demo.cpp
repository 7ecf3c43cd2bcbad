// "Inbox Demo": the chat with a friend over an empty scene, with Vietnamese
// text, a long unbroken word and symbols wrapping in the bubbles, and the seen
// line under the last message; "Inbox Demo List" shows the conversations with
// one unread, one seen and one waiting.
#include "engine/core/world.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/inbox.hpp"
#include "game/social/inbox_request.hpp"
#include "game/social/list_inbox.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using nlohmann::json;

void SampleStore() {
    UserInfomation::UserID = "1001";
    UserInfomation::UserName = "Ann";
    FriendRequest::Reset();
    InboxRequest::Reset();
    Library::JsonFriendList = {
        {"Name", {"Bảo", "Kira", "Lena"}}, {"UserID", {"1002", "1003", "1005"}},
        {"Accept", {true, true, true}},    {"Status", {"Online", "InGame", "Offline"}},
        {"Exp", {640, 1480, 5200}},        {"Rank", {120, 640, 1300}},
    };
    Library::JsonInboxList = {
        {"UserID", {"1002", "1003", "1005"}},
        {"Name", {"Bảo", "Kira", "Lena"}},
        {"Messages",
         {json::array(
              {{{"u", "Chào Ann! Tối nay mình đấu một trận nhé?"}},
               {{"i", "Được thôi. Mình vừa nâng cấp Kiếm Sư lên cấp 5 ^^"}},
               {{"u", "Tuyệt vời! Hẹn gặp lúc 20:00 (giờ Hà Nội) → phòng #3 & 100% sức mạnh"}},
               {{"i", "Supercalifragilisticexpialidocious_andsomemoreletters_thatneverbreak"}},
               {{"i", "Ok"}}}),
          json::array({{{"u", "gg!"}}}), json::array({{{"i", "See you tomorrow ~ ± § ¶ « » …"}}})}},
        {"Time", {"2024-05-01 20:05:11", nullptr, nullptr}},
        {"Seen", {true, false, false}},
        {"YouSeen", {true, false, true}},
    };
}

Inbox& OpenDemo(engine::World& world) {
    world.KeepWallClockPace();
    Languages::GetLanguage loader;
    SampleStore();
    FriendRequest::Ensure(world);
    InboxRequest::Ensure(world);
    return Inbox::Create(world);
}

DUEL_REGISTER_SCENE("Inbox Demo",
                    [](engine::World& world) { OpenDemo(world).Settup("1002", "Bảo", false); });
DUEL_REGISTER_SCENE("Inbox Demo List", [](engine::World& world) {
    Inbox& inbox = OpenDemo(world);
    if (inbox.listInbox) inbox.listInbox->OnShow();
});

}  // namespace
}  // namespace game
