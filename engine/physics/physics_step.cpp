// The physics step: Box2D's step, the overlaps of sensor-only bodies, and the
// trigger and collision notices sent to the components afterwards.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics.hpp"
#include "engine/physics/physics_box2d.hpp"

namespace engine {

void Physics::Step() {
    Sync();
    HoldFrozenAxes();
    // Emptied before Box2D steps, because GatherNotices() reads it afterwards and must not find
    // records of an earlier step.
    impacts_.clear();
    b2world_->Step(World::kFixedStep, velocityIterations_, positionIterations_);
    // Has to be done before GatherNotices(), which senses the overlaps of sensor-only bodies at
    // the poses they have been moved to here.
    for (Rigidbody* rb : bodies_) {
        if (rb->sensorOnly_) {
            MoveSensorBody(*rb);
        } else {
            RestoreFrozenAxes(*rb);
            WriteBack(*rb);
        }
    }
    // The notices are all collected before the first is sent, so no handler runs while Box2D's
    // contact list is being walked.
    GatherNotices();
    SendNotices();
}

// The contact details stay at their defaults; GatherNotices() fills them in for collisions.
Physics::Notice Physics::MakeNotice(Notice::Kind kind, const Pair& pair) {
    Notice n;
    n.kind = kind;
    n.key = pair.key;
    n.a = pair.a;
    n.b = pair.b;
    return n;
}

// Builds this step's list of touching pairs, sorts it by key and merges it with the list kept from
// the step before. What stands in one list or in both decides between exit, enter and stay. The
// new list then replaces the old one.
void Physics::GatherNotices() {
    std::vector<Pair>& now = scratchPairs_;
    now.clear();
    notices_.clear();
    std::vector<b2Contact*> contacts;
    for (b2Contact* k = b2world_->GetContactList(); k; k = k->GetNext()) {
        if (!k->IsTouching()) continue;
        uint32_t a = ColliderOf(k->GetFixtureA())->id_, b = ColliderOf(k->GetFixtureB())->id_;
        bool trigger = k->GetFixtureA()->IsSensor() || k->GetFixtureB()->IsSensor();
        // The smaller id is stored as `a`, whichever fixture Box2D calls A. The last value is
        // `announced`, which turns true when the enter notice is sent.
        now.push_back({PairKey(a, b), std::min(a, b), std::max(a, b), trigger, false});
        contacts.push_back(k);
    }
    // Contacts for new solid pairs, found by key after sorting.
    std::vector<std::pair<uint64_t, b2Contact*>> byKey;
    // `contacts` matches `now` index by index just until here: SenseOverlaps() appends pairs that
    // have no contact, and the sort then moves the entries.
    for (size_t i = 0; i < now.size(); ++i)
        if (!now[i].trigger) byKey.emplace_back(now[i].key, contacts[i]);
    SenseOverlaps(now);
    // The merge below needs the same key order that pairs_ was left in.
    std::sort(now.begin(), now.end(), [](const Pair& l, const Pair& r) { return l.key < r.key; });
    std::sort(byKey.begin(), byKey.end());

    auto collisionNotice = [&](const Pair& p) {
        Notice n = MakeNotice(Notice::Kind::CollisionEnter, p);
        // The entry is sure to be there: this is called for solid pairs alone, and each of those
        // came from a contact and was put in byKey. The null pointer makes the search stop at the
        // first entry with the key.
        auto it = std::lower_bound(byKey.begin(), byKey.end(),
                                   std::make_pair(p.key, static_cast<b2Contact*>(nullptr)));
        b2Contact* k = it->second;
        b2WorldManifold manifold;
        k->GetWorldManifold(&manifold);
        bool aIsFixtureA = ColliderOf(k->GetFixtureA())->id_ == p.a;
        // Box2D's normal points from fixture A to fixture B, so it is turned round when fixture A
        // belongs to the pair's `b`.
        n.normal = ToVec2(aIsFixtureA ? manifold.normal : -manifold.normal);
        n.pointCount = std::min(k->GetManifold()->pointCount, 2);
        for (int i = 0; i < n.pointCount; ++i)
            n.points[static_cast<size_t>(i)] = ToVec2(manifold.points[i]);
        // The bodies hold their velocities after the step here, when the solver has already acted
        // on them. A record in impacts_ for the same pair takes precedence.
        Vec2 va = ToVec2(k->GetFixtureA()->GetBody()->GetLinearVelocity());
        Vec2 vb = ToVec2(k->GetFixtureB()->GetBody()->GetLinearVelocity());
        for (const Impact& impact : impacts_)
            if (impact.key == p.key) {
                // The record may name the two colliders in the opposite order to the contact, in
                // which case its velocities are swapped.
                bool same = impact.a == ColliderOf(k->GetFixtureA())->id_;
                va = same ? impact.velocityA : impact.velocityB;
                vb = same ? impact.velocityB : impact.velocityA;
            }
        // The velocity of `b` as seen from `a`: with `a` moving at (3, 0) and `b` at (1, 0) it is
        // (-2, 0).
        n.velocityOfB = aIsFixtureA ? vb - va : va - vb;
        return n;
    };
    auto notice = [&](Notice::Kind kind, const Pair& p) {
        notices_.push_back(MakeNotice(kind, p));
    };

    // Exits first, then enters, then stays, each in key order.
    std::vector<Notice> enters, stays;
    size_t i = 0, j = 0;
    // Walks both sorted lists together, always taking the smaller key. With old keys 2 and 5 and
    // new keys 5 and 9, pair 2 has ended, 5 goes on and 9 is new.
    while (i < pairs_.size() || j < now.size()) {
        bool hasOld = i < pairs_.size(), hasNew = j < now.size();
        if (hasOld && (!hasNew || pairs_[i].key < now[j].key)) {
            // A solid pair ends without a notice, and a trigger pair whose enter was never sent
            // gets no exit either.
            if (pairs_[i].trigger && pairs_[i].announced)
                notice(Notice::Kind::TriggerExit, pairs_[i]);
            ++i;
            continue;
        }
        Pair& p = now[j];
        // A pair that changed between solid and trigger counts as one that ended and another that
        // began, although its key is the same.
        bool continues = hasOld && pairs_[i].key == p.key && pairs_[i].trigger == p.trigger;
        if (hasOld && pairs_[i].key == p.key) {
            if (!continues && pairs_[i].trigger && pairs_[i].announced)
                notice(Notice::Kind::TriggerExit, pairs_[i]);
            // Carried over by hand because `p` was built anew this step; without it SendNotices()
            // would drop the stays of a pair that goes on.
            if (continues) p.announced = pairs_[i].announced;
            ++i;
        }
        if (p.trigger) {
            // A new trigger pair gets an enter and a stay in the same step.
            if (!continues) enters.push_back(MakeNotice(Notice::Kind::TriggerEnter, p));
            stays.push_back(MakeNotice(Notice::Kind::TriggerStay, p));
        } else if (!continues) {
            enters.push_back(collisionNotice(p));
        }
        ++j;
    }
    // Exits went straight into notices_, so appending the other two lists gives the promised
    // order.
    notices_.insert(notices_.end(), enters.begin(), enters.end());
    notices_.insert(notices_.end(), stays.begin(), stays.end());
    // SendNotices() looks pairs up in pairs_, so it must hold this step's list by then. The old
    // storage becomes the scratch list of the next step.
    pairs_.swap(now);
}

namespace {
// A four-sided polygon whose sides lie along the world's axes: a box that is not turned.
bool AxisAlignedBox(const b2Shape& shape, const b2Transform& xf) {
    if (shape.GetType() != b2Shape::e_polygon) return false;
    const auto& polygon = static_cast<const b2PolygonShape&>(shape);
    if (polygon.m_count != 4) return false;
    for (int i = 0; i < polygon.m_count; ++i) {
        b2Vec2 n = b2Mul(xf.q, polygon.m_normals[i]);
        // A side lies along an axis when its normal has a zero component. The comparison is exact,
        // so a box turned by a tiny amount goes to the general test.
        if (n.x != 0 && n.y != 0) return false;
    }
    return true;
}

// Box2D's exact overlap test (b2TestOverlap: the cores nearer than their skins),
// worked out from the boxes when both are unturned boxes, as most are; GJK otherwise.
bool ShapesOverlap(const b2Shape& a, const b2Transform& xa, const b2Shape& b,
                   const b2Transform& xb) {
    if (!AxisAlignedBox(a, xa) || !AxisAlignedBox(b, xb))
        return b2TestOverlap(&a, 0, &b, 0, xa, xb);
    b2AABB boxA, boxB;
    a.ComputeAABB(&boxA, xa, 0);
    b.ComputeAABB(&boxB, xb, 0);
    float ra = a.m_radius, rb = b.m_radius;
    // ComputeAABB includes the skin, so it is taken off each side to get back to the core. The gap
    // is the larger lower edge minus the smaller upper edge: cores at 0..1 and 1.5..2 are 0.5
    // apart, and a negative result means they overlap on this axis.
    float gapX = std::max(boxA.lowerBound.x + ra, boxB.lowerBound.x + rb) -
                 std::min(boxA.upperBound.x - ra, boxB.upperBound.x - rb);
    float gapY = std::max(boxA.lowerBound.y + ra, boxB.lowerBound.y + rb) -
                 std::min(boxA.upperBound.y - ra, boxB.upperBound.y - rb);
    gapX = std::max(gapX, 0.f);
    gapY = std::max(gapY, 0.f);
    // With gaps on both axes the nearest points are corners: 0.3 and 0.4 give 0.5.
    float distance = std::sqrt(gapX * gapX + gapY * gapY);
    float skins = ra + rb;
    return distance <= skins || distance - skins < 10.0f * b2_epsilon;
}
// Box2D's broad-phase query, handing each fixture it finds to `fn`.
template <typename Fn>
struct FixtureQuery final : b2QueryCallback {
    // Holds a reference to the callable, which must therefore outlive the query and is seen with
    // its current state.
    explicit FixtureQuery(Fn& fn) : fn(fn) {}
    bool ReportFixture(b2Fixture* fixture) override {
        fn(fixture);
        return true;
    }
    Fn& fn;
};
}  // namespace

// Overlaps of the sensor-only bodies' triggers with every other collider, at the
// places the step left them: with each other pair by pair (there are few such
// bodies: projectiles), with Box2D's colliders through its broad-phase tree.
void Physics::SenseOverlaps(std::vector<Pair>& out) {
    if (sensors_.empty()) return;
    std::vector<SensedBox>& sensed = sensedBoxes_;
    sensed.clear();
    for (const Sensor& s : sensors_) {
        // Keeps the address of the sensor's shape, so sensors_ must not change while the boxes are
        // in use.
        SensedBox box{{}, &s.shape, PoseOf(*s.body), s.collider, s.body};
        s.shape.ComputeAABB(&box.aabb, box.xf, 0);
        sensed.push_back(box);
    }
    auto test = [&](const SensedBox& a, const SensedBox& b) {
        // The cheap tests come first: same body, then bounding boxes, then layers, and the exact
        // shapes last. Two triggers on one body never form a pair.
        if (a.body == b.body || !b2TestOverlap(a.aabb, b.aabb)) return;
        if (layers_.Contact(a.collider->appliedLayer_, b.collider->appliedLayer_) ==
            LayerContact::None)
            return;
        if (!ShapesOverlap(*a.shape, a.xf, *b.shape, b.xf)) return;
        uint32_t ia = a.collider->id_, ib = b.collider->id_;
        // Marked as a trigger whatever the other collider is, so these pairs lead to trigger
        // notices and never to a collision.
        out.push_back({PairKey(ia, ib), std::min(ia, ib), std::max(ia, ib), true, false});
    };
    // The tree's boxes hold the fixtures' own, so it passes every fixture the
    // pairwise test would take.
    const SensedBox* sensor = nullptr;
    auto withFixture = [&](b2Fixture* f) {
        Collider* c = ColliderOf(f);
        // A fixture that is not the one its collider currently holds is passed over.
        if (c && c->fixture_ == f)
            test(*sensor,
                 {f->GetAABB(0), f->GetShape(), f->GetBody()->GetTransform(), c, c->home_});
    };
    FixtureQuery<decltype(withFixture)> candidates(withFixture);
    for (size_t i = 0; i < sensed.size(); ++i) {
        // Starting at i + 1 tests each two sensors once and never one with itself.
        for (size_t j = i + 1; j < sensed.size(); ++j)
            test(sensed[i], sensed[j]);
        // withFixture reads this pointer through its reference capture, so it has to be set before
        // the query.
        sensor = &sensed[i];
        b2world_->QueryAABB(&candidates, sensed[i].aabb);
    }
}

// A binary search, which relies on pairs_ being in key order as GatherNotices() leaves it. Gives
// null when the pair is no longer listed.
Physics::Pair* Physics::FindPair(uint64_t key) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key,
                               [](const Pair& p, uint64_t k) { return p.key < k; });
    return it != pairs_.end() && it->key == key ? &*it : nullptr;
}

