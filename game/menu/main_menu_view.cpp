// Builds the main menu from its look file (assets/ui/menu.json): the player
// panel in the top-left corner, the totals in the top-right one, the region and
// ping between them, the character on its platform, and the feature entries.
#include <string>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/characters/shadow_of_avatar.hpp"
#include "game/menu/main_menu.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/layout_json.hpp"

namespace game {
namespace {
using engine::Color;
using engine::Image;
using engine::RectTransform;
using engine::Text;
using engine::TextAnchor;
using engine::Vec2;
using layout::ReadColor;
using layout::ReadFloat;
using layout::ReadVec2;
using layout::Section;
using nlohmann::json;

// The path is relative to the assets folder. Positions, sizes and colours are read with a fallback
// at the place of use, so a key left out of the file takes the value written in the code.
constexpr const char* kLookFile = "ui/menu.json";

// A missing key and a value of another type both give the fallback, so a number where a name is
// expected does not throw.
std::string ReadString(const json& doc, const char* key, const std::string& fallback = "") {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// An unreadable file, or one whose top level is not an object, becomes an empty object. The menu
// is then built from the fallbacks, with the player panel as its sole entry.
json ReadLook() {
    auto doc = engine::Resources::ReadJson(kLookFile);
    return doc && doc->is_object() ? *doc : json::object();
}

// Pins an element to a point of its parent (0..1 each way), with its pivot at
// the same point, so corners stay corners on any window; `offset` is from there.
void Pin(RectTransform& rect, Vec2 anchor, Vec2 offset) {
    // The offset runs from the anchor to the pivot. With anchor {0, 1} and offset {10, -10}, the
    // element's top-left corner lies 10 right of and 10 below the parent's top-left corner.
    rect.SetAnchors(anchor, anchor);
    rect.SetPivot(anchor);
    rect.SetAnchoredPosition(offset);
}

// Labels start empty and get their text from the menu later. They ignore the pointer so that a
// press on one reaches the button below, and text wider than the box runs past it instead of
// wrapping. A fractional font size is cut: 13.7 becomes 13.
Text& Label(RectTransform& parent, const char* name, Vec2 position, Vec2 size, float fontSize,
            Color color, TextAnchor alignment) {
    Text& text =
        engine::ui::CreateText(parent, name, "", position, size, static_cast<int>(fontSize));
    text.alignment = alignment;
    text.color = color;
    text.raycastTarget = false;
    text.horizontalOverflow = engine::HorizontalWrap::Overflow;
    return text;
}

// A picture for show, which leaves pointer presses to whatever lies under it.
Image& Decal(RectTransform& parent, const char* name, const std::string& sprite, Vec2 position,
             Vec2 size, Color color) {
    Image& image = engine::ui::CreateImage(parent, name, sprite, position, size);
    image.color = color;
    image.raycastTarget = false;
    return image;
}

// Sliced drawing keeps the corners of the panel picture in shape when the card is stretched.
Image& Card(RectTransform& parent, const char* name, Vec2 position, Vec2 size, Color color) {
    Image& card = Decal(parent, name, "UI/Panel", position, size, color);
    card.type = Image::Type::Sliced;
    return card;
}

// Everything inside the panel is placed from its centre, so x runs from -118 to 118 at the default
// width of 236. The column beside the avatar is worked out from the avatar's size, so a larger
// avatar narrows the texts.
void BuildPanel(MainMenu& menu, RectTransform& root, const json& look) {
    const json& panel = Section(look, "panel");
    Vec2 size = ReadVec2(panel, "size", {236, 58});
    engine::Button& button = engine::ui::CreateButton(root, "Player", "", {}, size);
    Pin(button.targetGraphic->rect(), {0, 1}, ReadVec2(panel, "position", {10, -10}));
    button.targetGraphic->sprite = "UI/Panel";
    button.targetGraphic->color = ReadColor(panel, "color", Color::Black());
    button.pressedSprite.clear();
    // The factory's button brings its own text child, which the name and level labels replace.
    if (auto* empty = button.transform().Find("Text")) engine::Object::Destroy(&empty->object());
    RectTransform& body = button.targetGraphic->rect();
    float avatar = ReadFloat(panel, "avatarSize", 44);
    // Leaves 7 units at the left edge: with the defaults, -118 + 7 + 22 puts the avatar's centre
    // at -89.
    float avatarX = -size.x / 2 + 7 + avatar / 2;
    Image& picture = Decal(body, "Avatar", ReadString(panel, "placeholder"), {avatarX, 0},
                           {avatar, avatar}, Color::White());
    menu.Avatar = &picture;
    Image& frame = Card(body, "Avatar Frame", {avatarX, 0}, {avatar + 4, avatar + 4},
                        ReadColor(panel, "avatarFrame", Color::White()));
    // Replaces the panel picture that Card chose but keeps its sliced drawing. The frame is 4
    // larger than the avatar, so 2 show on each side.
    frame.sprite = "EndMatch/Frame";
    // With the defaults the column starts at -89 + 22 + 8 = -59 and is 118 + 59 - 8 = 169 wide,
    // ending 8 before the right edge.
    float left = avatarX + avatar / 2 + 8;
    float width = size.x / 2 - left - 8;
    auto column = [&](float y, float height) -> std::pair<Vec2, Vec2> {
        return {{left + width / 2, y}, {width, height}};
    };
    auto [namePos, nameSize] = column(11, 20);
    menu.Nickname = &Label(body, "Nickname", namePos, nameSize, ReadFloat(panel, "nameSize", 16),
                           ReadColor(panel, "nameColor", Color::White()), TextAnchor::MiddleLeft);
    auto [levelPos, levelSize] = column(-12, 16);
    menu.TextLevel = &Label(body, "Level", levelPos, levelSize, ReadFloat(panel, "levelSize", 12),
                            ReadColor(panel, "levelColor", Color::White()), TextAnchor::MiddleLeft);
    Vec2 bar = ReadVec2(panel, "barSize", {120, 7});
    // The level text keeps the first 46 units of the column. The default bar then runs from -13 to
    // 107, inside the column's end at 110.
    float barX = left + 46;
    Image& track = Card(body, "Level Track", {barX + bar.x / 2, -12}, bar,
                        ReadColor(panel, "barTrack", Color::White()));
    Image& fill =
        Card(track.rect(), "Level Bar", {0, 0}, bar, ReadColor(panel, "barFill", Color::White()));
    // The pivot on the left edge makes the bar fill from the left when its x scale changes. With
    // progress 375 of 1200 the scale is 0.3125, so 37.5 of 120 units show; a centred pivot would
    // shrink it from both ends.
    Pin(fill.rect(), {0, 0.5f}, {0, 0});
    menu.LevelBar = &fill.rect();
    // The whole panel is the button of the profile entry. It has no text key and a null label, so
    // code that walks the entries has to check the label first.
    menu.entries.push_back(
        {ReadString(look, "profileEntry", "Profile"), "", "", &button, nullptr, 0});
}

// Builds one pill of the top-right row; fromRight counts places from the right edge. With the
// defaults, place 0 ends 10 from the edge and place 1 at 10 + 112 = 122, which leaves 8 between
// pills 104 wide.
engine::Ref<Text> BuildTotal(RectTransform& root, const json& currency, const char* name,
                             const char* icon, Color iconColor, int fromRight) {
    Vec2 size = ReadVec2(currency, "size", {104, 28});
    float x = -ReadFloat(currency, "right", 10) - fromRight * ReadFloat(currency, "spacing", 112);
    Image& pill = Card(root, name, {}, size, ReadColor(currency, "color", Color::Black()));
    Pin(pill.rect(), {1, 1}, {x, ReadFloat(currency, "y", -10)});
    float iconSize = ReadFloat(currency, "iconSize", 22);
    Decal(pill.rect(), "Icon", icon, {-size.x / 2 + 4 + iconSize / 2, 0}, {iconSize, iconSize},
          iconColor);
    // The amount takes what the icon leaves: with the defaults it runs from -20 to 44 around the
    // pill's centre, ending 8 before the right edge.
    float textLeft = -size.x / 2 + 10 + iconSize;
    float textWidth = size.x / 2 - 8 - textLeft;
    return &Label(pill.rect(), "Amount", {textLeft + textWidth / 2, 0}, {textWidth, size.y},
                  ReadFloat(currency, "fontSize", 15), ReadColor(currency, "text", Color::White()),
                  TextAnchor::MiddleRight);
}

void BuildTotals(MainMenu& menu, RectTransform& root, const json& look) {
    const json& currency = Section(look, "currency");
    menu.Diamond = BuildTotal(root, currency, "Gems", "Menu/Gem",
                              ReadColor(currency, "gemColor", Color::White()), 0);
    menu.Coins = BuildTotal(root, currency, "Coins", "Menu/Coin",
                            ReadColor(currency, "coinColor", Color::White()), 1);
}

// The saved setting holds a region code, and the look file maps codes to names. A code without a
// name is shown as it is.
std::string RegionName(const json& server) {
    std::string code = engine::Settings::GetString("RoomServerRegion", "asia");
    const json& names = Section(server, "regions");
    return ReadString(names, code.c_str(), code);
}

void BuildServer(MainMenu& menu, RectTransform& root, const json& look) {
    const json& server = Section(look, "server");
    Vec2 size = ReadVec2(server, "size", {150, 24});
    Text& name = Label(root, "ServerName", {}, size, ReadFloat(server, "fontSize", 13),
                       ReadColor(server, "color", Color::White()), TextAnchor::MiddleCenter);
    Pin(name.rect(), {0.5f, 1}, ReadVec2(server, "position", {0, -12}));
    float dot = ReadFloat(server, "dotSize", 10);
    // The dot is a child of the label and so moves with it. It starts at the left end, at -75 + 5
    // = -70 with the defaults.
    Image& indicator = Decal(name.rect(), "Ping", "UI/Disc", {-size.x / 2 + dot / 2, 0}, {dot, dot},
                             Color::White());
    menu.ServerName = &name;
    menu.PingIndicator = &indicator;
    // From here the menu's own field values serve as fallbacks, so a key missing from the file
    // keeps the default declared in the class.
    menu.PingIndicatorGap = ReadFloat(server, "dotGap", menu.PingIndicatorGap);
    menu.GoodPing = ReadColor(server, "good", menu.GoodPing);
    menu.FairPing = ReadColor(server, "fair", menu.FairPing);
    menu.PoorPing = ReadColor(server, "poor", menu.PoorPing);
    menu.RegionName = RegionName(server);
}

// Walks the table and not the file, so the file can move a character already listed but cannot add
// one; a character without a number keeps its height.
void ReadHeights(std::map<std::string, float>& table, const json& heights) {
    for (auto& [character, value] : table)
        value = ReadFloat(heights, character.c_str(), value);
}

void BuildCharacter(MainMenu& menu, RectTransform& root, const json& look) {
    const json& character = Section(look, "character");
    // A point without size that carries platform, shadow and picture, so one position and one
    // scale move and resize all three together.
    RectTransform& stand = engine::ui::CreateElement(
        root, "Character", ReadVec2(character, "position", {-150, -150}), {0, 0});
    float scale = ReadFloat(character, "scale", 1);
    stand.transform().SetLocalScale({scale, scale, 1});
    Decal(stand, "Platform", ReadString(character, "platform"), {0, 0},
          ReadVec2(character, "platformSize", {230, 48}),
          ReadColor(character, "platformColor", Color::White()));
    Image& shadow = Decal(stand, "Shadow", "", {0, 0}, {0, 0},
                          ReadColor(character, "shadowColor", Color::Black()));
    // The pivot at the bottom keeps the shadow's foot line in place while the y scale flattens it
    // to a quarter of its height.
    shadow.rect().SetPivot({0.5f, 0});
    shadow.transform().SetLocalScale({1, ReadFloat(character, "shadowScaleY", 0.25f), 1});
    shadow.object().AddComponent<ShadowOfAvatar>();
    Image& icon = Decal(stand, "Icon", "", {0, 0}, {0, 0}, Color::White());
    icon.rect().SetPivot({0.5f, 0});  // feet on the platform whatever the frame's height
    // Without a sprite or size there is nothing to draw yet, so the picture stays off until a
    // character is set.
    icon.SetEnabled(false);
    // Has to be the first picture added, because index 0 stands for the menu's own character.
    menu.IconPlayers.emplace_back(&icon);
    ReadHeights(menu.listOfAvatarPosY, Section(character, "avatarPosY"));
    ReadHeights(menu.listOfShadowPosY, Section(character, "shadowPosY"));
}

// The look a not-yet-available entry wears: faded, with a lock in its corner.
void MarkUnavailable(engine::Button& button, const json& style, Vec2 size) {
    // The group fades the button together with its icon, label and lock. This changes the look
    // alone; whether the button can be pressed is not set here.
    button.object().AddComponent<engine::CanvasGroup>().alpha =
        ReadFloat(style, "disabledAlpha", 0.45f);
    float lock = ReadFloat(style, "lockSize", 16);
    // The lock sits 3 units inside the top-right corner: on a 76 by 64 button with a lock of 16,
    // its centre is at {27, 21}. The name "Lock" is what the tests look for.
    Decal(button.targetGraphic->rect(), "Lock", ReadString(style, "lock"),
          {size.x / 2 - lock / 2 - 3, size.y / 2 - lock / 2 - 3}, {lock, lock},
          ReadColor(style, "lockColor", Color::White()));
}

void BuildEntry(MainMenu& menu, RectTransform& root, const json& look, const json& entry) {
    std::string name = ReadString(entry, "name");
    // The name is the key under which the feature's screen is looked up, so an entry without one
    // could not open anything.
    if (name.empty()) return;
    // There are two layouts: a tile has its icon above the label and shares colours and font size
    // with the other tiles, while any other style is a row with the icon on the left and its own
    // colours.
    bool tile = ReadString(entry, "style") == "tile";
    const json& tileLook = Section(look, "tile");
    Vec2 size = ReadVec2(entry, "size", {76, 64});
    engine::Button& button = engine::ui::CreateButton(root, "Bt " + name, "", {}, size);
    Pin(button.targetGraphic->rect(), ReadVec2(entry, "anchor", {0.5f, 0.5f}),
        ReadVec2(entry, "position", {0, 0}));
    button.targetGraphic->color = tile ? ReadColor(tileLook, "color", Color::Black())
                                       : ReadColor(entry, "color", Color::White());
    Text* label = nullptr;
    if (auto* part = button.transform().Find("Text")) label = part->object().GetComponent<Text>();
    // The entry's own size comes first, then the shared tile size, then 28; rows use the tile size
    // as well.
    float iconSize = ReadFloat(entry, "iconSize", ReadFloat(tileLook, "iconSize", 28));
    Vec2 iconAt =
        tile ? Vec2{0, ReadFloat(tileLook, "iconY", 9)} : Vec2{-size.x / 2 + 14 + iconSize / 2, 0};
    Decal(button.targetGraphic->rect(), "Icon", ReadString(entry, "icon"), iconAt,
          {iconSize, iconSize},
          tile ? ReadColor(tileLook, "iconColor", Color::White())
               : ReadColor(entry, "text", Color::White()));
    if (label) {
        label->color = ReadColor(tile ? tileLook : entry, "text", Color::White());
        label->fontSize = static_cast<int>(ReadFloat(tile ? tileLook : entry, "fontSize", 14));
        label->horizontalOverflow = engine::HorizontalWrap::Overflow;
        if (tile) {
            label->rect().SetAnchors({0, 0.5f}, {1, 0.5f});
            // The anchors span the button's width, so this means 4 narrower than the button and 16
            // high.
            label->rect().SetSizeDelta({-4, 16});
            label->rect().SetAnchoredPosition({0, ReadFloat(tileLook, "labelY", -19)});
        } else {
            label->rect().SetAnchors({0, 0}, {1, 1});
            // The size is relative to the whole button and the shift makes room for the icon. With
            // an icon of 28 on a row 200 wide, the label is 144 wide and starts 49 from the left
            // edge, 7 past the icon, and ends 7 before the right edge.
            label->rect().SetSizeDelta({-(iconSize + 28), -4});
            label->rect().SetAnchoredPosition({(iconSize + 14) / 2, 0});
        }
    }
    // Checked once, while the menu is built: a screen registered later does not take the lock
    // away, so registration has to come first.
    if (!FeatureScreens::Find(name)) MarkUnavailable(button, Section(look, "entry"), size);
    std::string key = ReadString(entry, "label");
    // A label key such as "UI/Settings" splits at its first slash into section "UI" and key
    // "Settings". Without a slash the section is empty and the whole string is the key.
    size_t slash = key.find('/');
    // The font size is stored as built, so a label shrunk for a long text can get it back when a
    // shorter one fits.
    menu.entries.push_back({name, slash == std::string::npos ? "" : key.substr(0, slash),
                            slash == std::string::npos ? key : key.substr(slash + 1), &button,
                            label, label ? label->fontSize : 14});
    if (name == ReadString(look, "freeCoinsEntry", "FreeCoins")) menu.BtFreeCoins = &button;
}

}  // namespace

MainMenu& MainMenu::Create(engine::World& world) {
    // Kept in a local for the whole build, since the builders below all read their sections from
    // it.
    json look = ReadLook();
    world.BeginBatch();  // every reference is set before the menu wakes
    engine::Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    eye->AddComponent<engine::Camera>().backgroundColor =
        ReadColor(look, "background", Color::Black());

    engine::Canvas& canvas = engine::Canvas::Create(world, "New UI Canvas");
    canvas.sortingOrder = static_cast<int>(ReadFloat(look, "sortingOrder", 0));
    RectTransform& root = canvas.rect();
    // Added before the builders run because they fill its fields; the open batch holds back its
    // waking until then.
    MainMenu& menu = root.object().AddComponent<MainMenu>();
    const json& backdrop = Section(look, "backdrop");
    // Without a backdrop section the size is zero and the colour clear, so nothing of it shows and
    // the camera's background remains.
    Decal(root, "Backdrop", ReadString(backdrop, "sprite"), ReadVec2(backdrop, "position", {}),
          ReadVec2(backdrop, "size", {}), ReadColor(backdrop, "color", Color::Clear()));
    BuildCharacter(menu, root, look);
    BuildPanel(menu, root, look);
    BuildTotals(menu, root, look);
    BuildServer(menu, root, look);
    // A list that is missing or not an array adds no buttons, and elements that are not objects
    // are skipped. The player panel is already in the list, so it stays the first entry.
    auto entries = look.find("entries");
    if (entries != look.end() && entries->is_array())
        for (const json& entry : *entries)
            if (entry.is_object()) BuildEntry(menu, root, look, entry);
    // Each BeginBatch needs this end, so a return added between the two would leave the batch
    // open.
    world.EndBatch();
    return menu;
}

}  // namespace game
