/*
 * Checks which trigger and collision notices objects receive, in what order and how often. Each
 * test attaches a NoticeLog to the listening objects, runs fixed steps and compares the recorded
 * strings. A new overlap gives "enter" and "stay" in the same step, then one "stay" for each
 * further step, and a single "exit" once it ends, whatever ended it. Solid pairs get one collision
 * notice instead. Layers decide which pairs meet at all, so the layer names in the scenes matter
 * as much as the positions.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics_test_scene.hpp"

namespace engine::test {
namespace {

using TriggerNotices = PhysicsScene;

TEST_F(TriggerNotices, AreaEnabledOverAnOverlapReportsOnTheNextStepAndEveryStepAfter) {
    Body("Fighter", {0, 0}, {1, 2}, "Enemy");
    BoxCollider& area = Box("Area", {0.3f, 0}, {1, 1}, "Default", true);
    auto& areaLog = area.object().AddComponent<NoticeLog>();
    // Switched off before the first step, so the overlap is already there when the area comes on:
    // it spans x -0.2 to 0.8, the fighter -0.5 to 0.5.
    area.SetEnabled(false);
    Steps(3);
    EXPECT_TRUE(areaLog.notices.empty());

    area.SetEnabled(true);
    Steps(1);
    EXPECT_EQ(areaLog.notices, (std::vector<std::string>{"enter Fighter", "stay Fighter"}));

    // A listener armed later, while the overlap goes on, hears the next stay.
    auto& late = area.object().AddComponent<NoticeLog>();
    Steps(2);
    EXPECT_EQ(late.notices, (std::vector<std::string>{"stay Fighter", "stay Fighter"}));
    EXPECT_EQ(areaLog.Count("enter Fighter"), 1);
    // One stay from the step that also brought the enter, and two from the steps after it.
    EXPECT_EQ(areaLog.Count("stay Fighter"), 3);
}

TEST_F(TriggerNotices, BothSidesHearTheOverlap) {
    Rigidbody& fighter = Body("Fighter", {0, 0}, {1, 2}, "Player");
    auto& fighterLog = fighter.object().AddComponent<NoticeLog>();
    // The shot spans x 0.35 to 0.65 and so reaches over the fighter's edge at 0.5. Only the shot
    // is a trigger, yet the solid fighter is told as well.
    auto& shotLog =
        Body("Shot", {0.5f, 0}, {0.3f, 0.3f}, "Bullet", true).object().AddComponent<NoticeLog>();
    Steps(1);
    EXPECT_EQ(fighterLog.notices, (std::vector<std::string>{"enter Shot", "stay Shot"}));
    EXPECT_EQ(shotLog.notices, (std::vector<std::string>{"enter Fighter", "stay Fighter"}));
}

// One way to end an overlap. The function gets only the fighter's object, so each case must act
// through that object or its components.
struct Ending {
    const char* name;
    void (*end)(Object& fighter);
    bool fighterHearsExit;  // the leaving side still listens
};

class TriggerExits : public PhysicsScene, public testing::WithParamInterface<Ending> {};

TEST_P(TriggerExits, EndingTheOverlapReportsOneExit) {
    Rigidbody& fighter = Body("Fighter", {0, 0}, {1, 2}, "Player");
    auto& fighterLog = fighter.object().AddComponent<NoticeLog>();
    BoxCollider& area = Box("Area", {0, 0}, {1, 1}, "Bullet", true);
    auto& areaLog = area.object().AddComponent<NoticeLog>();
    Steps(2);
    ASSERT_EQ(areaLog.Count("stay Fighter"), 2);

    // The three steps that follow leave room for a repeated exit or a late stay to show up.
    GetParam().end(fighter.object());
    Steps(3);
    EXPECT_EQ(areaLog.Count("exit Fighter"), 1);
    EXPECT_EQ(areaLog.Count("enter Fighter"), 1);
    EXPECT_EQ(areaLog.notices.back(), "exit Fighter") << "no stay after the exit";
    // The fighter's log may be read only in these cases: its object is still there and active,
    // while a destroyed one takes its log with it.
    if (GetParam().fighterHearsExit) {
        EXPECT_EQ(fighterLog.notices.back(), "exit Area");
    }
}

// The cases reach the overlap by different routes: the whole object, one component, the transform
// or the layer field. Each has to give the area the same single exit.
INSTANTIATE_TEST_SUITE_P(
    Endings, TriggerExits,
    testing::Values(Ending{"Destroyed", [](Object& o) { Object::Destroy(&o); }, false},
                    Ending{"Deactivated", [](Object& o) { o.SetActive(false); }, false},
                    Ending{"ColliderDisabled",
                           [](Object& o) { o.GetComponent<BoxCollider>()->SetEnabled(false); },
                           true},
                    Ending{"BodyDisabled",
                           [](Object& o) { o.GetComponent<Rigidbody>()->SetEnabled(false); }, true},
                    Ending{"MovedAway",
                           [](Object& o) {
                               o.transform().SetPosition({10, 0});
                           },
                           true},
                    // Bone does not meet Bullet: the filter follows the field at once.
                    Ending{"LayerChanged",
                           [](Object& o) { o.layer = PhysicsLayers::NameToLayer("Bone"); }, true}),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

// Switches the other object off from inside its enter notice.
class SwitchOffOnEnter : public NoticeLog {
public:
    void OnTriggerEnter(Collider& other) override {
        // Recorded first, so that the enter stands in the log ahead of anything that switching off
        // the other object sets going.
        NoticeLog::OnTriggerEnter(other);
        other.object().SetActive(false);
    }
};

TEST_F(TriggerNotices, HandlerEndingTheOverlapGetsItsExitAndNoStaleStay) {
    BoxCollider& area = Box("Area", {0, 0}, {1, 1}, "Default", true);
    auto& log = area.object().AddComponent<SwitchOffOnEnter>();
    Body("A", {0, 0}, {0.5f, 0.5f}, "Enemy");
    // Overlaps the area in the same step as A, so the handler changes the scene while another pair
    // is still to be reported.
    Body("B", {0.2f, 0}, {0.5f, 0.5f}, "Enemy");
    Steps(3);
    // Each exit comes right after its own enter, before the next object's turn, and the stay that
    // normally follows an enter in the same step is left out.
    EXPECT_EQ(log.notices, (std::vector<std::string>{"enter A", "exit A", "enter B", "exit B"}));
}

TEST_F(TriggerNotices, ChildAreaRidesOnItsParentsBodyAndMirrorsWithIt) {
    Rigidbody& fighter = Body("Fighter", {0, 0}, {1, 2}, "Player");
    Object* child = world.CreateObject("Triggers", &fighter.transform());
    // Puts the area at x 1 to 2, on the far side from the enemy, which spans -2 to -1.
    child->transform().SetLocalPosition({1.5f, 0});
    auto& area = child->AddComponent<BoxCollider>();
    area.size = {1, 1};
    area.isTrigger = true;
    auto& log = child->AddComponent<NoticeLog>();
    Body("Enemy", {-1.5f, 0}, {1, 2}, "Enemy");

    // The child has no Rigidbody of its own, so its collider belongs to the parent's, and this
    // already holds before the first step.
    EXPECT_EQ(area.AttachedRigidbody(), &fighter);
    Steps(1);
    EXPECT_TRUE(log.notices.empty()) << "its own body never touches it";

    // Mirroring the parent takes the child's offset from 1.5 to -1.5, right onto the enemy,
    // without the child itself being touched.
    fighter.transform().SetLocalScale({-1, 1, 1});  // turned to face left
    Steps(1);
    EXPECT_EQ(log.notices, (std::vector<std::string>{"enter Enemy", "stay Enemy"}));
}

TEST_F(TriggerNotices, ShotsSenseTheFloorEachOtherAndLiveFightersOnly) {
    Box("Ground", {0, -0.5f}, {40, 1}, "Ground");
    Box("Limit", {8, 5}, {1, 10}, "Limit");
    Body("Alive", {-8, 3}, {1, 2}, "Player");
    Body("Dead", {-8, 7}, {1, 2}, "Bone");
    // Makes a trigger shot without gravity that flies straight, and returns its log. In 40 steps a
    // shot at speed 10 covers 8 units, enough to pass completely through its target.
    auto shot = [&](const char* name, Vec2 at, Vec2 velocity) -> NoticeLog& {
        Rigidbody& rb = Body(name, at, {0.3f, 0.3f}, "Bullet", true);
        // Box2D by itself makes contacts only where at least one body is dynamic, so a kinematic
        // shot over a static floor is a case of its own.
        rb.bodyType = BodyType::Kinematic;  // meets the static floor all the same
        rb.SetVelocity(velocity);
        return rb.object().AddComponent<NoticeLog>();
    };
    NoticeLog& falling = shot("Falling", {0, 2}, {0, -10});
    // Left and Right close in by 0.4 a step, while two shots 0.3 wide overlap along 0.6 of their
    // path, so the meeting cannot fall between two steps.
    NoticeLog& left = shot("Left", {-2, 5}, {10, 0});
    NoticeLog& right = shot("Right", {2, 5}, {-10, 0});
    NoticeLog& throughWall = shot("ThroughWall", {6, 3}, {10, 0});
    NoticeLog& atAlive = shot("AtAlive", {-5, 3}, {-10, 0});
    NoticeLog& atDead = shot("AtDead", {-5, 7}, {-10, 0});
    Steps(40);

    EXPECT_EQ(falling.Count("enter Ground"), 1);
    EXPECT_EQ(left.Count("enter Right"), 1);
    EXPECT_EQ(right.Count("enter Left"), 1);
    EXPECT_EQ(left.Count("exit Right"), 1) << "they flew through each other";
    // It crosses the box at x 7.5 to 8.5 on its way from 6 to 14, but Bullet and Limit do not
    // meet.
    EXPECT_TRUE(throughWall.notices.empty());
    EXPECT_EQ(atAlive.Count("enter Alive"), 1);
    EXPECT_TRUE(atDead.notices.empty());
}

TEST_F(TriggerNotices, SolidBodiesMeetOnceWithNormalsFacingTheReceiver) {
    BoxCollider& ground = Box("Ground", {0, -0.5f}, {10, 1}, "Ground");
    auto& groundLog = ground.object().AddComponent<NoticeLog>();
    Rigidbody& crate = Body("Crate", {0, 2}, {1, 1}, "Default", false, 1);
    auto& crateLog = crate.object().AddComponent<NoticeLog>();
    Steps(100);

    // The whole list is compared: resting on the ground for the remaining steps adds no second
    // notice, and a solid pair gets no enter or stay.
    ASSERT_EQ(crateLog.notices, (std::vector<std::string>{"collision Ground"}));
    ASSERT_EQ(groundLog.notices, (std::vector<std::string>{"collision Crate"}));
    const Collision& onCrate = crateLog.collisions[0];
    EXPECT_EQ(onCrate.ownCollider->object().name, "Crate");
    // This is the other side's body, and the ground has only a collider.
    EXPECT_EQ(onCrate.rigidbody, nullptr);
    EXPECT_NEAR(onCrate.normal.y, 1, 1e-4);
    // The velocity is the other side's minus the receiver's own: 0 minus a downward speed is
    // positive for the crate, and the ground sees the opposite sign.
    EXPECT_GT(onCrate.relativeVelocity.y, 3) << "the ground rushes up at the falling crate";
    EXPECT_GE(onCrate.pointCount, 1);
    const Collision& onGround = groundLog.collisions[0];
    EXPECT_EQ(onGround.rigidbody, &crate);
    // The same contact seen from below: the normal points from the other collider towards the
    // receiver, so it is flipped for the ground.
    EXPECT_NEAR(onGround.normal.y, -1, 1e-4);
    EXPECT_LT(onGround.relativeVelocity.y, -3);
}

}  // namespace
}  // namespace engine::test
