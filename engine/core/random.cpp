/*
 * Draws uniform random numbers from a 64-bit Mersenne Twister held by RandomSource. The static
 * Random calls forward to the source of the current world, so each world has its own sequence and
 * every draw shifts the ones after it.
 */
#include "engine/core/random.hpp"

#include "engine/core/world.hpp"

namespace engine {

int RandomSource::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(engine_);
}

float RandomSource::Range(float min, float max) {
    // 2^24 + 1 evenly spaced steps, so both ends can come up.
    constexpr uint32_t kSteps = 1u << 24;
    std::uniform_int_distribution<uint32_t> dist(0, kSteps);
    float t = static_cast<float>(dist(engine_)) / static_cast<float>(kSteps);
    return min + (max - min) * t;
}

Vec3 RandomSource::InsideUnitSphere() {
    // Rejection sampling: points in the cube are redrawn until one falls in the ball, which keeps
    // the density even. About 52% are kept, so the number of draws used varies per call.
    for (;;) {
        Vec3 p{Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f)};
        if (p.SqrLength() <= 1.f) return p;
    }
}

int Random::Range(int minInclusive, int maxExclusive) {
    return World::Current().random().Range(minInclusive, maxExclusive);
}
float Random::Range(float min, float max) {
    return World::Current().random().Range(min, max);
}
float Random::Value() {
    return World::Current().random().Value();
}
Vec3 Random::InsideUnitSphere() {
    return World::Current().random().InsideUnitSphere();
}
void Random::Seed(uint64_t seed) {
    World::Current().random().Seed(seed);
}

}  // namespace engine
