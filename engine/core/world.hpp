#pragma once
// One client's world: its objects, scenes, clock, random source, routines and
// the services of the other engine modules (physics, animation, input, net...).
// One world runs on one thread; World::Current() is the world of the calling
// thread, so class-wide game state can be `static thread_local`.
//
// One frame (World::Frame), in this order:
//   1. room-service events          (Phase::NetReceive)
//   2. input edges                  (Phase::Input)
//   3. physics steps of 0.02 s of scaled time, as many as are due: FixedUpdate
//      hooks, then Phase::PhysicsStep (the physics world steps and reports)
//   4. Start of new components, then Update hooks
//   5. timed routines and delayed calls that are due
//   6. animation                    (Phase::Animation)
//   7. LateUpdate hooks
//   8. end-of-frame routines, deferred destruction, pending scene loads
//      (Phase::EndOfFrame: e.g. stored preferences are written)
//   9. Phase::NetSend (state streams), Phase::ServerStep (one game-server message)
//  10. Phase::Render, when a presenter is attached
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/routine.hpp"

namespace engine {

enum class Phase {
    NetReceive,
    Input,
    PhysicsStep,
    Animation,
    EndOfFrame,
    NetSend,
    ServerStep,
    Render
};

class World;

// A per-world module (physics world, animation clock, input state...). Created on
// first use by World::Get<T>() with a constructor taking World&.
class Service {
public:
    virtual ~Service() = default;
    virtual void OnPhase(Phase /*phase*/) {}
};

struct WorldOptions {
    uint64_t seed = 1;
    std::string dataDir;      // persistent data folder; empty: a default per platform
    nlohmann::json settings;  // client settings (see Settings)
    bool headless = true;
};

class Scheduler;

class World {
public:
    explicit World(WorldOptions options = {});
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    // The world of the calling thread; a programming error when there is none.
    static World& Current();
    static World* CurrentOrNull();

    // Runs one frame of `dt` unscaled seconds.
    void Frame(float dt);
    // Runs `frames` frames of a fixed 1/60 s (tests, headless runs).
    void Frames(int frames, float dt = 1.f / 60.f);

    // Asks the frame loop of the executable to stop after this frame with `exitCode`.
    void RequestQuit(int exitCode = 0) {
        quitRequested_ = true;
        exitCode_ = exitCode;
    }
    bool QuitRequested() const { return quitRequested_; }
    int ExitCode() const { return exitCode_; }

    // Asks the frame loop to keep the wall clock's pace even headless, for
    // screens that wait on servers or on the player rather than on game time.
    // Called while a scene is built, it lasts as long as that scene is loaded;
    // called outside a build, for the whole run.
    void KeepWallClockPace();
    bool KeepsWallClockPace() const;

    // --- objects
    Object* CreateObject(std::string name, Transform* parent = nullptr);
    Object* Find(std::string_view name) const;  // active objects only
    Object* FindWithTag(std::string_view tag) const;
    std::vector<Object*> FindObjectsWithTag(std::string_view tag) const;
    template <typename T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (o->ActiveInHierarchy() && !o->DestroyPending()) o->GetComponents<T>(out);
        return out;
    }
    template <typename T>
    T* FindObjectOfType() const {
        for (auto& o : objects_)
            if (o->ActiveInHierarchy() && !o->DestroyPending())
                if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    size_t ObjectCount() const { return objects_.size(); }
    const std::vector<std::unique_ptr<Object>>& Objects() const { return objects_; }

    // Creates an object from a registered template; nullptr (and a log line) when unknown.
    Object* Instantiate(const std::string& path, Vec3 position = {}, float rotation = 0,
                        Transform* parent = nullptr);

    // Awake/OnEnable of components added inside a batch run when the outermost
    // batch ends, so builders can set fields before components look at each other.
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();

    // --- scenes
    // Single load: at the end of this frame every object that is not persistent
    // is destroyed and the scene is built.
    void LoadScene(const std::string& name);
    void LoadSceneAdditive(const std::string& name);
    void UnloadScene(const std::string& name);
    std::string ActiveSceneName() const;
    bool IsSceneLoaded(const std::string& name) const;
    std::vector<std::string> LoadedScenes() const;
    // Builds pending scene loads now (start-up, before the first frame).
    void FlushSceneLoads();
    int OnSceneLoaded(std::function<void(const std::string&)> fn);
    int OnSceneUnloaded(std::function<void(const std::string&)> fn);
    void RemoveSceneListener(int id);

    // --- services
    template <typename T>
    T& Get() {
        size_t index = ServiceIndex<T>();
        if (index < services_.size() && services_[index]) return static_cast<T&>(*services_[index]);
        auto owned = std::make_unique<T>(*this);
        T& ref = *owned;
        if (index >= services_.size()) services_.resize(index + 1, nullptr);
        services_[index] = owned.get();
        serviceOrder_.push_back(std::move(owned));
        return ref;
    }
    template <typename T>
    T* TryGet() const {
        size_t index = ServiceIndex<T>();
        return index < services_.size() ? static_cast<T*>(services_[index]) : nullptr;
    }

    // --- clock and random
    float DeltaTime() const { return inFixedStep_ ? kFixedStep : deltaTime_; }
    float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
    float SmoothDeltaTime() const { return smoothDeltaTime_; }
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    double Now() const { return inFixedStep_ ? fixedTime_ : time_; }
    double UnscaledNow() const { return unscaledTime_; }
    int64_t FrameCount() const { return frameCount_; }
    RandomSource& random() { return random_; }

    // A match is a function of its seed and its inputs only: however many frames,
    // draws and seconds were spent before it (waiting for servers, in menus), its
    // scaled clock and physics steps start again from 0 and the random source from
    // `seed`. Pending waits and delayed calls keep their remaining time.
    void StartMatchClock(uint64_t seed);
    // Frames since the match clock started (since the world started without one).
    int64_t MatchFrame() const { return frameCount_ - matchStartFrame_; }
    Scheduler& scheduler() { return *scheduler_; }

    const WorldOptions& options() const { return options_; }
    const std::string& DataDir() const { return dataDir_; }
    const nlohmann::json& Settings() const { return options_.settings; }

    void NotifyApplicationPause(bool paused);
    void NotifyApplicationFocus(bool focused);

    // Runs a callback from a hook, catching and logging what it throws.
    template <typename Fn>
    static void Guard(const char* where, Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            ReportException(where, e.what());
        } catch (...) {
            ReportException(where, "unknown exception");
        }
    }
    static void ReportException(const char* where, const char* what);

