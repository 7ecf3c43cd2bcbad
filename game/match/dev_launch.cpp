#include "game/match/dev_launch.hpp"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/in_process_hub.hpp"
#include "engine/net/room_callbacks.hpp"
#include "engine/net/room_client.hpp"
#include "engine/ui/ui_script.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/match/end_match.hpp"
#include "game/match/match_hash.hpp"
#include "game/match/match_replay.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/game_types.hpp"
#include "game/server/library.hpp"
#include "game/server/nickname.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"

namespace game {

using engine::net::Player;
using engine::net::RoomClient;
using engine::net::Table;
using engine::net::Value;
using nlohmann::json;

DevLaunch& DevLaunch::Current() {
    static thread_local DevLaunch launch;
    return launch;
}

namespace {

constexpr const char* kBotRoomData = "match/bot_room.json";
constexpr const char* kAppVersion = "v1.0.0";
constexpr int kBotActor = 90;
constexpr int kStageCount = 4;
constexpr uint8_t kOnlinePlayers = 2;
// The exit code of a run whose --user sign-in failed, as for a bad option.
constexpr int kSignInFailedExit = 2;
// Sets the bot room's draws apart from the match's own stream of the same seed.
constexpr uint64_t kRoomDrawSalt = 0x9e3779b97f4a7c15ull;
constexpr int kLocalSendRate = 1000;

int DrawStage(engine::World& world) {
    return world.random().Range(1, kStageCount + 1);
}

// The room service of a run that has no lobby: an in-process hub on a clock
// that moves with the frames, so a seeded run repeats exactly.
class LocalRoomService : public engine::Component {
public:
    // Made on first use: a scene being built may connect before this wakes.
    engine::net::InProcessHub& Hub() {
        if (!hub_) {
            engine::net::InProcessOptions options;
            options.manualClock = true;
            hub_ = std::make_unique<engine::net::InProcessHub>(options);
        }
        return *hub_;
    }
    void Update() override {
        if (hub_) hub_->Advance(object().world().UnscaledDeltaTime());
    }
    // Fighters round and truncate the room's clock (send times in milliseconds,
    // whole seconds of a round's end): from a whole second, those fall alike in
    // every run, however long the room was open before the match.
    void AlignToWholeSecond() {
        if (!hub_) return;
        double now = hub_->Now();
        hub_->Advance(std::floor(now) + 1 - now);
    }

private:
    std::unique_ptr<engine::net::InProcessHub> hub_;
};

// Connects this client to the in-process room service, made once and kept for the
// whole run, unless it is connected (or connecting) to one already.
void ConnectRoomService(engine::World& world) {
    RoomClient& client = RoomClient::Of(world);
    if (UserInfomation::UserName.empty())
        UserInfomation::UserName =
            DevLaunch::Current().user.empty() ? "Player" : DevLaunch::Current().user;
    client.SetNickName(UserInfomation::UserName);
    if (client.IsConnected()) return;
    auto* service = world.FindObjectOfType<LocalRoomService>();
    if (!service) {
        engine::Object* o = world.CreateObject("Room Service");
        o->DontDestroyOnLoad();
        service = &o->AddComponent<LocalRoomService>();
    }
    // Sent every frame, calls reach the room in the frame after they were made;
    // at a lower rate, when they went out would hang on how long the connection
    // was open before the match.
    client.SetSendRate(kLocalSendRate);
    client.Connect(service->Hub().Connect(), kAppVersion);
}

}  // namespace

void AlignLocalRoomClock(engine::World& world) {
    if (auto* service = world.FindObjectOfType<LocalRoomService>()) service->AlignToWholeSecond();
}

namespace {

TutorialRoomMaker& RegisteredTutorialRoomMaker() {
    static TutorialRoomMaker maker = nullptr;
    return maker;
}

// Connects (to the in-process room service unless this client is connected
// already), creates the private bot room and, once it is joined, sets the room up
// for the bot match and loads "Bot".
class BotRoomStarter : public engine::Component, public engine::net::RoomCallbacks {
public:
    void Start() override {
        // The room's draws (stage, name, the bot's nickname) come from the run's
        // seed alone, whatever was drawn while signing in.
        draws_.Seed(object().world().options().seed ^ kRoomDrawSalt);
        RoomClient& client = RoomClient::Of(object().world());
        client.AddCallbackTarget(this);
        ConnectRoomService(object().world());
        if (client.IsConnectedAndReady()) OnConnectedToMaster();
    }
    void OnDestroy() override { RoomClient::Of(object().world()).RemoveCallbackTarget(this); }

