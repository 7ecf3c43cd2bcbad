/*
 * Keeps the list of owned items and draws it into prebuilt slots, along with the tabs and the
 * panel of the character in use. The list is read from Library::JsonBackpack on Awake and written
 * back by SaveToBackpack, so the two agree only after that call. Static helpers work on the open
 * bag when there is one and on the backpack otherwise. Switching character takes a round trip:
 * SwitchCharacter only sends the request, and CallbackNewCharacter, called by the server, changes
 * the session, tells the listeners and redraws.
 */
#include "game/items/bag.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/items/info_character.hpp"
#include "game/items/info_stone.hpp"
#include "game/items/item_in_bag.hpp"
#include "game/items/upgrage.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
using nlohmann::json;
using Texts = Languages::Current;

std::string_view ItemTypeName(ItemTypes type) {
    return type == ItemTypes::Stone ? "Stone" : "Character";
}

namespace {
// An unknown name gives no type rather than a default, which lets ParseItems skip the element.
std::optional<ItemTypes> ItemTypeFromName(const std::string& name) {
    if (name == "Character") return ItemTypes::Character;
    if (name == "Stone") return ItemTypes::Stone;
    return std::nullopt;
}

bool HasId(const json& item, const std::string& itemId) {
    if (!item.is_object()) return false;
    auto id = item.find("ItemID");
    // The type is checked first because get_ref throws when the value is not a string.
    return id != item.end() && id->is_string() && id->get_ref<const std::string&>() == itemId;
}

// The health a match gives the fighter at that upgrade level.
int HealthAtLevel(int level) {
    // Level 3, for example, gives 500000 + 60000 = 560000.
    return 500000 + 20000 * level;
}
}  // namespace

// --- life

void Bag::Awake() {
    instance = this;
    // The handler holds a Ref rather than a bare pointer, so a push that arrives after the bag is
    // destroyed is ignored.
    engine::Ref<Bag> self(this);
    AddRpcOperation("CallbackNewCharacter", [self](const Arguments& a) {
        if (!self) return;
        if (a.size() != 3 || !a[0].is_string() || !a[1].is_string() || !a[2].is_number_integer())
            return;  // a malformed push changes nothing
        self->CallbackNewCharacter(a[0].get<std::string>(), a[1].get<std::string>(),
                                   a[2].get<int>());
    });
    SocketServer::AddClassRPC(*this);
    ParseItems();
}

void Bag::Start() {
    started_ = true;
    // The slots are filled here, but the character panel follows only if OnShow has already set
    // isShowing.
    OnShowCharacters();
}

void Bag::OnDestroy() {
    // A newer bag may have taken over the pointer in its Awake, and then it must stay.
    if (instance == this) instance = nullptr;
}

// --- the list

void Bag::ParseItems() {
    // Elements are appended without clearing the list first, so a second call would list each of
    // them twice.
    if (!Library::JsonBackpack.is_array()) return;
    for (const json& element : Library::JsonBackpack) {
        // Gives a pointer into the element, or null when the key is missing or its value is no
        // string.
        auto text = [&](const char* key) -> const json* {
            auto it = element.is_object() ? element.find(key) : element.end();
            return it != element.end() && it->is_string() ? &*it : nullptr;
        };
        const json *name = text("Name"), *id = text("ItemID"), *typeName = text("Type");
        auto number = element.is_object() ? element.find("Number") : element.end();
        auto active = element.is_object() ? element.find("Active") : element.end();
        auto type = typeName ? ItemTypeFromName(typeName->get<std::string>()) : std::nullopt;
        if (!name || !id || !type || number == element.end() || !number->is_number_integer() ||
            active == element.end() || !active->is_boolean())
            continue;  // an element that cannot be read is skipped
        items.push_back({name->get<std::string>(), id->get<std::string>(), *type,
                         number->get<int>(), active->get<bool>()});
    }
}

