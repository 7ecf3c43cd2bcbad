/*
 * Turns a JSON document into a checked Tuning and answers lookups on the result. Load parses the
 * file and hands it to FromJson, which passes one Reader and one Tuning through the section
 * readers. A bad value does not stop the whole pass: the Reader keeps the first problem, and
 * FromJson returns it in place of the Tuning at the end. The catalogue has to be read before the
 * starter stones, upgrades and shop, since those look their items up in it.
 */
#include "tools/gameserver/tuning.hpp"

#include <fstream>
#include <sstream>

#include "game/server/success_rate.hpp"

namespace gameserver {
using nlohmann::json;

namespace {
// Reads members with their expected kinds; the first mismatch is remembered.
class Reader {
public:
    // Keeps a reference, not a copy, so the document must outlive the Reader.
    explicit Reader(const json& root) : root_(root) {}

    // Returns a pointer into the document, or nullptr once the problem is noted. A value that is
    // not an object counts as lacking the member, so callers may pass any JSON value without
    // checking its kind first.
    const json* Member(const json& object, const char* name, const std::string& where) {
        if (!object.is_object() || !object.contains(name)) {
            Problem(where + name + " is missing");
            return nullptr;
        }
        return &object.at(name);
    }
    // A missing or mistyped member reads as 0, which lets the caller carry on; the noted problem
    // makes FromJson drop the result. A number written as 5.0 is a float in JSON terms and is
    // refused.
    int64_t Int(const json& object, const char* name, const std::string& where = "") {
        const json* v = Member(object, name, where);
        if (v && !v->is_number_integer()) Problem(where + name + " must be an integer");
        return v && v->is_number_integer() ? v->get<int64_t>() : 0;
    }
    bool Bool(const json& object, const char* name, const std::string& where = "") {
        const json* v = Member(object, name, where);
        if (v && !v->is_boolean()) Problem(where + name + " must be true or false");
        return v && v->is_boolean() && v->get<bool>();
    }
    std::string Text(const json& object, const char* name, const std::string& where = "") {
        const json* v = Member(object, name, where);
        if (v && !v->is_string()) Problem(where + name + " must be a text");
        return v && v->is_string() ? v->get<std::string>() : "";
    }
    // The pair is in the order of GradedValue's fields: [10, 5] is worth 10 + 5 x 8 = 50 at grade
    // index 8.
    GradedValue Graded(const json& object, const char* name, const std::string& where) {
        const json* v = Member(object, name, where);
        if (!v) return {};
        if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number_integer() ||
            !(*v)[1].is_number_integer()) {
            Problem(where + name + " must be [base, per grade]");
            return {};
        }
        return {(*v)[0].get<int64_t>(), (*v)[1].get<int64_t>()};
    }
    // Later problems are often consequences of the first, such as a range check failing on the 0
    // that stands in for a missing number, so they must not replace it.
    void Problem(std::string text) {
        if (problem_.empty()) problem_ = std::move(text);
    }
    const json& root() const { return root_; }
    const std::string& problem() const { return problem_; }

private:
    const json& root_;
    std::string problem_;
};

void ReadItems(Reader& r, Tuning& t) {
    const json* items = r.Member(r.root(), "Items", "");
    if (!items) return;
    if (!items->is_array()) return r.Problem("Items must be a list");
    for (const auto& item : *items) {
        // Braces evaluate their members from left to right, so an item lacking several fields is
        // reported for its ItemID first.
        CatalogueItem entry{r.Text(item, "ItemID", "Items: "), r.Text(item, "Name", "Items: "),
                            r.Text(item, "Type", "Items: ")};
        if (entry.type != "Character" && entry.type != "Stone")
            r.Problem("Items: " + entry.name + " has a Type other than Character or Stone");
        // Must come before the push below, or the entry would find itself and count as a
        // duplicate. Sharing either the id or the name is enough, as both serve as lookup keys.
        if (t.FindItemById(entry.itemId) || t.FindItemByName(entry.name))
            r.Problem("Items: " + entry.name + " is listed twice");
        t.items.push_back(std::move(entry));
    }
}

void ReadFighters(Reader& r, Tuning& t) {
    const json* fighters = r.Member(r.root(), "Fighters", "");
    if (!fighters) return;
    t.healthBase = r.Int(*fighters, "HealthBase", "Fighters.");
    t.healthPerLevel = r.Int(*fighters, "HealthPerLevel", "Fighters.");
    t.damageGrowthPercentPerLevel = r.Int(*fighters, "DamageGrowthPercentPerLevel", "Fighters.");
    const json* damages = r.Member(*fighters, "Damages", "Fighters.");
    if (!damages) return;
    if (!damages->is_object()) return r.Problem("Fighters.Damages must be an object");
    // The keys are not compared with the catalogue: a table under a name that no item has is
    // accepted.
    for (auto it = damages->begin(); it != damages->end(); ++it) {
        const json& list = it.value();
        if (!list.is_array() || list.size() != Tuning::kDamageEntries)
            return r.Problem("Fighters.Damages." + it.key() + " must list 14 integers");
        Tuning::DamageTable table{};
        for (size_t i = 0; i < table.size(); ++i) {
            if (!list[i].is_number_integer() || list[i].get<int64_t>() < 0)
                return r.Problem("Fighters.Damages." + it.key() + " must list 14 integers");
            table[i] = list[i].get<int64_t>();
        }
        t.damages[it.key()] = table;
    }
}

void ReadEndMatch(Reader& r, Tuning& t) {
    const json* end = r.Member(r.root(), "EndMatch", "");
    if (!end) return;
    // Pointers let one loop fill both t.win and t.loss. Both parts are required, and a missing one
    // does not keep the other from being read.
    for (auto [name, rewards] : {std::pair{"Win", &t.win}, std::pair{"Loss", &t.loss}}) {
        const json* part = r.Member(*end, name, "EndMatch.");
        if (!part) continue;
        std::string where = std::string("EndMatch.") + name + ".";
        rewards->rank = r.Graded(*part, "Rank", where);
        rewards->exp = r.Graded(*part, "Exp", where);
        rewards->coins = r.Graded(*part, "Coins", where);
    }
    if (const json* giveUp = r.Member(*end, "GiveUp", "EndMatch."))
        t.giveUpRank = r.Int(*giveUp, "Rank", "EndMatch.GiveUp.");
}

// Optional: a server without the section punishes nobody.
void ReadPunish(Reader& r, Tuning& t) {
    // Asked before Member, which would note an absent section as a problem. Once the section is
    // present, its four fields are all required.
    if (!r.root().contains("Punish")) return;
    const json* punish = r.Member(r.root(), "Punish", "");
    if (!punish) return;
    t.punish.giveUps = r.Int(*punish, "GiveUps", "Punish.");
    t.punish.withinMinutes = r.Int(*punish, "WithinMinutes", "Punish.");
    t.punish.banMinutes = r.Int(*punish, "BanMinutes", "Punish.");
    t.punish.text = r.Text(*punish, "Text", "Punish.");
    if (t.punish.giveUps < 0 || t.punish.withinMinutes <= 0 || t.punish.banMinutes < 0)
        r.Problem("Punish: GiveUps and BanMinutes must be 0 or more, WithinMinutes above 0");
}
// Optional: a new account starts with no stones without it.
void ReadStarterStones(Reader& r, const json& account, Tuning& t) {
    // Needs the catalogue already in t, because each stone is looked up there.
    if (!account.contains("Stones")) return;
    const json& stones = account.at("Stones");
    if (!stones.is_array()) return r.Problem("NewAccount.Stones must be a list");
    for (const auto& stone : stones) {
        ItemCount entry{r.Text(stone, "ItemID", "NewAccount.Stones: "),
                        r.Int(stone, "Number", "NewAccount.Stones: ")};
        const CatalogueItem* item = t.FindItemById(entry.itemId);
        // A missing Number reads as 0 and is caught here too. Listing a stone twice is allowed and
        // leaves two entries, not one with the sum.
        if (!item || item->type != "Stone" || entry.number <= 0)
            r.Problem("NewAccount.Stones: " + entry.itemId +
                      " is not a stone of the catalogue "
                      "given at least once");
        t.newAccountStones.push_back(std::move(entry));
    }
}

// Optional: the defaults of UpgradeRules without it.
void ReadUpgrade(Reader& r, Tuning& t) {
    // Leaving the section out also skips the catalogue check at the end, so the default maximum
    // stone level is then not compared with the items for sale.
    if (!r.root().contains("Upgrade")) return;
    const json* upgrade = r.Member(r.root(), "Upgrade", "");
    if (!upgrade) return;
    UpgradeRules& rules = t.upgrade;
    rules.maxLevelOfStone = r.Int(*upgrade, "MaxLevelOfStone", "Upgrade.");
    rules.maxLevelOfCharacter = r.Int(*upgrade, "MaxLevelOfCharacter", "Upgrade.");
    rules.levelsLostOnFailure = r.Int(*upgrade, "LevelsLostOnFailure", "Upgrade.");
    // The parser stores whole numbers from 0 up as unsigned, so -1 and 1.5 are refused. A document
    // built in code from a plain int is signed and is refused as well, even when positive. Without
    // the member, rollSeed stays empty.
    if (upgrade->contains("RollSeed")) {
        const json& seed = upgrade->at("RollSeed");
        if (!seed.is_number_unsigned()) return r.Problem("Upgrade.RollSeed must be 0 or more");
        rules.rollSeed = seed.get<uint64_t>();
    }
    if (rules.maxLevelOfStone < 1 || rules.maxLevelOfCharacter < 1 || rules.levelsLostOnFailure < 0)
        return r.Problem(
            "Upgrade: the maximum levels must be 1 or more, LevelsLostOnFailure 0 "
            "or more");
    // Synthesis makes every level up to the maximum, so each must be for sale.
    for (int64_t level = 1; level <= rules.maxLevelOfStone; ++level)
        if (!t.EnergyStone(level))
            r.Problem("Items must list Energy Stone lv." + std::to_string(level) +
                      " (Upgrade.MaxLevelOfStone)");
}

// Optional: the defaults of InboxRules without it.
void ReadInbox(Reader& r, Tuning& t) {
    if (!r.root().contains("Inbox")) return;
    const json* inbox = r.Member(r.root(), "Inbox", "");
    if (!inbox) return;
    t.inbox.maxMessageLength = r.Int(*inbox, "MaxMessageLength", "Inbox.");
    t.inbox.floodMessages = r.Int(*inbox, "FloodMessages", "Inbox.");
    t.inbox.floodSeconds = r.Int(*inbox, "FloodSeconds", "Inbox.");
    // Zeros left by missing fields fail this test too, but the message about the missing field
    // came first and is the one reported.
    if (t.inbox.maxMessageLength < 1 || t.inbox.floodMessages < 1 || t.inbox.floodSeconds < 1)
        r.Problem("Inbox: MaxMessageLength, FloodMessages and FloodSeconds must be 1 or more");
}

// Optional: a server without the section sells nothing and pays no rewards.
void ReadShop(Reader& r, Tuning& t) {
    if (!r.root().contains("Shop")) return;
    const json* shop = r.Member(r.root(), "Shop", "");
    if (!shop) return;
    // An alias of t.shop, so rules.Find below sees the entries added so far.
    ShopRules& rules = t.shop;
    rules.maxQuantity = r.Int(*shop, "MaxQuantity", "Shop.");
    rules.shareCoins = r.Int(*shop, "ShareCoins", "Shop.");
    rules.rewardsPerHour = r.Int(*shop, "RewardsPerHour", "Shop.");
    if (rules.maxQuantity < 1 || rules.maxQuantity > 9999 || rules.shareCoins < 0 ||
        rules.rewardsPerHour < 0)
        r.Problem("Shop: MaxQuantity must be 1 to 9999, ShareCoins and RewardsPerHour 0 or more");
    const json* entries = r.Member(*shop, "Entries", "Shop.");
    if (!entries) return;
    if (!entries->is_array()) return r.Problem("Shop.Entries must be a list");
    // Prices stay far below what a quantity could multiply past 64 bits.
    constexpr int64_t kMaxPrice = 1'000'000'000;
    for (const auto& item : *entries) {
        // The order must match ShopEntry's fields. Coins, diamond and sale have the same type, so
        // swapping two of them would still compile.
        ShopEntry entry{
            r.Text(item, "ItemID", "Shop.Entries: "), r.Int(item, "Coins", "Shop.Entries: "),
            r.Int(item, "Diamond", "Shop.Entries: "), r.Int(item, "Sale", "Shop.Entries: "),
            r.Bool(item, "Active", "Shop.Entries: ")};
        if (!t.FindItemById(entry.itemId))
            r.Problem("Shop.Entries: " + entry.itemId + " is not in Items");
        if (rules.Find(entry.itemId))
            r.Problem("Shop.Entries: " + entry.itemId + " is listed twice");
        // With the quantity capped at 9999, the dearest purchase is 9999 x 1000000000, about
        // 10^13, while 64 bits reach about 9.2 x 10^18.
        if (entry.coins < 0 || entry.diamond < 0 || entry.coins > kMaxPrice ||
            entry.diamond > kMaxPrice || entry.sale < 0 || entry.sale > 100)
            r.Problem("Shop.Entries: " + entry.itemId +
                      " needs prices of 0 to 1000000000 and a sale of 0 to 100");
        rules.entries.push_back(std::move(entry));
    }
}
}  // namespace

