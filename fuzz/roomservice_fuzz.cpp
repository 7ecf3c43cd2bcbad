// Room-service messages from outside: the value codec and framing, the hub's
// handling of what peers send, and a client's handling of what a server sends.
// The first byte picks the part; the rest is, for the codec, raw bytes, and for the
// hub and the client, a stream of length-prefixed frames:
//   hub:    each frame is [peer 0..2][payload]; peers 0 and 1 start in room "r"
//   client: each frame is a payload from the server
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <span>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/net/hub.hpp"
#include "engine/net/room_client.hpp"

namespace {
using namespace engine::net;

void Check(bool ok) {
    if (!ok) std::abort();
}

// Whatever decodes must encode again to bytes that decode to the same encoding, and
// the skimming check the hub relies on must agree with the full decoder.
void FuzzCodec(std::span<const uint8_t> bytes) {
    ByteReader full(bytes), skim(bytes);
    Value v = full.Val();
    skim.SkipVal();
    Check(full.Ok() == skim.Ok());
    if (full.Ok()) {
        Check(full.Position() == skim.Position());
        ByteWriter w;
        w.Val(v);
        Bytes once = w.Take();
        Check(once.size() == EncodedSize(v));
        ByteReader again(once);
        Value back = again.Val();
        Check(again.AtEnd());
        ByteWriter w2;
        w2.Val(back);
        Check(w2.Take() == once);
    }
    FrameReader frames;
    Bytes frame;
    for (size_t i = 0; i < bytes.size(); i += 7) {
        frames.Feed(bytes.subspan(i, std::min<size_t>(7, bytes.size() - i)));
        while (frames.Next(frame))
            Check(!frame.empty() && frame.size() <= kMaxFrameBytes);
    }
}

struct NullPeer : HubPeer {
    void Deliver(const Bytes&, bool) override {}
    void CloseAfterSending() override {}
};

void FuzzHub(std::span<const uint8_t> bytes) {
    double now = 1;
    HubOptions options;
    options.clock = [&now] { return now += 0.001; };
    options.maxUsers = 4;
    Hub hub(options);
    NullPeer peers[3];
    PeerId ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = hub.Connect(peers[i]);
    hub.Receive(ids[0], Encode(msg::Hello{"v", "a"}));
    hub.Receive(ids[1], Encode(msg::Hello{"v", "b"}));
    hub.Receive(ids[0], Encode(msg::CreateRoom{"r", {}, {}}));
    hub.Receive(ids[1], Encode(msg::JoinRoom{"r", {}}));

    FrameReader frames;
    frames.Feed(bytes);
    Bytes frame;
    while (frames.Next(frame))
        hub.Receive(ids[frame[0] % 3], std::span<const uint8_t>(frame).subspan(1));
    for (PeerId id : ids)
        hub.Disconnect(id);
    Check(hub.RoomCount() == 0 && hub.PlayersInRooms() == 0);
}

// Hands the client the fuzzer's frames as if a server had sent them.
class ScriptedTransport : public Transport {
public:
    explicit ScriptedTransport(std::deque<Bytes> script) : script_(std::move(script)) {}
    void Send(Bytes, bool) override {}
    void Poll(std::vector<Bytes>& received) override {
        // One per call, so that the client's requests can interleave with the answers.
        if (script_.empty()) return;
        received.push_back(std::move(script_.front()));
        script_.pop_front();
    }
    LinkState State() const override {
        return script_.empty() ? LinkState::Closed : LinkState::Open;
    }
    DisconnectCause Cause() const override { return DisconnectCause::ServerClosed; }
    void Close() override { script_.clear(); }
    double Now() const override { return 0; }

private:
    std::deque<Bytes> script_;
};

struct Target : engine::Component, StateObserver {
    void Awake() override {
        auto& view = *object().GetComponent<NetworkObject>();
        view.Observe(*this);
        view.RegisterRpc("Hit", [](int32_t, float, std::string, const MessageInfo&) {});
    }
    void WriteState(StateWriter& w) override { w.Write(engine::Vec2{}); }
    void ReadState(StateReader& r, const MessageInfo&) override {
        r.Read<engine::Vec2>();
        r.Read<float>();
    }
};
DUEL_REGISTER_TEMPLATE("Fuzz/Body", [](engine::Object& o) {
    o.AddComponent<NetworkObject>();
    o.AddComponent<Target>();
});
DUEL_REGISTER_SCENE("Fuzz/Scene", [](engine::World& w) {
    w.CreateObject("Scene view")->AddComponent<NetworkObject>().sceneViewId = 1;
});

void FuzzClient(std::span<const uint8_t> bytes) {
    std::deque<Bytes> script;
    FrameReader frames;
    frames.Feed(bytes);
    Bytes frame;
    while (frames.Next(frame))
        script.push_back(frame);

    engine::World world;
    auto& client = RoomClient::Of(world);
    client.SetAutomaticallySyncScene(true);
    client.Connect(std::make_unique<ScriptedTransport>(std::move(script)), "v");
    for (int i = 0; i < 256 && client.IsConnected(); ++i) {
        // Asks to join as soon as it can, so that room messages meet a client in a room.
        if (client.State() == ClientState::ConnectedToMaster) client.JoinRoom("r");
        world.Frame(1.f / 60.f);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            FuzzCodec(rest);
            break;
        case 1:
            FuzzHub(rest);
            break;
        case 2:
            FuzzClient(rest);
            break;
    }
    return 0;
}
