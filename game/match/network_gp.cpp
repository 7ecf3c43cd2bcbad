/*
 * Runs a match from scene setup through its rounds to the point where a team has enough wins.
 * Awake builds the stage and announces this client in the room. Once the room's count is full, the
 * own fighter's data is requested and the fighter created. Update then polls until the expected
 * fighters exist, gathers the others' data one reply at a time and steps the banners into a
 * playable round. The stages are linked by bool flags, not direct calls, so a flag set too early
 * or never cleared skips or stalls a stage. SetDeath closes a round and ResetNetwork rearms the
 * flags for the next.
 */
#include "game/match/network_gp.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/audio/audio_system.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/platform/analytics.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/main_audio.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/match/arena.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/match_hash.hpp"
#include "game/match/match_replay.hpp"
#include "game/match/ready_fight.hpp"
#include "game/match/stage.hpp"
#include "game/match/tutorial.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {

using engine::Object;
using engine::Vec3;
using engine::net::MessageInfo;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using engine::net::RpcTarget;
using engine::net::Table;
using engine::net::Value;
using nlohmann::json;

namespace {

// Room property in which arriving clients are added up; OnRoomPropertiesUpdate compares the sum
// with the room's size.
constexpr const char* kInGame = "InGame";
constexpr const char* kTestRoom = "test";
constexpr const char* kTestVersion = "v1.0.0";
constexpr float kFindEnemiesDelay = 1;
constexpr float kZoomDelay = 0.5f;
constexpr float kWaitingDelay = 3;
constexpr float kDotStep = 0.25f;
constexpr float kFightShakeTime = 0.15f;
constexpr float kFightShakeStrength = 0.4f;
constexpr float kRoundShakeStrength = 0.2f;
constexpr float kDeathCameraSize = -4;

// Room values written by other clients may carry any integer width.
std::optional<int> IntOf(const Value& v) {
    // A value of another type gives nullopt, and the callers then keep their own default:
    // DestroyedCity for the map, 0 for a count.
    if (const auto* p = v.As<int32_t>()) return *p;
    if (const auto* p = v.As<uint8_t>()) return *p;
    return std::nullopt;
}

// Gives null when the world has no room client, so callers can fall back instead of failing.
RoomClient* Client(engine::World& world) {
    return world.TryGet<RoomClient>();
}

// Without its own fighter the match cannot start: the player is told and the run ends.
void ShowMatchCannotStart(const RequestFailure& failure) {
    engine::Log::Error("match: GetCurrentCharacter {}; the match cannot start", failure.Describe());
    MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError,
                 MsgBox::OkCallback([] { engine::World::Current().RequestQuit(1); }));
}

std::optional<json> ParseObject(const std::string& data, const char* what) {
    // With exceptions switched off, malformed text parses to a discarded value. That value is not
    // an object, so broken JSON and valid JSON of another shape, such as a list, leave by the same
    // path.
    json reply = json::parse(data, nullptr, false);
    if (!reply.is_object()) {
        engine::Log::Warn("match: unreadable reply to {}", what);
        return std::nullopt;
    }
    return reply;
}

int IntMember(const json& j, const char* key, int fallback) {
    auto it = j.find(key);
    // A member of the wrong type counts as missing: a Level of "5" in quotes or of 5.5 gives the
    // fallback.
    return it != j.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

}  // namespace

NetworkObject* NetworkGP::View() const {
    return object().GetComponent<NetworkObject>();
}

// Outside a room the match counts as one against one.
int NetworkGP::MaxPlayers() const {
    RoomClient* client = Client(object().world());
    const auto* room = client ? client->CurrentRoom() : nullptr;
    return room ? room->maxPlayers : 2;
}

// Outside a room the answer is 1, so this client's own report is enough to complete the handshake
// in CountPlayerReady.
int NetworkGP::PlayerCount() const {
    RoomClient* client = Client(object().world());
    return client && client->InRoom() ? static_cast<int>(client->PlayerList().size()) : 1;
}

// --- creation

