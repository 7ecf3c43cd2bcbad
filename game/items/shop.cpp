/*
 * Runs the shop screen from its price list to a finished purchase. OnShow asks the server for the
 * list unless it is already loaded, and CallbackGetAllItemsInStore fills the entries by name and
 * reveals those it could price. A purchase goes through OnBuy, the player's Yes, SendBuy and
 * CallbackBuyItem, which updates the bag, the entry and the currency total from the server's
 * answer. Replies are checked field by field before use, and a malformed one ends in
 * OnRequestFailed, as a failed request does.
 */
#include "game/items/shop.hpp"

#include <algorithm>
#include <limits>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/items/bag.hpp"
#include "game/items/item_info.hpp"
#include "game/items/select_number.hpp"
#include "game/server/analytics.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
using nlohmann::json;
using Texts = Languages::Current;

namespace {
// A JSON value that is not a string compares unequal to both names, so it gives nullopt without a
// type check of its own.
std::optional<ItemTypes> TypeFromName(const json& name) {
    if (name == "Character") return ItemTypes::Character;
    if (name == "Stone") return ItemTypes::Stone;
    return std::nullopt;
}

// A whole number of the reply that a 32-bit total can hold; nullopt otherwise.
std::optional<int64_t> Count(const json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // The parser stores non-negative integers as unsigned. They are compared before the conversion
    // to int64_t, where a value beyond its range would turn negative.
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() > uint64_t(std::numeric_limits<int>::max()))
        return std::nullopt;
    int64_t v = value.get<int64_t>();
    if (v < 0 || v > std::numeric_limits<int>::max()) return std::nullopt;
    return v;
}

// Element i of the reply's parallel array `key`, or nullptr.
const json* At(const json& reply, const char* key, size_t i) {
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_array() || i >= it->size()) return nullptr;
    return &(*it)[i];
}

std::string LowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative char values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string ItemWord(ItemTypes type) {
    return type == ItemTypes::Stone ? Texts::MsgBox::Item() : LowerCase(Texts::MsgBox::Character());
}
}  // namespace

void Shop::Awake() {
    instance = this;
}

void Shop::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// --- totals

void Shop::SetTotal(int64_t Value, bool isGems) {
    // Clamping comes before the cast, so 3000000000 becomes 2147483647 and -5 becomes 0 instead of
    // wrapping.
    int value = static_cast<int>(std::clamp<int64_t>(Value, 0, std::numeric_limits<int>::max()));
    if (isGems)
        UserInfomation::UpdateDiamond(value);
    else
        UserInfomation::UpdateCoins(value);
    // The profile is updated first, so a listener that reads it sees the new total. No listener
    // need be set.
    if (UpdateCoinsOrGems) UpdateCoinsOrGems(value, isGems);
}

// --- opening, tabs, closing

void Shop::OnShow() {
    const std::string names[] = {Texts::UI::Characters(), Texts::UI::Stones()};
    for (size_t i = 0; i < tabLabels.size() && i < 2; ++i)
        if (tabLabels[i]) tabLabels[i]->text = names[i];
    if (Panel) Panel->SetActive(true);
    // Only a shop with no tab chosen yet picks the first one; a later OnShow keeps the player's
    // tab.
    if (shownTable_ < 0) OnChangedTable(0);
    // Once the list is in, showing the shop again must not hide the entries or query a second
    // time.
    if (isLoaded) return;
    for (auto& entry : items)
        if (entry) entry->object().SetActive(false);
    if (!SocketServer::IsConnected())
        return MsgBox::Show(Texts::MsgBox::LostConnection(), MsgboxButtons::OkError);
    // Both callbacks of the query hide the loading picture again as their first step.
    ShowLoading(true);
    SocketServer::QueryFor(*this, nullptr, "GetAllItemsInStore", &Shop::CallbackGetAllItemsInStore,
                           &Shop::OnRequestFailed);
}

void Shop::OnClose() {
    engine::Object::Destroy(&object());
}

void Shop::OnChangedTable(int Index) {
    // An index out of range returns before anything changes, so the shown tab and its colour stay
    // in step.
    if (Index < 0 || Index >= static_cast<int>(contents.size())) return;
    shownTable_ = Index;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]) tabs[i]->color = static_cast<int>(i) == Index ? ActiveTab : InactiveTab;
    for (size_t i = 0; i < contents.size(); ++i)
        if (contents[i]) contents[i]->SetActive(static_cast<int>(i) == Index);
    if (Tips) Tips->SetActive(false);
}

