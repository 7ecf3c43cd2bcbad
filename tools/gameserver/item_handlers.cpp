// The bag's requests: switching the character in use, upgrading it with energy
// stones and synthesising stones. Every count and id a client sends is checked
// against the account's own items before anything is spent; a refusal rolls the
// message's transaction back, so it changes nothing.
#include <algorithm>
#include <map>
#include <vector>

#include "game/server/success_rate.hpp"
#include "tools/gameserver/request_fields.hpp"
#include "tools/gameserver/request_handlers.hpp"

namespace gameserver {
using nlohmann::json;
using nlohmann::ordered_json;
using namespace handlers;

namespace {
// The screens have three stone slots (and the amulet's).
constexpr int64_t kMaxStonesPerAttempt = 3;
constexpr size_t kMaxItemIdLength = 64;
// This flag travels in the same JSON object as the stone counts, so the code that reads stones has
// to know its name and pass over it.
constexpr const char* kHasAmulet = "HasAmulet";

// The same stones in two forms: counts per id for spending, and a flat list of levels for the
// success rate. Two stones of level 3 and one of level 1 give two entries in countById and three
// in levels.
struct StonesPut {
    std::map<std::string, int64_t> countById;
    std::vector<int> levels;  // one per stone
};

// The energy stones named by the request's fields, each owned in the number asked.
StonesPut OwnedEnergyStones(Store& store, int64_t userId, const json& fields) {
    // Only reads the store; callers pay later through Spend, once their own checks have passed.
    // Each field other than the amulet flag is taken as a stone id with its count, so an
    // unexpected field is refused rather than ignored.
    StonesPut put;
    int64_t total = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::string& itemId = it.key();
        if (itemId == kHasAmulet) continue;
        if (itemId.empty() || itemId.size() > kMaxItemIdLength)
            Reject(kBadRequest, "a stone id that is empty or too long");
        // The type test comes first because the conversions after it need a number. Limiting each
        // count to 3 before it is added also keeps total from overflowing.
        if (!it->is_number_integer() || it->get<int64_t>() < 1 ||
            it->get<int64_t>() > kMaxStonesPerAttempt)
            Reject(kBadRequest, "a stone count outside 1..3");
        int64_t number = it->get<int64_t>();
        total += number;
        // The limit holds across ids too: two of one stone and two of another pass singly but make
        // 4 together.
        if (total > kMaxStonesPerAttempt) Reject(kBadRequest, "more than three stones");
        auto owned = store.FindItem(userId, itemId);
        // The level comes from the item's stored name, not from the client; an item that is no
        // energy stone has none and is refused below.
        auto level = owned ? game::items::EnergyStoneLevel(owned->name) : std::nullopt;
        if (!owned || owned->type != "Stone" || !level)
            Reject(kBadRequest, "stones the player does not own");
        if (owned->number < number) Reject(kBadRequest, "more stones than the player owns");
        // Keys in a JSON object are unique, so this cannot overwrite an earlier count.
        put.countById[itemId] = number;
        put.levels.insert(put.levels.end(), static_cast<size_t>(number), *level);
    }
    if (put.levels.empty()) Reject(kBadRequest, "an attempt without energy stones");
    return put;
}

// Expects stones already checked by OwnedEnergyStones for the same message. A failure here is thus
// reported as the server's error, not as a bad request.
void Spend(Store& store, int64_t userId, const StonesPut& put) {
    for (const auto& [itemId, number] : put.countById)
        if (!store.SpendItem(userId, itemId, number))
            Reject(kServerError, "stones checked a moment ago could not be spent");
}
}  // namespace

void RequestHandlers::GiveStarterStones(int64_t userId) {
    for (const ItemCount& stone : tuning_.newAccountStones) {
        const CatalogueItem* item = tuning_.FindItemById(stone.itemId);
        // A configured stone that the catalogue does not know is skipped, and the account still
        // gets the others.
        if (item)
            store_.AddItem(userId, {item->itemId, item->name, "Stone", stone.number, 0, false});
    }
}

// Needs a signed-in session, as userId is dereferenced unchecked. Unlike the upgrades it does not
// reject an unowned character: it notes the problem and still pushes a callback, so the client's
// bag gets an answer either way. Nothing is returned as a direct reply.
std::optional<std::string> RequestHandlers::SwitchCharacter(Request& r) {
    std::string itemId = Text(r.fields, "ItemID", kMaxItemIdLength);
    int64_t userId = *r.session.userId;
    // The answer is a pushed call to the player; an empty name tells its bag that
    // nothing changed.
    ordered_json parameters = {itemId, "", 0};
    if (store_.SetActiveCharacter(userId, itemId)) {
        auto character = store_.FindItem(userId, itemId);
        // A stored level below 1 is shown as 1, the same floor UpgrageCharacter applies.
        parameters = {itemId, character->name, std::max<int64_t>(character->level, 1)};
    } else {
        r.outcome.problem = "SwitchCharacter to a character the player does not own";
    }
    r.outcome.toSender.push_back(PushedCall("Bag.CallbackNewCharacter", std::move(parameters)));
    return std::nullopt;
}

