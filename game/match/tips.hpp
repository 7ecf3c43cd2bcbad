#pragma once
// A small tooltip panel the item screens open over an item: a coloured title,
// a text and an optional picture. It opens beside the point it is given (its
// top-right corner there, then one height lower), is raised when it would run
// off the bottom of the screen, and closes at the next press or touch anywhere.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Image;
class Text;
class RectTransform;
}  // namespace engine

namespace game {

class Tips : public engine::Component {
public:
    static inline thread_local Tips* instance = nullptr;

    engine::Ref<engine::Text> Title, Content;
    engine::Ref<engine::Image> img;
    std::vector<std::string> img_tips;  // picture names
    bool isOpen = false;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    // `pos` in canvas units; an `IndexOfImageTips` of -1 (or outside `img_tips`)
    // hides the picture.
    void OnOpen(const std::string& title, const std::string& content, int IndexOfImageTips,
                engine::Color color, engine::Vec2 pos);
    void OnClose();

    // Where the panel's centre goes for a panel of `size` opened at `pos`.
    static engine::Vec2 PanelCentre(engine::Vec2 pos, engine::Vec2 size);

private:
    engine::RectTransform* Panel() const;

    int64_t openedFrame_ = -1;
};

}  // namespace game