void Physics::SendNotices() {
    // Handlers may end pairs (disabling, deactivating) or add fixtures; every notice
    // checks that its pair still stands, and the list is not touched meanwhile.
    std::vector<Notice> notices;
    notices.swap(notices_);
    for (const Notice& n : notices) {
        // Notices carry ids rather than pointers, so a collider that an earlier handler removed is
        // simply not found.
        Collider* a = FindCollider(n.a);
        Collider* b = FindCollider(n.b);
        if (!a || !b) continue;
        // The pair of an exit has normally left pairs_ already, so it is not looked up.
        if (n.kind == Notice::Kind::TriggerExit) {
            SendTriggerNotice(n.kind, *a, *b);
            SendTriggerNotice(n.kind, *b, *a);
            continue;
        }
        Pair* pair = FindPair(n.key);
        if (!pair) continue;
        if (n.kind == Notice::Kind::CollisionEnter) {
            SendCollisionEnter(n, *a, *b, true);
            SendCollisionEnter(n, *b, *a, false);
            continue;
        }
        // Set before the handlers run, and `pair` is not used after them, since they may change
        // pairs_.
        if (n.kind == Notice::Kind::TriggerEnter) pair->announced = true;
        // A stay goes out only for a pair whose enter has been sent.
        if (!pair->announced) continue;
        SendTriggerNotice(n.kind, *a, *b);
        SendTriggerNotice(n.kind, *b, *a);
    }
    notices.clear();
    // If handlers have put new notices into notices_, those are kept and the old buffer is let go.
    if (notices_.empty()) notices_.swap(notices);  // keep the capacity
}

