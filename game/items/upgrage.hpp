#pragma once
// The two upgrade tabs of the bag, one component placed twice: raising the
// character in use with up to three energy stones and the divine amulet
// (isSynthesize false), and turning stones into one of the next level
// (isSynthesize true). The tab shows the success rate as stones go into the
// slots; the game server decides the outcome. Stones leave the bag's list as
// they are placed and come back when taken out, when the tab closes, or when
// the server does not spend them (a refusal, a time-out, a lost connection).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "game/items/bag.hpp"
#include "game/server/rpc_handler.hpp"

namespace engine {
class Button;
class Image;
class Object;
class Text;
struct PointerEventData;
}  // namespace engine

namespace game {

class ItemInBag;
class StoneSlot;
struct RequestFailure;

class Upgrage : public engine::Component, public RpcHandler {
public:
    static constexpr int kAmuletSlot = 3;

    static inline thread_local Upgrage* instance = nullptr;

    Upgrage() : RpcHandler("Upgrage") {}

    bool isSynthesize = false;
    std::vector<engine::Ref<StoneSlot>> Stones;
    std::vector<bool> SlotsHasStone;
    std::map<std::string, int> SelectedStones;
    std::vector<Bag::Item> CurrentStones;
    engine::Ref<ItemInBag> CurrentItem;
    int percent = 0;
    int CurrentStoneLevel = 0;
    int MaxLevelOfStone = 5;
    int MaxLevelOfCharacter = 10;
    bool hasAmunet = false;
    engine::Vec2 DistanceTouch{0, 0};
    engine::Ref<engine::Object> CurrentStoneMoving;
    std::string DefAvatarStone;

    // --- set by the builder
    engine::Ref<engine::Text> Recommended, LevelUp, SuccessRate;
    engine::Ref<engine::Button> BtUpgrage;
    engine::Ref<engine::Image> Avatar;
    engine::Ref<engine::Object> Successfully, Failed, Loading;
    std::vector<engine::Ref<ItemInBag>> Content;  // the stone list's slots

    void OnShowTab();
    void OnCloseTab();
    void LoadStones();
    void OnLoadInfoUpgrage();

    // `slot` none: a tap chooses the slot.
    void OnSetSlot(StoneSlot* slot);
    void OnRemoveStoneInSlot(int Index, const std::string& ItemID, bool isReload);
    void OnClickUpgrage();
    void OnShowTitleUpgrage(bool isSuccessful, bool ChangedLevel);
    void CallbackUpgrageCharacter(const std::string& data);
    void CallbackUpgrageStones(const std::string& data);
    // The level being raised: the character's, or the highest stone's in synthesis.
    int LevelBeingRaised() const;

    // A stone of the list pressed, dragged and released.
    void OnPressStone(ItemInBag& item);
    void OnBeginMoveStone(ItemInBag& item, engine::PointerEventData& event);
    void OnMoveStone(engine::PointerEventData& event);
    void OnEndMoveStone(engine::PointerEventData& event);

    void Awake() override;
    void OnDestroy() override;

private:
    void ShowRate();
    void ClearSlots();
    void GiveBackEverything();
    void SendAttempt();
    void OnAttemptFailed(const RequestFailure& failure);
    void UpdateSynthesisOnPlace(int level);
    void ShowSynthesisTarget();
    engine::Routine HideResult();
};

}  // namespace game
