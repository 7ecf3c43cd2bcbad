// Builds the shop pop-up and its quantity chooser from assets/ui/shop.json,
// and opens it from the main menu's "Shop" entry.
#include <string>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/items/bag.hpp"
#include "game/items/item_in_bag.hpp"
#include "game/items/item_info.hpp"
#include "game/items/item_popup.hpp"
#include "game/items/select_number.hpp"
#include "game/items/shop.hpp"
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

// Pages sit 20 units below the panel's centre. Card positions are relative to their page, so this
// same offset is added again wherever a card position is needed in the panel's own coordinates, as
// for the tips.
constexpr Vec2 kPageOffset{0, -20};

struct CardLook {
    const json& look;
    Vec2 size;
};

// The two price buttons of an entry, side by side under its name.
void PriceButtons(ItemInfo& entry, RectTransform& card, const json& shop, const json& c) {
    // Both buttons share one height and stand half the spacing to either side of the card's
    // centre. With the default spacing of 130 they are at x -65 and 65.
    float y = ReadFloat(c, "buttonsY", -100), half = ReadFloat(c, "buttonsSpacing", 130) / 2;
    // The listeners outlive this call, so they keep a Ref and test it at each press instead of
    // holding a plain reference to the entry.
    engine::Ref<ItemInfo> self(&entry);
    struct Price {
        const char* name;
        const char* section;
        bool isGems;
        float x;
    };
    for (Price p : {Price{"Bt Coins", "coinButton", false, -half},
                    Price{"Bt Gems", "gemButton", true, half}}) {
        // A copy, because the card's own buttonSize may replace the size below. The shared section
        // stays as it was for the other cards.
        json look = Section(shop, p.section);
        if (c.contains("buttonSize")) look["size"] = c["buttonSize"];
        engine::Button& button = FlatButton(card, p.name, "", look, {p.x, y});
        // Taken out of p, which ends with this pass of the loop, so that the listener can hold the
        // flag by value.
        bool isGems = p.isGems;
        button.onClick.AddListener([self, isGems] {
            if (self) self->Buy(isGems);
        });
        (isGems ? entry.BtGems : entry.BtCoins) = &button.object();
        (isGems ? entry.TextCostGems : entry.TextCostCoins) = ButtonLabel(button);
    }
}

