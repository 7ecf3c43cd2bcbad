/*
 * Runs a world: it owns the objects, scenes and services and drives them frame by frame. A
 * component enters through Register, is woken by Activate, started in the next start pass and then
 * called through the hook lists. Destruction and scene changes are only queued by their callers;
 * FlushDestroyed and ProcessSceneRequests carry them out near the end of the frame, so pointers
 * held by running hooks stay valid until then. User callbacks run inside Guard, so one that throws
 * is logged and the frame goes on. The thread-local tCurrent tells static helpers such as Time
 * which world they act on.
 */
#include "engine/core/world.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/core/log.hpp"
#include "engine/core/scheduler.hpp"
#include "engine/core/time.hpp"

namespace engine {
namespace {
thread_local World* tCurrent = nullptr;

std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/duel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/duel";
    return "./duel-data";
}

// Registries are filled by static initialisers before main and only read afterwards.
template <typename Builder>
struct Registry {
    // Find hands out pointers into this map after releasing the lock. They stay valid when entries
    // are added, because map nodes do not move and nothing erases them.
    std::map<std::string, Builder> entries;
    std::mutex mutex;
};
// A function-local static is built on first use, so registration works whichever static
// initialiser runs first.
Registry<TemplateBuilder>& TemplateRegistry() {
    static Registry<TemplateBuilder> r;
    return r;
}
Registry<SceneBuilder>& SceneRegistry() {
    static Registry<SceneBuilder> r;
    return r;
}
}  // namespace

World::World(WorldOptions options)
    : options_(std::move(options)),
      dataDir_(options_.dataDir.empty() ? DefaultDataDir() : options_.dataDir),
      random_(options_.seed),
      scheduler_(std::make_unique<Scheduler>(*this)) {
    // Remembered so that the destructor can hand the thread back to the world that was current
    // before this one.
    previousCurrent_ = tCurrent;
    tCurrent = this;
    // Scene 0 holds persistent objects; scene 1 is the untitled scene objects land
    // in before any scene is loaded.
    scenes_.push_back({0, "DontDestroyOnLoad"});
    scenes_.push_back({1, ""});
    nextSceneId_ = 2;
}

World::~World() {
    // Tear objects down while the world is still current, so OnDestroy hooks can use it.
    World* saved = tCurrent;
    tCurrent = this;
    // By index: an OnDestroy hook may still create objects or components, and
    // those are torn down in turn.
    for (size_t i = 0; i < objects_.size(); ++i)
        for (size_t j = 0; j < objects_[i]->components_.size(); ++j)
            TearDown(*objects_[i]->components_[j]);
    // The objects go first, while the scheduler and services still exist for their destructors.
    // serviceOrder_ owns the services; services_ only holds bare pointers to them.
    objects_.clear();
    components_.clear();
    scheduler_.reset();
    serviceOrder_.clear();
    services_.clear();
    // If this world was the current one, its predecessor takes over; otherwise the current world
    // is left as it was. Worlds nested on one thread must end in reverse order of creation, so
    // that the predecessor is still alive.
    tCurrent = saved == this ? previousCurrent_ : saved;
}

World& World::Current() {
    if (!tCurrent) throw std::logic_error("no world on this thread");
    return *tCurrent;
}

World* World::CurrentOrNull() {
    return tCurrent;
}

void World::ReportException(const char* where, const char* what) {
    Log::CaughtException(where, what);
}

// --- frame

void World::Frame(float dt) {
    World* saved = tCurrent;
    tCurrent = this;
    // Scenes requested before the first frame are built up front, so that this frame already runs
    // with their objects.
    if (!sceneRequests_.empty() && frameCount_ == 0) ProcessSceneRequests();

    ++frameCount_;
    unscaledDeltaTime_ = dt;
    deltaTime_ = dt * timeScale_;
    time_ += deltaTime_;
    unscaledTime_ += dt;
    // Moves a fifth of the way to the new value. From 0.02, a frame of 0.07 gives 0.02 + 0.05 *
    // 0.2 = 0.03, so one slow frame shows only faintly.
    smoothDeltaTime_ += (deltaTime_ - smoothDeltaTime_) * 0.2f;

    RunPhase(Phase::NetReceive);
    RunPhase(Phase::Input);
    RunPhysicsSteps();
    RunStartsAndUpdates();
    scheduler_->ResumeDue();
    RunPhase(Phase::Animation);
    RunLateUpdates();
    scheduler_->ResumeEndOfFrame();
    // Objects destroyed during this frame are still in memory up to here. Scene requests follow,
    // so a new scene is built after those objects are gone.
    FlushDestroyed();
    ProcessSceneRequests();
    RunPhase(Phase::EndOfFrame);
    RunPhase(Phase::NetSend);
    RunPhase(Phase::ServerStep);
    RunPhase(Phase::Render);
    tCurrent = saved;
}