void NetworkGP::Awake() {
    instance = this;
    FightDirector::instance = this;
    engine::Ref<NetworkGP> self(this);
    // OnDestroy leaves this handler in place, so it holds a Ref and tests it before each call
    // rather than capturing a bare pointer.
    SocketServer::SocketServerDisconnected() = [self](TypeDisconnect type) {
        if (self) self->OnServerDisconnected(static_cast<int>(type));
    };
    if (!ma) ma = object().GetComponent<MainAudio>();
    if (RoomClient* client = Client(object().world())) {
        client->AddCallbackTarget(this);
        // Remembered so that OnDestroy undoes only a registration that was really made.
        registered_ = true;
    }
    if (NetworkObject* view = View())
        view->RegisterRpc("CountPlayerReady", [self](const MessageInfo& info) {
            if (self) self->CountPlayerReady(info);
        });
    // An object that does not direct still becomes the instance and takes callbacks and ready
    // reports, but it builds no stage, and Update returns at once for it.
    if (!directs) return;
    // The stage has to be in the world before SetUpGroundAndWalls measures the arena from it.
    SetUpStage();
    if (!mc) mc = object().world().FindObjectOfType<_Camera>();
    SetUpGroundAndWalls();
    if (UseLockScene && LockScene) LockScene->SetActive(true);
    if (TestScene) {
        RoomClient& client = RoomClient::Of(object().world());
        // Three cases: already in a room, start now; not connected, connect; connected but not yet
        // in a room, do nothing here and let OnJoinedRoom start the match.
        if (client.InRoom())
            OnJoinedRoom();
        else if (!client.IsConnected())
            client.ConnectUsingSettings(kTestVersion);
        return;
    }
    if (isTutorial) {
        // The tutorial skips Arrive, so no room property will set this flag later. Without it
        // Update would not call CountFighters and the match would not begin.
        isConnect = true;
        SetUpTutorialOrTest();
        return;
    }
    Arrive();
}

void NetworkGP::Start() {
    // Looks the bars up only when none are set, so SetUI can call this again. The left bar is
    // searched first, and SetUI uses the first entry to reach the HUD.
    if (bars.empty())
        for (const char* name : {"Left Bar", "Right Bar"})
            if (Object* o = object().world().Find(name))
                if (Bar* bar = o->GetComponent<Bar>()) bars.emplace_back(bar);
}

void NetworkGP::OnDestroy() {
    if (registered_)
        if (RoomClient* client = Client(object().world())) client->RemoveCallbackTarget(this);
    // Another NetworkGP may have taken over the instance in its own Awake; clearing it then would
    // cut off the new one.
    if (instance != this) return;
    instance = nullptr;
    FightDirector::instance = nullptr;
}

void NetworkGP::SetUpStage() {
    // This default stands for a test scene, for a world without a room and for a room whose Map
    // value cannot be read as a number.
    Maps map = Maps::DestroyedCity;
    if (!TestScene)
        if (RoomClient* client = Client(object().world()); client && client->CurrentRoom())
            if (auto v = IntOf(client->CurrentRoom()->Get("Map"))) map = static_cast<Maps>(*v);
    std::string_view name = StageName(map);
    // The room's number was cast to Maps without a range check, so a value that has no stage is
    // caught here, before its name reaches the template path, the music and the analytics.
    if (name.empty() || map == Maps::None) {
        engine::Log::Warn("match: the room names no stage; playing DestroyedCity");
        map = Maps::DestroyedCity;
        name = StageName(map);
    }
    std::string path = StageTemplatePath(map);
    engine::World& world = object().world();
    // Without a template there is no music and no analytics event either, but Awake carries on
    // with the rest of the setup.
    if (!engine::Templates::Find(path)) {
        engine::Log::Error("match: no stage template {}", path);
        return;
    }
    world.Instantiate(path);
    PlayStageMusic(name);
    auto& analytics = engine::Analytics::Of(world);
    analytics.LogEvent("PlayMode",
                       SocketServer::Status() == UserStatus::Custom ? "Custom" : "Find Match",
                       std::string(name), 0);
}

void NetworkGP::PlayStageMusic(std::string_view stage) {
    auto it = StageMusic.find(stage);
    if (it == StageMusic.end() || !ma || !ma->audios[0]) return;
    const engine::AudioClip* clip = engine::AudioSystem::Of(object().world()).Clip(it->second);
    engine::AudioSource& music = *ma->audios[0];
    // A clip that is already set is left alone, so the same music does not start over.
    if (!clip || music.Clip() == clip) return;
    music.SetClip(clip);
    // The clip is stored even when SetVolumeAudio returns false; only the playing is held back.
    if (ma->SetVolumeAudio()) music.Play();
}

void NetworkGP::SetUpGroundAndWalls() {
    // When nothing can be measured, the Library keeps the ground and wall values it already had.
    if (std::optional<ArenaLines> lines = MeasureArena(object().world())) {
        Library::GroundPointY = lines->groundY;
        Library::WallLeft = lines->wallLeft;
        Library::WallRight = lines->wallRight;
    }
}

// --- arrival and the fighters

void NetworkGP::Arrive() {
    RoomClient* client = Client(object().world());
    if (!client || !client->InRoom()) {
        engine::Log::Warn("match: the scene started outside a room");
        return;
    }
    // Each online client adds 1, so a room for two is full at 1 + 1 = 2. A bot match has a single
    // client, which adds 2 to speak for both fighters.
    client->AddToRoomProperty(kInGame, isBot ? 2 : 1);
}

