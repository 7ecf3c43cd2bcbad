// The bag with sample items and no servers: "Bag Demo" (the character list with
// the character information) and "Upgrade Demo" (three stones and the amulet in
// the upgrade slots).
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "game/items/bag.hpp"
#include "game/items/item_in_bag.hpp"
#include "game/items/upgrage.hpp"
#include "game/server/library.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

void SampleSession() {
    Library::CurrentCharacter = Characters::SwordMaster;
    Library::LevelCharacter = 4;
    Library::JsonBackpack = nlohmann::json::parse(R"([
        {"ItemID": "Rk4SwM9aTq", "Name": "SwordMaster", "Type": "Character", "Number": 1, "Active": true, "Level": 4},
        {"ItemID": "Hs7dWq2ZxP", "Name": "Shadow", "Type": "Character", "Number": 1, "Active": false, "Level": 2},
        {"ItemID": "Es1bN0kLmA", "Name": "Energy Stone lv.1", "Type": "Stone", "Number": 6, "Active": false},
        {"ItemID": "Es2cP4rTuB", "Name": "Energy Stone lv.2", "Type": "Stone", "Number": 3, "Active": false},
        {"ItemID": "Es3dQ8sVwC", "Name": "Energy Stone lv.3", "Type": "Stone", "Number": 2, "Active": false},
        {"ItemID": "Es4eR2tXyD", "Name": "Energy Stone lv.4", "Type": "Stone", "Number": 2, "Active": false},
        {"ItemID": "Es5fS6uZaE", "Name": "Energy Stone lv.5", "Type": "Stone", "Number": 1, "Active": false},
        {"ItemID": "uI5vugCQQb", "Name": "Divine Amulet", "Type": "Stone", "Number": 1, "Active": false}
    ])");
}

Bag& BuildBag(engine::World& world) {
    Languages::GetLanguage loader;
    world.CreateObject("Main Camera")->AddComponent<engine::Camera>().backgroundColor = {
        0.08f, 0.11f, 0.17f, 1};
    SampleSession();
    Bag& bag = Bag::Create(world);
    bag.OnShow();
    return bag;
}

void BuildBagDemo(engine::World& world) {
    BuildBag(world);
}

// Levels 4, 5 and 2 against level 4 (82%), and the amulet. Placed once the
// scene's objects have woken, as a player's taps would be.
class UpgradeDemoTaps : public engine::Component {
public:
    void Start() override {
        Bag& bag = *Bag::instance;
        bag.OnSwitchTable(1);
        Upgrage& tab = *bag.upgrage;
        for (const char* id : {"Es4eR2tXyD", "Es5fS6uZaE", "Es2cP4rTuB", "uI5vugCQQb"})
            for (auto& item : tab.Content)
                if (item && item->ItemID == id && item->object().ActiveSelf()) {
                    tab.OnPressStone(*item);
                    break;
                }
    }
};

void BuildUpgradeDemo(engine::World& world) {
    BuildBag(world).object().AddComponent<UpgradeDemoTaps>();
}

DUEL_REGISTER_SCENE("Bag Demo", BuildBagDemo);
DUEL_REGISTER_SCENE("Upgrade Demo", BuildUpgradeDemo);

}  // namespace
}  // namespace game