void World::Frames(int frames, float dt) {
    for (int i = 0; i < frames; ++i)
        Frame(dt);
}

void World::StartMatchClock(uint64_t seed) {
    // Shifts the scheduler and the pending destroys by the old time, so this must precede the
    // reset. At time 50, a destroy due at 53 becomes due at 3 and still has 3 seconds left.
    // frameCount_ runs on; MatchFrame subtracts the frame stored here.
    scheduler_->ShiftScaledClock(time_);
    for (auto& d : delayedDestroys_)
        d.due -= time_;
    time_ = 0;
    fixedTime_ = 0;
    matchStartFrame_ = frameCount_;
    random_.Seed(seed);
}

void World::RunPhase(Phase phase) {
    // By index, because a service may create another through Get, which can reallocate
    // serviceOrder_. The new service then still receives this phase.
    for (size_t i = 0; i < serviceOrder_.size(); ++i) {
        Service* s = serviceOrder_[i].get();
        Guard("engine service", [&] { s->OnPhase(phase); });
    }
}

void World::RunPhysicsSteps() {
    // Scaled time: no step at all while the time scale is 0.
    int steps = 0;
    // Catches physics up with scaled time. With 0.05 s due, two steps run and 0.01 s carries over
    // to the next frame. The small tolerance keeps rounding from delaying a step that is due.
    while (fixedTime_ + kFixedStep <= time_ + 1e-7 && steps < kMaxPhysicsStepsPerFrame) {
        fixedTime_ += kFixedStep;
        ++steps;
        // While set, DeltaTime() and Now() report the fixed step and the fixed clock. fixedTime_
        // has already advanced, so hooks see the time at the end of the step.
        inFixedStep_ = true;
        RunHook(fixedUpdaters_, &Component::FixedUpdate, "FixedUpdate");
        RunPhase(Phase::PhysicsStep);
        inFixedStep_ = false;
    }
    // After a long stall, drop the backlog rather than spiralling.
    if (fixedTime_ + kFixedStep <= time_) fixedTime_ = time_;
}

void World::RunStartsAndUpdates() {
    std::vector<Component*> starting;
    // Swapped out first, so components queued by a Start hook wait for the next frame. One that
    // was disabled and enabled again before starting can be queued twice; started_ filters out the
    // repeat.
    starting.swap(pendingStart_);
    for (Component* c : starting) {
        if (!c || c->started_) continue;
        if (!c->IsActiveAndEnabled()) continue;  // Activate queues it again when enabled
        // Set before the call, so a Start that throws is not tried again and the component still
        // gets its updates.
        c->started_ = true;
        Guard("Start", [&] { c->Start(); });
    }
    RunHook(updaters_, &Component::Update, "Update");
}

void World::RunLateUpdates() {
    RunHook(lateUpdaters_, &Component::LateUpdate, "LateUpdate");
}

void World::RunHook(std::vector<Component*>& list, void (Component::*hook)(), const char* name) {
    // Components added by a hook join the pass of the next frame.
    size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        // Read from the list afresh, since a hook that adds components may reallocate it. Dead
        // entries leave only in FlushDestroyed, which must not run during this loop or `count`
        // would be too large.
        Component* c = list[i];
        if (c->started_ && c->IsActiveAndEnabled()) Guard(name, [&] { (c->*hook)(); });
    }
}

// --- objects and components