void NetworkGP::OnRoomPropertiesUpdate(const Table& changed) {
    auto it = changed.find(kInGame);
    // hasPlayer makes this a one-time step: the property can change again, and a second pass would
    // create a second own fighter.
    if (it == changed.end() || CheckPlayers || hasPlayer || !directs) return;
    int inGame = IntOf(it->second).value_or(0);
    // In a room for four, a sum of 3 waits and 4 goes on. A bot match goes on at the first update,
    // whatever the sum.
    if (inGame < MaxPlayers() && !isBot) return;
    // Set before the request goes out, because another room update may arrive while the answer is
    // still pending.
    hasPlayer = true;
    isConnect = true;
    RequestOwnCharacter();
}

void NetworkGP::RequestOwnCharacter() {
    engine::Ref<NetworkGP> self(this);
    MatchReplay& replay = MatchReplay::Of(object().world());
    // An answer known at once still arrives at the game-server step, as the
    // server's would: the match then starts at the same point of a frame.
    auto answer = [self, &replay](std::string data) {
        replay.OnReply("GetCurrentCharacter", data);
        replay.AtServerStep([self, data] {
            if (self) self->OnOwnCharacter(data);
        });
    };
    // A replay takes its answer from the recording and does not fall through to the server. If the
    // recording holds none, the match stops here, since a live answer could differ from the one
    // first played.
    if (replay.Playing()) {
        if (auto recorded = replay.RecordedReply("GetCurrentCharacter")) return answer(*recorded);
        return ShowMatchCannotStart({RequestFailure::Reason::BadReply, {}});
    }
    if (!SocketServer::IsConnected()) {
        // A development run without the game server: the stored choices stand in
        // for the server's answer.
        int level = std::max(1, Library::LevelCharacter);
        // Uses the same members as the server's reply, so OnOwnCharacter needs no special case.
        // Damages is left out, which makes InitPlayer skip LoadDamages.
        json reply{{"Name", std::string(CharacterName(Library::CurrentCharacter))},
                   {"Level", level},
                   {"Health", BotHealth(level)}};
        return answer(reply.dump());
    }
    // A live reply is recorded and handled directly, without the AtServerStep detour that an
    // answer known at once needs.
    SocketServer::QueryDatabase(
        {}, "GetCurrentCharacter",
        [self, &replay](const std::string& data) {
            if (!self) return;
            replay.OnReply("GetCurrentCharacter", data);
            self->OnOwnCharacter(data);
        },
        [self](const RequestFailure& failure) {
            if (self) ShowMatchCannotStart(failure);
        });
}

void NetworkGP::OnOwnCharacter(const std::string& data) {
    auto reply = ParseObject(data, "GetCurrentCharacter");
    if (!reply) return ShowMatchCannotStart({RequestFailure::Reason::BadReply, {}});
    std::string name = reply->value("Name", std::string("SwordMaster"));
    Characters character;
    // The enum value serves only as a check. The name itself goes on to InitPlayer, where it
    // becomes part of the template path, so an unknown one must be replaced here.
    if (!CharacterFromName(name, character)) {
        engine::Log::Warn("match: unknown character '{}'; playing SwordMaster", name);
        name = "SwordMaster";
    }
    int level = IntMember(*reply, "Level", 1);
    engine::Log::Info("match: the player fights as {} of level {}", name, level);
    const json* damages = reply->contains("Damages") ? &(*reply)["Damages"] : nullptr;
    // Comes before both fighters are created, so that their creation and the bot's random draws
    // fall on the restarted clock and random stream.
    BeginMatchClock();
    InitPlayer(name, level, IntMember(*reply, "Health", kFixedHealth), damages);
    // Must follow the player's InitPlayer: that method takes the second call of a bot match to be
    // the bot.
    if (isBot) CreateBot(level);
}

void NetworkGP::CreateBot(int playerLevel) {
    engine::RandomSource& random = object().world().random();
    // The character is drawn before the level. Swapping the draws, or adding one between them,
    // would give a different bot for the same seed.
    auto character = static_cast<Characters>(random.Range(0, 2));
    int level = BotLevel(playerLevel, random.Range(-2, 3));
    InitPlayer(std::string(CharacterName(character)), level, BotHealth(level), nullptr);
}

int NetworkGP::BotLevel(int playerLevel, int drawn) {
    // The result is kept at 1 or above: level 5 with a draw of 2 gives 7, while level 1 with a
    // draw of -2 gives -1 and so becomes 1.
    int level = playerLevel + drawn;
    return level <= 0 ? 1 : level;
}