std::variant<Tuning, std::string> Tuning::FromJson(const json& root) {
    if (!root.is_object()) return std::string("the tuning must be a JSON object");
    Reader r(root);
    Tuning t;
    t.minimumClientVersion = static_cast<int>(r.Int(root, "MinimumClientVersion"));
    t.notice = r.Text(root, "Notice");
    t.defaultLanguage = r.Text(root, "DefaultLanguage");
    t.rewardedVideoCoins = r.Int(root, "RewardedVideoCoins");
    if (const json* account = r.Member(root, "NewAccount", "")) {
        t.newAccountCoins = r.Int(*account, "Coins", "NewAccount.");
        t.newAccountDiamond = r.Int(*account, "Diamond", "NewAccount.");
        t.newAccountAds = r.Bool(*account, "ADS", "NewAccount.");
        t.newAccountShare = r.Bool(*account, "Share", "NewAccount.");
    }
    ReadItems(r, t);
    // A second look at the section, because its stones can be checked only after ReadItems. Its
    // absence was already noted above, so a plain contains is enough here.
    if (const json* account = root.contains("NewAccount") ? &root.at("NewAccount") : nullptr;
        account && account->is_object())
        ReadStarterStones(r, *account, t);
    ReadUpgrade(r, t);
    ReadFighters(r, t);
    ReadEndMatch(r, t);
    ReadPunish(r, t);
    ReadInbox(r, t);
    ReadShop(r, t);
    // A catalogue without these two characters is refused, as is one that lists them under another
    // type.
    for (const char* character : {"SwordMaster", "Shadow"}) {
        const CatalogueItem* item = t.FindItemByName(character);
        if (!item || item->type != "Character")
            r.Problem(std::string("Items must list the character ") + character);
    }
    // The only place where problems turn into a refusal. Any new section reader must run before
    // this line, or what it notes is lost.
    if (!r.problem().empty()) return r.problem();
    return t;
}