    void OnConnectedToMaster() override {
        RoomClient& client = RoomClient::Of(object().world());
        engine::net::RoomOptions options;
        options.maxPlayers = 2;
        options.isVisible = false;
        options.customRoomProperties = {{"Map", Value(uint8_t(DrawStage()))},
                                        {"InGame", Value(int32_t{0})}};
        client.CreateRoom("bot-" + std::to_string(draws_.Range(0, 1 << 30)), options);
    }

    void OnJoinedRoom() override {
        engine::World& world = object().world();
        RoomClient& client = RoomClient::Of(world);
        std::string id = UserInfomation::UserID.empty() ? "0" : UserInfomation::UserID;
        Table mine{{"Team", Value(int32_t{0})}, {"I", Value(int32_t{1})}, {"ID", Value(id)}};
        client.SetLocalPlayerProperties(mine);
        Library::MyIndexInMatch = 1;
        // The game server counts a match's result only for a player in a match.
        if (SocketServer::IsConnected()) SocketServer::ChangeUserStatus(UserStatus::InGame);
        Table bot = mine;
        bot["ID"] = Value(std::string("Bot"));
        bot["Team"] = Value(int32_t{1});
        std::string nickname = DrawNickname();
        Library::BotPlayer = Player::Make(kBotActor, nickname, bot);
        // The result screen lists the bot as the opponent, at about the player's level.
        Library::ClearInfoPlayersInRoom();
        Library::AddInfoPlayer("Bot", nickname, UserInfomation::Exp, nullptr, 1);
        world.LoadScene("Bot");
    }

private:
    json Data() const { return engine::Resources::ReadJson(kBotRoomData).value_or(json::object()); }

    int DrawStage() {
        json data = Data();
        int stage = data.value("stage", 0);
        if (const auto& played = MatchReplay::Of(object().world()).Played();
            played && played->stage)
            stage = played->stage;
        if (stage < 1 || stage > kStageCount) stage = draws_.Range(1, kStageCount + 1);
        return stage;
    }

    std::string DrawNickname() {
        json data = Data();
        auto it = data.find("nicknames");
        if (it == data.end() || !it->is_array() || it->empty() || !(*it)[0].is_string())
            return "Bot";
        const json& pick = (*it)[draws_.Range(0, static_cast<int>(it->size()))];
        return pick.is_string() ? pick.get<std::string>() : "Bot";
    }

    engine::RandomSource draws_;
};

// Meets one other client in the room named by --join: joins it, or creates it when
// it does not exist yet. Teams go by join order (the master client, who made the
// room, plays Green); the master loads "Gameplay" on both once the room is full.
class JoinRoomStarter : public engine::Component, public engine::net::RoomCallbacks {
public:
    void Start() override {
        RoomClient& client = RoomClient::Of(object().world());
        client.AddCallbackTarget(this);
        client.SetAutomaticallySyncScene(true);
        if (client.InRoom())
            OnJoinedRoom();
        else if (client.IsConnectedAndReady())
            OnConnectedToMaster();
        else if (!client.IsConnected() && !client.ConnectUsingSettings(kAppVersion))
            Fail("cannot reach the room server");
    }
    void OnDestroy() override { RoomClient::Of(object().world()).RemoveCallbackTarget(this); }

