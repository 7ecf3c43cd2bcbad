// Chat between real accounts: two or three headless clients on their own
// threads, each with its inbox store and chat view, signed up on a
// duel-gameserver child process. What one player writes or reads reaches the
// other through the server's pushed calls, and is there again at the next
// sign-in.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/inbox.hpp"
#include "game/social/inbox_request.hpp"
#include "game/social/list_inbox.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/server_clients.hpp"

namespace {
using game::FriendRequest;
using game::Inbox;
using game::InboxRequest;
using nlohmann::json;
using Texts = game::Languages::Current;

class InboxServerTest : public duel::test::ServerClientsTest {
protected:
    void ResetStores() override {
        InboxRequest::Reset();
        FriendRequest::Reset();
    }
    // The profile fills the friend and inbox stores.
    void LoadStores(engine::World& world, const json& profile) override {
        FriendRequest::Reset();
        InboxRequest::Reset();
        game::Library::JsonFriendList = profile["FriendList"];
        game::Library::JsonInboxList = profile["InboxList"];
        FriendRequest::ParseSignIn();
        InboxRequest::ParseSignIn();
        FriendRequest::Ensure(world);
        InboxRequest::Ensure(world);
    }

    void BeFriends(int a, int b) {
        std::string idB = Id(b), idA = Id(a);
        net_->Run(a, [&](engine::World&) { FriendRequest::instance->AddFriend(idB); });
        ASSERT_TRUE(Until([&] { return On(b, [&] { return FriendRequest::IsListed(idA); }); }));
        net_->Run(b, [&](engine::World&) { FriendRequest::instance->AcceptFriend(idA); });
        ASSERT_TRUE(Until([&] { return On(a, [&] { return FriendRequest::IsFriend(idB); }); }));
    }