bool Bag::CheckItem(const std::string& ItemID) const {
    return std::any_of(items.begin(), items.end(),
                       [&](const Item& item) { return item.ItemID == ItemID; });
}

Bag::Item Bag::GetItem(const std::string& ItemID) const {
    for (const Item& item : items)
        if (item.ItemID == ItemID) return item;
    // Callers tell a miss by the empty Name. A hit is returned as a copy, so changing it does not
    // touch the list.
    return {};
}

std::vector<Bag::Item> Bag::GetItemWithType(ItemTypes type) const {
    std::vector<Item> kind;
    for (const Item& item : items)
        if (item.type == type) kind.push_back(item);
    return kind;
}

int Bag::GetTotalItemByType(ItemTypes type) const {
    return static_cast<int>(GetItemWithType(type).size());
}

void Bag::UpdateItem(const std::string& ItemID, int Value, bool isPlus) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const Item& item) { return item.ItemID == ItemID; });
    if (it == items.end()) return;
    // With isPlus, Value is a difference and may be negative: 5 and -2 leave 3. Without it, Value
    // is the new count.
    int number = isPlus ? it->Number + Value : Value;
    // An entry never stays at zero or below: 2 and -2 remove it, and CheckItem then reports it as
    // not owned.
    if (number <= 0)
        items.erase(it);
    else
        it->Number = number;
}

void Bag::AddItem(const std::string& ItemID, const std::string& Name, ItemTypes type, int Number,
                  bool Active) {
    if (!CheckItem(ItemID)) {
        items.push_back({Name, ItemID, type, Number, Active});
        return;
    }
    // Number is the new total for a stone already owned, not an addition. A character already
    // owned stays as it is.
    if (type == ItemTypes::Stone) UpdateItem(ItemID, Number, false);
}

void Bag::SaveToBackpack() const {
    std::string current(CharacterName(Library::CurrentCharacter));
    // Built aside, because the levels of the other characters are still read from the old backpack
    // below.
    json backpack = json::array();
    for (const Item& item : items) {
        json entry{{"ItemID", item.ItemID},
                   {"Name", item.Name},
                   {"Type", ItemTypeName(item.type)},
                   {"Number", item.Number},
                   {"Active", item.Active}};
        if (item.type == ItemTypes::Character) {
            // Items hold no level, so it is put together here: 1 for a new character, else the
            // level in the old backpack.
            entry["Level"] = 1;
            if (Library::JsonBackpack.is_array())
                for (const json& old : Library::JsonBackpack)
                    if (old.is_object() && old.value("ItemID", "") == item.ItemID &&
                        old.contains("Level") && old["Level"].is_number_integer())
                        entry["Level"] = old["Level"];
            // For the character in use the session's level wins over the stored one, which may be
            // behind.
            if (item.Name == current) entry["Level"] = Library::LevelCharacter;
        }
        backpack.push_back(std::move(entry));
    }
    Library::JsonBackpack = std::move(backpack);
}

bool Bag::Owns(const std::string& ItemID) {
    // While a bag is open its list decides, even if it has changes not yet saved to the backpack.
    if (instance) return instance->CheckItem(ItemID);
    if (!Library::JsonBackpack.is_array()) return false;
    return std::any_of(Library::JsonBackpack.begin(), Library::JsonBackpack.end(),
                       [&](const json& item) { return HasId(item, ItemID); });
}

void Bag::AddBought(const std::string& ItemID, const std::string& Name, ItemTypes type,
                    int Number) {
    if (instance) {
        instance->AddItem(ItemID, Name, type, Number, false);
        // Saved before the redraw, so the backpack already has the purchase when the slots are set
        // up.
        instance->SaveToBackpack();
        instance->ReloadItems();
        return;
    }
    // A backpack that is not an array is replaced by an empty one, so the first purchase can be
    // stored.
    if (!Library::JsonBackpack.is_array()) Library::JsonBackpack = json::array();
    for (json& item : Library::JsonBackpack)
        if (HasId(item, ItemID)) {
            // The same rule as in AddItem: a stone takes its new total, an owned character is left
            // alone.
            if (type == ItemTypes::Stone) item["Number"] = Number;
            return;
        }
    json entry{{"ItemID", ItemID},
               {"Name", Name},
               {"Type", ItemTypeName(type)},
               {"Number", Number},
               {"Active", false}};
    if (type == ItemTypes::Character) entry["Level"] = 1;
    Library::JsonBackpack.push_back(std::move(entry));
}