// Checks the character and the stones, takes payment, then rolls. The stones, and the amulet if
// used, are gone whether or not the attempt succeeds; only a Reject gives them back, through the
// message's rollback.
std::optional<std::string> RequestHandlers::UpgrageCharacter(Request& r) {
    int64_t userId = *r.session.userId;
    auto character = store_.ActiveCharacter(userId);
    if (!character) Reject(kBadRequest, "UpgrageCharacter without a character");
    const UpgradeRules& rules = tuning_.upgrade;
    int64_t level = std::max<int64_t>(character->level, 1);
    if (level >= rules.maxLevelOfCharacter)
        Reject(kBadRequest, "UpgrageCharacter of a character at the maximum level");
    bool hasAmulet = Flag(r.fields, kHasAmulet);
    // The amulet may only be named through its flag; its id among the fields would otherwise be
    // read as a stone.
    if (r.fields.contains(std::string(game::items::kDivineAmuletId)))
        Reject(kBadRequest, "the amulet among the energy stones");

    StonesPut put = OwnedEnergyStones(store_, userId, r.fields);
    // Paid before the stones, which relies on the rollback: should Spend reject, the amulet is
    // returned as well.
    if (hasAmulet && !store_.SpendItem(userId, game::items::kDivineAmuletId, 1))
        Reject(kBadRequest, "HasAmulet without owning the amulet");
    Spend(store_, userId, put);

    int rate =
        game::items::ShownPercent(game::items::SummedPercent(static_cast<int>(level), put.levels));
    // A rate of 40 succeeds on rolls below 40, and a rate of 0 never does on a roll of 0 or more.
    // If a failure costs one level, a level 5 character goes to 6 on success, stays at 5 with the
    // amulet and drops to 4 without it; level 1 cannot fall further.
    bool successful = roll_() < rate;
    // The amulet keeps a failed attempt from costing a level.
    int64_t newLevel = successful  ? level + 1
                       : hasAmulet ? level
                                   : std::max<int64_t>(1, level - rules.levelsLostOnFailure);
    store_.SetItemLevel(userId, character->itemId, newLevel);
    ordered_json data{
        {"Successful", successful}, {"NewLevel", newLevel}, {"ItemID", character->itemId}};
    return Dump(data);
}

// Tries to turn up to three stones into one stone a level above the highest put in: levels 2, 2
// and 1 aim for level 3. The lower stones only add to the chance. The amulet flag is refused by
// its mere presence, even when false.
std::optional<std::string> RequestHandlers::UpgrageStones(Request& r) {
    int64_t userId = *r.session.userId;
    if (r.fields.contains(kHasAmulet) ||
        r.fields.contains(std::string(game::items::kDivineAmuletId)))
        Reject(kBadRequest, "UpgrageStones with the amulet");
    StonesPut put = OwnedEnergyStones(store_, userId, r.fields);
    int highest = game::items::HighestLevel(put.levels);
    if (highest >= tuning_.upgrade.maxLevelOfStone)
        Reject(kBadRequest, "UpgrageStones of stones at the maximum level");
    // Looked up before Spend, so a gap in the catalogue is found before any stone is taken or any
    // roll made.
    const CatalogueItem* made = tuning_.EnergyStone(highest + 1);
    if (!made) Reject(kServerError, "the catalogue lacks the stone synthesis makes");
    Spend(store_, userId, put);

    int rate = game::items::ShownPercent(game::items::SummedPercent(highest, put.levels));
    // The stones are already spent, so a failed synthesis loses them and the reply carries no
    // item.
    if (roll_() >= rate) return Dump(ordered_json{{"Successful", false}});
    store_.AddItem(userId, {made->itemId, made->name, "Stone", 1, 0, false});
    // Read back after adding, because Number is the total the player now holds, not the one just
    // made.
    auto owned = store_.FindItem(userId, made->itemId);
    ordered_json data{{"Successful", true},
                      {"ItemID", made->itemId},
                      {"Name", made->name},
                      {"Number", owned ? owned->number : 1}};
    return Dump(data);
}

}  // namespace gameserver
