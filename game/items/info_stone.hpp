#pragma once
// The stone information panel of the bag: the stone's picture, shown name, how
// many the player owns and what it is for. It takes the place of the character
// information panel while it shows.
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Image;
class Object;
class Text;
}  // namespace engine

namespace game {

class InfoStone : public engine::Component {
public:
    static inline thread_local InfoStone* instance = nullptr;

    engine::Ref<engine::Image> Icon;
    engine::Ref<engine::Text> TextName, TextTotal, TextInfo, textTitle;
    engine::Ref<engine::Object> infoCharacter;
    std::string Name;
    int TotalNumber = 0;

    void OnSetup(const std::string& Name, int TotalNumber, const std::string& sprite);
    // Draws the remembered stone again (after a language switch).
    void OnReload();

    void Awake() override;
    void OnDestroy() override;

private:
    std::string sprite_;
    std::optional<engine::Color> nameColor_;  // the panel's own, for stones the shop lacks
};

}  // namespace game