// Builds one entry and leaves it hidden. `at` is the card's centre relative to its page, `c` the
// section for this kind of card and `shop` the whole layout, from which the button and sale
// sections are read.
ItemInfo& Card(RectTransform& page, const json& item, const json& shop, const json& c, Vec2 at) {
    std::string name = ReadText(item, "name");
    // Any type other than "Stone" counts as a character. BuildPages makes the same test to choose
    // the page and the card section, so the two must stay in agreement.
    bool stone = ReadText(item, "type") == "Stone";
    Vec2 size = ReadVec2(c, "size", {220, 160});
    engine::Image& ground = engine::ui::CreateImage(page, "Entry " + name, "UI/Box", at, size);
    ground.type = engine::Image::Type::Sliced;
    ground.color = ReadColor(c, "color", Color::Black());
    ItemInfo& entry = ground.object().AddComponent<ItemInfo>();
    entry.Name = name;
    entry.NameColor = ReadColor(item, "color", Color::White());
    entry.IndexOfImageTips = ReadSize(item, "tips", -1);
    RectTransform& r = ground.rect();

    // The picture is the entry's information button.
    float icon = ReadFloat(c, "iconSize", 64);
    // The button has the same square size as the picture inside it, so the area that takes presses
    // matches what the player sees.
    engine::Button& info =
        engine::ui::CreateButton(r, "Bt Info", "", {0, ReadFloat(c, "iconY", 30)}, {icon, icon});
    // The button's own graphic is fully transparent and only the picture is seen.
    info.targetGraphic->color = Color{0, 0, 0, 0};
    engine::Image& picture = engine::ui::CreateImage(
        *info.object().GetComponent<RectTransform>(), "Icon",
        ItemInBag::PictureOf(name, stone ? ItemTypes::Stone : ItemTypes::Character), {0, 0},
        {icon, icon});
    picture.preserveAspect = true;
    // Presses pass through the picture to the button underneath it.
    picture.raycastTarget = false;
    engine::Ref<ItemInfo> self(&entry);
    // Tips are a child of the panel, not of the page, so the card's position is shifted into panel
    // coordinates. A card at {0, 100} gives {0, 80}.
    Vec2 tipsAt = at + kPageOffset;
    info.onClick.AddListener([self, tipsAt] {
        if (self) self->ShowInfo(tipsAt);
    });

    // The name is 12 units narrower than the card, which leaves a margin of 6 on each side.
    entry.TextName = &Label(r, "Name", name, {0, ReadFloat(c, "nameY", -20)}, {size.x - 12, 26},
                            ReadSize(c, "nameSize", 16), entry.NameColor);
    entry.TextName->outline = true;
    const json& s = Section(shop, "sale");
    Vec2 saleSize = ReadVec2(s, "size", {84, 22});
    // Puts the sale label in the upper right corner, 6 units in from both edges. A 220 by 160 card
    // with an 84 by 22 label gives x 110 - 42 - 6 = 62 and y 80 - 11 - 6 = 63.
    entry.TextSale =
        &Label(r, "Sale", "", {size.x / 2 - saleSize.x / 2 - 6, size.y / 2 - saleSize.y / 2 - 6},
               saleSize, ReadSize(s, "fontSize", 12), ReadColor(s, "color", Color::White()));
    entry.TextSale->outline = true;
    PriceButtons(entry, r, shop, c);
    // Hidden until the server has priced it.
    ground.object().SetActive(false);
    return entry;
}

// Makes the two tabs with their pages first, then deals the entries out to those pages. The second
// part looks pages up in shop.contents, so it has to follow the first.
void BuildPages(Shop& shop, RectTransform& panel, const json& look) {
    const json& t = Section(look, "tabs");
    Vec2 at = ReadVec2(t, "position", {}), size = ReadVec2(t, "size", {150, 34});
    float spacing = ReadFloat(t, "spacing", 156);
    // The shop's present colours serve as defaults, so a layout without these keys leaves them
    // unchanged.
    shop.ActiveTab = ReadColor(t, "active", shop.ActiveTab);
    shop.InactiveTab = ReadColor(t, "inactive", shop.InactiveTab);
    // The order is fixed: index 0 is characters and 1 is stones for the tabs, for contents, for
    // OnChangedTable and for the page chosen per entry below.
    const char* names[] = {"Characters", "Stones"};
    for (int i = 0; i < 2; ++i) {
        engine::Button& tab =
            engine::ui::CreateButton(panel, std::string("Tab ") + names[i], "",
                                     {at.x + spacing * static_cast<float>(i), at.y}, size);
        if (engine::Text* label = ButtonLabel(tab)) {
            label->fontSize = ReadSize(t, "fontSize", 15);
            label->color = ReadColor(t, "text", Color::White());
            shop.tabLabels.push_back(label);
        }
        shop.tabs.push_back(tab.targetGraphic.Get());
        engine::Ref<Shop> self(&shop);
        // `i` is captured by value, since the loop variable has moved on by the time a tab is
        // pressed.
        tab.onClick.AddListener([self, i] {
            if (self) self->OnChangedTable(i);
        });
        RectTransform& page =
            engine::ui::CreateElement(panel, std::string("Page ") + names[i], kPageOffset, {0, 0});
        engine::ui::Stretch(page);
        // Set after Stretch, so that the page ends up at the offset whatever stretching does to
        // its position.
        page.SetAnchoredPosition(kPageOffset);
        shop.contents.push_back(&page.object());
        // Both pages start hidden; building does not choose a tab.
        page.object().SetActive(false);
    }
    // One counter per page, so each grid fills without gaps even when characters and stones are
    // mixed in the layout's list.
    int placed[2] = {0, 0};
    // A missing key or one that is not an array gives an empty list, and the shop is built without
    // cards. The const reference keeps the temporary alive for the whole loop.
    const json& entries =
        look.contains("entries") && look["entries"].is_array() ? look["entries"] : json::array();
    for (const json& item : entries) {
        if (!item.is_object()) continue;
        int page = ReadText(item, "type") == "Stone" ? 1 : 0;
        const json& c = Section(look, page ? "stoneCard" : "characterCard");
        // At least one column, because the count is used as a divisor below.
        int columns = std::max(1, ReadSize(c, "columns", 3));
        Vec2 origin = ReadVec2(c, "origin", {}), step = ReadVec2(c, "spacing", {240, 170});
        int k = placed[page]++;
        // Fills rows from left to right and goes downwards, y growing upwards. With 3 columns and
        // the default spacing, k = 4 is column 1 of row 1: 240 right of the origin and 170 below
        // it.
        Vec2 at{origin.x + step.x * static_cast<float>(k % columns),
                origin.y - step.y * static_cast<float>(k / columns)};
        auto* pageRect = shop.contents[static_cast<size_t>(page)]->GetComponent<RectTransform>();
        // Entries of both pages go into one list, in the order of the layout.
        shop.items.push_back(&Card(*pageRect, item, look, c, at));
    }
}