std::variant<Tuning, std::string> Tuning::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read the tuning file " + path;
    std::stringstream text;
    text << in.rdbuf();
    json root;
    try {
        root = json::parse(text.str(), nullptr, true, true);
    } catch (const std::exception& e) {
        return "the tuning file " + path + " is not valid JSON: " + e.what();
    }
    auto result = FromJson(root);
    if (auto* problem = std::get_if<std::string>(&result))
        return "the tuning file " + path + ": " + *problem;
    return result;
}

std::string Tuning::DefaultPath() {
    return DUEL_GAMESERVER_TUNING;
}

// Walks the list in order. The pointer refers into items and stays valid only while that vector is
// neither changed nor destroyed.
const CatalogueItem* Tuning::FindItemByName(const std::string& name) const {
    for (const auto& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

// Entries that are not on sale are found too, so a caller that sells must look at active itself.
const ShopEntry* ShopRules::Find(const std::string& itemId) const {
    for (const auto& entry : entries)
        if (entry.itemId == itemId) return &entry;
    return nullptr;
}

const CatalogueItem* Tuning::FindItemById(const std::string& itemId) const {
    for (const auto& item : items)
        if (item.itemId == itemId) return &item;
    return nullptr;
}

// The level is part of the name: level 3 looks for the prefix followed by "3". An item with that
// name but another type gives nullptr, as a missing one does.
const CatalogueItem* Tuning::EnergyStone(int64_t level) const {
    const CatalogueItem* item =
        FindItemByName(std::string(game::items::kEnergyStonePrefix) + std::to_string(level));
    return item && item->type == "Stone" ? item : nullptr;
}

std::optional<Tuning::DamageTable> Tuning::Damages(const std::string& character,
                                                   int64_t level) const {
    auto it = damages.find(character);
    if (it == damages.end()) return std::nullopt;
    // Works on a copy, so the stored table keeps its base values and growth does not pile up from
    // call to call.
    DamageTable table = it->second;
    // Level 1 and below keep the base damage. At 3 percent per level, level 10 gives 100 + 3 x 9 =
    // 127, and an entry of 1000 becomes 1270. Health counts differently: it adds its step at level
    // 1 already.
    int64_t growth = 100 + damageGrowthPercentPerLevel * (level > 1 ? level - 1 : 0);
    // Multiplying before dividing keeps small entries alive: 33 at 127 percent is 4191 / 100 = 41,
    // where dividing first would give 0. The fraction is dropped.
    for (auto& entry : table)
        entry = entry * growth / 100;
    return table;
}

}  // namespace gameserver
