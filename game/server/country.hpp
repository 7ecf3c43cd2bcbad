#pragma once
// The player's country, sent with the server check. A stored country is used at
// once; otherwise an IP-geolocation web service (the setting "CountryLookupUrl")
// is asked, and whatever it answers is kept for the next start.
//
// The server check goes out once both the lookup is done and the game server is
// connected. The lookup waits at most 3 s: when that wait ends first, the check
// goes on without the answer (which is still stored when it comes), so a slow or
// silent web service never holds up the start-up.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace game {

class Country : public engine::Component {
public:
    static inline thread_local engine::Ref<Country> instace;

    static constexpr const char* kPrefKey = "Country";
    static constexpr const char* kDefaultCountry = "United States of America";
    static constexpr float kWaitSeconds = 3;

    bool isLoaded = false;     // the lookup has ended (or its wait has)
    bool SocketReady = false;  // the game server is connected
    bool OnCheck = false;      // the server check has been sent
    // Sends the server check; set by the start-up screen.
    std::function<void()> sendCheck;

    // The stored country, or the default one.
    static std::string Stored();
    // The "country" member of a lookup reply; none when there is no such text.
    static std::optional<std::string> Parse(std::string_view body);

    void Awake() override { instace = this; }
    void OnDestroy() override;

    void GetLocateCountry();
    // True: the game server is connected; false: the lookup has ended.
    void CheckOnLoaded(bool isSocket);
    // Lets a failed server check be sent again.
    void AllowCheckAgain() { OnCheck = false; }

private:
    void OnLookupEnded();
};

}  // namespace game
