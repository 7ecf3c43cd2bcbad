// Physics queries: overlap circle, rays and box casts with layer masks.
#include <box2d/b2_distance.h>

#include "engine/physics/physics.hpp"
#include "engine/physics/physics_box2d.hpp"

namespace engine {
namespace {
// An infinite distance passes the casts' range check and is cut to this, which keeps the end point
// finite.
constexpr float kMaxCastDistance = 1e6f;
// A box cast closer than this to a collider at its start counts as overlapping it.
constexpr float kOverlapSlop = 1e-4f;

// A polygon as Box2D's distance routines see it, without its collision skin, so
// queries measure the box itself.
b2DistanceProxy BareProxy(const b2Shape& shape) {
    // For a polygon the proxy points at the shape's own vertices, so the shape must outlive it.
    b2DistanceProxy proxy;
    proxy.Set(&shape, 0);
    proxy.m_radius = 0;
    return proxy;
}

// Gives the gap between the two shapes, 0 when they overlap, and on request the nearest point on
// `a` in world space. The empty cache makes each call start afresh, with nothing carried over from
// an earlier pair.
float Distance(const b2DistanceProxy& a, const b2Transform& xfA, const b2DistanceProxy& b,
               const b2Transform& xfB, b2Vec2* pointOnA = nullptr) {
    b2DistanceInput input;
    input.proxyA = a;
    input.proxyB = b;
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    if (pointOnA) *pointOnA = output.pointA;
    return output.distance;
}

}  // namespace

// Nearest first. Equal distances are settled by collider id, so the order does not depend on how
// Box2D's tree happens to list the fixtures.
void Physics::SortHits(std::vector<RaycastHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& l, const RaycastHit& r) {
        if (l.distance != r.distance) return l.distance < r.distance;
        return l.collider->id_ < r.collider->id_;
    });
}

// Calls fn(collider, shape, transform) for each collider within the mask whose box
// touches the given one: Box2D's fixtures, then the sensor-only bodies' triggers.
template <typename Fn>
void Physics::ForEachCandidate(Vec2 lower, Vec2 upper, LayerMask mask, Fn&& fn) {
    struct Collector : b2QueryCallback {
        std::vector<b2Fixture*>* found;
        bool ReportFixture(b2Fixture* fixture) override {
            found->push_back(fixture);
            return true;
        }
    } collector;
    // The fixtures are gathered first and visited once the tree query is over. `found_` is shared
    // by the queries, so fn must not start another one while this loop runs. The tree works with
    // enlarged boxes and may report a fixture that misses the given box, so fn has to make the
    // exact test itself.
    found_.clear();
    collector.found = &found_;
    b2AABB box;
    box.lowerBound = ToB2(lower);
    box.upperBound = ToB2(upper);
    b2world_->QueryAABB(&collector, box);
    for (b2Fixture* f : found_) {
        Collider* c = ColliderOf(f);
        if ((f->IsSensor() && !queriesHitTriggers) || !mask.Contains(c->object().layer)) continue;
        fn(*c, *f->GetShape(), f->GetBody()->GetTransform());
    }
    if (!queriesHitTriggers) return;
    for (const Sensor& s : sensors_) {
        // These triggers are walked one by one, with a box worked out from the body's pose at this
        // moment.
        if (!mask.Contains(s.collider->object().layer)) continue;
        b2Transform xf = PoseOf(*s.body);
        b2AABB aabb;
        s.shape.ComputeAABB(&aabb, xf, 0);
        if (b2TestOverlap(aabb, box)) fn(*s.collider, s.shape, xf);
    }
}

// Returns the collider nearest to the centre rather than the first one found. The circle is
// handled as a point whose distance to each shape is compared with the radius: with radius 1,
// colliders at 0.4 and 0.9 both qualify and the one at 0.4 wins. Shapes that contain the centre
// are all at distance 0, where the lowest id wins.
Collider* Physics::OverlapCircle(Vec2 center, float radius, LayerMask mask) {
    if (!Finite(center) || !std::isfinite(radius) || radius < 0) return nullptr;
    Sync();
    b2DistanceProxy point;
    point.m_buffer[0] = ToB2(center);
    // The pointer leads into this proxy's own buffer, and the copies made in Distance() keep using
    // it, so `point` must live until the query ends.
    point.m_vertices = point.m_buffer;
    point.m_count = 1;
    point.m_radius = 0;
    b2Transform identity;
    identity.SetIdentity();

    Collider* best = nullptr;
    float bestDistance = 0;
    Vec2 reach{radius, radius};
    ForEachCandidate(
        center - reach, center + reach, mask,
        [&](Collider& c, const b2Shape& shape, const b2Transform& xf) {
            float d = Distance(BareProxy(shape), xf, point, identity);
            if (d > radius) return;
            if (!best || d < bestDistance || (d == bestDistance && c.id_ < best->id_)) {
                best = &c;
                bestDistance = d;
            }
        });
    return best;
}

RaycastHit Physics::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
    auto hits = CastRay(origin, direction, distance, mask, false);
    return hits.empty() ? RaycastHit{} : hits.front();
}

std::vector<RaycastHit> Physics::RaycastAll(Vec2 origin, Vec2 direction, float distance,
                                            LayerMask mask) {
    return CastRay(origin, direction, distance, mask, true);
}

