#pragma once
// The leaderboard pop-up: the game server's top players by rank points, one row
// each (place, nickname, level, rank points, wins, rank badge), the player's own
// row and friends' rows marked in their colours, and the player's own place.
// Pressing a row opens that player's profile. Its look is assets/ui/top.json.
//
// Nothing stops while the board is asked for: a cover shows the wait, and a
// refusal, a time-out or a lost connection tells the player and lifts it.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Object;
class RectTransform;
class ScrollRect;
class Text;
class World;
}  // namespace engine

namespace game {

class InfoFriend;
struct RequestFailure;

class TopUI : public engine::Component {
public:
    static constexpr const char* kCanvasName = "Top Canvas";
    static inline thread_local engine::Ref<TopUI> instance;

    engine::Ref<engine::ScrollRect> scrollbar;
    engine::Ref<engine::Text> textRank, textName, textLevel, textRanking, textPoint, TextWins,
        Title, YourRank;
    engine::Ref<engine::Object> Popup, Loading;
    engine::Ref<engine::RectTransform> Content;
    engine::Color MyGreen, MyOragen, MyGray;  // own row, a friend's, anybody else's

    // The pop-up on a canvas of its own, hidden until shown.
    static TopUI& Create(engine::World& world);

    // Labels the columns, asks for the board and shows the pop-up.
    void OnShow();
    void OnClose();
    // The column labels and the title in the current language.
    void LabelColumns();
    void CallbackListTop(const std::string& data);

    // The rows now listed, best first.
    std::vector<InfoFriend*> Rows() const;
    bool IsWaiting() const;
    // The list's height for `rows` rows.
    float ListHeight(int rows) const;

    void Awake() override;
    void OnDestroy() override;

private:
    void ClearRows();
    // The row of place `place` (from 0) as the list's `slot`-th row.
    void AddRow(int place, int slot, const std::string& id, const std::string& name, int exp,
                int points, int wins);
    void TopFailed(const RequestFailure& failure);

    nlohmann::json look_;
    int languageListener_ = -1;
};

}  // namespace game
