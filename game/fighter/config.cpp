/*
 * Fills a character's per-attack tables from parsed JSON, mending what it cannot read instead of
 * refusing the file. Load gathers the animation sets, then passes each table through ReadTable,
 * where the element type picks the ReadEntry overload that checks and converts a value.
 */
#include "game/fighter/config.hpp"

#include "engine/core/log.hpp"
#include "game/fighter/fighter_types.hpp"

namespace game {
namespace {

using nlohmann::json;

// A JSON 5.0 is stored as floating point and is refused here, while the float overload takes both
// 5 and 5.5.
bool ReadEntry(const json& v, int& out) {
    if (!v.is_number_integer()) return false;
    out = v.get<int>();
    return true;
}
bool ReadEntry(const json& v, float& out) {
    if (!v.is_number()) return false;
    out = v.get<float>();
    return true;
}
bool ReadEntry(const json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}
bool ReadEntry(const json& v, engine::Vec2& out) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    out = {v[0].get<float>(), v[1].get<float>()};
    return true;
}

template <typename T>
bool ReadTable(const json& doc, const char* name, const std::string& source,
               std::vector<T>& table) {
    // Sized and zeroed before the document is looked at, so the early return leaves a full table
    // and a reload keeps no old values.
    table.assign(attack::kCount, T{});
    auto it = doc.find(name);
    if (it == doc.end() || !it->is_array()) {
        engine::Log::Warn("{}: Config table \"{}\" is missing", source, name);
        return false;
    }
    bool clean = it->size() == static_cast<size_t>(attack::kCount);
    if (!clean)
        engine::Log::Warn("{}: Config table \"{}\" has {} entries, not {}", source, name,
                          it->size(), attack::kCount);
    // Bounded by both sizes: a short array leaves zeros at the end, a long one is cut off.
    for (size_t i = 0; i < it->size() && i < table.size(); ++i) {
        if (!ReadEntry((*it)[i], table[i])) {
            engine::Log::Warn("{}: Config table \"{}\" entry {} is unreadable", source, name, i);
            table[i] = T{};
            clean = false;
        }
    }
    return clean;
}

}  // namespace

bool Config::Load(const json& doc, const std::string& source) {
    bool clean = true;
    Levels.clear();
    if (auto it = doc.find("Levels"); it != doc.end() && it->is_array()) {
        for (const json& level : *it)
            if (level.is_string()) Levels.push_back(level.get<std::string>());
    }
    if (Levels.empty()) {
        engine::Log::Warn("{}: Config has no animation set in \"Levels\"", source);
        clean = false;
    }
    // With &= each table is read even after an earlier one failed; && would skip the rest.
    clean &= ReadTable(doc, "Damages", source, Damages);
    clean &= ReadTable(doc, "NameHits", source, NameHits);
    clean &= ReadTable(doc, "Manas", source, Manas);
    clean &= ReadTable(doc, "Distances", source, Distances);
    clean &= ReadTable(doc, "Hits", source, Hits);
    clean &= ReadTable(doc, "Shakes", source, Shakes);
    clean &= ReadTable(doc, "TimeShakes", source, TimeShakes);
    clean &= ReadTable(doc, "Effects", source, Effects);
    clean &= ReadTable(doc, "Knocks", source, Knocks);
    return clean;
}

}  // namespace game