void BuildTips(Shop& shop, RectTransform& panel, const json& look) {
    const json& t = Section(look, "tips");
    Vec2 size = ReadVec2(t, "size", {280, 150});
    // A tap on the tips closes them.
    engine::Button& tips = engine::ui::CreateButton(panel, "Tips", "", {0, 0}, size);
    tips.targetGraphic->color = ReadColor(t, "color", Color::Black());
    // The button's own label is not used; the name and the info text below take its place.
    if (engine::Text* label = ButtonLabel(tips)) label->object().SetActive(false);
    Color text = ReadColor(t, "text", Color::White());
    shop.TipsName =
        &Label(*tips.object().GetComponent<RectTransform>(), "Name", "", {0, size.y / 2 - 20},
               {size.x - 16, 26}, ReadSize(t, "nameSize", 17), text);
    // Fills the space under the name. At the default height of 150 this text is 98 high and
    // reaches from 35 down to -63, while the name's lower edge is at 42.
    shop.TipsInfo = &Label(*tips.object().GetComponent<RectTransform>(), "Info", "", {0, -14},
                           {size.x - 24, size.y - 52}, ReadSize(t, "textSize", 13), text,
                           engine::TextAnchor::UpperCenter);
    shop.Tips = &tips.object();
    engine::Ref<engine::Object> self(&tips.object());
    tips.onClick.AddListener([self] {
        if (self) self->SetActive(false);
    });
    tips.object().SetActive(false);
}

