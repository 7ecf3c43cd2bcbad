/*
 * Builds a digit substitution table from a checked ten-character text and applies it to ids.
 */
#include "game/server/display_id.hpp"

namespace game {

std::optional<DisplayIdMap> DisplayIdMap::FromPermutation(std::string_view permutation) {
    if (permutation.size() != 10) return std::nullopt;
    DisplayIdMap map;
    bool seen[10] = {};
    for (size_t d = 0; d < 10; ++d) {
        char c = permutation[d];
        // Ten characters, all digits and none repeated, must cover 0 to 9, so no two digits share
        // an image.
        if (c < '0' || c > '9' || seen[c - '0']) return std::nullopt;
        seen[c - '0'] = true;
        map.image_[d] = c;
    }
    return map;
}

std::string DisplayIdMap::Map(std::string_view id) const {
    std::string out;
    out.reserve(id.size());
    for (char c : id)
        if (c >= '0' && c <= '9') out += image_[c - '0'];
    return out;
}

}  // namespace game
