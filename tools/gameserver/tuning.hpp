#pragma once
// The server's game economy: what a new account gets, the item catalogue, fighter
// health and damage by upgrade level, and the end-of-match rewards. Read from a
// JSON file (tools/gameserver/tuning.json by default) and checked as a whole when
// the server starts, so a bad edit stops it with a message instead of misbehaving.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace gameserver {

struct CatalogueItem {
    std::string itemId;
    std::string name;
    std::string type;  // "Character" or "Stone"
};

// value = base + perGrade x grade index (1 = "C" ... 8 = "SS").
struct GradedValue {
    int64_t base = 0;
    int64_t perGrade = 0;
    int64_t For(int gradeIndex) const { return base + perGrade * gradeIndex; }
};

struct MatchRewards {
    GradedValue rank, exp, coins;
};

// Giving up `giveUps` matches within `withinMinutes` bars random matches for
// `banMinutes`; giveUps 0 switches the rule off.
struct PunishRule {
    int64_t giveUps = 0;
    int64_t withinMinutes = 60;
    int64_t banMinutes = 0;
    std::string text;  // shown to the player
};

// A stone kind and how many of it.
struct ItemCount {
    std::string itemId;
    int64_t number = 0;
};

// Character upgrades and stone synthesis. The clients hold the same limits in
// their screen data; the server's are the ones that count.
struct UpgradeRules {
    int64_t maxLevelOfStone = 5;       // synthesis makes stones up to this level
    int64_t maxLevelOfCharacter = 10;  // upgrades stop here
    int64_t levelsLostOnFailure = 1;   // a failed upgrade without the amulet
    std::optional<uint64_t> rollSeed;  // repeatable rolls; random when absent
};

// Chat between friends: the length cap of one message (in characters) and the
// flood guard, at most `floodMessages` from one sender within `floodSeconds`.
struct InboxRules {
    int64_t maxMessageLength = 500;
    int64_t floodMessages = 10;
    int64_t floodSeconds = 10;
};

// One entry of the shop: its prices in each currency (0: not sold for it) and
// the sale percentage the shop shows. The prices are what is charged; the sale
// is only shown (the price already holds the discount).
struct ShopEntry {
    std::string itemId;
    int64_t coins = 0;
    int64_t diamond = 0;
    int64_t sale = 0;
    bool active = true;  // on sale
};

// What the shop sells and what the free-coin rewards pay. The server alone
// prices a purchase and sizes a reward: what a client sends is never trusted.
struct ShopRules {
    std::vector<ShopEntry> entries;  // in the order the shop lists them
    int64_t maxQuantity = 99;        // stones bought at once
    int64_t shareCoins = 0;          // sharing the game, once per account
    int64_t rewardsPerHour = 0;      // watched videos paid per account and hour
    const ShopEntry* Find(const std::string& itemId) const;
};

struct Tuning {
    static constexpr size_t kDamageEntries = 14;
    using DamageTable = std::array<int64_t, kDamageEntries>;

    int minimumClientVersion = 1;
    std::string notice;  // shown by clients before they quit, when not empty
    std::string defaultLanguage = "English";
    int64_t rewardedVideoCoins = 0;

    int64_t newAccountCoins = 0;
    int64_t newAccountDiamond = 0;
    bool newAccountAds = true;
    bool newAccountShare = false;
    std::vector<ItemCount> newAccountStones;  // a starter set, so upgrades can be tried

    std::vector<CatalogueItem> items;

    int64_t healthBase = 500000;
    int64_t healthPerLevel = 20000;
    int64_t damageGrowthPercentPerLevel = 0;
    std::map<std::string, DamageTable> damages;  // by character name

    MatchRewards win, loss;
    int64_t giveUpRank = 0;
    PunishRule punish;
    UpgradeRules upgrade;
    InboxRules inbox;
    ShopRules shop;

    // The tuning, or a message naming what is wrong.
    static std::variant<Tuning, std::string> FromJson(const nlohmann::json& json);
    static std::variant<Tuning, std::string> Load(const std::string& path);
    // The file next to the sources, used when no other is given.
    static std::string DefaultPath();

    const CatalogueItem* FindItemByName(const std::string& name) const;
    const CatalogueItem* FindItemById(const std::string& itemId) const;
    // The catalogue's "Energy Stone lv.N", or nullptr.
    const CatalogueItem* EnergyStone(int64_t level) const;
    int64_t Health(int64_t level) const { return healthBase + healthPerLevel * level; }
    // The character's table grown by the level's percentage, or nullopt when the
    // character has no table (the client then keeps its template's).
    std::optional<DamageTable> Damages(const std::string& character, int64_t level) const;
};

}  // namespace gameserver