    static constexpr float kFixedStep = 0.02f;
    static constexpr int kMaxPhysicsStepsPerFrame = 8;

private:
    bool quitRequested_ = false;
    int exitCode_ = 0;
    bool wallClockPace_ = false;
    friend class Object;
    friend class Component;
    friend class Transform;

    struct SceneRecord {
        int id;
        std::string name;
        bool wallClockPace = false;
    };
    struct SceneRequest {
        enum class Kind { Single, Additive, Unload } kind;
        std::string name;
    };
    struct DelayedDestroy {
        Ref<Object> object;
        Ref<Component> component;
        double due;
    };

    void RunPhase(Phase phase);
    void RunPhysicsSteps();
    void RunStartsAndUpdates();
    void RunLateUpdates();
    void RunHook(std::vector<Component*>& list, void (Component::*hook)(), const char* name);
    void FlushDestroyed();
    void ProcessSceneRequests();
    void BuildScene(const std::string& name, int sceneId);
    void DestroySceneObjects(int sceneId, bool keepPersistent);

    void Register(Component& c);
    void Activate(Component& c);
    void Deactivate(Component& c);
    void ScheduleDestroy(Object& o, float delay);
    void ScheduleDestroy(Component& c, float delay);
    void DestroyNow(Object& o);
    void TearDown(Component& c);

    WorldOptions options_;
    std::string dataDir_;
    RandomSource random_;
    std::unique_ptr<Scheduler> scheduler_;

    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Component*> components_;  // all live components, in creation order
    std::vector<Component*> fixedUpdaters_, updaters_, lateUpdaters_;  // by overridden hook
    std::vector<Component*> pendingStart_;
    std::vector<Component*> pendingAwake_;
    std::vector<DelayedDestroy> delayedDestroys_;
    bool destroyQueued_ = false;
    int batchDepth_ = 0;

    std::vector<SceneRecord> scenes_;
    std::vector<SceneRequest> sceneRequests_;
    int nextSceneId_ = 1;
    int buildingScene_ = -1;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> loadedListeners_;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> unloadedListeners_;
    int nextListenerId_ = 1;

    // Service types numbered in the order they are first asked for (the same in
    // every world), so a lookup is an index.
    static size_t NextServiceIndex() {
        static std::atomic<size_t> next{0};
        return next++;
    }
    template <typename T>
    static size_t ServiceIndex() {
        static const size_t index = NextServiceIndex();
        return index;
    }
    std::vector<Service*> services_;
    std::vector<std::unique_ptr<Service>> serviceOrder_;

    float deltaTime_ = 0, unscaledDeltaTime_ = 0, smoothDeltaTime_ = 1.f / 60.f;
    float timeScale_ = 1;
    double time_ = 0, unscaledTime_ = 0, fixedTime_ = 0;
    int64_t frameCount_ = 0;
    int64_t matchStartFrame_ = 0;
    bool inFixedStep_ = false;
    World* previousCurrent_ = nullptr;
};

// Object templates and scenes: builders registered by path or name, usually from
// static initialisers (DUEL_REGISTER_TEMPLATE / DUEL_REGISTER_SCENE).
using TemplateBuilder = std::function<void(Object& root)>;
using SceneBuilder = std::function<void(World& world)>;

class Templates {
public:
    static bool Register(const std::string& path, TemplateBuilder builder);
    static const TemplateBuilder* Find(const std::string& path);
};

class Scenes {
public:
    static bool Register(const std::string& name, SceneBuilder builder);
    static const SceneBuilder* Find(const std::string& name);
    static std::vector<std::string> Names();
};

#define DUEL_CONCAT_INNER(a, b) a##b
#define DUEL_CONCAT(a, b) DUEL_CONCAT_INNER(a, b)
#define DUEL_REGISTER_TEMPLATE(path, fn) \
    static const bool DUEL_CONCAT(duelTemplate_, __LINE__) = ::engine::Templates::Register(path, fn)
#define DUEL_REGISTER_SCENE(name, fn) \
    static const bool DUEL_CONCAT(duelScene_, __LINE__) = ::engine::Scenes::Register(name, fn)

}  // namespace engine
