// Builds the bag pop-up and its two upgrade tabs from assets/ui/bag.json and
// assets/ui/upgrade.json, and opens it from the main menu's "Bag" and "Upgrade"
// entries.
#include <string>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/items/bag.hpp"
#include "game/items/info_character.hpp"
#include "game/items/info_stone.hpp"
#include "game/items/item_in_bag.hpp"
#include "game/items/item_popup.hpp"
#include "game/items/stone_slot.hpp"
#include "game/items/upgrage.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/popup.hpp"
#include "game/ui/widgets.hpp"

namespace game {
namespace {
using engine::Color;
using engine::RectTransform;
using engine::Vec2;
using nlohmann::json;
using Texts = Languages::Current;
using namespace layout;
using namespace widgets;

// Both upgrade tabs share this layout; they differ in the slot positions taken from it and in the
// button's text.
constexpr const char* kUpgradeLayout = "ui/upgrade.json";

// A square with the item's picture and its count in the corner.
ItemInBag& ItemSlot(RectTransform& parent, const std::string& name, Vec2 at, const json& look) {
    // Every value read from the layout has a fallback, so a missing key still gives a usable slot,
    // 64 by 64 in this case.
    Vec2 size = ReadVec2(look, "size", {64, 64});
    engine::Image& ground = engine::ui::CreateImage(parent, name, "", at, size);
    ground.color = ReadColor(look, "color", Color::Black());
    float icon = ReadFloat(look, "iconSize", 48);
    engine::Image& picture =
        engine::ui::CreateImage(ground.rect(), "Icon", "", {0, 4}, {icon, icon});
    picture.preserveAspect = true;
    // The picture lies over the ground image, and taps and drags must reach the ground, where the
    // ItemInBag component sits.
    picture.raycastTarget = false;
    // The offsets follow the slot's size: with a height of 64 the count is centred at -32 + 10 =
    // -22, near the lower edge, and its box is 8 narrower than the slot.
    engine::Text& number =
        Label(ground.rect(), "Number", "", {-4, -size.y / 2 + 10}, {size.x - 8, 16},
              ReadSize(look, "numberSize", 12), ReadColor(look, "numberColor", Color::White()),
              engine::TextAnchor::MiddleRight);
    number.outline = true;
    ItemInBag& item = ground.object().AddComponent<ItemInBag>();
    item.Icon = &picture;
    item.TNumber = &number;
    // An empty slot stays hidden until an item is put into it. Code that walks the slots tells
    // used from unused ones by this active state.
    ground.object().SetActive(false);
    return item;
}

// Fills rows from left to right and goes down, so y shrinks as the index grows. With 5 columns and
// a spacing of 80, index 7 is column 2 of row 1: 160 to the right of the origin and 80 below it.
// The number of columns must not be 0.
Vec2 GridPosition(Vec2 origin, Vec2 spacing, int columns, int index) {
    return {origin.x + spacing.x * static_cast<float>(index % columns),
            origin.y - spacing.y * static_cast<float>(index / columns)};
}

// --- the items tab

void BuildLists(Bag& bag, RectTransform& page, const json& look) {
    const json& lb = Section(look, "listButtons");
    Vec2 at = ReadVec2(lb, "position", {-300, 130});
    float spacing = ReadFloat(lb, "spacing", 118);
    // The bag's present colour is the fallback, so a layout without this key leaves the default of
    // the class in place.
    bag.BtGreen = ReadColor(lb, "green", bag.BtGreen);
    bag.BtOragin = ReadColor(lb, "orange", bag.BtOragin);
    engine::Button& characters = FlatButton(page, "Bt Characters", "", lb, at);
    engine::Button& stones = FlatButton(page, "Bt Stones", "", lb, {at.x + spacing, at.y});
    bag.BtCharacters = characters.targetGraphic.Get();
    bag.BtStones = stones.targetGraphic.Get();
    bag.TextCharacters = ButtonLabel(characters);
    bag.TextStones = ButtonLabel(stones);
    // The listeners outlive this function, so they hold a Ref and test it before use instead of
    // capturing the bag parameter.
    engine::Ref<Bag> self(&bag);
    characters.onClick.AddListener([self] {
        if (self) self->OnShowCharacters();
    });
    stones.onClick.AddListener([self] {
        if (self) self->OnShowStones();
    });

    const json& slot = Section(look, "slot");
    Vec2 spacingXY = ReadVec2(slot, "spacing", {80, 80});
    struct List {
        const char* name;
        const char* section;
        ItemTypes type;
    };
    // Both lists are built by the same steps. The type decides which slot list is filled, which
    // container is stored and what a tap does.
    for (List list : {List{"Characters", "characters", ItemTypes::Character},
                      List{"Stones", "stones", ItemTypes::Stone}}) {
        const json& l = Section(look, list.section);
        RectTransform& container = engine::ui::CreateElement(page, list.name, {0, 0}, {0, 0});
        // The container covers the page, so slot origins in the layout are measured on the page,
        // and switching the container hides a whole list at once.
        engine::ui::Stretch(container);
        int columns = ReadSize(l, "columns", 5);
        // An explicit count may leave the last row partly filled. Without it the grid is full: 5
        // columns and 1 row by default, so 5 slots.
        int count = ReadSize(l, "count", columns * ReadSize(l, "rows", 1));
        auto& slots = list.type == ItemTypes::Character ? bag.CharacterSlots : bag.StoneSlots;
        for (int i = 0; i < count; ++i) {
            ItemInBag& item =
                ItemSlot(container, "Slot " + std::to_string(i),
                         GridPosition(ReadVec2(l, "origin", {}), spacingXY, columns, i), slot);
            engine::Ref<Bag> bagRef(&bag);
            // Tapping a character only asks for the switch. The marker and the character
            // information change later, in CallbackNewCharacter, once the switch is confirmed.
            if (list.type == ItemTypes::Character)
                item.onTap = [bagRef](ItemInBag& tapped) {
                    if (bagRef) bagRef->SwitchCharacter(tapped.ItemID, {});
                };
            else
                item.onTap = [bagRef](ItemInBag& tapped) {
                    // The information panel reuses the sprite already shown in the slot, so the
                    // picture is not looked up a second time; this is why the slot's Icon must be
                    // set.
                    if (bagRef && bagRef->infoStone && tapped.Icon)
                        bagRef->infoStone->OnSetup(tapped.Name, tapped.Number, tapped.Icon->sprite);
                };
            // Slots are stored in grid order, so the index in the list equals the number in the
            // object's name.
            slots.push_back(&item);
        }
        (list.type == ItemTypes::Character ? bag.ObjCharacters : bag.ObjStones) =
            &container.object();
    }
    // The marker is a frame laid over the slot of the character in use.
    Vec2 size = ReadVec2(slot, "size", {72, 72});
    // The position is relative to the parent, which later becomes a slot. For a slot 72 high the
    // bar is 6 high and centred at -36 - 5 = -41, just below the slot's lower edge.
    engine::Image& marker =
        engine::ui::CreateImage(page, "Select Item", "UI/Bar", {0, -size.y / 2 - 5}, {size.x, 6});
    marker.type = engine::Image::Type::Sliced;
    marker.color = ReadColor(slot, "marker", Color::White());
    // Once hung under a slot, the marker must not catch taps meant for the slot.
    marker.raycastTarget = false;
    bag.SelectItem = &marker.object();
    marker.object().SetActive(false);
}

void BuildInfo(Bag& bag, RectTransform& page, const json& look) {
    const json& i = Section(look, "info");
    Vec2 size = ReadVec2(i, "size", {270, 340});
    // The order of these declarations matters: title and accent fall back on the text colour,
    // which has to be read first.
    Color text = ReadColor(i, "text", Color::White()), title = ReadColor(i, "title", text),
          accent = ReadColor(i, "accent", text);
    int textSize = ReadSize(i, "textSize", 13), nameSize = ReadSize(i, "nameSize", 18),
        titleSize = ReadSize(i, "titleSize", 16);
    float icon = ReadFloat(i, "iconSize", 96);
    float top = size.y / 2;

    // The component sits on a holder and the visible part on a child panel. Hiding the panel in
    // favour of a stone's information therefore leaves the component's own object active.
    RectTransform& holder =
        engine::ui::CreateElement(page, "Info Character", ReadVec2(i, "position", {}), size);
    InfoCharacter& character = holder.object().AddComponent<InfoCharacter>();
    engine::Image& panel = engine::ui::CreateImage(holder, "Panel", "", {0, 0}, size);
    panel.color = ReadColor(i, "color", Color::Black());
    RectTransform& p = panel.rect();
    character.TextInformation =
        &Label(p, "Title", Texts::UI::Information(), {0, top - 18}, {size.x, 24}, titleSize, title);
    // Placed from the top edge down: with a height of 340 and an icon of 96, the centre is at 170
    // - 44 - 48 = 78.
    character.Icon =
        &engine::ui::CreateImage(p, "Icon", "", {0, top - 44 - icon / 2}, {icon, icon});
    character.Icon->preserveAspect = true;
    // The name line starts below the icon, at 170 - 60 - 96 = 14 with the default sizes. The
    // stone's panel uses the same value so that both line up.
    float y = top - 60 - icon;
    character.TextName = &Label(p, "Name", "", {0, y}, {size.x, 26}, nameSize, accent);
    const char* rows[] = {"Level", "Character Level", "HP"};
    // Must stay in the same order as the row names above. With y at 14 the three rows stand at
    // -14, -36 and -58.
    engine::Ref<engine::Text>* targets[] = {&character.TextLevel, &character.TextCharLevel,
                                            &character.TextHP};
    for (int r = 0; r < 3; ++r)
        *targets[r] = &Label(p, rows[r], "", {0, y - 28 - 22 * static_cast<float>(r)},
                             {size.x - 24, 20}, textSize, text);

    // Takes the same place and size as the character's information; the two replace each other, so
    // just one should be visible at a time.
    engine::Image& stone =
        engine::ui::CreateImage(page, "Info Stone", "", ReadVec2(i, "position", {}), size);
    stone.color = panel.color;
    InfoStone& info = stone.object().AddComponent<InfoStone>();
    RectTransform& s = stone.rect();
    info.textTitle = &Label(s, "Title", "", {0, top - 18}, {size.x, 24}, titleSize, title);
    info.Icon = &engine::ui::CreateImage(s, "Icon", "", {0, top - 44 - icon / 2}, {icon, icon});
    info.Icon->preserveAspect = true;
    info.TextName = &Label(s, "Name", "", {0, y}, {size.x, 26}, nameSize, accent);
    info.TextTotal = &Label(s, "Total", "", {0, y - 28}, {size.x - 24, 20}, textSize, text);
    info.TextInfo = &Label(s, "Info", "", {0, y - 80}, {size.x - 28, 80}, textSize, text,
                           engine::TextAnchor::UpperCenter);
    // Each side gets the object it has to hide when it shows itself. For the character that is the
    // inner panel, for the stone the whole object.
    info.infoCharacter = &panel.object();
    character.infoStone = &stone.object();
    stone.object().SetActive(false);
    bag.infoCharacter = &character;
    bag.infoStone = &info;
}

// --- an upgrade tab

StoneSlot& BuildSlot(Upgrage& tab, RectTransform& page, int index, Vec2 at, const json& look) {
    Vec2 size = ReadVec2(look, "size", {62, 62});
    engine::Image& ground =
        engine::ui::CreateImage(page, "Slot " + std::to_string(index), "UI/Box", at, size);
    ground.type = engine::Image::Type::Sliced;
    ground.color = ReadColor(look, "color", Color::Black());
    float icon = ReadFloat(look, "iconSize", 48);
    engine::Image& picture =
        engine::ui::CreateImage(ground.rect(), "Icon", "", {0, 0}, {icon, icon});
    picture.preserveAspect = true;
    picture.raycastTarget = false;
    // An empty slot shows just its box; the picture appears when a stone goes in.
    picture.object().SetActive(false);
    StoneSlot& slot = ground.object().AddComponent<StoneSlot>();
    // The index must equal the slot's position in the tab's Stones list, because the tab addresses
    // slots by number, the amulet's included.
    slot.Index = index;
    slot.Icon = &picture;
    slot.owner = &tab;
    // The caption hangs below the box, at -31 - 9 = -40 for a size of 62, and is 40 wider than the
    // box to leave room for longer words.
    slot.Label =
        &Label(ground.rect(), "Label", "", {0, -size.y / 2 - 9}, {size.x + 40, 16},
               ReadSize(look, "labelSize", 11), ReadColor(look, "labelColor", Color::White()));
    return slot;
}

engine::Object& ResultPanel(RectTransform& page, const char* name, const json& look, Color color) {
    Vec2 at = ReadVec2(look, "position", {}), size = ReadVec2(look, "size", {320, 44});
    engine::Text& title = Label(page, name, "", at, size, ReadSize(look, "fontSize", 26), color);
    title.outline = true;
    title.outlineWidth = 2;
    // The detail line is a child of the title, so switching the returned object shows or hides
    // both together.
    engine::Text& detail = Label(title.rect(), "Detail", "", {0, -size.y / 2 - 12}, {size.x, 24},
                                 ReadSize(look, "detailSize", 18), color);
    detail.outline = true;
    title.object().SetActive(false);
    return title.object();
}

Upgrage& BuildUpgrage(RectTransform& page, bool synthesis, const json& look) {
    Upgrage& tab = page.object().AddComponent<Upgrage>();
    // The one difference between the two tabs in behaviour; the rest of this function uses it to
    // pick slot positions and the button's text.
    tab.isSynthesize = synthesis;
    tab.MaxLevelOfStone = ReadSize(look, "MaxLevelOfStone", tab.MaxLevelOfStone);
    tab.MaxLevelOfCharacter = ReadSize(look, "MaxLevelOfCharacter", tab.MaxLevelOfCharacter);
    tab.DistanceTouch = ReadVec2(look, "DistanceTouch", {});
    engine::Ref<Upgrage> self(&tab);

    const json& list = Section(look, "list");
    int columns = ReadSize(list, "columns", 4);
    // Rows times columns is the number of stone kinds the list can show, 16 by default; the cells
    // are made once and reused.
    int count = columns * ReadSize(list, "rows", 4);
    for (int i = 0; i < count; ++i) {
        ItemInBag& item = ItemSlot(page, "Stone " + std::to_string(i),
                                   GridPosition(ReadVec2(list, "origin", {}),
                                                ReadVec2(list, "spacing", {70, 70}), columns, i),
                                   list);
        // Tap and drag are two ways into the same slots: a tap lets the tab choose the slot, a
        // drag leaves it to where the pointer is released.
        item.onTap = [self](ItemInBag& tapped) {
            if (self) self->OnPressStone(tapped);
        };
        item.onDragStart = [self](ItemInBag& dragged, engine::PointerEventData& e) {
            if (self) self->OnBeginMoveStone(dragged, e);
        };
        // Only the start of a drag passes the stone. From then on the tab keeps a moving copy
        // itself and needs nothing but the pointer's event.
        item.onDragMove = [self](ItemInBag&, engine::PointerEventData& e) {
            if (self) self->OnMoveStone(e);
        };
        item.onDragEnd = [self](ItemInBag&, engine::PointerEventData& e) {
            if (self) self->OnEndMoveStone(e);
        };
        tab.Content.push_back(&item);
    }

    const json& a = Section(look, "avatar");
    tab.Avatar = &engine::ui::CreateImage(page, "Avatar", "", ReadVec2(a, "position", {}),
                                          ReadVec2(a, "size", {110, 110}));
    tab.Avatar->preserveAspect = true;
    tab.Avatar->raycastTarget = false;
    const json& s = Section(look, "slots");
    // The key is checked first because at() throws when it is missing. The fallback is an empty
    // array, which gives a tab without slots. The reference keeps the resulting temporary alive
    // until the function ends.
    const json& spots = s.contains(synthesis ? "synthesis" : "upgrade")
                            ? s.at(synthesis ? "synthesis" : "upgrade")
                            : json::array();
    for (size_t i = 0; i < spots.size(); ++i) {
        // An entry that is not a pair of numbers falls back to 0, 0 instead of throwing. The slot
        // is still built, so those after it keep their index.
        Vec2 at = spots[i].is_array() && spots[i].size() == 2 && spots[i][0].is_number() &&
                          spots[i][1].is_number()
                      ? Vec2{spots[i][0].get<float>(), spots[i][1].get<float>()}
                      : Vec2{0, 0};
        tab.Stones.push_back(&BuildSlot(tab, page, static_cast<int>(i), at, s));
    }
    // One flag for each slot, all free. This has to follow the loop, as the number of slots comes
    // from the layout.
    tab.SlotsHasStone.assign(tab.Stones.size(), false);

    auto text = [&](const char* name, const char* key) -> engine::Text& {
        const json& l = Section(look, key);
        return Label(page, name, "", ReadVec2(l, "position", {}), ReadVec2(l, "size", {300, 24}),
                     ReadSize(l, "fontSize", 14), ReadColor(l, "color", Color::White()));
    };
    tab.Recommended = &text("Recommended", "recommended");
    tab.LevelUp = &text("Level Up", "levelUp");
    tab.SuccessRate = &text("Success Rate", "rate");
    const json& c = Section(look, "confirm");
    engine::Button& confirm =
        FlatButton(page, "Bt Upgrage", synthesis ? Texts::UI::Metallurgy() : Texts::UI::Upgrade(),
                   c, ReadVec2(c, "position", {}));
    // There is nothing to attempt while the slots are empty, so the button starts disabled and the
    // tab enables it when stones allow it.
    confirm.SetInteractable(false);
    confirm.onClick.AddListener([self] {
        if (self) self->OnClickUpgrage();
    });
    tab.BtUpgrage = &confirm;
    const json& r = Section(look, "result");
    // Success and failure share one section and so one place on the page; they differ in colour,
    // and both start hidden.
    tab.Successfully =
        &ResultPanel(page, "Successfully", r, ReadColor(r, "success", Color::White()));
    tab.Failed = &ResultPanel(page, "Failed", r, ReadColor(r, "failure", Color::White()));
    tab.Loading = &LoadingCover(page, Section(look, "loading"));
    return tab;
}

void BuildTabs(Bag& bag, RectTransform& panel, const json& look) {
    // Read once for both tabs. If the file cannot be read, an empty object takes its place and the
    // tabs are built from fallbacks, without stone slots. Nothing keeps a reference to it after
    // the build.
    json upgrade = engine::Resources::ReadJson(kUpgradeLayout).value_or(json::object());
    const json& t = Section(look, "tabs");
    Vec2 at = ReadVec2(t, "position", {}), size = ReadVec2(t, "size", {150, 34});
    float spacing = ReadFloat(t, "spacing", 156);
    bag.tab_active = ReadColor(t, "active", bag.tab_active);
    bag.tab_inactive = ReadColor(t, "inactive", bag.tab_inactive);
    // The labels, the names and the numbers passed to OnSwitchTable share one order: 0 items, 1
    // upgrade, 2 synthesis. A new tab has to be added to all of them.
    engine::Ref<engine::Text>* labels[] = {&bag.TextItems, &bag.TextUpgrade, &bag.TextMetallurgy};
    const char* names[] = {"Tab Items", "Tab Upgrade", "Tab Metallurgy"};
    for (int i = 0; i < 3; ++i) {
        engine::Button& tab = engine::ui::CreateButton(
            panel, names[i], "", {at.x + spacing * static_cast<float>(i), at.y}, size);
        // A button may come without a label; the bag's reference then stays unset and the tab
        // still works.
        if (engine::Text* label = ButtonLabel(tab)) {
            label->fontSize = ReadSize(t, "fontSize", 15);
            label->color = ReadColor(t, "text", Color::White());
            *labels[i] = label;
        }
        bag.tables.push_back(tab.targetGraphic.Get());
        engine::Ref<Bag> self(&bag);
        tab.onClick.AddListener([self, i] {
            if (self) self->OnSwitchTable(i);
        });
        // Adding 4 skips "Tab " in the name, so "Tab Items" gives "Page Items".
        RectTransform& page = engine::ui::CreateElement(
            panel, std::string("Page ") + (names[i] + 4), {0, -20}, {0, 0});
        engine::ui::Stretch(page);
        // Set again after stretching, so the page keeps its shift of 20 down whatever Stretch did
        // to the position.
        page.SetAnchoredPosition({0, -20});
        // The tab graphics and the pages are appended in the same pass, so one index finds both.
        bag.Contents.push_back(&page.object());
        if (i == 0) {
            BuildLists(bag, page, look);
            BuildInfo(bag, page, look);
        } else {
            Upgrage& screen = BuildUpgrage(page, i == 2, upgrade);
            (i == 1 ? bag.upgrage : bag.Metallurgy) = &screen;
            // The upgrade button of a tab reads like the tab.
            engine::Ref<engine::Text>& button = i == 1 ? bag.TextBtUpgrade : bag.TextBtMetallurgy;
            button = ButtonLabel(*screen.BtUpgrage);
        }
        // Every page starts hidden, the items page too; a page becomes visible through the bag's
        // own switching.
        page.object().SetActive(false);
    }
}

}  // namespace

// Builds and wires the pop-up but does not show it: callers follow with OnShow. The batch stays
// open until all references are set, so no return may be added between its begin and its end.
Bag& Bag::Create(engine::World& world) {
    world.BeginBatch();
    auto built = BuildPopUp<Bag>(world, kLayout, "Bag");
    // Refers to a member of the build result, which therefore has to live until the close button
    // is made.
    const nlohmann::json& look = built.look;
    engine::Image& panel = built.panel;
    Bag& bag = built.screen;
    bag.Panel = &panel.object();
    BuildTabs(bag, panel.rect(), look);
    CloseButton(panel.rect(), look, engine::Ref<Bag>(&bag));
    world.EndBatch();
    return bag;
}

namespace {
// OnShow comes before the switch so that the upgrade tab, chosen last, is the one left open.
engine::Object* OpenUpgrade(engine::World& world) {
    Bag& bag = Bag::Create(world);
    bag.OnShow();
    bag.OnSwitchTable(1);
    return &bag.object();
}
}  // namespace

// This entry needs nothing beyond OnShow, so the general opener is enough; "Upgrade" has its own
// function because of the extra tab switch.
DUEL_REGISTER_FEATURE_SCREEN("Bag", popup::Open<&Bag::OnShow>);
DUEL_REGISTER_FEATURE_SCREEN("Upgrade", OpenUpgrade);

}  // namespace game
