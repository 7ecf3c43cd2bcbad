#pragma once
// The id shown to players instead of the server's account id: every decimal digit
// goes through a fixed permutation of the ten digits (a setting shared with the
// game server, which names other players' avatar files the same way); anything
// that is not a digit is left out.
#include <optional>
#include <string>
#include <string_view>

namespace game {

class DisplayIdMap {
public:
    // nullopt unless `permutation` holds each of the ten digits once; digit d maps
    // to permutation[d].
    static std::optional<DisplayIdMap> FromPermutation(std::string_view permutation);

    std::string Map(std::string_view id) const;

private:
    char image_[10] = {};
};

}  // namespace game
