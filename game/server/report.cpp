#include "game/server/report.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/server/socket_server.hpp"

namespace game {
Report& Report::Create(engine::World& world) {
    for (Report* report : world.FindObjectsOfType<Report>())
        if (report->object().name == kObjectName) return *report;
    engine::Object* holder = world.CreateObject(kObjectName);
    holder->DontDestroyOnLoad();
    return holder->AddComponent<Report>();
}

void Report::Start() {
    StartCoroutine(KeepAlive());
}

// On the wall clock: a frozen game (an overlay, a tutorial step) still keeps
// the account alive.
engine::Routine Report::KeepAlive() {
    for (;;) {
        co_await engine::WaitRealtime(kIntervalSeconds);
        if (!SocketServer::IsConnected()) break;
        SocketServer::QueryDatabase(nullptr, "GetReport");
        ++sent_;
    }
    engine::Log::Info("report: the game server is gone; no more keep-alives");
}

}  // namespace game
