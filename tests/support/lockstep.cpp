/*
 * Runs several clients in one process, each world on its own thread, and moves them together frame
 * by frame against one in-process hub. Step hands every thread one frame, waits for all of them
 * and only then moves the hub on the calling thread. Run uses the same handoff for a single
 * client, so a test touches a world only as a job on that world's thread. The manual clock, the
 * fixed order of connecting and the derived seeds keep runs repeatable.
 */
#include "tests/support/lockstep.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/resources.hpp"
#include "engine/net/room_client.hpp"
#include "tests/support/test_support.hpp"

namespace duel::test {
using engine::World;
using engine::net::RoomClient;

namespace {
// Gives "key=value" pairs joined by commas, in the table's own order. An empty table gives an
// empty string.
std::string Describe(const engine::net::Table& changed) {
    std::string out;
    for (const auto& [key, value] : changed) {
        if (!out.empty()) out += ",";
        out += key + "=" + engine::net::ToString(value);
    }
    return out;
}

// Writes every notice down as a short text; read between frames only.
class NoticeRecorder : public engine::net::RoomCallbacks {
public:
    // Has no lock of its own: the client's thread appends while it runs a job, and the test reads
    // after Wait, whose mutex makes the entries visible.
    std::vector<std::string> notices;

    void OnConnectedToMaster() override { notices.push_back("ConnectedToMaster"); }
    void OnJoinedRoom() override { notices.push_back("JoinedRoom"); }
    // Failures are noted by the number of their code; the message text is dropped.
    void OnCreateRoomFailed(engine::net::RoomError code, const std::string&) override {
        notices.push_back("CreateRoomFailed " + std::to_string(static_cast<int>(code)));
    }
    void OnJoinRoomFailed(engine::net::RoomError code, const std::string&) override {
        notices.push_back("JoinRoomFailed " + std::to_string(static_cast<int>(code)));
    }
    void OnJoinRandomFailed(engine::net::RoomError code, const std::string&) override {
        notices.push_back("JoinRandomFailed " + std::to_string(static_cast<int>(code)));
    }
    void OnLeftRoom() override { notices.push_back("LeftRoom"); }
    void OnPlayerEnteredRoom(const engine::net::Player& p) override {
        notices.push_back("PlayerEntered " + std::to_string(p.ActorNumber()));
    }
    void OnPlayerLeftRoom(const engine::net::Player& p) override {
        notices.push_back("PlayerLeft " + std::to_string(p.ActorNumber()));
    }
    void OnRoomPropertiesUpdate(const engine::net::Table& changed) override {
        notices.push_back("RoomProps " + Describe(changed));
    }
    void OnPlayerPropertiesUpdate(const engine::net::Player& p,
                                  const engine::net::Table& changed) override {
        notices.push_back("PlayerProps " + std::to_string(p.ActorNumber()) + " " +
                          Describe(changed));
    }
    void OnMasterClientSwitched(const engine::net::Player& p) override {
        notices.push_back("MasterSwitched " + std::to_string(p.ActorNumber()));
    }
    void OnDisconnected(engine::net::DisconnectCause cause) override {
        notices.push_back("Disconnected " + std::to_string(static_cast<int>(cause)));
    }
};

// One client thread: it builds its world and then runs what it is handed, one job at a time.
class ClientThread {
public:
    // `options` is captured by reference and must outlive the thread, while the folder name is
    // copied. The lambda is mutable because the link can only be moved on into Main.
    ClientThread(int index, const LockstepOptions& options,
                 std::unique_ptr<engine::net::Transport> link, const std::string& dataDir)
        : thread_([this, index, &options, dataDir, link = std::move(link)]() mutable {
              Main(index, options, dataDir, std::move(link));
          }) {
        Wait();  // the world exists and the client is connecting
    }

    // An empty job is the signal to stop. The join then waits until Main has returned and
    // destroyed its world.
    ~ClientThread() {
        Post(nullptr);
        thread_.join();
    }

    // Hands a job to the thread; Wait for it to finish.
    void Post(std::function<void(World&)> job) {
        // There is a single job slot, so a second Post before the first job is done could
        // overwrite it; callers Wait in between. Setting busy_ under this lock keeps a Wait that
        // comes before the thread wakes from returning early.
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        hasJob_ = true;
        busy_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !busy_; });
    }

private:
    // The world is a local here, so it is built, run and destroyed on this one thread.
    void Main(int index, const LockstepOptions& options, const std::string& dataDir,
              std::unique_ptr<engine::net::Transport> link) {
        engine::WorldOptions worldOptions;
        // With seed 10, clients 0, 1 and 2 get 10, 11 and 12, or 10 each with sameSeed.
        worldOptions.seed = options.seed + (options.sameSeed ? 0 : static_cast<uint64_t>(index));
        worldOptions.dataDir = dataDir;
        if (auto defaults = engine::Resources::ReadJson("settings/defaults.json"))
            worldOptions.settings = *defaults;
        World world(worldOptions);
        // Runs on the client's thread, before anything is connected.
        if (options.setup) options.setup(index, world);
        auto& client = RoomClient::Of(world);
        // Registered before Connect, so the first notices are recorded as well.
        client.AddCallbackTarget(&recorder_);
        client.SetSendRate(options.sendRate);
        client.SetNickName("client" + std::to_string(index));
        if (options.connect) client.Connect(std::move(link), options.appVersion);
        // Ends the constructor's Wait.
        Done();
        for (;;) {
            std::function<void(World&)> job;
            {
                std::unique_lock lock(mutex_);
                // Looks at hasJob_ and not at job_, since an empty job is a valid message: the one
                // to stop.
                cv_.wait(lock, [this] { return hasJob_; });
                hasJob_ = false;
                job = std::move(job_);
            }
            if (!job) {
                Done();
                return;
            }
            // Runs without the lock, so a long job does not block a caller that takes the mutex,
            // and Wait can sleep on the condition variable.
            job(world);
            Done();
        }
    }