    void OnConnectedToMaster() override {
        RoomClient& client = RoomClient::Of(object().world());
        const std::string& user = DevLaunch::Current().user;
        client.SetNickName(user.empty() ? "Player" : user);
        engine::net::RoomOptions options;
        options.maxPlayers = kOnlinePlayers;
        options.isVisible = false;
        options.customRoomProperties = {{"Map", Value(uint8_t(DrawStage(object().world())))},
                                        {"InGame", Value(int32_t{0})}};
        client.JoinOrCreateRoom(DevLaunch::Current().join, options);
    }

    void OnJoinedRoom() override {
        RoomClient& client = RoomClient::Of(object().world());
        int32_t team = client.IsMasterClient() ? 0 : 1;
        std::string id = UserInfomation::UserID.empty()
                             ? "guest-" + std::to_string(client.LocalActorNumber())
                             : UserInfomation::UserID;
        client.SetLocalPlayerProperties(
            {{"Team", Value(team)}, {"I", Value(int32_t{1})}, {"ID", Value(id)}});
        Library::MyIndexInMatch = team * 2 + 1;
        engine::Log::Info("join: in room {} as {} for {}", DevLaunch::Current().join, id,
                          team == 0 ? "Green" : "Red");
        LoadWhenFull();
    }
    void OnPlayerEnteredRoom(const Player&) override { LoadWhenFull(); }

    void OnJoinRoomFailed(engine::net::RoomError, const std::string& message) override {
        Fail("cannot join the room: " + message);
    }
    void OnCreateRoomFailed(engine::net::RoomError, const std::string& message) override {
        Fail("cannot create the room: " + message);
    }
    void OnDisconnected(engine::net::DisconnectCause cause) override {
        Fail(std::string("lost the room server: ") + engine::net::DisconnectCauseName(cause));
    }

private:
    void LoadWhenFull() {
        RoomClient& client = RoomClient::Of(object().world());
        const auto* room = client.CurrentRoom();
        if (loading_ || !client.IsMasterClient() || !room || room->playerCount < room->maxPlayers)
            return;
        loading_ = true;
        client.SetRoomOpen(false);
        client.LoadLevel("Gameplay");
    }
    void Fail(const std::string& why) {
        engine::Log::Error("join: {}", why);
        object().world().RequestQuit(1);
    }