Object* World::CreateObject(std::string name, Transform* parent) {
    auto owned = std::make_unique<Object>(*this, std::move(name));
    Object* o = owned.get();
    // A scene under construction claims the object, otherwise the active scene does. With neither,
    // as in unload listeners during a single load, it lands in scene 0 and so counts as
    // persistent.
    o->sceneId_ = buildingScene_ >= 0 ? buildingScene_ : (scenes_.size() > 1 ? scenes_[1].id : 0);
    objects_.push_back(std::move(owned));
    if (parent) o->transform_.SetParent(parent, false);
    return o;
}

// Scans in creation order and returns the first match, so the cost grows with the number of
// objects. Objects already marked for destruction are passed over.
Object* World::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (o->ActiveInHierarchy() && !o->DestroyPending() && o->name == name) return o.get();
    return nullptr;
}

Object* World::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o->ActiveInHierarchy() && !o->DestroyPending() && o->tag == tag) return o.get();
    return nullptr;
}

std::vector<Object*> World::FindObjectsWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (o->ActiveInHierarchy() && !o->DestroyPending() && o->tag == tag) out.push_back(o.get());
    return out;
}

Object* World::Instantiate(const std::string& path, Vec3 position, float rotation,
                           Transform* parent) {
    const TemplateBuilder* builder = Templates::Find(path);
    if (!builder) {
        Log::Error("no template '{}'", path);
        return nullptr;
    }
    // Names the object after the last path segment: "a/b" gives "b". Without a slash, npos + 1
    // wraps to 0 and the whole path is used.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // The batch holds back Awake until position and rotation are set. Inside an outer batch it
    // waits for that one to end. If the builder throws, the object is still placed and returned
    // with whatever was added so far.
    BeginBatch();
    Object* root = CreateObject(name, parent);
    Guard("template builder", [&] { (*builder)(*root); });
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
    EndBatch();
    return root;
}

void World::Register(Component& c) {
    components_.push_back(&c);
    if (c.hooks_ & Component::kFixedUpdate) fixedUpdaters_.push_back(&c);
    if (c.hooks_ & Component::kUpdate) updaters_.push_back(&c);
    if (c.hooks_ & Component::kLateUpdate) lateUpdaters_.push_back(&c);
    if (batchDepth_ > 0) {
        pendingAwake_.push_back(&c);
        return;
    }
    // A component on an inactive object is listed but stays asleep until a later Activate.
    if (c.object_->ActiveInHierarchy()) Activate(c);
}

void World::EndBatch() {
    if (--batchDepth_ > 0) return;
    std::vector<Component*> awaking;
    // Swapped out because Awake may open batches of its own, which refill pendingAwake_.
    awaking.swap(pendingAwake_);
    for (Component* c : awaking) {
        // TearDown removes a component from pendingAwake_ but cannot reach this local list, so
        // those destroyed by an earlier Awake are skipped here.
        if (!c->life_->alive || c->destroyPending_) continue;
        if (c->object_->ActiveInHierarchy()) Activate(*c);
    }
}

// Runs Awake once in a component's life and OnEnable at each change to enabled. The flags are set
// before the hooks, so a nested call does not repeat them.
void World::Activate(Component& c) {
    if (c.destroyPending_) return;
    if (batchDepth_ > 0 && !c.awoken_) return;  // EndBatch wakes it
    if (!c.awoken_) {
        c.awoken_ = true;
        Guard("Awake", [&] { c.Awake(); });
    }
    // Checked after Awake, which may have disabled the component or deactivated its object.
    if (c.enabled_ && !c.enableNotified_ && c.object_->ActiveInHierarchy()) {
        c.enableNotified_ = true;
        Guard("OnEnable", [&] { c.OnEnable(); });
        if (!c.started_) pendingStart_.push_back(&c);
    }
}

// Sends OnDisable only to match an earlier OnEnable. Routines are stopped, but delayed calls are
// not cancelled here as they are in TearDown. started_ is kept, so enabling again does not repeat
// Start.
void World::Deactivate(Component& c) {
    if (!c.enableNotified_) return;
    c.enableNotified_ = false;
    Guard("OnDisable", [&] { c.OnDisable(); });
    scheduler_->StopAll(&c);
}

