#pragma once
// One clip of a sprite animation: its length, whether it loops, the sprite
// frames and sprite offsets it shows over time, and the events it raises at
// chosen points of each pass. Clips are immutable data shared by every animator
// that uses their controller.
#include <string>
#include <variant>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

// The optional argument of a clip event: nothing, an int, a float or a string.
class AnimEventArg {
public:
    AnimEventArg() = default;
    explicit AnimEventArg(int value) : value_(value) {}
    explicit AnimEventArg(float value) : value_(value) {}
    explicit AnimEventArg(std::string value) : value_(std::move(value)) {}

    bool HasValue() const { return !std::holds_alternative<std::monostate>(value_); }
    bool IsInt() const { return std::holds_alternative<int>(value_); }
    bool IsFloat() const { return std::holds_alternative<float>(value_); }
    bool IsString() const { return std::holds_alternative<std::string>(value_); }

    // Numbers convert into each other, so a handler need not care whether the
    // data says 1 or 1.0; anything else reads as 0 or "".
    int Int() const;
    float Float() const;
    const std::string& String() const;

    bool operator==(const AnimEventArg&) const = default;

private:
    std::variant<std::monostate, int, float, std::string> value_;
};

struct ClipEvent {
    float at = 0;          // normalised time within one pass, 0..1
    std::string function;  // the name a component registered on the animator
    AnimEventArg arg;
};

struct SpriteKey {
    float time = 0;  // seconds from the start of the pass
    std::string sprite;
};

// Displacement of the drawn sprite (shakes), in world units.
struct OffsetKey {
    float time = 0;
    Vec2 offset;
};

struct AnimationClip {
    std::string name;
    float length = 1;  // seconds of one pass, > 0
    bool loop = false;
    std::vector<SpriteKey> frames;  // sorted by time
    std::vector<OffsetKey> offsets;
    std::vector<ClipEvent> events;  // sorted by `at`, ties in file order

    // Index of the key shown at `seconds` into a pass (clamped to the pass), or -1.
    int FrameAt(double seconds) const;
    int OffsetAt(double seconds) const;
};

}  // namespace engine