Controller* NetworkGP::InitPlayer(const std::string& Name, int Level, int Health,
                                  const json* Damages) {
    engine::World& world = object().world();
    // isCreatedPlayer is still false on the first call, so that call makes the player's fighter at
    // its own index; in a bot match the next call makes the bot at P3.
    bool bot = isBot && isCreatedPlayer;
    int index = bot ? 3 : Library::MyIndexInMatch;
    Object* spawn = world.Find("P" + std::to_string(index));
    // A missing spawn point is only logged, and the fighter then appears at the origin.
    Vec3 at = spawn ? spawn->transform().Position() : Vec3{};
    if (!spawn) engine::Log::Warn("match: no spawn point P{}", index);
    Object* o = RoomClient::Of(world).Instantiate("Characters/" + Name, at);
    if (!o) {
        engine::Log::Error("match: could not create the fighter {}", Name);
        return nullptr;
    }
    auto* ctl = o->GetComponent<Controller>();
    if (ctl) {
        ctl->SetPlayerInfo(Level);
        if (Damages) ctl->LoadDamages(*Damages);
        // Written after SetPlayerInfo and LoadDamages, so the health passed in is the one that
        // stands.
        if (ctl->hm) ctl->hm->TotalHealth = ctl->hm->CurrentHealth = Health;
    }
    if (Library::MyIndexInMatch == 3 || Library::MyIndexInMatch == 4 || bot) {
        Vec3 scale = o->transform().LocalScale();
        // Fighters at P3 and P4 are mirrored. Taking the absolute value first makes the result the
        // same for a template that is already mirrored: 1.5 and -1.5 both become -1.5.
        o->transform().SetLocalScale({-std::abs(scale.x), scale.y, scale.z});
    }
    if (bot) {
        if (auto* view = o->GetComponent<NetworkObject>()) view->refuseOwner = true;
    } else if (ctl) {
        MaybeAutoplay(*ctl);
    }
    isCreatedPlayer = true;
    return ctl;
}

// The match starts once the server has answered for the player's own fighter:
// however long that took, the fighters meet on a fresh clock and random stream.
void NetworkGP::BeginMatchClock() {
    engine::World& world = object().world();
    world.StartMatchClock(world.options().seed);
    AlignLocalRoomClock(world);
    MatchReplay::Of(world).OnMatchStart();
    // Added at most once, so restarting the clock does not stack a second MatchHash on this
    // object.
    if (!object().GetComponent<MatchHash>()) object().AddComponent<MatchHash>();
}

void NetworkGP::SetUpTutorialOrTest() {
    BeginMatchClock();
    RoomClient& client = RoomClient::Of(object().world());
    std::string character =
        TestScene ? "Shadow" : std::string(CharacterName(Library::CurrentCharacter));
    // Puts both fighters on level 1 and the same fixed health, whatever the player has stored, and
    // accepts a null controller after a failed creation.
    auto place = [&](Controller* ctl, int team) {
        client.SetLocalPlayerProperties({{"Team", Value(int32_t{team})}});
        if (!ctl) return;
        ctl->SetPlayerInfo(1);
        if (ctl->hm) ctl->hm->TotalHealth = ctl->hm->CurrentHealth = kFixedHealth;
    };
    // In the test scene the master client makes the P1 fighter here and the other client makes the
    // P3 fighter below. In the tutorial one client passes through both blocks and makes both.
    if (client.IsMasterClient()) {
        Library::MyIndexInMatch = 1;
        place(InitPlayer(character, 1, kFixedHealth, nullptr), 0);
    }
    if (isTutorial || !client.IsMasterClient()) {
        // The tutorial keeps index 1, because there the local player is still the first fighter
        // and not this one.
        if (!isTutorial) Library::MyIndexInMatch = 3;
        Object* spawn = object().world().Find("P3");
        Object* o = client.Instantiate("Characters/" + character,
                                       spawn ? spawn->transform().Position() : Vec3{});
        if (o) {
            if (isTutorial) {
                if (auto* view = o->GetComponent<NetworkObject>()) view->refuseOwner = true;
                // The player learns on this opponent: it can be hit as often as the
                // tips ask, but never beaten.
                if (auto* hm = o->GetComponent<HealthManager>()) hm->HealthFloor = 1;
            }
            Vec3 scale = o->transform().LocalScale();
            o->transform().SetLocalScale({-std::abs(scale.x), scale.y, scale.z});
        }
        place(o ? o->GetComponent<Controller>() : nullptr, 1);
    }
    isCreatedPlayer = true;
}

void NetworkGP::OnJoinedRoom() {
    // Other matches do not start on joining; they wait for the sum in the room property.
    if (!TestScene) return;
    RoomClient::Of(object().world()).SetAutoCleanUpPlayerObjects(false);
    isConnect = true;
    SetUpTutorialOrTest();
}

// --- the other fighters' data

