#pragma once
// The hub scene "New UI": the player panel, the current character standing in
// its idle, the room service's region and ping, and one entry per feature
// screen (see FeatureScreens). It also tells the player what the last match
// left behind, ends the run when the game server goes away, and asks before
// the back key quits.
//
// Its look comes from assets/ui/menu.json (MainMenu::Create builds it).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "game/server/game_types.hpp"

namespace engine {
class Button;
class Image;
class Object;
class RectTransform;
class Text;
class World;
}  // namespace engine

namespace game {

enum class PingQuality { Good, Fair, Poor };

// The two idle frames of a character picture (picture names).
struct CharacterSprites {
    std::string frameA, frameB;
};

class MainMenu : public engine::Component {
public:
    static constexpr const char* kSceneName = "New UI";
    static constexpr float kIdleSwapSeconds = 0.35f;
    static constexpr float kPingSeconds = 1;
    // Below the first limit a ping is good, below the second fair, else poor.
    static constexpr int kGoodPingBelow = 200;
    static constexpr int kFairPingBelow = 320;

    static inline thread_local MainMenu* instance = nullptr;

    // --- the player panel and the indicator, set by the builder
    engine::Ref<engine::Image> Avatar;
    engine::Ref<engine::Text> Nickname, TextLevel, Coins, Diamond, ServerName;
    engine::Ref<engine::RectTransform> LevelBar;  // scaled along x by the level's progress
    engine::Ref<engine::Image> PingIndicator;     // the first child image of ServerName
    float PingIndicatorGap = 6;                   // between the dot and the region's name
    engine::Color GoodPing{0.3f, 0.85f, 0.4f, 1}, FairPing{0.95f, 0.8f, 0.2f, 1},
        PoorPing{0.9f, 0.3f, 0.3f, 1};
    std::string RegionName;

    // --- the character pictures: 0 is the menu's own, 1 to 4 the custom room's
    // slots; other screens' pictures are appended on demand.
    std::vector<engine::Ref<engine::Image>> IconPlayers;
    std::vector<std::string> listic1, listic2;  // frame A and frame B of each
    std::map<std::string, float> listOfAvatarPosY{{"SwordMaster", -165.1474f}, {"Shadow", -161.3f}};
    std::map<std::string, float> listOfShadowPosY{{"SwordMaster", -443.4f}, {"Shadow", -446.7f}};

    // --- the feature entries: one button per entry of the look file, with the
    // label's text key (section and key).
    struct Entry {
        std::string name;
        std::string section, key;
        engine::Ref<engine::Button> button;
        engine::Ref<engine::Text> label;
        int fontSize = 14;  // the label's size when its text fits
    };
    std::vector<Entry> entries;
    engine::Ref<engine::Button> BtFreeCoins;

    // Where the ping comes from; unset, the room service's.
    std::function<int()> pingSource;

    // Builds the menu's canvas and everything on it.
    static MainMenu& Create(engine::World& world);

    // --- number formats
    static std::string AmountText(int value);  // at least two digits: "03", "1500"
    static std::string LevelText(int level);   // "Lv.09"
    static int AppearanceTier(int characterLevel);
    static PingQuality QualityOfPing(int milliseconds);

    // --- drawing
    void SetPlayer(int Index, const std::string& character, int level, bool isStart);
    // The same for a picture of another screen, appended when not yet listed.
    void SetPlayer(engine::Image& icon, const std::string& character, int level);
    // The set "Sprites/<character> <tier>"; a set that does not exist gives the
    // character's plain fighter frames.
    static CharacterSprites GetSpriteOfCharacters(const std::string& character, int level);
    void UpdateLevel();
    void UpdateCoinsOrGems(int Value, bool isGems);
    void SetLanguage();
    // The entries usable or not besides whether their screen exists (a custom
    // room holds the free-coins entry while it gathers players).
    void SetActiveLeftButtons(bool isActive);
    void ShowPing(int milliseconds);

    // --- the feature screens
    // Opens the pop-up of an entry; false while another is open or when no
    // screen is registered under `name`.
    bool OpenFeature(const std::string& name);
    void CloseFeature();
    engine::Object* OpenScreen() const { return openScreen_.Get(); }

    // --- the run
    static void OnServerDisconnected(TypeDisconnect type);
    static void ExitGame();
    void OnBackKey();

    void Awake() override;
    static void InstallScreenHooks();
    static void InstallRoomHooks();
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowAmount(engine::Text* text, int value);
    void ShowLeftOverMessage();
    void PlacePingIndicator();
    void DrawPicture(size_t index, const std::string& character, int level);
    engine::Routine Idle();
    engine::Routine PingLoop();

    engine::Ref<engine::Object> openScreen_;
    engine::RoutineHandle idle_;
    bool leftButtonsActive_ = true;
};

}  // namespace game
