#pragma once
// Ann ("ann-key", a Sword Master) and Bob ("bob-key", a Shadow): returning
// players whose sign-in ends in the main menu, seeded in a game server's database
// before it starts, for the whole-stack script tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "tools/gameserver/store.hpp"

namespace duel::test {

// Their user ids; with `friends`, Bob has accepted Ann's request.
inline std::pair<int64_t, int64_t> SeedAnnAndBob(const std::filesystem::path& db,
                                                 bool friends = false) {
    gameserver::Store store(db.string());
    auto ann = store.CreateAccount({"ann-key", "Ann"}, "2024-01-01 00:00:00");
    auto bob = store.CreateAccount({"bob-key", "Bob"}, "2024-01-01 00:00:00");
    store.AddItem(*ann, {"1", "SwordMaster", "Character", 1, 3, true});
    store.AddItem(*bob, {"2", "Shadow", "Character", 1, 2, true});
    if (friends) {
        store.AddFriendRequest(*ann, *bob, "2024-01-01 00:00:00");
        store.AcceptFriendRequest(*bob, *ann);
    }
    return {*ann, *bob};
}

// Script steps: sign in with the start screen's button and wait for the menu.
inline std::string MenuSignInSteps() {
    return "wait-for \"Start/Login UI/Bt Facebook\" within 30\n"
           "click \"Start/Login UI/Bt Facebook\"\n"
           "wait-for \"New UI Canvas/Bt Friends\" within 30\n";
}

}  // namespace duel::test
