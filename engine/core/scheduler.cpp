/*
 * Drives coroutines and delayed calls from the world's frame loop. An awaiter leaves a RoutineWait
 * in the routine's promise, Due compares it with the world's clocks and frame count, Step resumes
 * the routine, and Finish ends it together with its children. Routines can start, stop and resume
 * one another while a scan is under way, so ending one only marks its entry, and Compact erases
 * marked entries after the scan.
 */
#include "engine/core/scheduler.hpp"

#include <algorithm>

#include "engine/core/component.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {
// Clocks advance by sums of frame times; a small tolerance keeps a 0.3 s wait
// at 1/60 s from slipping a frame through rounding.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

Scheduler::~Scheduler() {
    // Finish and Step clear each handle they destroy, so only frames still held are destroyed
    // here, along with their locals.
    for (auto& e : entries_)
        if (e->handle) e->handle.destroy();
}

Scheduler::Entry* Scheduler::Create(Routine::Handle h, Component* owner, LifeHandle life,
                                    uint64_t parent) {
    auto entry = std::make_unique<Entry>();
    entry->id = nextId_++;
    entry->parent = parent;
    entry->handle = h;
    entry->owner = owner;
    entry->ownerLife = std::move(life);
    // The pointer outlives growth of entries_, because the vector moves the unique_ptrs and not
    // the entries. Ids start at 1, which leaves 0 free to mean no routine or no parent.
    Entry* raw = entry.get();
    entries_.push_back(std::move(entry));
    byId_[raw->id] = raw;
    return raw;
}

RoutineHandle Scheduler::Start(Routine routine, Component* owner) {
    if (!routine) return {};
    Entry* e = Create(routine.Release(), owner, owner ? owner->Life() : nullptr, 0);
    uint64_t id = e->id;
    // The routine runs up to its first suspension before Start returns, so one that never suspends
    // yields a handle that already reports not running.
    Step(*e);
    return RoutineHandle(id);
}

uint64_t Scheduler::StartChild(Routine::Handle child) {
    // A child takes the owner of the routine that awaits it, so StopAll and the owner's death
    // reach it too. Outside a routine it gets no owner and no parent.
    Component* owner = current_ ? current_->owner : nullptr;
    LifeHandle life = current_ ? current_->ownerLife : nullptr;
    Entry* e = Create(child, owner, life, current_ ? current_->id : 0);
    uint64_t id = e->id;
    Entry* saved = current_;
    Step(*e);
    current_ = saved;
    return id;
}

void Scheduler::Step(Entry& e) {
    if (e.finished) return;
    // Steps nest, since a running routine may start another and a finished child resumes its
    // parent, so the outer routine is put back afterwards.
    Entry* saved = current_;
    current_ = &e;
    e.running = true;
    // Cleared before resuming, because the routine writes its next wait while it runs. This also
    // destroys the old predicate.
    e.handle.promise().wait = {};
    e.handle.resume();
    e.running = false;
    current_ = saved;
    bool failed = false;
    if (auto error = e.handle.promise().error) {
        e.handle.promise().error = nullptr;
        failed = true;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& ex) {
            World::ReportException("timed routine", ex.what());
        } catch (...) {
            World::ReportException("timed routine", "unknown exception");
        }
    }
    if (e.finished) {  // stopped while it ran: its frame can go now that it is suspended
        e.handle.destroy();
        e.handle = {};
        return;
    }
    if (failed || e.handle.done()) {
        Finish(e);
        return;
    }
    // Lets ResumeEndOfFrame skip its scan in frames where nobody waits for the end.
    if (e.handle.promise().wait.kind == RoutineWait::Kind::EndOfFrame) ++endOfFrameWaiters_;
}

void Scheduler::Finish(Entry& e) {
    if (e.finished) return;
    // Marked and unregistered before the children are stopped, so Running is already false for
    // this id and a nested Finish returns at once.
    e.finished = true;
    dirty_ = true;
    byId_.erase(e.id);
    // Children end with their parent.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i]->finished && entries_[i]->parent == e.id) Stop(entries_[i]->id);
    if (e.running) return;  // destroyed once it suspends (see Step)
    e.handle.destroy();
    e.handle = {};
    // A parent waiting on this child goes on at once, as a nested call would.
    if (e.parent)
        if (auto it = byId_.find(e.parent); it != byId_.end()) {
            Entry& parent = *it->second;
            auto& w = parent.handle.promise().wait;
            if (!parent.running && w.kind == RoutineWait::Kind::Child && w.child == e.id)
                Step(parent);
        }
}

