// Stand-in arena until the stage data lands.
#include "game/match/arena.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"

namespace game {

namespace {

engine::Object* Marker(engine::World& w, const char* name, engine::Vec2 at,
                       engine::Transform* parent = nullptr) {
    engine::Object* o = w.CreateObject(name, parent);
    o->transform().SetPosition({at, 0});
    return o;
}

void Solid(engine::Object* o, const char* tagAndLayer, engine::Vec2 size) {
    o->tag = tagAndLayer;
    o->layer = engine::PhysicsLayers::NameToLayer(tagAndLayer);
    o->AddComponent<engine::BoxCollider>().size = size;
}

}  // namespace

void BuildArena(engine::World& w) {
    constexpr float kHalf = 9;
    Solid(Marker(w, "Ground", {0, -2.5f}), "Ground", {2 * kHalf + 6, 1});
    engine::Object* limits = w.CreateObject("Limit Map");
    Solid(Marker(w, "Left", {-kHalf - 1, 3}, &limits->transform()), "Limit", {1, 12});
    Solid(Marker(w, "Right", {kHalf + 1, 3}, &limits->transform()), "Limit", {1, 12});
    Marker(w, "Top", {0, 9}, &limits->transform());
    Marker(w, "Bottom", {0, -6}, &limits->transform());
    Marker(w, "Max Left X", {-kHalf - 0.5f, -2}, &limits->transform());
    Marker(w, "Max Right X", {kHalf + 0.5f, -2}, &limits->transform());
    const float xs[] = {-4, -6, 4, 6};
    for (int i = 0; i < 4; ++i)
        Marker(w, ("P" + std::to_string(i + 1)).c_str(), {xs[i], -0.7f});
}

}  // namespace game