    bool loading_ = false;
};

// Writes the run's summary once the result screen opens, then ends the run.
class MatchReporter : public engine::Component {
public:
    void Update() override {
        NetworkGP* director = NetworkGP::instance;
        EndMatch* end = EndMatch::instance;
        if (done_ || !director || !end || !end->Shown()) return;
        // A match ends with its last round, or when one side leaves or gives up.
        Teams winner = director->teamWin;
        const char* ending = "rounds";
        if (winner == Teams::None && end->Player && (end->isEnemyOut || end->isAFK)) {
            Teams own = end->Player->team;
            winner = end->isEnemyOut ? own : own == Teams::Green ? Teams::Red : Teams::Green;
            ending = end->isEnemyOut ? "opponent left" : "gave up";
        }
        if (winner == Teams::None) return;
        done_ = true;
        Write(*director, winner, ending);
        // A scripted run goes on to the menu; its script ends it. A window goes
        // on too, unless the run was asked for its report.
        engine::World& world = object().world();
        bool stop = !DevLaunch::Current().report.empty() ||
                    (world.options().headless && MatchReplay::Of(world).Playing());
        if (stop && !engine::UiScript::Of(world).Running()) world.RequestQuit(0);
    }

private:
    void Write(NetworkGP& director, Teams winner, const char* ending) {
        json fighters = json::array();
        for (Controller* c : object().world().FindObjectsOfType<Controller>())
            fighters.push_back({{"character", std::string(CharacterName(c->Name))},
                                {"team", TeamName(c->team)},
                                {"bot", !c->IsMine() && c->IsBotMatch()},
                                {"own", c->IsMine()},
                                {"damage_dealt", c->TotalDamage},
                                {"damage_taken", c->TotalTakeDamage},
                                {"health", c->hm ? c->hm->CurrentHealth : 0},
                                {"total_health", c->hm ? c->hm->TotalHealth : 0}});
        // Frames and hashes are the match's own, from its start to its decision,
        // so waits for servers before and after it leave them alone.
        const MatchHash* hash = MatchHash::instance;
        std::vector<std::string> hashes;
        if (hash)
            for (uint64_t h : hash->Hashes())
                hashes.push_back(fmt::format("{:016x}", h));
        json report{{"winner", TeamName(winner)},
                    {"ending", ending},
                    {"rounds", {{"Green", director.CountGreenWon}, {"Red", director.CountRedWon}}},
                    {"frames", hash ? hash->MatchFrames() : object().world().MatchFrame()},
                    {"seed", DevLaunch::Current().seed},
                    {"fighters", fighters},
                    {"hashes", hashes},
                    {"desyncs", hash ? hash->Desyncs() : 0}};
        MatchReplay& replay = MatchReplay::Of(object().world());
        replay.Save(report, hashes, hash ? hash->HashFrames() : std::vector<int64_t>{});
        if (auto second = replay.DivergedAt(hashes)) {
            engine::Log::Warn("replay: the match parts from the recording at second {}", *second);
            report["diverged_at"] = *second;
        }
        const std::string& path = DevLaunch::Current().report;
        if (path.empty()) return;
        if (!engine::WriteFileAtomic(path, report.dump(2) + "\n"))
            engine::Log::Error("match: cannot write the report {}", path);
        else
            engine::Log::Info("match: report written to {}", path);
    }

    static std::string TeamName(Teams team) {
        return team == Teams::Green ? "Green" : team == Teams::Red ? "Red" : "None";
    }

    bool done_ = false;
};

// Signs in to the game server with the run's outside id (creating the account
// the first time) and makes the chosen character active, then hands over.
class DevSignIn : public engine::Component {
public:
    std::function<void(engine::World&)> then;