void Scheduler::Stop(uint64_t id) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    Entry& e = *it->second;
    e.stopRequested = true;
    e.parent = 0;  // a stopped child does not wake its parent
    Finish(e);
}

void Scheduler::StopAll(const Component* owner) {
    // Children share their parent's owner, so a later entry may have ended through an earlier
    // Stop. A null owner matches the routines that have none.
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = *entries_[i];
        if (!e.finished && e.owner == owner) Stop(e.id);
    }
}

bool Scheduler::Due(const Entry& e) const {
    const auto& w = e.handle.promise().wait;
    // Timed, predicate and next-frame waits need a later frame than the one they began in, so even
    // Wait(0) gives up the rest of the current frame.
    int64_t frame = world_.FrameCount();
    switch (w.kind) {
        case RoutineWait::Kind::None:
            return frame > w.frame;
        case RoutineWait::Kind::NextFrame:
            return frame > w.frame;
        case RoutineWait::Kind::Scaled:
            return frame > w.frame && world_.Now() + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::Realtime:
            return frame > w.frame && world_.UnscaledNow() + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::Until:
            return frame > w.frame && (!w.predicate || w.predicate());
        case RoutineWait::Kind::Child:
            // Finish resumes the parent itself when a child ends normally. This catches a child
            // ended through Stop, which cuts the parent link first.
            return !Running(w.child);
        case RoutineWait::Kind::EndOfFrame:
            return false;
    }
    return false;
}

void Scheduler::ResumeDue() {
    // Routines started during the scan land beyond count and are first looked at in the next one;
    // Start has already run their opening part.
    size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& e = *entries_[i];
        if (e.finished || e.running) continue;
        // Tested before Due, so a predicate that uses the owner is not called after the owner is
        // gone.
        if (e.owner && !(e.ownerLife && e.ownerLife->alive)) {
            Stop(e.id);
            continue;
        }
        // Stays false when the condition throws, so the routine is not resumed on a failed check.
        bool due = false;
        World::Guard("routine wait condition", [&] { due = Due(e); });
        if (due) Step(e);
    }

    double now = world_.Now();
    int64_t frame = world_.FrameCount();
    size_t callCount = calls_.size();
    // Calls are reached by index because a call may add to calls_ and move its storage. Cancelling
    // only sets a flag, so the indices hold until the erase below.
    for (size_t i = 0; i < callCount; ++i) {
        if (calls_[i].cancelled) continue;
        if (calls_[i].owner && (!calls_[i].ownerLife || !calls_[i].ownerLife->alive)) {
            calls_[i].cancelled = true;
            continue;
        }
        if (frame <= calls_[i].frame || now + kTimeEpsilon < calls_[i].due) continue;
        std::function<void()> fn = calls_[i].fn;  // the call may schedule more calls
        if (calls_[i].repeat > 0) {
            // Counted from the planned time, not from now, so lateness does not add up: due 1.0
            // with repeat 0.5, run at 1.02, is next due at 1.5. The frame stamp limits it to one
            // run per frame.
            calls_[i].due += calls_[i].repeat;
            calls_[i].frame = frame;
        } else {
            // Marked before the call runs, so the function may schedule its own name again without
            // losing the new call.
            calls_[i].cancelled = true;
        }
        World::Guard("delayed call", fn);
    }
    std::erase_if(calls_, [](const DelayedCall& c) { return c.cancelled; });
    Compact();
}

void Scheduler::ResumeEndOfFrame() {
    if (endOfFrameWaiters_ == 0) return;
    // Reset before the scan, because a routine that waits for the end of a frame again is counted
    // anew, for the next frame.
    endOfFrameWaiters_ = 0;
    size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& e = *entries_[i];
        if (e.finished || e.running) continue;
        if (e.handle.promise().wait.kind == RoutineWait::Kind::EndOfFrame) Step(e);
    }
    Compact();
}

