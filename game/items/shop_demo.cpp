// The shop with sample prices and no servers: "Shop Demo" (the characters
// tab: one owned, one on sale), "Select Number Demo" (the stones tab with the
// quantity chooser asking more than the coins cover) and "Free Coins Demo".
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "game/items/get_free_coins.hpp"
#include "game/items/item_info.hpp"
#include "game/items/select_number.hpp"
#include "game/items/shop.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

// What GetAllItemsInStore answers with the server's own tuning.
constexpr const char* kSamplePrices = R"({
    "Name": ["SwordMaster", "Shadow", "Energy Stone lv.1", "Energy Stone lv.2", "Energy Stone lv.3",
             "Energy Stone lv.4", "Energy Stone lv.5", "Divine Amulet"],
    "ItemID": ["Rk4SwM9aTq", "Hs7dWq2ZxP", "Es1bN0kLmA", "Es2cP4rTuB", "Es3dQ8sVwC", "Es4eR2tXyD",
               "Es5fS6uZaE", "uI5vugCQQb"],
    "Coins": [20000, 20000, 40, 120, 400, 1200, 3600, 2500],
    "Diamond": [200, 200, 1, 2, 5, 12, 30, 25],
    "Type": ["Character", "Character", "Stone", "Stone", "Stone", "Stone", "Stone", "Stone"],
    "Sale": [0, 20, 0, 0, 10, 0, 0, 0],
    "Active": [true, true, true, true, true, true, false, true]})";

void SampleSession() {
    Library::CurrentCharacter = Characters::SwordMaster;
    Library::LevelCharacter = 3;
    Library::JsonBackpack = nlohmann::json::parse(R"([
        {"ItemID": "Rk4SwM9aTq", "Name": "SwordMaster", "Type": "Character", "Number": 1, "Active": true, "Level": 3},
        {"ItemID": "Es1bN0kLmA", "Name": "Energy Stone lv.1", "Type": "Stone", "Number": 4, "Active": false}
    ])");
    UserInfomation::Coins = 100;
    UserInfomation::Diamond = 12;
}

void Scene(engine::World& world) {
    Languages::GetLanguage loader;
    world.CreateObject("Main Camera")->AddComponent<engine::Camera>().backgroundColor = {
        0.08f, 0.11f, 0.17f, 1};
    SampleSession();
}

Shop& BuildShop(engine::World& world) {
    Scene(world);
    Shop& shop = Shop::Create(world);
    shop.CallbackGetAllItemsInStore(kSamplePrices);
    shop.OnShow();
    return shop;
}

void BuildShopDemo(engine::World& world) {
    BuildShop(world);
}

// Three lv.1 stones at 40 coins with 100 coins: the total shows in red.
class ChooserDemoTaps : public engine::Component {
public:
    void Start() override {
        Shop& shop = *Shop::instance;
        shop.OnChangedTable(1);
        for (auto& entry : shop.items)
            if (entry && entry->ID == "Es1bN0kLmA") entry->Buy(false);
        if (SelectNumber::instance) SelectNumber::instance->Step(2);
    }
};

void BuildSelectNumberDemo(engine::World& world) {
    BuildShop(world).object().AddComponent<ChooserDemoTaps>();
}

void BuildFreeCoinsDemo(engine::World& world) {
    Scene(world);
    GetFreeCoins::Create(world).OnShow();
}

DUEL_REGISTER_SCENE("Shop Demo", BuildShopDemo);
DUEL_REGISTER_SCENE("Select Number Demo", BuildSelectNumberDemo);
DUEL_REGISTER_SCENE("Free Coins Demo", BuildFreeCoinsDemo);

}  // namespace
}  // namespace game
