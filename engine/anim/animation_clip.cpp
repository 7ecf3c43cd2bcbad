#include "engine/anim/animation_clip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {
// Keys are compared a hair early so that a key at 0.2 s shows on the frame whose
// accumulated float time reads 0.19999999.
constexpr double kKeyTolerance = 1e-6;

template <typename Key>
int KeyAt(const std::vector<Key>& keys, double seconds) {
    if (keys.empty()) return -1;
    auto it = std::upper_bound(keys.begin(), keys.end(), seconds + kKeyTolerance,
                               [](double t, const Key& key) { return t < key.time; });
    return it == keys.begin() ? 0 : static_cast<int>(it - keys.begin()) - 1;
}
}  // namespace

int AnimEventArg::Int() const {
    if (auto* i = std::get_if<int>(&value_)) return *i;
    if (auto* f = std::get_if<float>(&value_)) {
        // Out-of-range floats would be undefined as ints; clamp them instead.
        constexpr float kMax = static_cast<float>(std::numeric_limits<int>::max());
        if (std::isnan(*f)) return 0;
        if (*f >= kMax) return std::numeric_limits<int>::max();
        if (*f <= -kMax) return std::numeric_limits<int>::min();
        return static_cast<int>(*f);
    }
    return 0;
}

float AnimEventArg::Float() const {
    if (auto* f = std::get_if<float>(&value_)) return *f;
    if (auto* i = std::get_if<int>(&value_)) return static_cast<float>(*i);
    return 0;
}

const std::string& AnimEventArg::String() const {
    static const std::string kEmpty;
    auto* s = std::get_if<std::string>(&value_);
    return s ? *s : kEmpty;
}

int AnimationClip::FrameAt(double seconds) const {
    return KeyAt(frames, seconds);
}
int AnimationClip::OffsetAt(double seconds) const {
    return KeyAt(offsets, seconds);
}

}  // namespace engine
