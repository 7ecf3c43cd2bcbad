#pragma once
// The inbox list: one row per conversation in store order (the friend's
// avatar and nickname, the last message, grey once read or when the last
// message is this player's, a tick when the friend has seen it) and the
// counter of unread conversations. Rows open their conversation.
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Object;
class RectTransform;
class ScrollRect;
class Text;
}  // namespace engine

namespace game {

class Inbox;
class InfoFriend;

class ListInbox : public engine::Component {
public:
    engine::Ref<engine::ScrollRect> scrollRect;
    engine::Ref<engine::Text> count;
    engine::Ref<engine::RectTransform> Content;
    engine::Ref<engine::Object> ListInboxUI, PopupUI;
    engine::Ref<Inbox> inbox;  // the chat view of the same pop-up
    engine::Color MyGray, MyText;

    std::map<int, engine::Ref<InfoFriend>> Objects;  // conversation index -> its row
    float height = 0;                                // y of the last row

    void OnShow();
    void OnClose();
    // Draws the row of conversation `Index`: made once, redrawn in place after.
    void CreateInboxObject(int Index);
    // Redraws the row of `id`, when it has one.
    void Redraw(const std::string& id);
    void ShowCount(int value);

    void Configure(const nlohmann::json& look) { look_ = look; }
    void Start() override;
    void OnDestroy() override;

private:
    void SizeList();
    nlohmann::json look_;
};

}  // namespace game