void NetworkGP::CountFighters() {
    RoomClient* client = Client(object().world());
    // CountPlayers latches the count, so the search through the world runs each frame only until
    // the fighters are complete.
    if (!isConnect || CountPlayers || !client || !client->InRoom()) return;
    ctls.clear();
    for (Controller* c : object().world().FindObjectsOfType<Controller>())
        ctls.emplace_back(c);
    // Other clients' fighters appear at different times, so a short list just means trying again
    // next frame. The list is rebuilt each time and holds no stale entries.
    if (static_cast<int>(ctls.size()) != MaxPlayers()) return;
    CountPlayers = true;
    // These fighters already got their level and health in SetUpTutorialOrTest, so the data
    // requests are skipped.
    if (isTutorial || TestScene) {
        CheckPlayers = true;
        StartCoroutine(FindEnemies());
        return;
    }
    if (isBot) {
        // The bot got its data in InitPlayer, so it counts as the one reply expected: with two
        // players, 1 >= 2 - 1 and the match goes on at once.
        ++CountReturnInfo;
        if (CountReturnInfo >= MaxPlayers() - 1) AllFighterDataIn();
        return;
    }
    // The queue holds view ids instead of pointers, so each fighter is looked up afresh when its
    // turn comes and may be gone by then.
    pendingInfo_.clear();
    for (auto& c : ctls)
        if (c && !c->IsMine())
            if (auto* view = c->object().GetComponent<NetworkObject>())
                pendingInfo_.push_back(view->ViewID());
    RequestNextOtherPlayer();
}

// The game-server client keeps one reply slot, so each request waits for the
// previous reply.
void NetworkGP::RequestNextOtherPlayer() {
    if (pendingInfo_.empty()) return;
    // The entry stays in the queue until OnOtherPlayer removes it.
    int viewId = pendingInfo_.front();
    RoomClient& client = RoomClient::Of(object().world());
    std::string userId;
    if (NetworkObject* view = client.FindView(viewId))
        if (const auto* owner = client.FindPlayer(view->OwnerActorNr()))
            if (const auto* id = owner->Get("ID").As<std::string>()) userId = *id;
    if (!SocketServer::IsConnected()) {
        // A reply with nothing but the view id changes no value on the fighter, but it is counted
        // like a real one and moves the queue on.
        json reply{{"View", viewId}};
        OnOtherPlayer(reply.dump());
        return;
    }
    engine::Ref<NetworkGP> self(this);
    // Without the server's answer the other fighter keeps its template's values,
    // as in a run without the game server, so the match still starts.
    auto withDefaults = [self, viewId](const RequestFailure& failure) {
        engine::Log::Warn("match: GetCurrentCharacter for another player {}", failure.Describe());
        if (self) self->OnOtherPlayer(json{{"View", viewId}}.dump());
    };
    SocketServer::QueryDatabase(
        {{"UserID", userId}, {"View", viewId}}, "GetCurrentCharacter",
        [self](const std::string& data) {
            if (self) self->OnOtherPlayer(data);
        },
        withDefaults);
}

void NetworkGP::OnOtherPlayer(const std::string& data) {
    // The entry is removed and counted before the reply is read, so an unreadable reply or a
    // vanished fighter cannot hold up the match.
    if (!pendingInfo_.empty()) pendingInfo_.erase(pendingInfo_.begin());
    ++CountReturnInfo;
    if (auto reply = ParseObject(data, "GetCurrentCharacter for another player")) {
        NetworkObject* view =
            RoomClient::Of(object().world()).FindView(IntMember(*reply, "View", 0));
        Controller* ctl = view ? view->object().GetComponent<Controller>() : nullptr;
        if (ctl) {
            if (reply->contains("Level")) ctl->SetPlayerInfo(IntMember(*reply, "Level", 1));
            if (reply->contains("Health") && ctl->hm)
                ctl->hm->TotalHealth = ctl->hm->CurrentHealth =
                    IntMember(*reply, "Health", ctl->hm->TotalHealth);
            if (reply->contains("Damages")) ctl->LoadDamages((*reply)["Damages"]);
        }
    }
    // The own fighter needs no reply here: a match of four goes on after the third.
    if (CountReturnInfo >= MaxPlayers() - 1)
        AllFighterDataIn();
    else
        RequestNextOtherPlayer();
}

void NetworkGP::AllFighterDataIn() {
    // CheckPlayers also brings up the lock scene in StepBanners, while the routine started here
    // runs alongside.
    if (CheckPlayers) return;
    CheckPlayers = true;
    StartCoroutine(FindEnemies());
}

engine::Routine NetworkGP::FindEnemies() {
    // The two waits add up to 1.5 seconds between the data being complete and isStartGame, which
    // StepBanners needs for the Ready banner.
    co_await engine::Wait(kFindEnemiesDelay);
    if (mc) mc->ZoomInCamera();
    co_await engine::Wait(kZoomDelay);
    engine::World& world = object().world();
    std::vector<Object*> enemies = world.FindObjectsWithTag(tags::kEnemy);
    if (!enemies.empty())
        for (Object* own : world.FindObjectsWithTag(tags::kPlayer)) {
            auto* ctl = own->GetComponent<Controller>();
            if (!ctl || !ctl->IsMine()) continue;
            if (mc) mc->SetReferences();
            // Emptied first so that the list holds exactly the enemies found now, with no entry
            // twice.
            ctl->Enemys.clear();
            for (Object* e : enemies)
                ctl->Enemys.emplace_back(e);
        }
    Library::isPlayed(true);
    // Set even when no enemy was found, so the banners still go on.
    isStartGame = true;
}