void Shop::ShowLoading(bool shown) {
    if (Loading) Loading->SetActive(shown);
}

// The screen stays as it was; the player is told and may try again.
void Shop::OnRequestFailed(const RequestFailure& failure) {
    ShowLoading(false);
    MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError);
}

ItemInfo* Shop::FindEntry(const std::string& ID) const {
    // Entries without an id are passed over, so an empty ID finds nothing rather than the first
    // entry not set up.
    for (const auto& entry : items)
        if (entry && !entry->ID.empty() && entry->ID == ID) return entry.Get();
    return nullptr;
}

void Shop::CallbackGetAllItemsInStore(const std::string& data) {
    ShowLoading(false);
    // isLoaded stays false here, so the next OnShow asks the server again.
    if (data == "NULL") return;
    // The last argument makes malformed text give a discarded value instead of an exception, and
    // is_object rejects that value.
    json reply = json::parse(data, nullptr, false);
    if (!reply.is_object()) return OnRequestFailed({RequestFailure::Reason::BadReply, ""});
    const json* names = reply.contains("Name") ? &reply["Name"] : nullptr;
    // The length of "Name" sets the number of rows; a shorter parallel array yields nullptr from
    // At, and that row is skipped.
    size_t count = names && names->is_array() ? names->size() : 0;
    for (size_t i = 0; i < count; ++i) {
        const json *name = At(reply, "Name", i), *id = At(reply, "ItemID", i),
                   *type = At(reply, "Type", i), *coins = At(reply, "Coins", i),
                   *gems = At(reply, "Diamond", i), *sale = At(reply, "Sale", i),
                   *active = At(reply, "Active", i);
        if (!name || !name->is_string() || !id || !id->is_string() || !type || !coins || !gems ||
            !sale || !active || !active->is_boolean())
            continue;  // an index that cannot be read is skipped
        auto kind = TypeFromName(*type);
        auto coinPrice = Count(*coins), gemPrice = Count(*gems), percent = Count(*sale);
        // Only the bad row is dropped: a price of "many" or a sale of 120 leaves the other rows in
        // force.
        if (!kind || !coinPrice || !gemPrice || !percent || *percent > 100) continue;
        // Matching has to use the name from before set-up, since Settup can replace a character's
        // Name with its shown name. The isSetUp test keeps a repeated name from overwriting an
        // entry already priced; it takes the next free entry of that name, if there is one.
        for (auto& entry : items)
            if (entry && !entry->isSetUp && entry->Name == name->get<std::string>()) {
                entry->Settup(id->get<std::string>(), *kind, *coinPrice, *gemPrice,
                              static_cast<int>(*percent), active->get<bool>());
                break;
            }
    }
    // Entries the server does not list stay hidden: they have no price.
    for (auto& entry : items)
        if (entry) entry->object().SetActive(entry->isSetUp);
    isLoaded = true;
}

// --- buying

void Shop::OnBuy(const std::string& ID, int64_t Number, int64_t Cost, bool isGems, ItemTypes type) {
    std::string word = ItemWord(type);
    int64_t balance = isGems ? UserInfomation::Diamond : UserInfomation::Coins;
    // An early check against the local balance that spares a request. A quantity below 1 gets the
    // same message.
    if (Number < 1 || balance < Cost) {
        std::string text =
            isGems ? Texts::MsgBox::NothaveenoughGems() : Texts::MsgBox::NothaveenoughCoins();
        return MsgBox::Show(Languages::Format(text, word), MsgboxButtons::OkError);
    }
    // The shop can be destroyed while the box waits for an answer. The Ref then tests false and
    // the Yes is dropped, where a plain pointer would dangle. ID is captured by value for the same
    // reason: it may refer to the chooser's own field.
    engine::Ref<Shop> self(this);
    MsgBox::Show(Languages::Format(Texts::MsgBox::AskBuy(), word), MsgboxButtons::YesOrNo,
                 [self, ID, Number, isGems](bool isYes) {
                     if (isYes && self) self->SendBuy(ID, Number, isGems);
                 });
}