    void Done() {
        std::lock_guard lock(mutex_);
        busy_ = false;
        cv_.notify_all();
    }

public:
    NoticeRecorder recorder_;  // outlives the world, which may notify while it ends

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void(World&)> job_;
    bool hasJob_ = false;
    // Starts true, so the constructor's Wait holds until Main has built the world.
    bool busy_ = true;
    // Declared last, so the mutex, the flags and the recorder exist before the thread starts to
    // use them.
    std::thread thread_;
};
}  // namespace

// `clients` comes last and is thus destroyed first, while the options, the folder and the hub its
// threads use are still there. This also covers a constructor that throws, for which ~Lockstep
// does not run.
struct Lockstep::Impl {
    LockstepOptions options;
    TempDir dataDir;
    std::unique_ptr<engine::net::InProcessHub> hub;
    std::vector<std::unique_ptr<ClientThread>> clients;
};

Lockstep::Lockstep(LockstepOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    // Refers to the stored copy: the parameter has been moved from, and the threads keep a
    // reference to these options.
    const LockstepOptions& o = impl_->options;
    engine::net::InProcessOptions hubOptions;
    hubOptions.hub = o.hub;
    // With both settings the hub moves only when Step advances and pumps it.
    hubOptions.manualClock = true;
    hubOptions.autoPump = false;
    impl_->hub = std::make_unique<engine::net::InProcessHub>(hubOptions);
    // Links are made here, in client order, so connection order (and with it the hub's
    // order of simultaneous messages) is the same on every run.
    for (int i = 0; i < o.clients; ++i) {
        engine::net::LinkConditions link = o.link;
        // Gives each link its own seed: seed 1 yields 7919, 7920 and 7921 for clients 0 to 2, and
        // seed 2 starts at 15838, so nearby seeds share none below 7919 clients.
        link.seed = o.link.seed * 7919 + static_cast<uint64_t>(i);
        auto transport = impl_->hub->Connect(link);
        std::string dir = (impl_->dataDir.path() / ("client" + std::to_string(i))).string();
        // Each ClientThread returns only after its world is set up, so the `setup` calls run one
        // after another and never overlap.
        impl_->clients.push_back(
            std::make_unique<ClientThread>(i, impl_->options, std::move(transport), dir));
    }
    if (o.connect) {
        bool ready = StepUntil(
            [this] {
                for (int i = 0; i < Size(); ++i)
                    if (!Get(i, [](World& w) { return RoomClient::Of(w).IsConnectedAndReady(); }))
                        return false;
                return true;
            },
            600);
        if (!ready) throw std::runtime_error("lockstep clients did not connect");
    }
}

// Each client's destructor joins its thread, so they end one by one, with the hub still alive.
Lockstep::~Lockstep() {
    impl_->clients.clear();  // worlds end on their own threads
}

int Lockstep::Size() const {
    return static_cast<int>(impl_->clients.size());
}

// All frames are posted before the first Wait, which lets the clients run in parallel; waiting
// inside the first loop would run them in turn.
void Lockstep::Step(int frames) {
    float dt = impl_->options.frameTime;
    for (int f = 0; f < frames; ++f) {
        for (auto& c : impl_->clients)
            c->Post([dt](World& w) { w.Frame(dt); });
        for (auto& c : impl_->clients)
            c->Wait();
        // Every client is idle by now, so the hub moves while no world is running a frame.
        impl_->hub->Advance(dt);
        impl_->hub->Pump();
    }
}

// `done` is called on the calling thread between frames, so it may itself hand jobs to clients.
// With maxFrames 0 it is asked once.
bool Lockstep::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int f = 0; f < maxFrames; ++f) {
        if (done()) return true;
        Step();
    }
    return done();
}

// Returns after `fn` has finished, so `fn` may capture the caller's locals by reference. It must
// not be empty, since an empty job ends the client's thread. An index out of range, negative ones
// included, throws std::out_of_range.
void Lockstep::Run(int client, const std::function<void(World&)>& fn) {
    auto& c = impl_->clients.at(static_cast<size_t>(client));
    c->Post(fn);
    c->Wait();
}

// Client 0 creates the room and the others join one at a time, each only once the one before is
// inside, so the order of entry is the client order. Each gets up to 120 frames; on false, those
// already in stay in the room.
bool Lockstep::JoinAll(const std::string& room, const engine::net::RoomOptions& options) {
    auto inRoom = [this](int i) {
        return Get(i, [](World& w) { return RoomClient::Of(w).InRoom(); });
    };
    Run(0, [&](World& w) { RoomClient::Of(w).CreateRoom(room, options); });
    if (!StepUntil([&] { return inRoom(0); }, 120)) return false;
    for (int i = 1; i < Size(); ++i) {
        Run(i, [&](World& w) { RoomClient::Of(w).JoinRoom(room); });
        if (!StepUntil([&] { return inRoom(i); }, 120)) return false;
    }
    // One more frame, so that everybody has heard of the last one to join.
    Step(2);
    return true;
}

// Returns a copy, which later frames do not change. Like ClearNotices, it takes no lock and
// belongs between steps.
std::vector<std::string> Lockstep::Notices(int client) {
    return impl_->clients.at(static_cast<size_t>(client))->recorder_.notices;
}

void Lockstep::ClearNotices() {
    for (auto& c : impl_->clients)
        c->recorder_.notices.clear();
}

double Lockstep::Now() const {
    return impl_->hub->Now();
}

engine::net::InProcessHub& Lockstep::hub() {
    return *impl_->hub;
}

}  // namespace duel::test
