#pragma once
// The client of the game server: one TCP connection opened at start-up and kept
// for the whole run, carrying requests (with or without a reply), relayed calls to
// other players, pushed calls from the server, presence and small files.
//
// All state is class-wide and belongs to the calling thread's client. The socket
// work runs on background threads (see SocketLink); everything callers see (connect
// results, replies, pushed calls, file results, the end of the connection) runs on
// the main thread in the frame's game-server step, one received message per frame.
//
// Requests that want a reply wait in order, each with its own callbacks. Every one
// ends exactly once: with its reply, or with its failure callback (refused by the
// server, timed out after the setting "RequestTimeoutSeconds", the connection
// lost, or an answer that could not be read). Each request carries a sequence
// number ("Seq") that the server echoes; a server that does not echo it answers
// in order, and a timed-out request keeps its place so that its late reply is
// dropped instead of reaching the next caller.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ref.hpp"
#include "engine/core/world.hpp"
#include "game/server/game_types.hpp"
#include "game/server/requests.hpp"
#include "game/server/rpc_handler.hpp"
#include "game/server/wire.hpp"

namespace game {

// Why a request that wanted a reply got none.
struct RequestFailure {
    enum class Reason {
        Refused,         // the server answered with a refusal; `code` holds its reason
        TimedOut,        // no answer within "RequestTimeoutSeconds"
        ConnectionLost,  // the connection ended while the request waited
        BadReply,        // the answer could not be read
    };
    Reason reason = Reason::Refused;
    std::string code;  // Refused: the server's code, for example "BAD REQUEST"

    // One line for the log: "refused (BAD REQUEST)", "timed out" ...
    std::string Describe() const;
    // The localised text that tells the player (section "MsgBox").
    std::string PlayerText() const;
};

class SocketServer {
public:
    using ConnectCallback = std::function<void(bool connected)>;
    using ReceiveCallback = std::function<void(const std::string& data)>;
    using FailureCallback = std::function<void(const RequestFailure& failure)>;
    using UploadCallback = std::function<void(bool uploaded)>;
    using GetFileCallback = std::function<void(const wire::Bytes& file)>;
    using GetUserFilesCallback =
        std::function<void(const std::string& id, const std::string& filePath, const wire::Bytes&)>;
    using DisconnectedCallback = std::function<void(TypeDisconnect type)>;

    // Opens a new connection to a literal IPv4 address; `callback` runs on the main
    // thread with the result (false after a refusal or 8000 ms).
    static void ConnectToServer(const std::string& ipAddress, int port, ConnectCallback callback);

    // A request naming a server method; `dataPost` may be null (no fields). With a
    // callback the reply's "data" reaches it, and `failureCallback` (when given)
    // runs instead when no usable reply comes; a failure without one is logged.
    static void QueryDatabase(const wire::RequestFields& dataPost, std::string_view method,
                              ReceiveCallback receiveCallback = nullptr,
                              FailureCallback failureCallback = nullptr);
    // QueryDatabase for a screen: the reply and the failure go to the screen's
    // own handlers, and are dropped once the screen is gone.
    template <typename Screen>
    static void QueryFor(Screen& screen, const wire::RequestFields& dataPost,
                         std::string_view method, void (Screen::*onReply)(const std::string&),
                         void (Screen::*onFailure)(const RequestFailure&)) {
        engine::Ref<Screen> self(&screen);
        QueryDatabase(
            dataPost, method,
            [self, onReply](const std::string& data) {
                if (self) (self.Get()->*onReply)(data);
            },
            [self, onFailure](const RequestFailure& failure) {
                if (self) (self.Get()->*onFailure)(failure);
            });
    }
    // Sends the JSON object text `s` with "Callback": 1 and its sequence number,
    // and queues `callback` (and `failureCallback`) for its answer.
    static void SendDataCallback(std::string_view s, ReceiveCallback callback,
                                 FailureCallback failureCallback = nullptr);
    // Sends a JSON text as a text message.
    static void SendData(std::string_view s);
    // A call relayed by the server to another player ("Class.Operation").
    static void RPC(std::string_view targetPlayer, std::string_view method,
                    const std::vector<nlohmann::json>& parameters = {});
    // Registers a pushed-call handler; the first registration after a scene change
    // forgets the handlers of the previous scene.
    static void AddClassRPC(RpcHandler& handler);
    static void ChangeUserStatus(UserStatus newStatus);
    // The localised name of a status (section "UI"; "Custom" reads as "InGame").
    static std::string GetTextCurrentStatus();
    static std::string GetTextCurrentStatus(std::string_view status);
    static void SendFile(std::span<const uint8_t> bytes, std::string_view filePath,
                         UploadCallback uploadCallback);
    static void GetFile(std::string_view filePath, GetFileCallback getFileCallback);
    // Every file that comes back reaches `callback`, until the next call replaces it.
    static void GetUserFiles(std::string_view filePath, const std::vector<std::string>& userIds,
                             GetUserFilesCallback callback);
    // The liveness test of the current connection.
    static bool IsConnected();

    // Installed by the screen in charge; told once when the connection ends.
    static DisconnectedCallback& SocketServerDisconnected();
    static UserStatus Status();
    // Records a presence the server reports for this player (the end-of-match
    // reply), without announcing it back.
    static void SetStatus(UserStatus status);

    struct Counters {
        uint64_t reads = 0;
        uint64_t bytesReceived = 0;
        uint64_t messagesQueued = 0;
        uint64_t messagesHandled = 0;
        uint64_t messagesDropped = 0;  // unusable or unclaimed
        uint64_t requestsWaiting = 0;  // sent with a reply and not yet ended
    };
    static Counters Stats();

    // The main-thread step of one frame (run by the world's game-server service).
    static void Step();
    // Ends the connection, waits for its threads and forgets all state (world teardown).
    static void Shutdown();
};

// Runs SocketServer::Step in the frame's game-server phase and shuts the
// connection down with the world.
class SocketServerService : public engine::Service {
public:
    explicit SocketServerService(engine::World&) {}
    ~SocketServerService() override;
    void OnPhase(engine::Phase phase) override;
};

}  // namespace game
