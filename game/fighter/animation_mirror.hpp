#pragma once
// Copies the owner's animation parameters to a fighter's remote copies. The
// controls here decide what a copy takes from the stream: nothing while frozen,
// no per-frame application while locked (until the next message), and no value
// for a blocked parameter.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"

namespace game {

class AnimationMirror : public engine::Component {
public:
    bool FrozenAnimation = false;  // neither sends nor applies animation data
    bool IsLockAnimation = false;  // holds the pose until the next animation message
    std::string BlockAnimationName;

    void BlockAnimation(const std::string& name) { BlockAnimationName = name; }
    void BlockAllAnimation() { blockAll_ = true; }
    void UnblockAnimation() {
        BlockAnimationName.clear();
        blockAll_ = false;
    }
    bool CheckAnimationBlock(std::string_view name) const {
        return blockAll_ || (!BlockAnimationName.empty() && BlockAnimationName == name);
    }

private:
    bool blockAll_ = false;
};

}  // namespace game
