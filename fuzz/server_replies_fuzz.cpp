// What the client reads from the game server's replies and pushed calls: a bad
// document is refused or read with fallbacks, and the screens that show it keep
// working. The first byte picks the reader, the rest is the reply's data:
//   '0' the profile sent at sign-in, with the level and rank shown from it
//   '1' the reply to the end-of-match report, on the result screen
//   '2' a fighter's character reply: its level, health and damage table
//   '3' the sign-in's inbox list {"InboxList": ..., "Pushed": [[operation, params], ...]},
//       drawn in the inbox list and every conversation, then the pushed calls
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/end_match.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/inbox.hpp"
#include "game/social/inbox_request.hpp"
#include "game/social/list_inbox.hpp"

namespace {
using nlohmann::json;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void Profile(const std::string& data) {
    (void)game::UserInfomation::Set(json::parse(data, nullptr, false));
    (void)game::Level::GetCurrentLevel();
    (void)game::Level::GetCurrentPercent();
    (void)game::Level::GetCurrentExpInTotal();
    (void)game::Level::GetRankAsString(game::UserInfomation::Rank);
    (void)game::Level::GetCurrentRankAndPoint(game::UserInfomation::Rank);
}

void EndOfMatch(const std::string& data) {
    engine::World world;
    game::EndMatch& screen = game::EndMatch::Create(world);
    world.Frame(1.f / 60);
    screen.ServerCallback(data);
    screen.ShowPanel();
    world.Frame(1.f / 60);
}

// The values a character reply carries, given to a real fighter that then stands
// and is hit for a second.
void Character(const std::string& data) {
    json reply = json::parse(data, nullptr, false);
    if (!reply.is_object()) return;
    engine::World world;
    engine::Object* fighter = world.Instantiate("Characters/SwordMaster");
    Check(fighter != nullptr);
    auto* ctl = fighter->GetComponent<game::Controller>();
    Check(ctl != nullptr);
    if (auto level = reply.find("Level"); level != reply.end() && level->is_number_integer())
        ctl->SetPlayerInfo(level->get<int>());
    if (auto damages = reply.find("Damages"); damages != reply.end()) ctl->LoadDamages(*damages);
    if (auto health = reply.find("Health");
        health != reply.end() && health->is_number_integer() && ctl->hm)
        ctl->hm->TotalHealth = ctl->hm->CurrentHealth = health->get<int>();
    for (int frame = 0; frame < 60; ++frame)
        world.Frame(1.f / 60);
}

// The stored conversations as the inbox shows them, and pushed calls on top.
void InboxList(const std::string& data) {
    json doc = json::parse(data, nullptr, false);
    if (!doc.is_object()) return;
    game::InboxRequest::Reset();
    game::Library::JsonInboxList = doc.value("InboxList", json());
    engine::World world;
    game::InboxRequest& requests = game::InboxRequest::Ensure(world);
    game::Inbox& inbox = game::Inbox::Create(world);
    world.Frame(1.f / 60);
    inbox.listInbox->OnShow();
    std::vector<std::string> ids = game::InboxRequest::IDs;
    for (const std::string& id : ids)
        inbox.Settup(id, "?", true);
    if (auto pushed = doc.find("Pushed"); pushed != doc.end() && pushed->is_array())
        for (const json& call : *pushed)
            if (call.is_array() && call.size() == 2 && call[0].is_string() && call[1].is_array())
                requests.InvokeRpc(call[0].get<std::string>(), call[1].get<std::vector<json>>());
    inbox.listInbox->OnShow();
    world.Frame(1.f / 60);
    for (size_t i = 0; i < game::InboxRequest::IDs.size(); ++i)
        Check(game::InboxRequest::Messages[i].is_array());
    game::InboxRequest::Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    game::UserInfomation::Reset();
    game::Level::Reset();
    game::Library::Reset();
    switch (data[0] % 4) {
        case 0:
            Profile(rest);
            break;
        case 1:
            EndOfMatch(rest);
            break;
        case 2:
            Character(rest);
            break;
        case 3:
            InboxList(rest);
            break;
    }
    return 0;
}