// --- the screen

void Bag::OnShow() {
    // Labels the layout did not supply are skipped.
    auto set = [](engine::Ref<engine::Text>& label, const std::string& text) {
        if (label) label->text = text;
    };
    set(TextItems, Texts::UI::Items());
    set(TextUpgrade, Texts::UI::Upgrade());
    set(TextBtUpgrade, Texts::UI::Upgrade());
    set(TextMetallurgy, Texts::UI::Metallurgy());
    set(TextBtMetallurgy, Texts::UI::Metallurgy());
    set(TextCharacters, Texts::UI::Characters());
    set(TextStones, Texts::UI::Stones());
    // Set before the table is chosen, since ShowItems fills the character panel only while this is
    // true.
    isShowing = true;
    if (Panel) Panel->SetActive(true);
    // No table is chosen until the first showing, when the index is still -1; later showings keep
    // the one last used.
    if (shownTable_ < 0) OnSwitchTable(0);
    if (shownTable_ == 0) SetInfoCurrentPlayer();
}

void Bag::OnClose() {
    isShowing = false;
    // Both upgrade tabs are closed, whichever is in front, before the object that holds the bag is
    // destroyed.
    for (Upgrage* tab : {upgrage.Get(), Metallurgy.Get()})
        if (tab) tab->OnCloseTab();
    engine::Object::Destroy(&object());
}

void Bag::OnShowCharacters() {
    ShowItems(ItemTypes::Character, 1);
}

void Bag::OnShowStones() {
    ShowItems(ItemTypes::Stone, 0);
}

void Bag::ReloadItems() {
    if (MethodLoadItems == ItemTypes::Character)
        OnShowCharacters();
    else
        OnShowStones();
}

void Bag::ShowItems(ItemTypes type, int /*Plus: the builder keeps the slots apart*/) {
    // Remembered so that ReloadItems can repeat the same list after a change.
    MethodLoadItems = type;
    std::vector<Item> kind = GetItemWithType(type);
    bool characters = type == ItemTypes::Character;
    auto& slots = characters ? CharacterSlots : StoneSlots;
    std::string current(CharacterName(Library::CurrentCharacter));
    // Hidden first, so the marker does not stay on a slot when the character in use is not among
    // those drawn.
    if (SelectItem) SelectItem->SetActive(false);
    for (size_t k = 0; k < slots.size(); ++k) {
        ItemInBag* slot = slots[k].Get();
        if (!slot) continue;
        // Slots past the end of the list are hidden: with 3 items and 5 slots, those at index 3
        // and 4. Items beyond the last slot are not drawn.
        if (k >= kind.size()) {
            slot->object().SetActive(false);
            continue;
        }
        slot->OnSetup(kind[k].Name, kind[k].ItemID, kind[k].Number, kind[k].type);
        if (characters && kind[k].Name == current && SelectItem) {
            SelectItem->transform().SetParent(&slot->transform(), false);
            SelectItem->SetActive(true);
        }
    }
    if (BtCharacters) BtCharacters->color = characters ? BtGreen : BtOragin;
    if (BtStones) BtStones->color = characters ? BtOragin : BtGreen;
    if (ObjCharacters) ObjCharacters->SetActive(characters);
    if (ObjStones) ObjStones->SetActive(!characters);
    if (characters && isShowing) SetInfoCurrentPlayer();
}

