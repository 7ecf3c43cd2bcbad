#pragma once
// Stored preferences: typed key-value pairs that survive restarts, kept in
// prefs.json in the world's data folder. Changes are written at the end of the
// frame in which they were made (or by Save), always atomically. A file that
// cannot be read is moved aside, never overwritten, and the client starts empty.
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "engine/core/world.hpp"

namespace engine {

class PrefsStore : public Service {
public:
    explicit PrefsStore(World& world);
    // A store on an explicit file (tools and tests).
    explicit PrefsStore(std::filesystem::path file);
    ~PrefsStore() override;

    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    bool Save();

    const std::filesystem::path& File() const { return file_; }
    void OnPhase(Phase phase) override;

private:
    using Value = std::variant<int, float, std::string>;
    void Load();
    void Set(const std::string& key, Value v);

    std::filesystem::path file_;
    std::map<std::string, Value> values_;
    bool dirty_ = false;
};

// The calling thread's stored preferences.
class Prefs {
public:
    static PrefsStore& Store() { return World::Current().Get<PrefsStore>(); }
    static int GetInt(const std::string& key, int fallback = 0) {
        return Store().GetInt(key, fallback);
    }
    static float GetFloat(const std::string& key, float fallback = 0) {
        return Store().GetFloat(key, fallback);
    }
    static std::string GetString(const std::string& key, const std::string& fallback = "") {
        return Store().GetString(key, fallback);
    }
    static void SetInt(const std::string& key, int v) { Store().SetInt(key, v); }
    static void SetFloat(const std::string& key, float v) { Store().SetFloat(key, v); }
    static void SetString(const std::string& key, const std::string& v) {
        Store().SetString(key, v);
    }
    static bool HasKey(const std::string& key) { return Store().HasKey(key); }
    static void DeleteKey(const std::string& key) { Store().DeleteKey(key); }
    static void DeleteAll() { Store().DeleteAll(); }
    static bool Save() { return Store().Save(); }
};

}  // namespace engine
