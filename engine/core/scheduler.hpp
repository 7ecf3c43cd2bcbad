#pragma once
// Runs the timed routines and named delayed calls of one world. Owned by the
// world; components reach it through their own StartCoroutine/Invoke.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace engine {

class World;
class Component;

class Scheduler {
public:
    explicit Scheduler(World& world) : world_(world) {}
    ~Scheduler();

    RoutineHandle Start(Routine routine, Component* owner);
    // Starts a routine as the child of the routine now running.
    uint64_t StartChild(Routine::Handle child);
    bool Running(uint64_t id) const { return byId_.count(id) != 0; }
    void Stop(uint64_t id);
    void StopAll(const Component* owner);
    size_t RoutineCount() const { return byId_.size(); }

    void Invoke(Component* owner, const std::string& name, double due, double repeat,
                std::function<void()> fn);
    void CancelInvoke(const Component* owner, const std::string& name);
    void CancelInvokes(const Component* owner);
    bool IsInvoking(const Component* owner, const std::string& name) const;

    // The world's scaled clock went back by `seconds`: scaled waits and delayed
    // calls move with it, so each keeps the time it had left.
    void ShiftScaledClock(double seconds);

    // Step 5: due routines and delayed calls. Step 8: end-of-frame routines.
    void ResumeDue();
    void ResumeEndOfFrame();

private:
    struct Entry {
        uint64_t id = 0;
        uint64_t parent = 0;
        Routine::Handle handle;
        Component* owner = nullptr;
        LifeHandle ownerLife;
        bool running = false;
        bool stopRequested = false;
        bool finished = false;
    };
    struct DelayedCall {
        Component* owner;
        LifeHandle ownerLife;
        std::string name;
        double due;
        double repeat;  // 0: once
        int64_t frame;
        std::function<void()> fn;
        bool cancelled = false;
    };

    Entry* Create(Routine::Handle h, Component* owner, LifeHandle life, uint64_t parent);
    void Step(Entry& e);
    void Finish(Entry& e);
    bool Due(const Entry& e) const;
    void Compact();

    World& world_;
    uint64_t nextId_ = 1;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::unordered_map<uint64_t, Entry*> byId_;
    Entry* current_ = nullptr;
    std::vector<DelayedCall> calls_;
    bool dirty_ = false;
    int endOfFrameWaiters_ = 0;  // routines suspended until the end of this frame
};

}  // namespace engine
