#pragma once
// The keep-alive of a signed-in player: a persistent object named "Report" that
// sends the request "GetReport" every 5 s while the game server is connected, and
// stops for good once it is not.
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class World;
}

namespace game {

class Report : public engine::Component {
public:
    static constexpr const char* kObjectName = "Report";
    static constexpr float kIntervalSeconds = 5;

    // Made at sign-in and at account creation; a second call keeps the first.
    static Report& Create(engine::World& world);

    void Start() override;

    int Sent() const { return sent_; }

private:
    engine::Routine KeepAlive();
    int sent_ = 0;
};

}  // namespace game
