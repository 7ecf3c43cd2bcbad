#pragma once
// The rating prompt, shown over the main menu after the level-up popup now
// and then (one visit in five) to a player who has played and not rated yet.
// Five stars opens the game's store page (the setting "StorePageUrl"); the
// thanks follow once the player comes back to the game.
//
// Its look comes from assets/ui/shop_rate.json (Rate::Create builds it,
// inactive, for the level-up popup to show when it closes).
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Button;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

class Rate : public engine::Component {
public:
    static constexpr const char* kLayout = "ui/shop_rate.json";
    static constexpr int kChanceOneIn = 5;

    engine::Ref<engine::Button> bt1to4Stars, bt5Stars;
    engine::Ref<engine::Text> Title, Content, Text1to4, Text5;
    bool OnRating = false;  // the store page was opened

    static Rate& Create(engine::World& world);
    // Whether the prompt is due on this visit (the random draw included).
    static bool ShouldShow();
    // The prompt's root when it is due on this visit, else nullptr (nothing built).
    static engine::Object* CreateIfDue(engine::World& world);

    void On1to4Stars();
    void On5Stars();
    void OnClose();

    void Start() override;
    void OnApplicationFocus(bool focused) override;

private:
    void Thank();
};

}  // namespace game
