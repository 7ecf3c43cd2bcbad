/*
 * Fills, places, opens and closes one tooltip panel, the first child of the component's object.
 * OnOpen notes the frame number, and Update compares it with the current one before it lets a
 * press close the panel.
 */
#include "game/match/tips.hpp"

#include "engine/core/world.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"

namespace game {

void Tips::Awake() {
    instance = this;
}

void Tips::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// Null when there is no child or the child has no RectTransform; both callers check for that.
engine::RectTransform* Tips::Panel() const {
    engine::Transform& self = const_cast<Tips*>(this)->transform();
    if (self.ChildCount() == 0) return nullptr;
    return self.GetChild(0)->object().GetComponent<engine::RectTransform>();
}

// For pos {400, 120} and size {200, 100} the centre starts at y = 120 - 50 - 100 = -30, its lower
// edge at -80, so it is raised by 80 to 50.
engine::Vec2 Tips::PanelCentre(engine::Vec2 pos, engine::Vec2 size) {
    engine::Vec2 centre{pos.x - size.x / 2, pos.y - size.y / 2 - size.y};
    float bottom = centre.y - size.y / 2;
    if (bottom < 0) centre.y -= bottom;  // raised by what would hang below the screen
    return centre;
}

void Tips::OnOpen(const std::string& title, const std::string& content, int IndexOfImageTips,
                  engine::Color color, engine::Vec2 pos) {
    if (Title) {
        Title->color = color;
        Title->text = title;
    }
    if (Content) Content->text = content;
    if (img) {
        // An index outside the list hides the picture and leaves its old sprite in place.
        bool shown = IndexOfImageTips >= 0 && IndexOfImageTips < static_cast<int>(img_tips.size());
        if (shown) img->sprite = img_tips[IndexOfImageTips];
        img->object().SetActive(shown);
    }
    engine::RectTransform* panel = Panel();
    if (!panel) return;
    // The panel's rectangle is laid out on the canvas from its lower-left corner.
    panel->SetAnchors({0, 0}, {0, 0});
    // PanelCentre returns a centre, so the pivot has to be the middle.
    panel->SetPivot({0.5f, 0.5f});
    panel->SetAnchoredPosition(PanelCentre(pos, panel->Size()));
    panel->object().SetActive(true);
    isOpen = true;
    openedFrame_ = object().world().FrameCount();
}

void Tips::OnClose() {
    isOpen = false;
    if (engine::RectTransform* panel = Panel()) panel->object().SetActive(false);
}

void Tips::Update() {
    // The press that opened the panel does not close it again.
    if (!isOpen || object().world().FrameCount() == openedFrame_) return;
    if (engine::TouchInput::Of(object().world()).AnyWentDown()) OnClose();
}

}  // namespace game