// --- the frame

void NetworkGP::Update() {
    if (!directs) return;
    StepBanners();
    ShowPing();
    if (isConnect) CountFighters();
}

void NetworkGP::StepBanners() {
    // Happens once per match, as ResetNetwork does not clear isLockScene.
    if (!isLockScene && CheckPlayers && UseLockScene) {
        SetUI(false);
        if (LockScene)
            if (auto* lock = LockScene->GetComponent<ReadyFight>()) lock->Show();
        isSetTimeSacale = true;
        isLockScene = true;
    }
    // isSetTimeSacale is false while a death plays in slow motion, which keeps the next round's
    // banner back until normal speed returns.
    if (!isReady && isStartGame && isSetTimeSacale) {
        if (FisrtRound) {
            for (Controller* c : object().world().FindObjectsOfType<Controller>())
                c->StartIntro();
            FisrtRound = false;
        }
        SetUI(true);
        for (auto& bar : bars)
            if (bar) bar->AnimationPlusHPAndMN();
        if (Ready)
            if (auto* banner = Ready->GetComponent<ReadyFight>()) banner->Show();
        isReady = true;
    }
    // A banner that has deactivated its object counts as finished. There is no callback, so the
    // state is polled here and again for Fight below.
    if (isReady && !isFight && Ready && !Ready->ActiveSelf()) {
        if (TotalRoundAnim) {
            TotalRoundAnim->SetEnabled(true);
            TotalRoundAnim->Play();
        }
        if (Fight)
            if (auto* banner = Fight->GetComponent<ReadyFight>()) banner->Show();
        isFight = true;
    }
    if (isFight && !ReadyFightCompleted && Fight && !Fight->ActiveSelf()) {
        // The Fight banner is over but not all players have reported ready. The camera shakes
        // without end meanwhile, and StartRound stops it.
        if (!OnNextRound) {
            if (mc && !mc->isShake) mc->ShakeCamera(_Camera::kEndlessShake, kRoundShakeStrength);
            return;
        }
        if (isTutorial && OnTutorialTip) OnTutorialTip();
        StartRound();
        ReadyFightCompleted = true;
        // Used up here, so the next round needs a new handshake.
        OnNextRound = false;
    }
}

// The round trip to the room server means something only when a player is on its
// other end, and not once the result covers the fight.
void NetworkGP::ShowPing() {
    if (!text) return;
    bool ended = EndMatch::instance && EndMatch::instance->EndGame;
    bool shown = isConnect && !isBot && !isTutorial && !ended;
    // Switches the object only on a real change, not every frame.
    if (text->object().ActiveSelf() != shown) text->object().SetActive(shown);
    if (!shown) return;
    RoomClient* client = Client(object().world());
    char buffer[32];
    // Pads to two digits: 7 shows as "Ping : 07". Without a client it shows 00.
    std::snprintf(buffer, sizeof buffer, "Ping : %02d", client ? client->Ping() : 0);
    text->text = buffer;
}

void NetworkGP::SetUI(bool Active) {
    // The bars may not have been looked up yet, and without them the HUD's parent cannot be
    // reached.
    if (bars.empty()) Start();
    if (!bars.empty() && bars.front()) {
        engine::Transform* hud = bars.front()->transform().Parent();
        for (int i = 0; hud && i < hud->ChildCount(); ++i) {
            Object& child = hud->GetChild(i)->object();
            const std::string& name = child.name;
            // HUD parts are picked by name: a capital L or R, or "Total", anywhere in it. Renaming
            // a child can therefore add it to this group or drop it. "Lock Scene" has a capital L
            // and has to be excluded by its full name.
            bool hudPart = name.find('L') != std::string::npos ||
                           name.find('R') != std::string::npos ||
                           name.find("Total") != std::string::npos;
            if (hudPart && name != "Lock Scene") child.SetActive(Active);
        }
    }
    // The round counter's animation stays off when the HUD appears; StepBanners starts it after
    // the Ready banner.
    if (Active && TotalRoundAnim) TotalRoundAnim->SetEnabled(false);
    for (auto& bar : bars)
        if (bar) bar->object().SetActive(Active);
    // This method hides the controls but does not bring them back. That is left to StartRound, so
    // they stay away during the banners.
    if (!Active && controlsPanel) controlsPanel->SetActive(false);
}

void NetworkGP::StartRound() {
    if (mc) mc->StopShakeAnimation();
    if (controlsPanel) controlsPanel->SetActive(true);
    for (Object* o : object().world().FindObjectsWithTag(tags::kPlayer)) {
        auto* ctl = o->GetComponent<Controller>();
        // Unlocks the fighters this client controls and leaves the others untouched.
        if (!ctl || !ctl->IsMine()) continue;
        ctl->DontUseAnyKey = false;
        ctl->LockController = false;
        if (ctl->UseFlash) ctl->ResetSpeed();
    }
    StartMatch = true;
    didPlayed = true;
}

