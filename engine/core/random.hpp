#pragma once
// The calling thread's seeded random source; a seeded world replays the same run.
#include <cstdint>
#include <random>

#include "engine/core/math.hpp"

namespace engine {

class RandomSource {
public:
    explicit RandomSource(uint64_t seed = 1) : engine_(seed) {}
    void Seed(uint64_t seed) { engine_.seed(seed); }
    // Integer in [minInclusive, maxExclusive); returns minInclusive for an empty range.
    int Range(int minInclusive, int maxExclusive);
    // Float in [min, max], both ends included.
    float Range(float min, float max);
    float Value() { return Range(0.f, 1.f); }
    Vec3 InsideUnitSphere();

private:
    std::mt19937_64 engine_;
};

// Static access to the current world's source.
class Random {
public:
    static int Range(int minInclusive, int maxExclusive);
    static float Range(float min, float max);
    static float Value();
    static Vec3 InsideUnitSphere();
    static void Seed(uint64_t seed);
};

}  // namespace engine