namespace {
// Every enabled component of the receiver's object, unless that object is going away.
template <typename Fn>
void ForEachReceiver(Collider& receiver, const char* where, Fn&& fn) {
    Object& o = receiver.object();
    if (!o.Alive() || o.DestroyPending() || !o.ActiveInHierarchy()) return;
    const auto& components = o.Components();
    // The size is read again each round and entries are reached by index, because a handler may
    // add components. Each component's state is checked just before its call, so one that an
    // earlier handler disabled is passed over.
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->Life()->alive && c->IsActiveAndEnabled()) World::Guard(where, [&] { fn(*c); });
    }
}
}  // namespace

void Physics::SendTriggerNotice(Notice::Kind kind, Collider& receiver, Collider& other) {
    switch (kind) {
        case Notice::Kind::TriggerEnter:
            ForEachReceiver(receiver, "OnTriggerEnter",
                            [&](Component& c) { c.OnTriggerEnter(other); });
            break;
        case Notice::Kind::TriggerStay:
            ForEachReceiver(receiver, "OnTriggerStay",
                            [&](Component& c) { c.OnTriggerStay(other); });
            break;
        case Notice::Kind::TriggerExit:
            ForEachReceiver(receiver, "OnTriggerExit",
                            [&](Component& c) { c.OnTriggerExit(other); });
            break;
        // Collisions carry contact details and go through SendCollisionEnter() instead.
        default:
            break;
    }
}

void Physics::SendCollisionEnter(const Notice& n, Collider& receiver, Collider& other,
                                 bool receiverIsA) {
    Collision collision;
    collision.collider = &other;
    collision.ownCollider = &receiver;
    collision.rigidbody = other.AttachedRigidbody();
    // n.normal points from a to b; the receiver wants it pointing at itself.
    collision.normal = receiverIsA ? -n.normal : n.normal;
    collision.points = n.points;
    collision.pointCount = n.pointCount;
    // The velocity of the other collider as seen by the receiver. If n.velocityOfB is (-2, 0), `a`
    // is given (-2, 0) and `b` is given (2, 0).
    collision.relativeVelocity = receiverIsA ? n.velocityOfB : -n.velocityOfB;
    ForEachReceiver(receiver, "OnCollisionEnter",
                    [&](Component& c) { c.OnCollisionEnter(collision); });
}

}  // namespace engine