// --- banners and the ready handshake

void NetworkGP::PlayAudioReadyOrFight(bool isReadyBanner) {
    if (isReadyBanner) {
        // Rounds count from 1 and the clips from 0, so round 1 plays entry 0. A round without a
        // clip is silent.
        int index = CountRound - 1;
        if (ma && index >= 0 && index < static_cast<int>(AudioRounds.size()))
            ma->PlayAudio(AudioRounds[index]);
        return;
    }
    if (ma) {
        ma->PlayAudio(AudioFight);
        ma->PlayAudio(AudioSpecial);
    }
    if (mc) mc->ShakeCamera(kFightShakeTime, kFightShakeStrength);
    // The Fight banner is this client's sign that it is ready. With a network object the report
    // goes to the whole room; without one it is counted directly.
    if (NetworkObject* view = View())
        view->RPC("CountPlayerReady", RpcTarget::AllBufferedViaServer);
    else
        CountPlayerReady(MessageInfo{});
}

void NetworkGP::CountPlayerReady(const MessageInfo& info) {
    ++NumberPlayerReady;
    // With two players the first report makes 1 and waits; the second makes 2, resets the counter
    // for the next round and releases StepBanners.
    if (NumberPlayerReady >= PlayerCount()) {
        NumberPlayerReady = 0;
        OnNextRound = true;
        StopWaitingEnemy();
        return;
    }
    RoomClient* client = Client(object().world());
    // Only this client's own report starts the waiting sign. A report from someone else means that
    // player is ready, not that this one is waiting.
    bool fromHere = !client || info.sender == client->LocalActorNumber();
    if (fromHere) {
        StopCoroutine(_WaitingEnemy);
        _WaitingEnemy = StartCoroutine(WaitingEnemy());
        waitingRecorded_ = true;
    }
}

void NetworkGP::StartWaitingEnemy(NetworkObject* /*view*/) {
    isWaitingEnemy = true;
    StopCoroutine(_WaitingEnemy);
    _WaitingEnemy = StartCoroutine(WaitingEnemy());
    waitingRecorded_ = true;
}

void NetworkGP::StopWaitingEnemy() {
    isWaitingEnemy = false;
    // Nothing was started, so there is no sign to hide and no icon colour to restore.
    if (!waitingRecorded_) return;
    StopCoroutine(_WaitingEnemy);
    // The dots run as a routine of their own, so stopping the waiting routine does not end them.
    StopCoroutine(dots_);
    if (waiting) waiting->object().SetActive(false);
    if (iconRightBar) iconRightBar->color = engine::Color{1, 1, 1, 1};
    waitingRecorded_ = false;
}

engine::Routine NetworkGP::WaitingEnemy() {
    // A short grace time: if the others report within 3 seconds, StopWaitingEnemy ends this
    // routine before the sign appears.
    co_await engine::Wait(kWaitingDelay);
    if (waiting) {
        waiting->text = "Waiting";
        waiting->object().SetActive(true);
        StopCoroutine(dots_);
        dots_ = StartCoroutine(WaitingDots());
    }
    if (iconRightBar) iconRightBar->color = Library::HexToColor(kWaitingGrey);
}

engine::Routine NetworkGP::WaitingDots() {
    static constexpr const char* kSteps[] = {"Waiting", "Waiting.", "Waiting..", "Waiting..."};
    int step = 0;
    while (waiting && waiting->object().ActiveSelf()) {
        co_await engine::Wait(kDotStep);
        // The text may have been destroyed during the wait, so it is tested again before use.
        if (!waiting) co_return;
        step = (step + 1) % 4;
        waiting->text = kSteps[step];
    }
}

// --- deaths and rounds

// The bot is driven on this client, the only one of a bot match.
void NetworkGP::AdoptBotFighter(Controller& bot) {
    bot.object().AddComponent<Brain>();
}

bool NetworkGP::MarkRoundResult() {
    // True for the first call in a round and false for later ones, until ResetNetwork raises
    // CountRound.
    if (MarkedRound == CountRound) return false;
    MarkedRound = CountRound;
    return true;
}