    // The chat view of `client` opened on `friendId`, from the inbox list.
    void OpenChat(int client, const std::string& friendId, const std::string& name) {
        net_->Run(client, [&](engine::World& world) {
            Inbox* inbox = Inbox::instance ? Inbox::instance.Get() : &Inbox::Create(world);
            inbox->listInbox->OnShow();
            inbox->Settup(friendId, name, true);
        });
        net_->Step(1);
    }
    // Types `text` into the open chat and presses Send.
    void Type(int client, const std::string& text) {
        net_->Run(client, [&](engine::World&) { Inbox::instance->Input->SetText(text); });
        net_->Step(1);
        net_->Run(client, [&](engine::World&) {
            ASSERT_TRUE(Inbox::instance->BtSend->IsInteractable());
            Inbox::instance->BtSend->onClick.Invoke();
        });
    }
    bool Sent(int client) {
        return Until([&] { return On(client, [] { return !Inbox::instance->Waiting(); }); });
    }
    // The bubbles of the open chat, "i:" for this player's and "u:" for the friend's.
    std::vector<std::string> Bubbles(int client) {
        return On(client, [] {
            std::vector<std::string> out;
            auto& content = Inbox::instance->Content->transform();
            for (int i = 0; i < content.ChildCount(); ++i) {
                engine::Object& child = content.GetChild(i)->object();
                if (!child.ActiveSelf() || child.name == "Seen") continue;
                auto* text = child.transform().Find("Text")->object().GetComponent<engine::Text>();
                out.push_back((child.name == "MChatObject" ? "i:" : "u:") + text->text);
            }
            return out;
        });
    }
    std::string SeenLine(int client) {
        return On(client, [] {
            engine::Text* seen = Inbox::instance->SeenTime.Get();
            return seen->object().ActiveSelf() ? seen->text : std::string();
        });
    }
    int Unread(int client) {
        return On(client, [] { return InboxRequest::CountNewInbox; });
    }
    size_t MessagesWith(int client, const std::string& id) {
        return On(client, [&] {
            const json* m = InboxRequest::GetMessages(id);
            return m ? m->size() : 0;
        });
    }
};

TEST_F(InboxServerTest, MessagesAndReadMarksTravelLiveAndComeBackAtSignIn) {
    Start(2);
    SignUp(0, "Ann");
    SignUp(1, "Bob");
    BeFriends(0, 1);
    std::string ann = Id(0), bob = Id(1);

    // Ann opens a chat with Bob before they ever wrote; Bob's view stays closed.
    OpenChat(0, bob, "Bob");
    EXPECT_EQ(On(0, [] { return Inbox::instance->CurrentIndex; }), -1);
    Type(0, "Chào Bob!");
    ASSERT_TRUE(Sent(0));
    Type(0, "Tối nay đấu không?");
    ASSERT_TRUE(Sent(0));
    EXPECT_EQ(Bubbles(0), (std::vector<std::string>{"i:Chào Bob!", "i:Tối nay đấu không?"}));
    EXPECT_EQ(On(0, [] { return Inbox::instance->Input->GetText(); }), "");
    ASSERT_TRUE(Until([&] { return MessagesWith(1, ann) == 2; }));
    EXPECT_EQ(Unread(1), 1) << "two messages, one conversation";

    // Bob opens it: read at once, the counter drops and Ann sees the mark.
    OpenChat(1, ann, "Ann");
    EXPECT_EQ(Bubbles(1), (std::vector<std::string>{"u:Chào Bob!", "u:Tối nay đấu không?"}));
    EXPECT_EQ(Unread(1), 0);
    ASSERT_TRUE(Until([&] { return !SeenLine(0).empty(); }));
    std::string time = On(0, [] { return InboxRequest::Times.at(0); });
    EXPECT_EQ(SeenLine(0),
              game::Languages::Format(On(0, [] { return Texts::Inbox::SeenAt(); }), time));

    // A message into Bob's open view is shown and read; one reply ends in one conversation.
    Type(0, "Ở đó chứ?");
    ASSERT_TRUE(Sent(0));
    EXPECT_TRUE(SeenLine(0).empty()) << "writing again takes the mark back";
    ASSERT_TRUE(Until([&] { return Bubbles(1).size() == 3; }));
    EXPECT_EQ(Bubbles(1).back(), "u:Ở đó chứ?");
    EXPECT_EQ(Unread(1), 0);
    ASSERT_TRUE(Until([&] { return !SeenLine(0).empty(); }));
    Type(1, "Có!");
    ASSERT_TRUE(Sent(1));
    ASSERT_TRUE(Until([&] { return Bubbles(0).size() == 4; }));
    EXPECT_EQ(Bubbles(0).back(), "u:Có!");
    EXPECT_EQ(On(0, [] { return InboxRequest::IDs; }), std::vector<std::string>{bob});
    EXPECT_EQ(Unread(0), 0) << "arrived in the open view";
    ASSERT_TRUE(Until([&] { return !SeenLine(1).empty(); }));

    // Both sign in again: the messages and both seen marks are the server's.
    net_->Step(10);
    SignIn(0, "Ann");
    SignIn(1, "Bob");
    for (int c : {0, 1}) {
        EXPECT_EQ(MessagesWith(c, c == 0 ? bob : ann), 4u) << c;
        EXPECT_TRUE(On(c, [] { return InboxRequest::YouSeens.at(0) && InboxRequest::Seens.at(0); }))
            << c;
        EXPECT_FALSE(On(c, [] { return InboxRequest::Times.at(0); }).empty()) << c;
        EXPECT_EQ(Unread(c), 0) << c;
    }
}

TEST_F(InboxServerTest, RefusedMessagesTellWhyAndAnEmptyViewGetsOneConversation) {
    Start(3);
    SignUp(0, "Ann");
    SignUp(1, "Bob");
    SignUp(2, "Cat");
    BeFriends(0, 1);
    std::string bob = Id(1), cat = Id(2);

    struct Case {
        const char* what;
        std::string to, text;
        std::string (*reason)();
    };
    const Case cases[] = {
        {"to a player who is no friend", cat, "hello", &Texts::Inbox::NotFriends},
        {"over the length cap", bob, std::string(501, 'x'), &Texts::Inbox::TooLong},
    };
    for (const Case& c : cases) {
        OpenChat(0, c.to, "someone");
        // An input without the screen's own cap, as another client might have.
        net_->Run(0, [](engine::World&) { Inbox::instance->Input->characterLimit = 0; });
        Type(0, c.text);
        EXPECT_TRUE(On(0, [] { return Inbox::instance->Loading->ActiveSelf(); })) << c.what;
        ASSERT_TRUE(Until([&] { return On(0, [] { return game::MsgBox::isShowing; }); })) << c.what;
        EXPECT_EQ(On(0, [] { return game::MsgBox::textUI->text; }), On(0, c.reason)) << c.what;
        EXPECT_FALSE(On(0, [] { return Inbox::instance->Loading->ActiveSelf(); })) << c.what;
        EXPECT_EQ(On(0, [] { return Inbox::instance->Input->GetText(); }), c.text) << c.what;
        EXPECT_TRUE(Bubbles(0).empty()) << c.what;
        EXPECT_EQ(MessagesWith(0, c.to), 0u) << c.what;
        net_->Run(0, [](engine::World&) { game::MsgBox::OnBtOkClick(); });
        ASSERT_TRUE(Until([&] { return On(0, [] { return !game::MsgBox::isShowing; }); }));
    }
    net_->Step(10);
    EXPECT_EQ(MessagesWith(1, Id(0)), 0u);
    EXPECT_EQ(MessagesWith(2, Id(0)), 0u);

    // Ann's view is still open on Bob without a conversation; Bob's first
    // message starts one and Ann's answer joins it instead of making another.
    EXPECT_EQ(On(0, [] { return Inbox::instance->CurrentIndex; }), -1);
    OpenChat(1, Id(0), "Ann");
    Type(1, "Xin chào");
    ASSERT_TRUE(Sent(1));
    ASSERT_TRUE(Until([&] { return Bubbles(0).size() == 1; }));
    net_->Run(0, [](engine::World&) { Inbox::instance->Input->SetText(""); });
    Type(0, "Chào Bob");
    ASSERT_TRUE(Sent(0));
    EXPECT_EQ(Bubbles(0), (std::vector<std::string>{"u:Xin chào", "i:Chào Bob"}));
    EXPECT_EQ(On(0, [] { return InboxRequest::IDs; }), std::vector<std::string>{bob});
    EXPECT_EQ(MessagesWith(0, bob), 2u);
}

}  // namespace
