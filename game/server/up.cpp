/*
 * Decides which announcement the popup makes by comparing the player's level and rank with those
 * last announced. A level rise goes first, and the end of its animation leads on to the rank
 * change, if there is one. Each path ends in Close, which activates the rating prompt and destroys
 * the popup.
 */
#include "game/server/up.hpp"

#include "game/server/localised_text.hpp"
#include "game/server/user_infomation.hpp"

namespace game {

void Up::Start() {
    int level = Level::GetCurrentLevel();
    if (CurrentLevel == 0) {
        // The first visit of this run only learns where the player stands.
        CurrentRank = Level::GetCurrentRank(UserInfomation::Rank);
        CurrentLevel = level;
        return Close();
    }
    if (level > CurrentLevel) {
        CurrentLevel = level;
        playing = kLevelUp;
        // The rank is left alone here; OnLevelUpEnd checks it, so both changes are shown in turn.
        return;
    }
    if (!ShowRankChange()) Close();
}

void Up::OnLevelUpEnd() {
    if (ShowRankChange())
        levelUpTextShown = false;
    else
        Close();
}

void Up::OnAccept() {
    Close();
}

bool Up::ShowRankChange() {
    Ranks rank = Level::GetCurrentRank(UserInfomation::Rank);
    if (rank == CurrentRank) return false;
    // The sign relies on the Ranks enumerators being declared from lowest to highest.
    title = LocalisedText::Get("UI", "Ranking") + (rank > CurrentRank ? " +1" : " -1");
    CurrentRank = rank;
    playing = kRankUp;
    acceptLabel = LocalisedText::Get("UI", "Accept");
    rankLabel = LocalisedText::Get("Ranks", RankName(rank));
    return true;
}

void Up::Close() {
    if (ratingPrompt) ratingPrompt->SetActive(true);
    engine::Object::Destroy(&object());
}

void Up::Reset() {
    CurrentLevel = 0;
    CurrentRank = Ranks::Bronze_3;
}

}  // namespace game
