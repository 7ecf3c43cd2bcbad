#pragma once
// The bag, a pop-up over the main menu: the owned characters and stones in two
// lists, the character in use with its numbers, switching character, stone
// information, and the two upgrade tabs. It keeps the in-memory item list that
// the other screens update as items are bought, spent and made; the game server
// holds the real inventory, sent again at every sign-in.
//
// Its look comes from assets/ui/bag.json and assets/ui/upgrade.json (Bag::Create
// builds it).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "game/server/rpc_handler.hpp"

namespace engine {
class Button;
class Image;
class Object;
class RectTransform;
class Text;
class World;
}  // namespace engine

namespace game {

class InfoCharacter;
class InfoStone;
class ItemInBag;
class Upgrage;

enum class ItemTypes : int32_t { Character = 0, Stone = 1 };

class Bag : public engine::Component, public RpcHandler {
public:
    static constexpr const char* kLayout = "ui/bag.json";

    struct Item {
        std::string Name;
        std::string ItemID;
        ItemTypes type = ItemTypes::Character;
        int Number = 0;
        bool Active = false;
    };

    static inline thread_local Bag* instance = nullptr;
    // Told when the player in a custom room switches character (the room's screen
    // sets it); arguments: character name and level.
    static inline thread_local std::function<void(const std::string&, int)>
        HandlePlayerChangedCharacter;
    // Told when the current character changes (the main menu redraws it);
    // arguments: character name and level.
    static inline thread_local std::function<void(const std::string&, int)>
        onCurrentCharacterChanged;
    // True while a switch must wait (the player is marked ready in a custom room);
    // installed by the screen that knows.
    static inline thread_local std::function<bool()> switchLocked;

    Bag() : RpcHandler("Bag") {}

    std::vector<Item> items;
    bool isShowing = false;
    ItemTypes MethodLoadItems = ItemTypes::Character;

    // --- set by the builder
    engine::Ref<engine::Object> ObjCharacters, ObjStones, SelectItem, Panel;
    std::vector<engine::Ref<ItemInBag>> CharacterSlots, StoneSlots;
    engine::Ref<engine::Image> BtCharacters, BtStones;
    engine::Color BtGreen{0.25f, 0.7f, 0.35f, 1}, BtOragin{0.9f, 0.55f, 0.2f, 1};
    std::vector<engine::Ref<engine::Image>> tables;
    std::vector<engine::Ref<engine::Object>> Contents;
    engine::Color tab_active{0.2f, 0.35f, 0.6f, 1}, tab_inactive{0.1f, 0.14f, 0.22f, 1};
    engine::Ref<Upgrage> upgrage, Metallurgy;
    engine::Ref<InfoCharacter> infoCharacter;
    engine::Ref<InfoStone> infoStone;
    engine::Ref<engine::Text> TextItems, TextUpgrade, TextBtUpgrade, TextMetallurgy,
        TextBtMetallurgy, TextCharacters, TextStones;

    // Builds the pop-up on its own canvas; its root object closes it when destroyed.
    static Bag& Create(engine::World& world);

    // --- the list
    void ParseItems();
    bool CheckItem(const std::string& ItemID) const;
    Item GetItem(const std::string& ItemID) const;  // no name when there is none
    std::vector<Item> GetItemWithType(ItemTypes type) const;
    int GetTotalItemByType(ItemTypes type) const;
    void UpdateItem(const std::string& ItemID, int Value, bool isPlus);
    void AddItem(const std::string& ItemID, const std::string& Name, ItemTypes type, int Number,
                 bool Active);
    // Writes the list back into the session's backpack, so that the bag opened
    // again shows what the server has stored; run after every change the server
    // confirmed (stones merely placed in a slot are not such a change).
    void SaveToBackpack() const;
    // For screens that change the items while the bag may be closed (the
    // shop): the open bag's list, else the session's backpack.
    static bool Owns(const std::string& ItemID);
    // Adds a confirmed purchase (a stone's count is its new total) and shows it.
    static void AddBought(const std::string& ItemID, const std::string& Name, ItemTypes type,
                          int Number);

    // --- the screen
    void OnShow();
    void OnClose();
    void OnShowCharacters();
    void OnShowStones();
    void ShowItems(ItemTypes type, int Plus);
    // Re-runs the loader last used (after the list changed).
    void ReloadItems();
    void OnSwitchTable(int Index);
    int ShownTable() const { return shownTable_; }
    void SwitchCharacter(const std::string& CharacterID, engine::Vec2 Pos);
    void SetInfoCurrentPlayer();
    // Bag.CallbackNewCharacter: the server's answer to a switch.
    void CallbackNewCharacter(const std::string& id, const std::string& Name, int Level);
    void OnReloadCharacter(const std::string& Name, int Level);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    int shownTable_ = -1;
    bool started_ = false;
};

std::string_view ItemTypeName(ItemTypes type);

}  // namespace game