void Bag::OnSwitchTable(int Index) {
    // Choosing the table already shown does nothing, so its tab is not closed and opened again.
    if (Index == shownTable_ || Index < 0 || Index >= static_cast<int>(Contents.size())) return;
    // Must run before shownTable_ changes, as the old index tells which tab is being left. Table 0
    // has no tab object to close.
    if (Upgrage* leaving = shownTable_ == 1   ? upgrage.Get()
                           : shownTable_ == 2 ? Metallurgy.Get()
                                              : nullptr)
        leaving->OnCloseTab();
    shownTable_ = Index;
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i]) tables[i]->color = static_cast<int>(i) == Index ? tab_active : tab_inactive;
    for (size_t i = 0; i < Contents.size(); ++i)
        if (Contents[i]) Contents[i]->SetActive(static_cast<int>(i) == Index);
    Upgrage* tab = Index == 1 ? upgrage.Get() : Index == 2 ? Metallurgy.Get() : nullptr;
    if (tab) {
        // Both tabs are of the same class, so the shared pointer is moved to the one coming up
        // before it is shown.
        Upgrage::instance = tab;
        tab->OnShowTab();
    } else {
        // The list may have changed while an upgrade tab was in front, so it is drawn afresh.
        ReloadItems();
    }
}

void Bag::SwitchCharacter(const std::string& CharacterID, engine::Vec2) {
    // Without an installed check, switching is always allowed.
    if (switchLocked && switchLocked()) {
        MsgBox::Show(Texts::MsgBox::CantChangeCharacter(), MsgboxButtons::OkError);
        return;
    }
    // Picking the character already in use sends nothing.
    if (GetItem(CharacterID).Name == CharacterName(Library::CurrentCharacter)) return;
    // The marker moves when the server's answer comes: a refusal leaves it where it was.
    if (!SocketServer::IsConnected()) return;
    // No reply handler is passed; the change arrives as the separate call to CallbackNewCharacter.
    SocketServer::QueryDatabase({{"ItemID", CharacterID}}, "SwitchCharacter");
}

void Bag::CallbackNewCharacter(const std::string& id, const std::string& Name, int Level) {
    if (Name.empty()) return;
    Characters character;
    // Read into a local, so an unknown name leaves the session's character and level untouched.
    if (!CharacterFromName(Name, character)) return;
    Library::CurrentCharacter = character;
    Library::LevelCharacter = Level;
    // At most the entries with the given id end up active among the characters; stones keep their
    // flag.
    for (Item& item : items)
        if (item.type == ItemTypes::Character) item.Active = item.ItemID == id;
    OnReloadCharacter(Name, Level);
    // Must come after the session's character and level are set, because the new level is taken
    // from there.
    SaveToBackpack();
    // Redrawing moves the marker to the new character. With the stone list loaded it waits until
    // the characters are shown again.
    if (MethodLoadItems == ItemTypes::Character) OnShowCharacters();
}

void Bag::OnReloadCharacter(const std::string& Name, int Level) {
    // The room hears of the change only while the player is in one; the general listener is told
    // either way.
    if (Library::inCustomRoom && HandlePlayerChangedCharacter)
        HandlePlayerChangedCharacter(Name, Level);
    if (onCurrentCharacterChanged) onCurrentCharacterChanged(Name, Level);
    SetInfoCurrentPlayer();
}

void Bag::SetInfoCurrentPlayer() {
    if (!infoCharacter) return;
    // The menu draws the character's idle over this when it is there.
    if (infoCharacter->Icon)
        infoCharacter->Icon->sprite = ItemInBag::PictureOf(
            std::string(CharacterName(Library::CurrentCharacter)), ItemTypes::Character);
    // The last argument is derived from the character's own upgrade level, not from the player's
    // level passed before it.
    infoCharacter->OnSetup(Library::CurrentCharacter, Level::GetCurrentLevel(),
                           Library::LevelCharacter, HealthAtLevel(Library::LevelCharacter));
}

}  // namespace game