void NetworkGP::SetDeath(Controller& player, bool isMine) {
    // Once a round is decided, further deaths do not count until ResetNetwork clears isWin. This
    // also means both teams cannot reach the limit in one round.
    if (isWin) return;
    // The tutorial leaves the room by itself; no round ends before its last tip.
    if (isTutorial && !(Tutorial::instance && Tutorial::instance->AtLastTip())) return;
    ++(player.team == Teams::Red ? RedDeath : GreenDeath);
    // Two players give teams of 1, four give teams of 2. The lower bound of 1 matters for a room
    // of one, where 1 / 2 = 0 would make both teams count as beaten at once.
    int teamSize = std::max(1, MaxPlayers() / 2);
    if (GreenDeath < teamSize && RedDeath < teamSize) return;
    // The team whose members have all fallen loses: with teams of 2, a second Green death gives
    // the round to Red.
    Teams winner = GreenDeath >= teamSize ? Teams::Red : Teams::Green;
    // One won round per round for the winning team, whatever its size.
    int& won = winner == Teams::Red ? CountRedWon : CountGreenWon;
    ++won;
    // Each client keeps its own tally, but the room's is written only by a call with isMine set.
    if (isMine) CountTeamWin(winner == Teams::Red ? "WRed" : "WGreen", won);
    if (won >= kWinsForMatch) teamWin = winner;
    for (Controller* c : object().world().FindObjectsOfType<Controller>())
        if (c->team == winner) c->IsWin = true;
    StartMatch = false;
    isWin = true;
}

void NetworkGP::CountTeamWin(const std::string& team, int Count) {
    RoomClient* client = Client(object().world());
    const auto* room = client ? client->CurrentRoom() : nullptr;
    if (!room) return;
    int stored = IntOf(room->Get(team)).value_or(0);
    // The room's tally does not go down: with 2 stored, a late count of 1 is dropped.
    if (Count < stored) return;
    client->SetRoomProperties({{team, Value(int32_t{Count})}});
}

void NetworkGP::SetTimeScale(Controller& enemy) {
    // A second death during the slow motion replaces the running routine, so the earlier one
    // cannot restore normal speed in the middle of the new one.
    StopCoroutine(slowMotion_);
    slowMotion_ = StartCoroutine(_SetTimeScale(engine::Ref<Controller>(&enemy)));
}

engine::Routine NetworkGP::_SetTimeScale(engine::Ref<Controller> enemy) {
    isSetTimeSacale = false;
    engine::Time::SetTimeScale(kDeathTimeScale);
    // Read before the camera locks onto the fighter, since this is the place it returns to
    // afterwards.
    Vec3 cameraAt = mc ? mc->transform().Position() : Vec3{};
    if (mc && enemy) {
        mc->SetSizeCamera(kDeathCameraSize);
        mc->LockAtPosition(enemy->object());
    }
    co_await engine::Wait(kDeathSlowMotion);
    if (mc) mc->UnLockAtPosition(cameraAt);
    engine::Time::SetTimeScale(1);
    isSetTimeSacale = true;
    // The fighter passed in is the one the camera closed in on; the cheer belongs to its opponent.
    Controller* winner = enemy && enemy->ss ? enemy->ss->GetEnemy() : nullptr;
    engine::Ref<Controller> cheer(winner);
    // The win sound waits until the winner has landed. The Ref is tested every frame because the
    // fighter may be destroyed during the wait.
    while (cheer && !cheer->isGround)
        co_await engine::NextFrame();
    if (cheer && cheer->am && cheer->Sound_Win)
        cheer->am->PlaySingleAudio(cheer->Sound_Win, 0, true, false);
}

void NetworkGP::ResetNetwork() {
    // Raised first, because both texts below show the new round.
    ++CountRound;
    if (TotalRound) TotalRound->text = std::to_string(CountRound) + "/3";
    if (ReadyText) ReadyText->text = "ROUND" + std::to_string(CountRound);
    GreenDeath = RedDeath = 0;
    // Only the flags of a single round are cleared. isStartGame, isLockScene and FisrtRound keep
    // their values, so the next round begins at the Ready banner, without the lock scene or the
    // intros. The won rounds are kept as well.
    ReadyFightCompleted = isWin = isFight = isReady = false;
}

// --- losing connections

bool NetworkGP::ServerConnectionLost() const {
    return EndMatch::instance && EndMatch::instance->Disconnected;
}

void NetworkGP::OnServerDisconnected(int /*type*/) {
    // Marked before the message is shown, so ServerConnectionLost already answers true while the
    // player reads it.
    if (EndMatch::instance) EndMatch::instance->Disconnected = true;
    MsgBox::Show(Languages::Current::MsgBox::LostConnection(), MsgboxButtons::OkError,
                 MsgBox::OkCallback([] { engine::World::Current().RequestQuit(0); }));
}

void NetworkGP::OnPlayerLeftRoom(const engine::net::Player& player) {
    // Every fighter is told and given the player who left, so the response is up to each
    // Controller.
    for (Controller* c : object().world().FindObjectsOfType<Controller>())
        c->OnPlayerLeft(player);
}

void NetworkGP::OnDisconnected(engine::net::DisconnectCause /*cause*/) {
    // Here it is this client that lost the room, so only its own fighter is marked.
    for (Controller* c : object().world().FindObjectsOfType<Controller>())
        if (c->IsMine()) c->SetAFK();
}

}  // namespace game
