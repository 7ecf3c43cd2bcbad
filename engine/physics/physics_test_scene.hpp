#pragma once
// A small stage for physics tests: boxes on named layers, a notice recorder, and
// the clock driven one physics step per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/physics/physics.hpp"

namespace engine::test {

// Records the trigger and collision notices its object receives, as "enter B".
class NoticeLog : public Component {
public:
    std::vector<std::string> notices;
    std::vector<Collision> collisions;

    void OnTriggerEnter(Collider& other) override { Add("enter", other); }
    void OnTriggerStay(Collider& other) override { Add("stay", other); }
    void OnTriggerExit(Collider& other) override { Add("exit", other); }
    void OnCollisionEnter(const Collision& c) override {
        Add("collision", *c.collider);
        collisions.push_back(c);
    }
    int Count(const std::string& notice) const {
        return static_cast<int>(std::count(notices.begin(), notices.end(), notice));
    }

private:
    void Add(const char* kind, Collider& other) {
        notices.push_back(std::string(kind) + " " + other.object().name);
    }
};

class PhysicsScene : public testing::Test {
protected:
    World world;
    Physics& physics = world.Get<Physics>();

    static int Layer(const char* name) {
        int layer = PhysicsLayers::NameToLayer(name);
        EXPECT_GE(layer, 0) << name;
        return layer;
    }
    BoxCollider& Box(const std::string& name, Vec2 at, Vec2 size, const char* layer,
                     bool trigger = false) {
        Object* o = world.CreateObject(name);
        o->layer = Layer(layer);
        o->transform().SetPosition(at);
        auto& box = o->AddComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        return box;
    }
    // A dynamic body with one box; gravity off unless asked for.
    Rigidbody& Body(const std::string& name, Vec2 at, Vec2 size, const char* layer,
                    bool trigger = false, float gravityScale = 0) {
        Object* o = world.CreateObject(name);
        o->layer = Layer(layer);
        o->transform().SetPosition(at);
        auto& rb = o->AddComponent<Rigidbody>();
        rb.gravityScale = gravityScale;
        auto& box = o->AddComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        return rb;
    }
    void Steps(int n) { world.Frames(n, World::kFixedStep); }
};

}  // namespace engine::test
