#pragma once
// Copies the owner's animation parameters to a fighter's remote copies through
// the fighter's state stream. The owner sends every parameter at each write; a
// copy applies, in its next frame, the values that changed since the previous
// message, so that what its own remote calls set (an attack, a hit) is not
// undone by a message sampled just before. After a pause (frozen, locked,
// unblocked, first message) the next message is applied whole.
//
// The controls decide what a copy takes from the stream: nothing while frozen,
// no application while locked (until the next message), and no value for a
// blocked parameter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/net/state_stream.hpp"

namespace engine::net {
class NetworkObject;
}

namespace game {

class AnimationMirror : public engine::Component, public engine::net::StateObserver {
public:
    bool FrozenAnimation = false;  // neither sends nor applies animation data
    bool IsLockAnimation = false;  // holds the pose until the next animation message
    std::string BlockAnimationName;

    void BlockAnimation(const std::string& name) { BlockAnimationName = name; }
    void BlockAllAnimation() { blockAll_ = true; }
    void UnblockAnimation();
    bool CheckAnimationBlock(std::string_view name) const {
        return blockAll_ || (!BlockAnimationName.empty() && BlockAnimationName == name);
    }

    // The owner's value of an int parameter in its latest message, when that was sent
    // after `sentAfter` (server time); frozen or not, a copy knows what its owner said.
    std::optional<int> OwnerInteger(std::string_view name, double sentAfter) const;

    void Awake() override;
    void Update() override;
    void WriteState(engine::net::StateWriter& writer) override;
    void ReadState(engine::net::StateReader& reader, const engine::net::MessageInfo& info) override;

private:
    // A short check value of the animator's parameter names and types, sent with
    // every message: values are only taken from an owner with the same layout.
    uint16_t Layout();
    bool IsMine() const;
    bool ReadValues(engine::net::StateReader& reader,
                    std::vector<engine::AnimatorParameter>& values) const;
    void Apply();

    // Optional: a mirror without a view or an animator (a bare test object) does nothing.
    engine::Ref<engine::Animator> anim_;
    engine::Ref<engine::net::NetworkObject> view_;
    std::vector<engine::AnimatorParameter> received_;  // the last message's values
    double receivedSentAt_ = 0;                        // and when the owner sent it
    std::vector<bool> pending_;                        // received values not yet applied
    const engine::AnimatorController* layoutOf_ = nullptr;
    uint16_t layout_ = 0;
    uint16_t receivedLayout_ = 0;
    bool hasReceived_ = false;
    bool resync_ = true;  // the next message is applied whole
    bool blockAll_ = false;
    bool warnedLayout_ = false;
};

}  // namespace game