std::vector<RaycastHit> Physics::CastRay(Vec2 origin, Vec2 direction, float distance,
                                         LayerMask mask, bool all) {
    Vec2 dir = direction.Normalized();
    // Writing the test as !(distance >= 0) turns away NaN along with negative lengths.
    if (!Finite(origin) || !Finite(dir) || dir == Vec2{} || !(distance >= 0)) return {};
    distance = std::min(distance, kMaxCastDistance);
    Sync();

    Vec2 end = origin + dir * distance;
    b2RayCastInput input;
    input.p1 = ToB2(origin);
    input.p2 = ToB2(end);
    input.maxFraction = 1;
    std::vector<RaycastHit> hits;
    // The ray may run towards smaller coordinates, so the corners are sorted to give a valid box.
    Vec2 lower{std::min(origin.x, end.x), std::min(origin.y, end.y)};
    Vec2 upper{std::max(origin.x, end.x), std::max(origin.y, end.y)};
    ForEachCandidate(lower, upper, mask,
                     [&](Collider& c, const b2Shape& shape, const b2Transform& xf) {
                         // Box2D does not report a ray that starts inside a shape; it hits at 0.
                         if (shape.TestPoint(xf, input.p1)) {
                             // The point is the origin itself and the normal faces back along the
                             // ray, as there is no surface crossing to take them from.
                             hits.push_back({&c, origin, -dir, 0, 0});
                             return;
                         }
                         b2RayCastOutput output;
                         // The fraction is a share of the whole ray: 0.25 on a ray of length 8 is
                         // a hit at distance 2. A ray of length 0 can hit only what it starts in.
                         if (distance > 0 && shape.RayCast(&output, input, xf, 0))
                             hits.push_back({&c, origin + dir * (output.fraction * distance),
                                             ToVec2(output.normal), output.fraction * distance,
                                             output.fraction});
                     });
    SortHits(hits);
    // Even a single-hit cast gathers everything first, because candidates do not arrive in order
    // along the ray.
    if (!all && hits.size() > 1) hits.resize(1);
    return hits;
}

RaycastHit Physics::BoxCast(Vec2 origin, Vec2 size, float angle, Vec2 direction, float distance,
                            LayerMask mask) {
    auto hits = CastBox(origin, size, angle, direction, distance, mask, false);
    return hits.empty() ? RaycastHit{} : hits.front();
}

std::vector<RaycastHit> Physics::BoxCastAll(Vec2 origin, Vec2 size, float angle, Vec2 direction,
                                            float distance, LayerMask mask) {
    return CastBox(origin, size, angle, direction, distance, mask, true);
}

std::vector<RaycastHit> Physics::CastBox(Vec2 origin, Vec2 size, float angle, Vec2 direction,
                                         float distance, LayerMask mask, bool all) {
    Vec2 dir = direction.Normalized();
    if (!Finite(origin) || !Finite(size) || !Finite(dir) || !std::isfinite(angle) ||
        !(distance >= 0))
        return {};
    // Without a direction the cast becomes an overlap test at the start, where CastRay() would
    // return nothing.
    if (dir == Vec2{}) distance = 0;
    distance = std::min(distance, kMaxCastDistance);
    Sync();

    b2PolygonShape box;
    // SetAsBox takes half sizes, so a size of (2, 1) becomes (1, 0.5). Negative sizes count by
    // their magnitude, and the lower limit keeps a flat box from collapsing into an invalid
    // polygon.
    box.SetAsBox(std::max(std::fabs(size.x) * 0.5f, kMinHalfSize),
                 std::max(std::fabs(size.y) * 0.5f, kMinHalfSize));
    b2Transform start(ToB2(origin), b2Rot(angle * mathf::kDeg2Rad));
    b2Vec2 travel = ToB2(dir * distance);
    // The box does not turn as it moves, so its bounds at the start and at the end, combined,
    // cover the whole sweep: bounds of 0..1 in x with a travel of 5 give 0..6.
    b2AABB from, to;
    box.ComputeAABB(&from, start, 0);
    to.lowerBound = from.lowerBound + travel;
    to.upperBound = from.upperBound + travel;
    from.Combine(to);

    b2DistanceProxy cast = BareProxy(box);
    std::vector<RaycastHit> hits;
    ForEachCandidate(ToVec2(from.lowerBound), ToVec2(from.upperBound), mask,
                     [&](Collider& c, const b2Shape& shape, const b2Transform& xf) {
                         b2DistanceProxy target = BareProxy(shape);
                         b2Vec2 touch;
                         // Overlaps at the start are settled here, so the shape cast below is left
                         // with pairs that begin apart. The target is passed first because the
                         // touch point wanted is the one on the target.
                         if (Distance(target, xf, cast, start, &touch) <= kOverlapSlop) {
                             hits.push_back({&c, ToVec2(touch), -dir, 0, 0});
                             return;
                         }
                         if (distance <= 0) return;
                         b2ShapeCastInput input;
                         // The target is A and stays still; the cast box is B and carries the
                         // travel. Lambda is then the share of the travel done at contact: 0.3 of
                         // a distance of 10 is a hit at 3.
                         input.proxyA = target;
                         input.proxyB = cast;
                         input.transformA = xf;
                         input.transformB = start;
                         input.translationB = travel;
                         b2ShapeCastOutput output;
                         if (!b2ShapeCast(&output, &input)) return;
                         Vec2 normal = ToVec2(output.normal);
                         // Keeps the reported normal from pointing along the motion, in line with
                         // the -dir given for overlaps at the start.
                         if (Vec2::Dot(normal, dir) > 0) normal = -normal;
                         hits.push_back({&c, ToVec2(output.point), normal, output.lambda * distance,
                                         output.lambda});
                     });
    SortHits(hits);
    if (!all && hits.size() > 1) hits.resize(1);
    return hits;
}

}  // namespace engine
