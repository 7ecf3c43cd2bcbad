/*
 * Turns the text of the quantity field into a quantity, a total and the state of the Buy button.
 * OnShow stores the item's id, unit price and currency first, because UpdatePrice works from them
 * on each change of the text. Step only rewrites the text and leaves the sums to that same path.
 * OnBuy hands the result to the open shop, which asks for confirmation.
 */
#include "game/items/select_number.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "game/items/bag.hpp"
#include "game/items/shop.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace game {
using Texts = Languages::Current;

void SelectNumber::Awake() {
    instance = this;
}

void SelectNumber::OnDestroy() {
    // A newer chooser may have taken the pointer in its Awake, so only the current holder clears
    // it.
    if (instance == this) instance = nullptr;
}

int64_t SelectNumber::ReadQuantity(const std::string& text, int64_t max) {
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return 0;
    int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        // With a cap of 99, "250" grows 2, 25, 250 and returns 99.
        if (value >= max) return max;  // long digit strings stop here, well inside 64 bits
    }
    return value;
}

void SelectNumber::OnShow(const std::string& ShownName, const std::string& id, ItemTypes itemType,
                          engine::Color nameColor, int64_t cost, bool gems) {
    ID = id;
    type = itemType;
    Cost = cost;
    isGems = gems;
    if (Title) {
        Title->text = ShownName;
        Title->color = nameColor;
    }
    if (BuyLabel) BuyLabel->text = Texts::UI::Buy();
    object().SetActive(true);
    if (number) number->SetText("1");  // tells UpdatePrice through the field's change event
    // Covers a chooser without a field: the quantity is then 0 and Buy is disabled.
    UpdatePrice();
}

void SelectNumber::UpdatePrice() {
    std::string typed = number ? number->GetText() : std::string();
    CurrentNumber = ReadQuantity(typed, MaxQuantity);
    // A quantity over the cap is shown as the cap, which is what would be bought.
    if (number && CurrentNumber == MaxQuantity && typed != std::to_string(MaxQuantity))
        number->SetTextWithoutNotify(std::to_string(MaxQuantity));
    CurrentPrice = CurrentNumber * Cost;
    int64_t balance = isGems ? UserInfomation::Diamond : UserInfomation::Coins;
    bool affordable = CurrentNumber > 0 && balance >= CurrentPrice;
    if (Price) {
        Price->text =
            Languages::Format("{2}: {0} {1}", CurrentPrice,
                              isGems ? Texts::UI::Gems() : Texts::UI::Coins(), Texts::UI::Total());
        Price->color = affordable ? Green : Red;
    }
    if (Buy) Buy->SetInteractable(affordable);
}

void SelectNumber::Step(int64_t by) {
    // From 0, which unreadable text gives, both arrows lead to 1; from 99 one more stays 99 under
    // the default cap.
    int64_t next = std::clamp<int64_t>(CurrentNumber + by, 1, MaxQuantity);
    if (number) number->SetText(std::to_string(next));
}

void SelectNumber::OnBuy() {
    // The balance may have changed since the last edit, so the button's state is worked out anew
    // before it decides.
    UpdatePrice();
    if (!Buy || !Buy->IsInteractable()) return;
    OnClose();
    if (Shop::instance) Shop::instance->OnBuy(ID, CurrentNumber, CurrentPrice, isGems, type);
}

void SelectNumber::OnClose() {
    object().SetActive(false);
}

}  // namespace game
