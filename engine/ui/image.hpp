#pragma once
// A picture (or a plain colour) filling its rectangle.
#include <string>

#include "engine/ui/graphic.hpp"

namespace engine {

struct Picture;

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced /* the picture's border stays unstretched */ };

    std::string sprite;          // a picture name (see PictureLibrary); empty: plain colour
    std::string overrideSprite;  // shown instead while set (a pressed look)
    Type type = Type::Simple;
    bool preserveAspect = false;
    // Above 0, pointers only stop where the picture's alpha reaches this value,
    // so the transparent corners of a round button let touches through.
    float alphaHitTestMinimumThreshold = 0;

    const std::string& ShownSprite() const {
        return overrideSprite.empty() ? sprite : overrideSprite;
    }
    // The size of the shown picture in pixels; zero without one.
    Vec2 NativeSize();
    void SetNativeSize();

    void Draw(const UiDrawContext& context) override;
    bool HitTest(Vec2 canvasPoint) override;

private:
    const Picture* ShownPicture();
    // Where the picture lands inside the rectangle (smaller with preserveAspect).
    UiRect PictureRect(const UiRect& rect, const Picture& picture) const;
};

}  // namespace engine