// Builds the chooser on a dimmed cover that stretches over the whole root, so it lies over more
// than the shop's panel. The SelectNumber component sits on the cover, and hiding the cover hides
// everything in it.
SelectNumber& BuildSelectNumber(RectTransform& root, const json& look) {
    engine::Image& dim = engine::ui::CreateImage(root, "Select Number", "", {0, 0}, {0, 0});
    engine::ui::Stretch(dim.rect());
    dim.color = Color{0, 0, 0, 0.45f};
    SelectNumber& chooser = dim.object().AddComponent<SelectNumber>();
    // Never below 1, so at least one piece can be chosen whatever the layout says.
    chooser.MaxQuantity = std::max(1, ReadSize(look, "maxQuantity", 99));
    chooser.Green = ReadColor(look, "green", chooser.Green);
    chooser.Red = ReadColor(look, "red", chooser.Red);
    const json& p = Section(look, "panel");
    engine::Image& panel =
        engine::ui::CreateImage(dim.rect(), "Panel", ReadText(p, "sprite", "UI/Panel"), {0, 0},
                                ReadVec2(p, "size", {380, 250}));
    panel.type = engine::Image::Type::Sliced;
    panel.color = ReadColor(p, "color", Color::Black());
    RectTransform& r = panel.rect();
    engine::Ref<SelectNumber> self(&chooser);

    // Captures by reference, which is fine for a helper used only during this call. The listeners
    // below run later and capture by value.
    auto text = [&](const char* name, const char* key) -> engine::Text& {
        const json& l = Section(look, key);
        return Label(r, name, "", ReadVec2(l, "position", {}), ReadVec2(l, "size", {300, 28}),
                     ReadSize(l, "fontSize", 16), ReadColor(l, "color", Color::White()));
    };
    chooser.Title = &text("Title", "title");
    chooser.Title->outline = true;
    chooser.Price = &text("Price", "price");

    const json& f = Section(look, "field");
    engine::InputField& field = engine::ui::CreateInputField(
        r, "Number", "0", ReadVec2(f, "position", {}), ReadVec2(f, "size", {110, 42}));
    // One character more than the maximum has digits: 99 gives a limit of 3. A number above the
    // maximum can therefore be typed into the field.
    field.characterLimit = static_cast<int>(std::to_string(chooser.MaxQuantity).size()) + 1;
    if (field.textComponent) {
        field.textComponent->fontSize = ReadSize(f, "fontSize", 22);
        field.textComponent->alignment = engine::TextAnchor::MiddleCenter;
    }
    if (field.placeholder) field.placeholder->alignment = engine::TextAnchor::MiddleCenter;
    // The typed text is ignored here; UpdatePrice is called without it.
    field.onValueChanged.AddListener([self](const std::string&) {
        if (self) self->UpdatePrice();
    });
    chooser.number = &field;

    const json& s = Section(look, "step");
    float spacing = ReadFloat(s, "spacing", 92);
    // The step buttons are placed relative to the number field, so moving the field in the layout
    // moves them too. By default they are 92 units to its left and right.
    Vec2 fieldAt = ReadVec2(f, "position", {});
    for (int by : {-1, 1}) {
        engine::Button& step =
            FlatButton(r, by < 0 ? "Bt Less" : "Bt More", by < 0 ? "-" : "+", s,
                       {fieldAt.x + spacing * static_cast<float>(by), fieldAt.y});
        step.onClick.AddListener([self, by] {
            if (self) self->Step(by);
        });
    }
    const json& b = Section(look, "buy");
    engine::Button& buy = FlatButton(r, "Bt Buy", Texts::UI::Buy(), b, ReadVec2(b, "position", {}));
    buy.onClick.AddListener([self] {
        if (self) self->OnBuy();
    });
    chooser.Buy = &buy;
    chooser.BuyLabel = ButtonLabel(buy);
    CloseButton(r, look, self);
    dim.object().SetActive(false);
    return chooser;
}

}  // namespace

// Builds the whole screen between BeginBatch and EndBatch, which must stay paired if a return is
// ever added. The parts come from `built`, which stays in scope until the end.
Shop& Shop::Create(engine::World& world) {
    world.BeginBatch();
    auto built = BuildPopUp<Shop>(world, kLayout, "Shop");
    const nlohmann::json& look = built.look;
    engine::Image& panel = built.panel;
    Shop& shop = built.screen;
    engine::Object& root = shop.object();
    shop.Panel = &panel.object();
    BuildPages(shop, panel.rect(), look);
    BuildTips(shop, panel.rect(), look);
    CloseButton(panel.rect(), look, engine::Ref<Shop>(&shop));
    shop.Loading = &LoadingCover(panel.rect(), Section(look, "loading"));
    // Parented to the root and not to the panel, so that its cover stretches over the whole screen
    // object.
    shop.selectNumber =
        &BuildSelectNumber(*root.GetComponent<RectTransform>(), Section(look, "selectNumber"));
    world.EndBatch();
    return shop;
}

DUEL_REGISTER_FEATURE_SCREEN("Shop", popup::Open<&Shop::OnShow>);

}  // namespace game
