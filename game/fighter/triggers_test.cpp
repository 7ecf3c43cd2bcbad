// A fighter's trigger areas: tag and layer filters, the stay-check mode that
// reports once per arming (also a collider already inside), exits, and what a
// cleared area still matches.
#include "game/fighter/triggers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/physics_test_scene.hpp"

namespace game {
namespace {

class TriggerArea : public engine::test::PhysicsScene {
protected:
    TriggerArea() {
        engine::Rigidbody& body = Body("Area", {0, 0}, {1, 1}, "Default", true);
        area = &body.object().AddComponent<Triggers>();
        other = &Box("Other", {5, 0}, {0.5f, 0.5f}, "Enemy").object();
        other->tag = "Enemy";
    }
    // The world ends after this fixture and reports the last exits: nobody listens then.
    ~TriggerArea() override { area->ClearTrigger(); }
    std::function<void(bool)> Record() {
        return [this](bool entered) {
            reports.push_back(entered);
            reported = area->obj.Get();
        };
    }
    void MoveOther(engine::Vec2 at) { other->transform().SetPosition({at, 0}); }

    Triggers* area = nullptr;
    engine::Object* other = nullptr;
    std::vector<bool> reports;
    engine::Object* reported = nullptr;
};

TEST_F(TriggerArea, EnterAndExitOfAMatchingColliderReportTrueThenFalse) {
    area->SetTrigger("Enemy", -1, Record(), false);
    MoveOther({0.5f, 0});
    Steps(3);
    EXPECT_EQ(reports, (std::vector<bool>{true}));
    EXPECT_EQ(reported, other);
    MoveOther({5, 0});
    Steps(2);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(TriggerArea, StayCheckReportsOnceForAColliderAlreadyInsideThenOnceAgainWhenRearmed) {
    MoveOther({0.3f, 0});
    Steps(3);  // inside before the area is armed
    area->SetTrigger("Enemy", -1, Record(), true);
    Steps(1);
    EXPECT_EQ(reports, (std::vector<bool>{true}));
    EXPECT_EQ(reported, other);
    EXPECT_FALSE(area->CheckCache);
    Steps(10);
    EXPECT_EQ(reports.size(), 1u);

    area->SetTrigger("Enemy", -1, Record(), true);
    Steps(1);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(TriggerArea, AnExitReportsFalseAlsoInStayCheckMode) {
    area->SetTrigger("Enemy", -1, Record(), true);
    MoveOther({0.3f, 0});
    Steps(2);
    area->CheckCache = true;  // armed again while inside: no new enter notice comes
    MoveOther({5, 0});
    Steps(2);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(TriggerArea, FiltersMatchByTagOrByLayerAndNothingWithoutACallback) {
    struct Case {
        const char* what;
        std::string tag;
        int layer;
        bool armed;
        bool reports;
    };
    int enemy = engine::PhysicsLayers::NameToLayer("Enemy");
    int none = engine::PhysicsLayers::NameToLayer("None");
    const Case cases[] = {
        {"tag", "Enemy", -1, true, true},
        {"layer", "", enemy, true, true},
        {"other tag, other layer", "Player", none, true, false},
        {"no filter", "", -1, true, false},
        {"no callback", "Enemy", enemy, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveOther({5, 0});
        Steps(2);
        reports.clear();
        area->SetTrigger(c.tag, c.layer, c.armed ? Record() : nullptr, false);
        MoveOther({0.3f, 0});
        Steps(2);
        EXPECT_EQ(!reports.empty(), c.reports);
    }
}

// The head area keeps its layer when cleared, the attack area (armed by tag) is silent.
TEST_F(TriggerArea, AClearedAreaStillMatchesByItsLayerOnceItHasACallbackAgain) {
    other->layer = engine::PhysicsLayers::NameToLayer("None");
    other->tag = "Untagged";
    struct Case {
        const char* what;
        int layer;
        bool reports;
    };
    const Case cases[] = {{"head area", engine::PhysicsLayers::NameToLayer("None"), true},
                          {"attack area", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveOther({5, 0});
        Steps(2);
        reports.clear();
        area->SetTrigger("Enemy", c.layer, Record(), false);
        area->ClearTrigger();
        EXPECT_TRUE(area->TAG.empty());
        EXPECT_EQ(area->Layer, c.layer);
        area->CallBack = Record();
        MoveOther({0.3f, 0});
        Steps(2);
        EXPECT_EQ(!reports.empty(), c.reports);
    }
}

}  // namespace
}  // namespace game
