// The shop and the free coins. Prices and rewards come from the tuning alone:
// a purchase is priced, checked against the balance and paid here, and a
// reward is the server's own amount, whatever the client's message says. A
// refusal rolls the message's transaction back, so it changes nothing.
#include <algorithm>

#include "tools/gameserver/request_fields.hpp"
#include "tools/gameserver/request_handlers.hpp"

namespace gameserver {
using nlohmann::ordered_json;
using namespace handlers;

namespace {
constexpr size_t kMaxItemIdLength = 64;
constexpr const char* kVideoReward = "video";
constexpr int64_t kRewardPeriodSeconds = 3600;

Currency PaidWith(const std::string& type) {
    if (type == "Coins") return Currency::Coins;
    if (type == "Diamond") return Currency::Diamond;
    Reject(kBadRequest, "BuyItem \"Type\" must be Coins or Diamond");
}

std::string Bought(bool bought) {
    return Dump(ordered_json{{"bought", bought}});
}
}  // namespace

std::optional<std::string> RequestHandlers::GetAllItemsInStore(Request&) {
    const ShopRules& shop = tuning_.shop;
    if (shop.entries.empty()) return std::string("NULL");
    ordered_json names = ordered_json::array(), ids = ordered_json::array(),
                 coins = ordered_json::array(), diamond = ordered_json::array(),
                 types = ordered_json::array(), sales = ordered_json::array(),
                 active = ordered_json::array();
    for (const ShopEntry& entry : shop.entries) {
        const CatalogueItem* item = tuning_.FindItemById(entry.itemId);
        names.push_back(item->name);
        ids.push_back(entry.itemId);
        coins.push_back(entry.coins);
        diamond.push_back(entry.diamond);
        types.push_back(item->type);
        sales.push_back(entry.sale);
        active.push_back(entry.active);
    }
    return Dump(ordered_json{{"Name", names},
                             {"ItemID", ids},
                             {"Coins", coins},
                             {"Diamond", diamond},
                             {"Type", types},
                             {"Sale", sales},
                             {"Active", active}});
}

std::optional<std::string> RequestHandlers::BuyItem(Request& r) {
    int64_t userId = *r.session.userId;
    std::string itemId = Text(r.fields, "ItemID", kMaxItemIdLength);
    Currency currency = PaidWith(Text(r.fields, "Type", 16));
    int64_t number = Integer(r.fields, "Number");
    const ShopEntry* entry = tuning_.shop.Find(itemId);
    if (!entry) Reject(kBadRequest, "BuyItem of an item the shop does not sell");
    const CatalogueItem* item = tuning_.FindItemById(itemId);
    bool character = item->type == "Character";
    if (number < 1 || number > (character ? 1 : tuning_.shop.maxQuantity))
        Reject(kBadRequest, "BuyItem of a quantity outside 1 to the shop's limit");
    int64_t price = currency == Currency::Coins ? entry->coins : entry->diamond;
    if (price <= 0) Reject(kBadRequest, "BuyItem in a currency the item is not sold for");

    if (!entry->active) return Bought(false);
    if (character && store_.FindItem(userId, itemId)) return Bought(false);
    // Prices and the quantity are capped by the tuning, so this stays in 64 bits.
    auto total = store_.SpendMoney(userId, currency, price * number);
    if (!total) return Bought(false);
    store_.AddItem(userId,
                   {item->itemId, item->name, item->type, number, character ? 1 : 0, false});
    auto owned = store_.FindItem(userId, itemId);
    ordered_json data{{"bought", true},
                      {"Name", item->name},
                      {"Type", item->type},
                      {"ItemID", item->itemId},
                      {"Number", owned ? owned->number : number},
                      {"NewValue", *total},
                      {"Money", currency == Currency::Coins ? "Coins" : "Diamond"},
                      {"Buyed", number}};
    return Dump(data);
}

std::optional<std::string> RequestHandlers::ShareToFriends(Request& r) {
    int64_t userId = *r.session.userId;
    // Only the first share pays; later ones are answered with nothing.
    if (!store_.MarkShared(userId)) return std::nullopt;
    int64_t amount = tuning_.shop.shareCoins;
    store_.AddCoins(userId, amount);
    return Dump(ordered_json{{"amount", amount}});
}

std::optional<std::string> RequestHandlers::HandleRewardBasedVideo(Request& r) {
    int64_t userId = *r.session.userId;
    // The "amount" the client sends is its copy of our configuration; the
    // reward paid is ours, and only so many an hour.
    std::string now = clock_();
    std::string since = ShiftTime(now, -kRewardPeriodSeconds);
    if (store_.CountRewardsSince(userId, kVideoReward, since) >= tuning_.shop.rewardsPerHour) {
        r.outcome.problem = "HandleRewardBasedVideo past the hourly limit";
        return std::nullopt;
    }
    int64_t amount = tuning_.rewardedVideoCoins;
    store_.AddReward(userId, kVideoReward, now);
    store_.AddCoins(userId, amount);
    return Dump(ordered_json{{"amount", amount}});
}

}  // namespace gameserver