// The server prices the purchase itself: only what is bought, how many and
// the currency travel.
void Shop::SendBuy(const std::string& ID, int64_t Number, bool isGems) {
    // Tested before ShowLoading, because without a query no callback would come to hide the
    // loading picture.
    if (!SocketServer::IsConnected())
        return MsgBox::Show(Texts::MsgBox::LostConnection(), MsgboxButtons::OkError);
    ShowLoading(true);
    SocketServer::QueryFor(
        *this, {{"ItemID", ID}, {"Type", isGems ? "Diamond" : "Coins"}, {"Number", Number}},
        "BuyItem", &Shop::CallbackBuyItem, &Shop::OnRequestFailed);
}

void Shop::CallbackBuyItem(const std::string& data) {
    ShowLoading(false);
    if (data.empty() || data == "null") return;
    json reply = json::parse(data, nullptr, false);
    // For a reply that is not an object, end() stands in as "not found", so the next test covers
    // both cases.
    auto bought = reply.is_object() ? reply.find("bought") : reply.end();
    if (bought == reply.end() || !bought->is_boolean())
        return OnRequestFailed({RequestFailure::Reason::BadReply, ""});
    // A well-formed refusal by the server, told apart from a reply that cannot be read.
    if (!bought->get<bool>())
        return MsgBox::Show(Texts::MsgBox::BuyHaveError(), MsgboxButtons::OkError);
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = reply.find(key);
        return it != reply.end() && it->is_string() ? std::optional(it->get<std::string>())
                                                    : std::nullopt;
    };
    auto count = [&](const char* key) {
        auto it = reply.find(key);
        return it != reply.end() ? Count(*it) : std::nullopt;
    };
    // All fields are read before any is applied, so an incomplete reply changes neither the bag
    // nor the total.
    auto name = text("Name"), id = text("ItemID"), money = text("Money");
    auto kind = reply.contains("Type") ? TypeFromName(reply["Type"]) : std::nullopt;
    auto number = count("Number"), newValue = count("NewValue"), buyed = count("Buyed");
    if (!name || !id || !money || !kind || !number || !newValue || !buyed)
        return OnRequestFailed({RequestFailure::Reason::BadReply, ""});

    // The purchase is matched by id: a character entry's shown name is not the
    // server's name of it.
    Bag::AddBought(*id, *name, *kind, static_cast<int>(*number));
    ItemInfo* entry = FindEntry(*id);
    // The entry may be missing, for instance when its row in the list was skipped; the bag and the
    // total are updated all the same.
    if (entry) entry->SetActive();
    // NewValue is the balance after the purchase, not the price. Any currency name but "Coins"
    // counts as gems.
    SetTotal(*newValue, *money != "Coins");
    std::string shown = ItemInfo::GetItemName(entry ? entry->Name : *name);
    // The count carries its own trailing space, so a character can pass an empty string and leave
    // no gap. A Buyed of 3 gives "3 " with the plural word, 1 gives "1 " with the singular.
    std::string message =
        *kind == ItemTypes::Stone
            ? Languages::Format(Texts::MsgBox::Purchased(), std::to_string(*buyed) + " ",
                                *buyed > 1 ? Texts::MsgBox::Items() : Texts::MsgBox::Item(), shown)
            : Languages::Format(Texts::MsgBox::Purchased(), "",
                                LowerCase(Texts::MsgBox::Character()), shown);
    MsgBox::Show(message, MsgboxButtons::OkInfo);
    // Logs the name from the server's reply, not the shown one, so the record does not vary with
    // the player's language.
    Analytics::OnWriteLog(Category::BuyItems, *name, std::to_string(*buyed));
}

// --- colours for the bag

std::optional<Shop::ColorAndInfo> Shop::OnGetColorOfItemAndInfo(const std::string& ItemName) {
    // A look that cannot be read becomes an empty object, which has no entries and so ends in
    // nullopt.
    json look = engine::Resources::ReadJson(kLayout).value_or(json::object());
    auto entries = look.find("entries");
    if (entries == look.end() || !entries->is_array()) return std::nullopt;
    // An entry without a name yields a null value here, which never equals a string, so it is
    // passed over.
    for (const json& entry : *entries)
        if (entry.is_object() && entry.value("name", json()) == ItemName)
            return ColorAndInfo{layout::ReadColor(entry, "color", engine::Color::White()),
                                ItemInfo::GetItemInfo(ItemName)};
    return std::nullopt;
}

}  // namespace game
