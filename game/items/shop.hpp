#pragma once
// The shop, a pop-up over the main menu: characters and stones on two tabs,
// each entry with its prices in coins and gems, its sale and whether it is on
// sale now. Stones are bought in a quantity chosen in SelectNumber; every
// purchase is confirmed with a Yes/No box, then priced, paid and stored by
// the game server, which answers with the new count and the new total.
//
// Its look comes from assets/ui/shop.json (Shop::Create builds it).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Image;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

enum class ItemTypes : int32_t;
class ItemInfo;
class SelectNumber;
struct RequestFailure;

class Shop : public engine::Component {
public:
    static constexpr const char* kLayout = "ui/shop.json";
    static inline thread_local Shop* instance = nullptr;
    // Told when a currency total changes (the main menu redraws it):
    // the new total, and whether it is the gems'.
    static inline thread_local std::function<void(int Value, bool isGems)> UpdateCoinsOrGems;

    std::vector<engine::Ref<ItemInfo>> items;
    std::vector<engine::Ref<engine::Image>> tabs;
    std::vector<engine::Ref<engine::Object>> contents;
    std::vector<engine::Ref<engine::Text>> tabLabels;
    engine::Color ActiveTab{0.25f, 0.43f, 0.75f, 1}, InactiveTab{0.1f, 0.15f, 0.25f, 1};
    engine::Ref<engine::Object> Loading, Panel;
    engine::Ref<SelectNumber> selectNumber;
    // The tips pop-up: its panel, name and description.
    engine::Ref<engine::Object> Tips;
    engine::Ref<engine::Text> TipsName, TipsInfo;
    bool isLoaded = false;

    // Builds the pop-up on its own canvas; its root object closes it when destroyed.
    static Shop& Create(engine::World& world);

    void OnShow();
    void OnClose();
    void OnChangedTable(int Index);
    int ShownTable() const { return shownTable_; }
    // Asks to buy `Number` of an item for `Cost` in total.
    void OnBuy(const std::string& ID, int64_t Number, int64_t Cost, bool isGems, ItemTypes type);
    void CallbackGetAllItemsInStore(const std::string& data);
    void CallbackBuyItem(const std::string& data);
    ItemInfo* FindEntry(const std::string& ID) const;

    // The name colour and the description of the look's first entry named
    // `ItemName` (the stone information of the bag uses them); none when the
    // shop has no such entry. Reads the look, so it works while the shop is closed.
    struct ColorAndInfo {
        engine::Color color;
        std::string info;
    };
    static std::optional<ColorAndInfo> OnGetColorOfItemAndInfo(const std::string& ItemName);
    // A new total of a currency: the profile, then the menu.
    static void SetTotal(int64_t Value, bool isGems);

    void Awake() override;
    void OnDestroy() override;

private:
    void ShowLoading(bool shown);
    void OnRequestFailed(const RequestFailure& failure);
    void SendBuy(const std::string& ID, int64_t Number, bool isGems);

    int shownTable_ = -1;
};

}  // namespace game
