#pragma once
// The calling thread's clock: scaled and unscaled frame time, the global time
// scale, the fixed physics step. All values belong to the world of this thread.
#include <cstdint>

namespace engine {

class Time {
public:
    static constexpr float kFixedDeltaTime = 0.02f;

    // Scaled frame time; inside a physics-step hook, the fixed step.
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float SmoothDeltaTime();
    static float FixedDeltaTime() { return kFixedDeltaTime; }
    static float TimeScale();
    static void SetTimeScale(float scale);
    // Scaled seconds since the world started, at the start of this frame.
    static double Now();
    static double UnscaledNow();
    static int64_t FrameCount();
};

}  // namespace engine
