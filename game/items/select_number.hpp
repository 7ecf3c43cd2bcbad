#pragma once
// The shop's quantity chooser for stones: the quantity typed (or stepped),
// the total in the entry's currency in green when the player can pay it and
// in red otherwise, and Buy, enabled only in the green case. The quantity is
// capped (the look's "maxQuantity", the server's limit too), so the total is
// a plain 64-bit product that cannot overflow.
#include <cstdint>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Button;
class InputField;
class Text;
}  // namespace engine

namespace game {

enum class ItemTypes : int32_t;

class SelectNumber : public engine::Component {
public:
    static inline thread_local SelectNumber* instance = nullptr;

    engine::Ref<engine::InputField> number;
    engine::Ref<engine::Text> Title, Price, BuyLabel;
    engine::Ref<engine::Button> Buy;
    engine::Color Green{0.3f, 0.82f, 0.42f, 1}, Red{0.9f, 0.33f, 0.3f, 1};
    int64_t MaxQuantity = 99;

    int64_t Cost = 0;  // unit price
    int64_t CurrentNumber = 0;
    int64_t CurrentPrice = 0;
    std::string ID;
    bool isGems = false;
    ItemTypes type{};

    // The quantity a text stands for: its whole number, capped at `max`; 0 for
    // anything that is not a whole number of digits.
    static int64_t ReadQuantity(const std::string& text, int64_t max);

    void OnShow(const std::string& ShownName, const std::string& ID, ItemTypes type,
                engine::Color nameColor, int64_t Cost, bool isGems);
    void UpdatePrice();
    // One more or one less (the chooser's arrows).
    void Step(int64_t by);
    void OnBuy();
    void OnClose();

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace game
