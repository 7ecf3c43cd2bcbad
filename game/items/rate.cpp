/*
 * Asks the player now and then to rate the game and records that it was done. Create leaves the
 * pop-up inactive, and Start fills in its texts later. A low rating is thanked at once; a high one
 * opens the store page first and is thanked when the focus returns. Both go through Thank, which
 * records the rating, while the "X" records nothing and so leaves ShouldShow free to ask again.
 */
#include "game/items/rate.hpp"

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/device.hpp"
#include "game/items/item_popup.hpp"
#include "game/server/library.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/widgets.hpp"

namespace game {
using engine::Color;
using nlohmann::json;
using Texts = Languages::Current;
using namespace layout;
using namespace widgets;

bool Rate::ShouldShow() {
    // The draw comes last, so no random number is used up for a player who has rated or has not
    // played yet.
    return !Library::isRated() && Library::isPlayed() &&
           engine::Random::Range(0, kChanceOneIn) == 0;
}

engine::Object* Rate::CreateIfDue(engine::World& world) {
    return ShouldShow() ? &Create(world).object() : nullptr;
}

void Rate::Start() {
    if (Title) Title->text = Texts::UI::TitleRate();
    if (Content) Content->text = Texts::UI::ContentRate();
    if (Text1to4) Text1to4->text = Texts::UI::_1to5Stars();
    if (Text5) Text5->text = Texts::UI::_5Stars();
}

void Rate::Thank() {
    MsgBox::Show(Texts::MsgBox::Rating(), MsgboxButtons::OkInfo);
    Library::isRated(true);
    // Last, since it destroys the object this method runs on.
    OnClose();
}

void Rate::On1to4Stars() {
    Thank();
}

void Rate::On5Stars() {
    // OnRating stays true from the page opening until the focus comes back; a second press in
    // between does nothing.
    if (OnRating) return;
    OnRating =
        engine::Device::Of(object().world()).OpenUrl(engine::Settings::GetString("StorePageUrl"));
    // Without a browser there is nothing to come back from.
    if (!OnRating) Thank();
}

void Rate::OnApplicationFocus(bool focused) {
    if (focused && OnRating) {
        // Cleared before Thank, so a further focus event does not thank the player twice.
        OnRating = false;
        Thank();
    }
}

void Rate::OnClose() {
    engine::Object::Destroy(&object());
}

Rate& Rate::Create(engine::World& world) {
    world.BeginBatch();
    auto built = BuildPopUp<Rate>(world, kLayout, "Rate");
    const nlohmann::json& look = built.look;
    engine::Image& panel = built.panel;
    Rate& rate = built.screen;
    engine::Object& root = rate.object();
    engine::RectTransform& r = panel.rect();
    auto text = [&](const char* name, const char* key) -> engine::Text& {
        const json& l = Section(look, key);
        return Label(r, name, ReadText(l, "text"), ReadVec2(l, "position", {}),
                     ReadVec2(l, "size", {300, 30}), ReadSize(l, "fontSize", 18),
                     ReadColor(l, "color", Color::White()));
    };
    rate.Title = &text("Title", "title");
    rate.Title->outline = true;
    rate.Content = &text("Content", "content");
    // No reference is kept: this label holds on to the text from the look, which Start does not
    // replace.
    text("Stars", "stars");
    engine::Ref<Rate> self(&rate);
    struct Choice {
        const char* name;
        const char* key;
        void (Rate::*action)();
    };
    for (Choice c : {Choice{"Bt 1to4Stars", "low", &Rate::On1to4Stars},
                     Choice{"Bt 5Stars", "high", &Rate::On5Stars},
                     Choice{"Bt Close", "close", &Rate::OnClose}}) {
        const json& b = Section(look, c.key);
        // The star buttons start blank and get their labels in Start; only the close button has a
        // fixed one.
        engine::Button& button = FlatButton(r, c.name, c.action == &Rate::OnClose ? "X" : "", b,
                                            ReadVec2(b, "position", {}));
        auto action = c.action;
        button.onClick.AddListener([self, action] {
            if (self) (self.Get()->*action)();
        });
        if (c.action == &Rate::On1to4Stars) {
            rate.bt1to4Stars = &button;
            rate.Text1to4 = ButtonLabel(button);
        } else if (c.action == &Rate::On5Stars) {
            rate.bt5Stars = &button;
            rate.Text5 = ButtonLabel(button);
        }
    }
    // Made inactive before the batch ends, so whoever calls Create has to activate the root to
    // show it.
    root.SetActive(false);
    world.EndBatch();
    return rate;
}

}  // namespace game
