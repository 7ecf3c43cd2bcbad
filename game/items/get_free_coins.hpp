#pragma once
// Free coins, a pop-up over the main menu: sharing the game (paid once per
// account) and watching a rewarded video (paid by the server, a few times an
// hour). Once the account has shared, the menu's entry goes straight to the
// video. Coins change only by the amount the server reports.
//
// Its look comes from assets/ui/shop_free_coins.json (GetFreeCoins::Create).
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

struct RequestFailure;

class GetFreeCoins : public engine::Component {
public:
    static constexpr const char* kLayout = "ui/shop_free_coins.json";
    static inline thread_local GetFreeCoins* instance = nullptr;

    engine::Ref<engine::Object> Panel, Loading;
    engine::Ref<engine::Text> Title, TextShare, TextWatch;
    bool isSharing = false;  // the share dialog is open; its end is the focus coming back

    // Builds the pop-up (hidden) on its own canvas; its root object closes it.
    static GetFreeCoins& Create(engine::World& world);
    // Whether the account has shared the game (Library.MoreInfo "Share").
    static bool HasShared();
    // The reward the server granted: the coin total grows and the player is told.
    static void OnReward(int amount);

    // Shows the panel, or starts the video at once when sharing is done.
    void OnShow();
    void OnShare();
    void OnWatchAD();
    void OnClose();
    void CallbackShareToFriends(const std::string& data);

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;

private:
    void ShowLoading(bool shown);
    void OnRequestFailed(const RequestFailure& failure);
    // The video ended without a reward.
    void OnNoReward(bool watched, const RequestFailure* failure);
    bool panelShown_ = false;
};

}  // namespace game