// A delay is measured on the scaled clock, so it stands still while the time scale is 0. Without
// one the object is only marked, and FlushDestroyed does the work.
void World::ScheduleDestroy(Object& o, float delay) {
    if (delay > 0) {
        delayedDestroys_.push_back({Ref<Object>(&o), {}, Now() + delay});
        return;
    }
    o.destroyPending_ = true;
    destroyQueued_ = true;
}

void World::ScheduleDestroy(Component& c, float delay) {
    if (delay > 0) {
        delayedDestroys_.push_back({{}, Ref<Component>(&c), Now() + delay});
        return;
    }
    c.destroyPending_ = true;
    destroyQueued_ = true;
}

void World::TearDown(Component& c) {
    // Makes a second call harmless, for instance when both the component and its object were
    // marked.
    if (!c.life_->alive) return;
    if (c.enableNotified_) {
        c.enableNotified_ = false;
        Guard("OnDisable", [&] { c.OnDisable(); });
    }
    // A component that was never awake gets no OnDestroy. It still counts as alive during both
    // hooks.
    if (c.awoken_) Guard("OnDestroy", [&] { c.OnDestroy(); });
    if (scheduler_) {
        scheduler_->StopAll(&c);
        scheduler_->CancelInvokes(&c);
    }
    c.life_->alive = false;
    // These two queues are cleared at once; the hook lists keep the dead entry until
    // FlushDestroyed sweeps them.
    std::erase(pendingStart_, &c);
    std::erase(pendingAwake_, &c);
}

// Each child removes itself from its parent's list near the end of its own call, which is what
// ends the loop. Nothing is freed here, only marked dead.
void World::DestroyNow(Object& o) {
    // Children first, so a parent's OnDestroy still sees a consistent hierarchy above it.
    while (!o.transform_.children_.empty())
        DestroyNow(o.transform_.children_.back()->object());
    for (auto& c : o.components_)
        TearDown(*c);
    o.life_->alive = false;
    if (o.transform_.parent_) std::erase(o.transform_.parent_->children_, &o.transform_);
    o.transform_.parent_ = nullptr;
    o.destroyPending_ = true;
}

void World::FlushDestroyed() {
    double now = Now();
    for (auto& d : delayedDestroys_) {
        if (now + 1e-7 < d.due) continue;
        if (d.object) ScheduleDestroy(*d.object, 0);
        if (d.component) ScheduleDestroy(*d.component, 0);
        // Marks the entry as handled for the erase below, which also drops entries whose target
        // has gone in the meantime.
        d.due = -1;
    }
    std::erase_if(delayedDestroys_,
                  [](const DelayedDestroy& d) { return d.due < 0 || (!d.object && !d.component); });
    if (!destroyQueued_) return;
    destroyQueued_ = false;

    // Destroy hooks may destroy more; repeat until nothing is left pending. Memory is
    // released only after every list has dropped the dead entries.
    for (int pass = 0; pass < 8; ++pass) {
        bool any = false;
        // By index, because destroy hooks may create objects and grow the list. `o` refers to the
        // heap object, so it survives a reallocation.
        for (size_t i = 0; i < objects_.size(); ++i) {
            Object& o = *objects_[i];
            if (o.life_->alive && o.destroyPending_) {
                DestroyNow(o);
                any = true;
            }
            if (!o.life_->alive) continue;
            for (size_t k = 0; k < o.components_.size(); ++k)
                if (o.components_[k]->destroyPending_ && o.components_[k]->life_->alive) {
                    TearDown(*o.components_[k]);
                    any = true;
                }
        }
        if (!any && !destroyQueued_) break;
        destroyQueued_ = false;
    }
    // Reads through the component pointer, so the bare lists must be swept before the owners below
    // free anything.
    auto dead = [](Component* c) { return !c->life_->alive; };
    for (auto* list : {&components_, &fixedUpdaters_, &updaters_, &lateUpdaters_})
        std::erase_if(*list, dead);
    for (auto& o : objects_)
        std::erase_if(o->components_,
                      [](const std::unique_ptr<Component>& c) { return !c->life_->alive; });
    std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return !o->life_->alive; });
}

