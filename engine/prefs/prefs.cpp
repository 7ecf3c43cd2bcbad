/*
 * Keeps typed key-value preferences in memory and mirrors them to one JSON file. The constructor
 * loads the file; setters and deletes change only the map and set dirty_, and the end of the frame
 * writes everything at once, however many keys changed. The destructor catches changes made after
 * the last such save.
 */
#include "engine/prefs/prefs.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

PrefsStore::PrefsStore(World& world) : PrefsStore(fs::path(world.DataDir()) / "prefs.json") {}

PrefsStore::PrefsStore(fs::path file) : file_(std::move(file)) {
    Load();
}

PrefsStore::~PrefsStore() {
    if (dirty_) Save();
}

void PrefsStore::Load() {
    std::error_code ec;
    // A save killed before its rename leaves its temporary behind; the file itself
    // still holds the last complete save.
    if (fs::remove(AtomicWriteTemporary(file_), ec))
        Log::Info("stored preferences: removed the temporary of an interrupted save");
    if (!fs::exists(file_, ec)) return;
    auto text = ReadFile(file_);
    try {
        if (!text) throw std::runtime_error("unreadable");
        json doc = json::parse(*text);
        if (!doc.is_object()) throw std::runtime_error("not an object");
        // Filled apart from values_, so an entry that fails halfway leaves no half-loaded
        // preferences.
        std::map<std::string, Value> loaded;
        for (auto& [key, entry] : doc.items()) {
            // A missing v or t throws, and one bad entry makes the whole file count as corrupt.
            const json& v = entry.at("v");
            std::string type = entry.at("t").get<std::string>();
            if (type == "int")
                loaded[key] = v.get<int>();
            else if (type == "float")
                loaded[key] = v.get<float>();
            else if (type == "string")
                loaded[key] = v.get<std::string>();
            else
                throw std::runtime_error("unknown type " + type);
        }
        values_ = std::move(loaded);
    } catch (const std::exception& e) {
        auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        fs::path aside = file_;
        aside += ".corrupt-" + std::to_string(stamp);
        // Moved aside before anything is saved, as the next save would otherwise replace the old
        // content.
        fs::rename(file_, aside, ec);
        Log::Warn("stored preferences {} unreadable ({}); kept as {}, starting empty",
                  file_.string(), e.what(), aside.string());
        values_.clear();
    }
}

bool PrefsStore::Save() {
    // An explicit object, because a default json is null: with no keys left that would be written
    // as null, which Load rejects.
    json doc = json::object();
    for (auto& [key, value] : values_) {
        // The type is stored beside the value, as in {"t": "int", "v": 5}, since a JSON number
        // alone does not tell whether it was set as int or float.
        if (auto* i = std::get_if<int>(&value))
            doc[key] = {{"t", "int"}, {"v", *i}};
        else if (auto* f = std::get_if<float>(&value))
            doc[key] = {{"t", "float"}, {"v", *f}};
        else
            doc[key] = {{"t", "string"}, {"v", std::get<std::string>(value)}};
    }
    bool ok = WriteFileAtomic(file_, doc.dump(1));
    // A failed write leaves dirty_ set, so the end of the next frame tries again.
    if (ok) dirty_ = false;
    return ok;
}

void PrefsStore::OnPhase(Phase phase) {
    if (phase == Phase::EndOfFrame && dirty_) Save();
}

void PrefsStore::Set(const std::string& key, Value v) {
    auto it = values_.find(key);
    // Setting an equal value causes no write. The type is part of the comparison: float 1 over a
    // stored int 1 is a change.
    if (it != values_.end() && it->second == v) return;
    values_[key] = std::move(v);
    dirty_ = true;
}

int PrefsStore::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // No conversion between types: a key stored as float reads as the fallback here.
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return fallback;
}
float PrefsStore::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return fallback;
}
std::string PrefsStore::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}
void PrefsStore::SetInt(const std::string& key, int value) {
    Set(key, value);
}
void PrefsStore::SetFloat(const std::string& key, float value) {
    Set(key, value);
}
void PrefsStore::SetString(const std::string& key, const std::string& value) {
    Set(key, value);
}
bool PrefsStore::HasKey(const std::string& key) const {
    return values_.count(key) != 0;
}
void PrefsStore::DeleteKey(const std::string& key) {
    if (values_.erase(key)) dirty_ = true;
}
void PrefsStore::DeleteAll() {
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

}  // namespace engine
