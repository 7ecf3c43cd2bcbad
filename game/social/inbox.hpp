#pragma once
// The inbox pop-up: the list of conversations (ListInbox, on the same object)
// and the chat view of one conversation: bubbles for both sides, this player's
// on the right, a seen line with the time the friend read them, an input and a
// send button. Its look is assets/ui/inbox.json.
//
// Opened from the menu's "Inbox" entry (the list first) or from a friend row
// (the chat at once, over the hidden friends panel, which Back shows again).
// A message is drawn once the server has taken it; a refused one stays in the
// input and the player is told why.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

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

class InboxRequest;
class ListInbox;

class Inbox : public engine::Component {
public:
    static constexpr const char* kCanvasName = "Inbox Canvas";
    static inline thread_local engine::Ref<Inbox> instance;

    engine::Ref<engine::ScrollRect> scrollRect;
    engine::Ref<engine::Text> SeenTime;
    engine::Ref<engine::InputField> Input;
    engine::Ref<engine::Button> BtSend;
    engine::Ref<engine::Text> Title, textSend, textEnterMessage;
    engine::Ref<engine::RectTransform> Content;
    engine::Ref<engine::Object> InboxUI, PopupUI, Loading;
    engine::Ref<ListInbox> listInbox;
    engine::Ref<InboxRequest> inboxRequest;
    // The friends panel this view was opened over (shown again on Back).
    engine::Ref<engine::Object> host;

    std::string CurrentID, CurrentName;
    int CurrentIndex = -1;
    bool isListCall = false;
    bool isMine = false;
    engine::Ref<engine::RectTransform> LastChatObject;
    float CurrentY = 0;  // bottom edge of the last bubble, below the content's top
    float heightUI = 0;

    // The pop-up on a canvas of its own above the menu, everything hidden.
    static Inbox& Create(engine::World& world);
    // The pop-up opened on the conversation with a friend, over `friendsPanel`.
    static Inbox& OpenFromFriends(engine::World& world, engine::Object& friendsPanel,
                                  const std::string& ID, const std::string& Name);

    // The handler of the rows' chat buttons: from a friend row (`closePanel`)
    // the chat opens over the hidden friends panel; from an inbox row, in place.
    static void OpenFor(const std::string& ID, bool closePanel);

    void Settup(const std::string& ID, const std::string& Name, bool isListCall);
    void SendMessage();
    void OnBack();
    void Close();
    void Show();
    // Closes the whole pop-up (and the friends panel it was opened over).
    void OnClose();

    // A bubble of `content` below the last one; this player's when `isMine`.
    engine::RectTransform& CreateChatObject(const std::string& content, bool isMine);
    void HandleContentSize();
    void SetSeen(int Index);
    bool Waiting() const { return waiting_; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void HandleUIChat();
    void ClearChat();
    void OnNewMessage(const std::string& id, const std::string& text);
    void OnSeenReceipt(const std::string& id);
    void SetWaiting(bool waiting);
    void Sent(const std::string& id, const std::string& name, const std::string& text);

    nlohmann::json look_;
    bool waiting_ = false;
    bool hosted_ = false;  // opened over the friends panel
};

}  // namespace game