void World::NotifyApplicationPause(bool paused) {
    // By index, as a hook may add components; those appended during the pass are notified too.
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c->IsActiveAndEnabled())
            Guard("OnApplicationPause", [&] { c->OnApplicationPause(paused); });
}

void World::NotifyApplicationFocus(bool focused) {
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && c->IsActiveAndEnabled())
            Guard("OnApplicationFocus", [&] { c->OnApplicationFocus(focused); });
}

// --- scenes

void World::LoadScene(const std::string& name) {
    sceneRequests_.push_back({SceneRequest::Kind::Single, name});
}
void World::LoadSceneAdditive(const std::string& name) {
    sceneRequests_.push_back({SceneRequest::Kind::Additive, name});
}
void World::UnloadScene(const std::string& name) {
    sceneRequests_.push_back({SceneRequest::Kind::Unload, name});
}

// Entry 0 is the persistent scene, so the active one is at index 1 and additive scenes follow.
// When the active scene is unloaded, the next in line takes its place.
std::string World::ActiveSceneName() const {
    return scenes_.size() > 1 ? scenes_[1].name : "";
}

bool World::IsSceneLoaded(const std::string& name) const {
    return !name.empty() && std::any_of(scenes_.begin() + 1, scenes_.end(),
                                        [&](const SceneRecord& s) { return s.name == name; });
}

std::vector<std::string> World::LoadedScenes() const {
    std::vector<std::string> out;
    for (size_t i = 1; i < scenes_.size(); ++i)
        if (!scenes_[i].name.empty()) out.push_back(scenes_[i].name);
    return out;
}

// Carries out requests immediately, destruction included, so it must not be called from a hook:
// RunHook would be left walking a shortened list.
void World::FlushSceneLoads() {
    World* saved = tCurrent;
    tCurrent = this;
    ProcessSceneRequests();
    tCurrent = saved;
}

// Both listener lists draw from one id counter, so RemoveSceneListener can search both with a
// single id.
int World::OnSceneLoaded(std::function<void(const std::string&)> fn) {
    loadedListeners_.emplace_back(nextListenerId_, std::move(fn));
    return nextListenerId_++;
}
int World::OnSceneUnloaded(std::function<void(const std::string&)> fn) {
    unloadedListeners_.emplace_back(nextListenerId_, std::move(fn));
    return nextListenerId_++;
}
void World::RemoveSceneListener(int id) {
    std::erase_if(loadedListeners_, [id](auto& p) { return p.first == id; });
    std::erase_if(unloadedListeners_, [id](auto& p) { return p.first == id; });
}

// A negative sceneId selects all scenes. Only roots are tested and marked; DestroyNow takes their
// children along, even a child that belongs to another scene.
void World::DestroySceneObjects(int sceneId, bool keepPersistent) {
    for (auto& o : objects_) {
        if (!o->Alive() || o->transform_.parent_) continue;
        if (keepPersistent && o->sceneId_ == 0) continue;
        if (sceneId >= 0 && o->sceneId_ != sceneId) continue;
        o->destroyPending_ = true;
        destroyQueued_ = true;
    }
    FlushDestroyed();
}

