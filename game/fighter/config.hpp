#pragma once
// The per-attack tables of a character and its animation sets by player level.
// Attack id n reads entry n - 1 of every table. The values come from the
// character's file in assets/; `Damages` is replaced by the player's data at the
// start of a match.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace game {

class Config : public engine::Component {
public:
    std::vector<std::string> Levels;  // animation controller paths, by (level + 1) / 2 - 1
    std::vector<int> Damages;
    std::vector<int> NameHits;
    std::vector<int> Manas;
    std::vector<float> Distances;
    std::vector<float> Hits;
    std::vector<float> Shakes;
    std::vector<float> TimeShakes;
    std::vector<std::string> Effects;
    std::vector<engine::Vec2> Knocks;

    // Reads the tables of a character file's "Config" member. Every table gets
    // exactly one entry per attack id: missing or unreadable entries become 0
    // (and are logged), extra ones are dropped. False when anything was mended.
    bool Load(const nlohmann::json& doc, const std::string& source);

    // Entry `index` of a table, or the type's zero when out of range.
    template <typename T>
    static T At(const std::vector<T>& table, int index) {
        return index >= 0 && index < static_cast<int>(table.size()) ? table[index] : T{};
    }
};

}  // namespace game
