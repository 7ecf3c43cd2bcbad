#pragma once
// The main menu's level-up and rank-up popup. It decides what to announce and
// when; the widgets that draw it bind to the texts and the animation state below.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "game/server/level.hpp"

namespace game {

class Up : public engine::Component {
public:
    // The animation states.
    static constexpr std::string_view kLevelUp = "Level up";
    static constexpr std::string_view kRankUp = "Rank up";

    // The level and rank last announced; they survive between visits of the menu.
    static inline thread_local int CurrentLevel = 0;
    static inline thread_local Ranks CurrentRank = Ranks::Bronze_3;

    // What the popup shows.
    std::string playing;  // animation state: "Level up", "Rank up", or empty
    std::string title;    // the rank change: "<UI/Ranking> +1" or "... -1"
    std::string acceptLabel;
    std::string rankLabel;
    bool levelUpTextShown = true;
    // Activated when the popup closes (the rating prompt).
    engine::Ref<engine::Object> ratingPrompt;

    void Start() override;
    // The end of the "Level up" animation.
    void OnLevelUpEnd();
    // The accept button.
    void OnAccept();

    static void Reset();

private:
    bool ShowRankChange();
    void Close();
};

}  // namespace game