void World::ProcessSceneRequests() {
    // Scene builders may ask for further loads; those wait for the next frame.
    std::vector<SceneRequest> requests;
    requests.swap(sceneRequests_);
    for (auto& req : requests) {
        if (req.kind == SceneRequest::Kind::Unload) {
            auto it = std::find_if(scenes_.begin() + 1, scenes_.end(),
                                   [&](const SceneRecord& s) { return s.name == req.name; });
            if (it == scenes_.end()) {
                Log::Warn("unload of scene '{}' that is not loaded", req.name);
                continue;
            }
            int id = it->id;
            DestroySceneObjects(id, true);
            // Searched again by id, since destroy hooks ran in between and `it` may no longer be
            // valid.
            scenes_.erase(std::find_if(scenes_.begin(), scenes_.end(),
                                       [id](const SceneRecord& s) { return s.id == id; }));
            for (size_t i = 0; i < unloadedListeners_.size(); ++i)
                Guard("scene unloaded", [&] { unloadedListeners_[i].second(req.name); });
            continue;
        }
        // Checked before anything is destroyed, so an unknown name leaves the loaded scenes alone.
        // BuildScene relies on this and does not test the builder again.
        if (!Scenes::Find(req.name)) {
            Log::Error("no scene '{}'", req.name);
            continue;
        }
        if (req.kind == SceneRequest::Kind::Single) {
            // Collected before resize drops the records. Listeners hear of these names once the
            // old objects are gone and before the new scene is built.
            std::vector<std::string> unloaded = LoadedScenes();
            DestroySceneObjects(-1, true);
            scenes_.resize(1);
            for (auto& name : unloaded)
                for (size_t i = 0; i < unloadedListeners_.size(); ++i)
                    Guard("scene unloaded", [&] { unloadedListeners_[i].second(name); });
        }
        // Ids are not reused, so loading the same scene again gives its objects a fresh id.
        int id = nextSceneId_++;
        scenes_.push_back({id, req.name});
        BuildScene(req.name, id);
    }
}

void World::KeepWallClockPace() {
    for (SceneRecord& scene : scenes_)
        if (buildingScene_ != -1 && scene.id == buildingScene_) {
            // Kept in the scene's record, so the request disappears together with the scene.
            scene.wallClockPace = true;
            return;
        }
    wallClockPace_ = true;
}

bool World::KeepsWallClockPace() const {
    return wallClockPace_ || std::any_of(scenes_.begin(), scenes_.end(),
                                         [](const SceneRecord& s) { return s.wallClockPace; });
}

void World::BuildScene(const std::string& name, int sceneId) {
    const SceneBuilder* builder = Scenes::Find(name);
    int saved = buildingScene_;
    buildingScene_ = sceneId;
    BeginBatch();
    Guard("scene builder", [&] { (*builder)(*this); });
    // Ends before buildingScene_ is restored, so objects created by Awake hooks also belong to
    // this scene. Loaded listeners run afterwards, but before the new components' Start.
    EndBatch();
    buildingScene_ = saved;
    for (size_t i = 0; i < loadedListeners_.size(); ++i)
        Guard("scene loaded", [&] { loadedListeners_[i].second(name); });
}

// --- registries

bool Templates::Register(const std::string& path, TemplateBuilder builder) {
    auto& r = TemplateRegistry();
    std::lock_guard lock(r.mutex);
    // A second registration under the same path replaces the first. The constant result lets the
    // macros register by initialising a static bool.
    r.entries[path] = std::move(builder);
    return true;
}

const TemplateBuilder* Templates::Find(const std::string& path) {
    auto& r = TemplateRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(path);
    return it == r.entries.end() ? nullptr : &it->second;
}

bool Scenes::Register(const std::string& name, SceneBuilder builder) {
    auto& r = SceneRegistry();
    std::lock_guard lock(r.mutex);
    r.entries[name] = std::move(builder);
    return true;
}

const SceneBuilder* Scenes::Find(const std::string& name) {
    auto& r = SceneRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(name);
    return it == r.entries.end() ? nullptr : &it->second;
}

std::vector<std::string> Scenes::Names() {
    auto& r = SceneRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> out;
    // The map keeps its keys sorted, so the names come out in alphabetical order whatever the
    // order of registration.
    for (auto& [name, _] : r.entries)
        out.push_back(name);
    return out;
}

// --- Time

float Time::DeltaTime() {
    // This and the other Time functions go through Current(), which throws when the thread has no
    // world.
    return World::Current().DeltaTime();
}
float Time::UnscaledDeltaTime() {
    return World::Current().UnscaledDeltaTime();
}
float Time::SmoothDeltaTime() {
    return World::Current().SmoothDeltaTime();
}
float Time::TimeScale() {
    return World::Current().TimeScale();
}
void Time::SetTimeScale(float scale) {
    World::Current().SetTimeScale(scale);
}
double Time::Now() {
    return World::Current().Now();
}
double Time::UnscaledNow() {
    return World::Current().UnscaledNow();
}
int64_t Time::FrameCount() {
    return World::Current().FrameCount();
}

}  // namespace engine
