#pragma once
// Test helper: sets the locale environment (LC_ALL, LC_MESSAGES, LANG) for the
// life of the object and restores what was there. nullptr unsets a variable.
#include <cstdlib>
#include <optional>
#include <string>

namespace game::test {

class ScopedLocale {
public:
    explicit ScopedLocale(const char* lang, const char* lcMessages = nullptr,
                          const char* lcAll = nullptr) {
        Set(0, "LC_ALL", lcAll);
        Set(1, "LC_MESSAGES", lcMessages);
        Set(2, "LANG", lang);
    }
    ~ScopedLocale() {
        for (auto& v : saved_)
            Apply(v.name, v.value ? v.value->c_str() : nullptr);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    struct Saved {
        const char* name = nullptr;
        std::optional<std::string> value;
    };
    void Set(int slot, const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_[slot] = {name, old ? std::optional<std::string>(old) : std::nullopt};
        Apply(name, value);
    }
    static void Apply(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    Saved saved_[3];
};

}  // namespace game::test