    // A headless run steps frames far faster than real time, while the sign-in
    // waits for the network: each frame spent waiting gives it a millisecond, so
    // the run's frame budget is not used up before the game server answers.
    void Update() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    void Start() override {
        const std::string address = engine::Settings::GetString("GameServerAddress", "127.0.0.1");
        int port = engine::Settings::GetInt("GameServerPort", 7512);
        engine::Ref<DevSignIn> self(this);
        SocketServer::ConnectToServer(address, port, [self, address, port](bool connected) {
            if (!self) return;
            if (!connected) {
                engine::Log::Error("sign-in: no game server at {}:{}; playing offline", address,
                                   port);
                self->Done();
                return;
            }
            self->GetUser();
        });
    }

private:
    void GetUser() {
        engine::Ref<DevSignIn> self(this);
        const std::string& id = DevLaunch::Current().user;
        SocketServer::QueryDatabase(
            {{"EmailOrID", id}}, "GetUser",
            [self](const std::string& r) {
                if (!self) return;
                if (r == "NOT FOUND")
                    self->CreateUser();
                else
                    self->SignedIn(r);
            },
            Failed("GetUser"));
    }
    void CreateUser() {
        engine::Ref<DevSignIn> self(this);
        const std::string& id = DevLaunch::Current().user;
        // The new account's profile is read back as at any later sign-in.
        SocketServer::QueryDatabase(
            {{"EmailOrID", id}, {"UserName", id}}, "CreateUser",
            [self](const std::string& r) {
                if (!self) return;
                if (r == "EXIST") return self->Stop("the nickname '" + Nickname() + "' is taken");
                self->GetUser();
            },
            Failed("CreateUser"));
    }
    void SignedIn(const std::string& reply) {
        json profile = json::parse(reply, nullptr, false);
        if (!UserInfomation::Set(profile))
            return Stop("the game server refused '" + Nickname() + "': " + reply.substr(0, 200));
        engine::Log::Info("sign-in: {} as {}", UserInfomation::UserName, UserInfomation::UserID);
        // The friend list, as a sign-in through the start-up screens keeps it.
        if (profile.contains("FriendList")) Library::JsonFriendList = profile["FriendList"];
        // The start-up check that a direct run skips would allow the bot fall-back.
        Library::UseBot = true;
        const std::string& character = DevLaunch::Current().character;
        if (character.empty()) {
            Done();
            return;
        }
        engine::Ref<DevSignIn> self(this);
        SocketServer::QueryDatabase(
            {{"Name", character}}, "ChooseCharacter",
            [self](const std::string&) {
                if (self) self->Done();
            },
            Failed("ChooseCharacter"));
    }
    // A run that cannot sign in as asked stops: a match without its account
    // would never be counted, or never start.
    SocketServer::FailureCallback Failed(const char* request) {
        engine::Ref<DevSignIn> self(this);
        return [self, request](const RequestFailure& failure) {
            if (!self) return;
            std::string why =
                std::string(request) + " for '" + Nickname() + "' " + failure.Describe();
            if (auto problem = nickname::Check(Nickname()))
                why +=
                    std::string("; the nickname breaks the rule ") + nickname::ProblemKey(*problem);
            self->Stop(why);
        };
    }
    static std::string Nickname() { return DevLaunch::Current().user; }
    void Stop(const std::string& why) {
        engine::Log::Error("sign-in: {}", why);
        object().world().RequestQuit(kSignInFailedExit);
    }
    void Done() {
        engine::World& world = object().world();
        auto next = then;
        engine::Object::Destroy(&object());
        if (next) next(world);
    }
};

}  // namespace

bool SignInFirst(engine::World& world, void (*next)(engine::World&)) {
    static thread_local bool signInTried = false;
    if (DevLaunch::Current().user.empty() || SocketServer::IsConnected() || signInTried)
        return false;
    signInTried = true;
    world.CreateObject("Dev Sign-In")->AddComponent<DevSignIn>().then = next;
    return true;
}

void StartBotRoom(engine::World& world) {
    if (SignInFirst(world, StartBotRoom)) return;
    world.CreateObject("Bot Room")->AddComponent<BotRoomStarter>();
}

void SetTutorialRoomMaker(TutorialRoomMaker maker) {
    RegisteredTutorialRoomMaker() = maker;
}

void StartTutorialRoom(engine::World& world) {
    if (SignInFirst(world, StartTutorialRoom)) return;
    TutorialRoomMaker maker = RegisteredTutorialRoomMaker();
    if (!maker) {
        engine::Log::Error("tutorial: this build has no lobby to make the tutorial room");
        world.RequestQuit(1);
        return;
    }
    ConnectRoomService(world);
    // The play panel reports the player busy while a room of its own is made.
    if (SocketServer::IsConnected()) SocketServer::ChangeUserStatus(UserStatus::Busy);
    maker(world);
}

void StartJoinRoom(engine::World& world) {
    if (SignInFirst(world, StartJoinRoom)) return;
    world.CreateObject("Join Room")->AddComponent<JoinRoomStarter>();
}

void MaybeAutoplay(Controller& playerFighter) {
    const auto& played = MatchReplay::Of(playerFighter.object().world()).Played();
    bool autoplay = played ? played->autoplay : DevLaunch::Current().autoplay;
    if (!autoplay) return;
    playerFighter.object().AddComponent<Brain>(std::make_unique<KeyDriver>(!played),
                                               std::string(tags::kEnemy));
}

void MaybeReportMatch(engine::World& world) {
    MatchReplay& replay = MatchReplay::Of(world);
    if (DevLaunch::Current().report.empty() && !replay.Recording() && !replay.Playing()) return;
    world.CreateObject("Match Report")->AddComponent<MatchReporter>();
}

}  // namespace game
