#pragma once
// The profile pop-up: nickname, displayed id, level with its progress bar,
// matches, wins, losses and the win rate, characters owned, and the rank with
// its badge. It shows the player's own profile from the session (the menu's
// "Profile" entry), or another player's, asked of the game server, when a
// friend row or a leaderboard row is pressed. Its look is assets/ui/profile.json.
//
// Opened over another pop-up, it closes with it.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Image;
class Object;
class RectTransform;
class Text;
class World;
}  // namespace engine

namespace game {

struct RequestFailure;

class Information : public engine::Component {
public:
    static constexpr const char* kCanvasName = "Profile Canvas";
    static inline thread_local engine::Ref<Information> instance;

    // What the pop-up shows of a player.
    struct Player {
        std::string ID;  // the server's id
        std::string UserName;
        int Exp = 0, Rank = 0, Wins = 0, Losses = 0, Characters = 0;
    };

    engine::Ref<engine::Image> Avatar, Rank;
    engine::Ref<engine::Text> TextName, TextID, TextLevel, TextPercent, TextMatches, TextWins,
        TextLoses, TextWinPercent, TextCharacters, TextTitle, TextTitleRank, NumberMatches,
        NumberWins, NumberLoses, NumberCharacters, TextRank, WinPercent;
    engine::Ref<engine::RectTransform> Bar;  // scaled along x by the level's progress
    engine::Ref<engine::Object> Popup, Loading;
    bool isShowing = false;
    // Badges of the lowest tier, Silver, Gold, Platinum, Diamond and Master.
    std::vector<std::string> ranks;
    std::string DefaultAvatar;

    // The pop-up on a canvas of its own, hidden until shown.
    static Information& Create(engine::World& world);
    // The profile of `userId` over the pop-up `opener` (which it closes with);
    // the player's own profile needs no request.
    static Information& OpenPlayer(engine::World& world, const std::string& userId,
                                   engine::Object* opener);

    void OnShow();  // the player's own profile
    void OnHide();  // closes the pop-up
    // The badge of the rank shown.
    std::string GetIconRank() const;
    void ShowPlayer(const std::string& userId);
    void Show(const Player& player);
    void CallbackInformation(const std::string& data);
    const std::optional<Player>& Shown() const { return shown_; }
    bool IsWaiting() const;

    // "0" for no match, else wins / matches * 100 as a single-precision number
    // cut to its first five characters: 2 of 3 give "66.66", 1 of 4 "25".
    static std::string WinPercentText(int wins, int matches);
    // The player's own profile from the session.
    static Player OwnPlayer();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Refresh();
    void ShowAvatar(const Player& player);
    void InformationFailed(const RequestFailure& failure);

    nlohmann::json look_;
    std::optional<Player> shown_;
    engine::Ref<engine::Object> opener_;
    bool hasOpener_ = false;
    int languageListener_ = -1;
};

}  // namespace game
