#pragma once
// The older web client's profile of the signed-in account, as texts the way the
// back end sends them (the unread count aside). One per client thread.
#include <cstdint>
#include <string>

namespace game {

struct InfoUser {
    static inline thread_local std::string NickName, coins, Diamon, Exp, Rank;
    // The last player who asked for friendship.
    static inline thread_local std::string NameFriendRequest;
    static inline thread_local int32_t TotalUnReadMessage = 0;

    static void Reset() {
        NickName = coins = Diamon = Exp = Rank = NameFriendRequest = {};
        TotalUnReadMessage = 0;
    }
};

}  // namespace game