void Scheduler::ShiftScaledClock(double seconds) {
    // With the clock at 100 and a wait until 102, going back by 100 gives 0 and 2, so 2 seconds
    // are still left. Realtime waits follow the other clock and stay put.
    for (auto& e : entries_)
        if (!e->finished && e->handle && e->handle.promise().wait.kind == RoutineWait::Kind::Scaled)
            e->handle.promise().wait.until -= seconds;
    for (auto& c : calls_)
        c.due -= seconds;
}

void Scheduler::Compact() {
    if (!dirty_) return;
    dirty_ = false;
    std::erase_if(entries_,
                  [](const std::unique_ptr<Entry>& e) { return e->finished && !e->running; });
}

void Scheduler::Invoke(Component* owner, const std::string& name, double due, double repeat,
                       std::function<void()> fn) {
    // An owner has at most one pending call per name; a second Invoke replaces the first. The due
    // time is a point on the scaled clock, not a delay.
    CancelInvoke(owner, name);
    calls_.push_back(DelayedCall{owner, owner ? owner->Life() : nullptr, name, due, repeat,
                                 world_.FrameCount(), std::move(fn)});
}

void Scheduler::CancelInvoke(const Component* owner, const std::string& name) {
    for (auto& c : calls_)
        if (c.owner == owner && c.name == name) c.cancelled = true;
}

void Scheduler::CancelInvokes(const Component* owner) {
    for (auto& c : calls_)
        if (c.owner == owner) c.cancelled = true;
}

bool Scheduler::IsInvoking(const Component* owner, const std::string& name) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const DelayedCall& c) {
        return !c.cancelled && c.owner == owner && c.name == name;
    });
}

// --- awaitables

bool Routine::ChildAwaiter::await_ready() noexcept {
    // Runs the child up to its first suspension while the parent is still running. Returning true
    // lets the parent go straight on, as when the child has already ended.
    World* world = World::CurrentOrNull();
    if (!world || !child) return true;
    childId = world->scheduler().StartChild(child);
    child = {};
    return !world->scheduler().Running(childId);
}

void Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
    auto& w = parent.promise().wait;
    w.kind = RoutineWait::Kind::Child;
    w.child = childId;
    w.frame = World::Current().FrameCount();
}

void detail::SimpleAwaiter::await_suspend(Routine::Handle h) noexcept {
    World& world = World::Current();
    RoutineWait w = std::move(wait);
    w.frame = world.FrameCount();
    // Turns the duration into a point in time: Wait(0.3) awaited at clock 2.0 is due at 2.3.
    if (w.kind == RoutineWait::Kind::Scaled) w.until += world.Now();
    if (w.kind == RoutineWait::Kind::Realtime) w.until += world.UnscaledNow();
    h.promise().wait = std::move(w);
}

detail::SimpleAwaiter Wait(float seconds) {
    // Holds the bare duration until await_suspend adds the clock, so the time counts from the
    // co_await and not from this call.
    return {RoutineWait{RoutineWait::Kind::Scaled, static_cast<double>(seconds), 0, {}, 0}};
}
detail::SimpleAwaiter WaitRealtime(float seconds) {
    return {RoutineWait{RoutineWait::Kind::Realtime, static_cast<double>(seconds), 0, {}, 0}};
}
detail::SimpleAwaiter NextFrame() {
    return {RoutineWait{RoutineWait::Kind::NextFrame, 0, 0, {}, 0}};
}
detail::SimpleAwaiter EndOfFrame() {
    return {RoutineWait{RoutineWait::Kind::EndOfFrame, 0, 0, {}, 0}};
}
detail::SimpleAwaiter detail::Until(std::function<bool()> predicate) {
    return {RoutineWait{RoutineWait::Kind::Until, 0, 0, std::move(predicate), 0}};
}

bool RoutineHandle::Running() const {
    World* world = World::CurrentOrNull();
    return id_ && world && world->scheduler().Running(id_);
}

}  // namespace engine
