// The match scene's markers and the stages that move them: which points move
// which marker, the four stage templates against their data files, the floor
// and walls as a body meets them, and stage data that is wrong.
#include "game/match/stage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/picture_library.hpp"
#include "game/match/arena.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

// Collects this thread's warnings and errors while it lives.
struct LogLines {
    // The sink captures `this`, so a LogLines must stay where it was built until its destructor
    // takes the sink away; a copy would not receive the lines.
    LogLines() {
        engine::Log::SetThreadSink([this](engine::LogLevel level, std::string_view text) {
            if (level >= engine::LogLevel::Warning) lines.emplace_back(text);
        });
    }
    // Sets the sink to null instead of putting an earlier one back, so two collectors on one
    // thread must not overlap.
    ~LogLines() { engine::Log::SetThreadSink(nullptr); }
    // Matches a part of a line, so the tests can ask for a key or a name without fixing the
    // wording of the whole message.
    bool Mentions(std::string_view part) const {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::string All() const {
        std::string out;
        for (const std::string& line : lines)
            out += line + "\n";
        return out;
    }
    std::vector<std::string> lines;
};

// The markers a stage can move. Tests walk the whole list, so a marker that moves by mistake is
// caught as well as one that fails to move.
const char* const kMarkers[] = {arena::kLeft,     arena::kRight,     arena::kTop,   arena::kBottom,
                                arena::kMaxLeftX, arena::kMaxRightX, arena::kGround};

// A missing object is recorded as a failure and read as the origin, so the test goes on to its
// other checks instead of following a null pointer.
Vec3 At(const engine::World& world, const char* name) {
    Object* o = world.Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->transform().Position() : Vec3{};
}

// Positions are copied out, so the map keeps the old places after a stage has moved the markers.
std::map<std::string, Vec3> MarkerPlaces(const engine::World& world) {
    std::map<std::string, Vec3> places;
    for (const char* name : kMarkers)
        places[name] = At(world, name);
    return places;
}

void ExpectAt(const engine::World& world, const char* name, Vec3 expected) {
    Vec3 p = At(world, name);
    EXPECT_FLOAT_EQ(p.x, expected.x) << name;
    EXPECT_FLOAT_EQ(p.y, expected.y) << name;
    EXPECT_FLOAT_EQ(p.z, expected.z) << name;
}

// A stage added the way a template's builder adds it: points set before it wakes.
Stage& AddStage(engine::World& world, const std::function<void(Stage&)>& set) {
    world.BeginBatch();
    Stage& stage = world.CreateObject("Stage")->AddComponent<Stage>();
    set(stage);
    // The stage wakes here with its points already filled in; callers check the markers straight
    // after this returns, without running a frame.
    world.EndBatch();
    return stage;
}

// One point is set per case and all the markers are compared. A point counts as unset when both of
// its numbers are zero: {7, 0} and {0, 5} still move their markers, and the zero is then used as a
// real coordinate.
TEST(Stage, MovesExactlyTheMarkersWhosePointIsNotZero) {
    struct Case {
        // A pointer to member lets the table name the field that the case writes through
        // `s.*c.point`.
        Vec2 Stage::*point;
        const char* marker;
        Vec2 value;
    };
    const Case cases[] = {
        {&Stage::left, arena::kLeft, {-6.5f, -1}},
        {&Stage::right, arena::kRight, {7, 0}},  // x alone
        {&Stage::top, arena::kTop, {0, 5}},      // y alone
        {&Stage::bottom, arena::kBottom, {1, -7}},
        {&Stage::maxleft, arena::kMaxLeftX, {-7, 0}},
        {&Stage::maxright, arena::kMaxRightX, {0, -3}},
        {&Stage::ground, arena::kGround, {0, -3.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        // A fresh world for each case, so a marker moved by one case cannot affect the next.
        engine::World world;
        BuildArena(world);
        // Off the stage plane, so a moved marker shows that it lands on z = 0.
        for (const char* name : kMarkers) {
            Vec3 p = At(world, name);
            world.Find(name)->transform().SetPosition({p.x, p.y, 1});
        }
        // Taken after the shift to z = 1: an untouched marker must still be at 1, while the moved
        // one must be at 0.
        std::map<std::string, Vec3> before = MarkerPlaces(world);
        Stage& stage = AddStage(world, [&](Stage& s) { s.*c.point = c.value; });
        EXPECT_EQ(Stage::instance, &stage);
        for (const char* name : kMarkers)
            ExpectAt(world, name,
                     std::string_view(name) == c.marker ? Vec3{c.value, 0} : before[name]);
    }
}

// Just the ground marker exists here, while `left` and `maxright` have points but no marker to
// move. The stage has to log that, carry on to the ground and still become the instance.
TEST(Stage, MissingMarkersAreReportedAndTheRestStillMove) {
    engine::World world;
    world.CreateObject(arena::kGround)->AddComponent<engine::BoxCollider>();
    LogLines log;
    Stage& stage = AddStage(world, [](Stage& s) {
        s.left = {-5, 0};
        s.maxright = {5, 0};
        s.ground = {0, -4};
    });
    EXPECT_TRUE(log.Mentions(arena::kLimitMap)) << log.All();
    ExpectAt(world, arena::kGround, {0, -4, 0});
    EXPECT_EQ(Stage::instance, &stage);
    Object::Destroy(&stage.object());
    // A frame runs between the destroy and the check, which leaves room for a destroy that is
    // carried out at the end of the frame.
    world.Frames(1);
    EXPECT_EQ(Stage::instance, nullptr);
}

// A body on the fighters' layer, dropped at the middle, shoved into each wall.
TEST(Arena, FloorAndWallsStopABodyAtTheLinesTheMarkersGive) {
    engine::World world;
    BuildArena(world);
    std::optional<ArenaLines> lines = MeasureArena(world);
    ASSERT_TRUE(lines);
    // The body is dropped at x = 0, so the walls have to lie on either side of it.
    EXPECT_LT(lines->wallLeft, 0);
    EXPECT_GT(lines->wallRight, 0);
    EXPECT_EQ(world.Find(arena::kGround)->tag, "Ground");
    EXPECT_EQ(world.Find(arena::kLeft)->tag, "Limit");
    EXPECT_EQ(world.Find(arena::kRight)->layer, engine::PhysicsLayers::NameToLayer("Limit"));
    EXPECT_FLOAT_EQ(At(world, arena::kLeft).x, lines->wallLeft);
    EXPECT_FLOAT_EQ(At(world, arena::kRight).x, lines->wallRight);
    for (int i = 0; i < 4; ++i) {
        Vec3 p = At(world, arena::kSpawnPoints[i]);
        SCOPED_TRACE(arena::kSpawnPoints[i]);
        EXPECT_EQ(p.x < 0, i < 2);  // Green on the left, Red on the right
        EXPECT_GT(p.x, lines->wallLeft);
        EXPECT_LT(p.x, lines->wallRight);
        EXPECT_GT(p.y, lines->groundY);
    }

    Object* o = world.CreateObject("Body");
    o->layer = engine::PhysicsLayers::NameToLayer("Player");
    // The centre starts two units above the ground line, so the lower face of the 1 x 1 box has
    // 1.5 units to fall.
    o->transform().SetPosition({0, lines->groundY + 2, 0});
    o->AddComponent<engine::BoxCollider>();  // 1 x 1
    auto& body = o->AddComponent<engine::Rigidbody>();
    // An upright box has its faces exactly half a unit from its centre, which the 0.5 in the
    // checks below relies on; a tilted one would reach further.
    body.constraints = engine::Constraints::FreezeRotation;
    world.Frames(120);
    EXPECT_NEAR(o->transform().Position().y - 0.5f, lines->groundY, 0.05f);
    // The velocity is given once, not every frame, and has to carry the body from the middle to
    // the left wall.
    body.SetVelocity({-30, 0});
    world.Frames(60);
    EXPECT_NEAR(o->transform().Position().x - 0.5f, lines->wallLeft, 0.05f);
    body.SetVelocity({30, 0});
    // From the left wall the body has the full width to cross instead of half of it, hence 90
    // frames against 60.
    world.Frames(90);
    EXPECT_NEAR(o->transform().Position().x + 0.5f, lines->wallRight, 0.05f);
}

// Carries nothing but the parameter, the name of a stage.
class StageTemplate : public testing::TestWithParam<const char*> {};

// Expected places are read from the stage's own data file, so moving a marker in the data needs no
// change here.
TEST_P(StageTemplate, PutsTheMarkersWhereItsFileSaysAndDrawsOnlyKnownPictures) {
    const std::string name = GetParam();
    std::optional<Maps> map = StageFromName(name);
    ASSERT_TRUE(map);
    std::optional<json> doc = engine::Resources::ReadJson("Stages/" + name + ".json");
    ASSERT_TRUE(doc && doc->contains("Stage"));
    // `points` is const, and operator[] on a const json needs the key to exist, so a stage file
    // must hold `useShadow` and all the points listed below.
    const json& points = (*doc)["Stage"];

    engine::World world;
    BuildArena(world);
    // Has to be taken between building the arena and adding the stage: these are the places
    // expected for points left at zero.
    std::map<std::string, Vec3> before = MarkerPlaces(world);
    LogLines log;
    Object* root = world.Instantiate(StageTemplatePath(*map));
    ASSERT_NE(root, nullptr);
    Stage* stage = root->GetComponent<Stage>();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(Stage::instance, stage);
    EXPECT_EQ(stage->useShadow, points["useShadow"].get<bool>());

    const std::pair<const char*, const char*> keys[] = {
        {"left", arena::kLeft},     {"right", arena::kRight},      {"top", arena::kTop},
        {"bottom", arena::kBottom}, {"maxleft", arena::kMaxLeftX}, {"maxright", arena::kMaxRightX},
        {"ground", arena::kGround}};
    // [0, 0] in the file means that the marker stays where the arena put it; otherwise both
    // numbers are used and z becomes 0.
    for (auto [key, marker] : keys) {
        Vec2 p{points[key][0].get<float>(), points[key][1].get<float>()};
        ExpectAt(world, marker, p.x != 0 || p.y != 0 ? Vec3{p, 0} : before[marker]);
    }
    // Fighters stop where the camera's marks say they do.
    std::optional<ArenaLines> lines = MeasureArena(world);
    // Measured again after the stage has moved the markers, so the walls must have followed them.
    ASSERT_TRUE(lines);
    EXPECT_FLOAT_EQ(At(world, arena::kLeft).x, lines->wallLeft);
    EXPECT_FLOAT_EQ(At(world, arena::kRight).x, lines->wallRight);

    std::vector<engine::SpriteRenderer*> sprites;
    root->GetComponentsInChildren(sprites);
    // Without a minimum, a stage that lost its pictures would pass, since the loop below would
    // have nothing to check.
    EXPECT_GT(sprites.size(), 10u);
    auto& pictures = engine::PictureLibrary::Of(world);
    for (engine::SpriteRenderer* sprite : sprites)
        EXPECT_TRUE(pictures.Exists(sprite->sprite)) << sprite->sprite;
    // The log was opened before the template was instantiated, so a warning from building the
    // stage fails the test too.
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

// Each name is used both for StageFromName and as the name of the file under Stages/, so it has to
// fit both.
INSTANTIATE_TEST_SUITE_P(AllStages, StageTemplate,
                         testing::Values("DestroyedCity", "Storehouse", "CityOnFire",
                                         "TrainingRoom"));

TEST(StageData, BadOrMissingMembersAreLoggedAndKeepTheirDefaults) {
    // `maxright` and `ground` are left out on purpose, as a missing point must be logged like a
    // bad one. The first four backdrop entries each break one rule: not an object, a sprite that
    // is no string, a size that is no pair, a negative height.
    const json doc = json::parse(R"({
      "Stage": {"left": "far", "right": [1], "top": [1, "x"], "bottom": [1e9, 0],
                "maxleft": [2, 3], "useShadow": 3},
      "backdrop": [
        5,
        {"sprite": 7, "position": [0, 0], "size": [1, 1]},
        {"sprite": "StageCommon/White", "position": [0, 0, 1], "size": "big"},
        {"sprite": "StageCommon/White", "position": [0, 0], "size": [1, -1]},
        {"name": "Ground", "sprite": "StageCommon/White", "position": [1, 2, 3], "size": [1, 1],
         "color": "red", "order": 1.5,
         "repeat": [{"count": 100000, "step": [1, 0, 0]}, {"count": 3, "step": [0, 1, 0]}]}
      ]})");
    engine::World world;
    BuildArena(world);
    std::map<std::string, Vec3> before = MarkerPlaces(world);
    LogLines log;
    world.BeginBatch();
    Object* root = world.CreateObject("Stage");
    BuildStage(*root, doc, "test stage");
    world.EndBatch();

    Stage& stage = *root->GetComponent<Stage>();
    // The value-initialised default is zero, which also means "leave the marker alone", so a bad
    // point cannot shift anything.
    for (Vec2 p : {stage.left, stage.right, stage.top, stage.bottom, stage.maxright, stage.ground})
        EXPECT_TRUE(p.x == 0 && p.y == 0);
    EXPECT_FLOAT_EQ(stage.maxleft.x, 2);  // the one good point is still read
    EXPECT_FALSE(stage.useShadow);
    for (const char* name : kMarkers)
        if (std::string_view(name) != arena::kMaxLeftX) ExpectAt(world, name, before[name]);
    // "#0" is the backdrop entry that is a bare 5, "100000" the refused repeat count, and "scene
    // marker" the complaint about a piece called "Ground".
    for (const char* part :
         {"'left'", "'right'", "'top'", "'bottom'", "'maxright'", "'ground'", "'useShadow'", "#0",
          "'sprite'", "'size'", "'color'", "'order'", "100000", "scene marker"})
        EXPECT_TRUE(log.Mentions(part)) << part << "\n" << log.All();

    // Only the last entry survives, its impossible repeat dropped, renamed off the marker's name.
    std::vector<engine::SpriteRenderer*> pieces;
    root->GetComponentsInChildren(pieces);
    // With the first repeat dropped, the second gives three pieces from [1, 2, 3] in steps of [0,
    // 1, 0]: y is 2, 3 and 4, and z stays 3.
    ASSERT_EQ(pieces.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // A piece that kept the name "Ground" could be found by name in place of the marker.
        EXPECT_EQ(pieces[i]->object().name, "Backdrop");
        // The bad "red" and 1.5 fall back to white and 0 without costing the entry its place.
        EXPECT_EQ(pieces[i]->color, engine::Color::White());
        EXPECT_EQ(pieces[i]->sortingOrder, 0);
        Vec3 p = pieces[i]->transform().Position();
        EXPECT_FLOAT_EQ(p.y, 2.f + i);
        EXPECT_FLOAT_EQ(p.z, 3);
    }
}

// An array at the top level still yields a Stage component that becomes the instance; with all its
// points at zero it leaves the markers alone.
TEST(StageData, ADocumentThatIsNoObjectGivesAStageThatMovesNothing) {
    engine::World world;
    BuildArena(world);
    std::map<std::string, Vec3> before = MarkerPlaces(world);
    LogLines log;
    world.BeginBatch();
    Object* root = world.CreateObject("Stage");
    BuildStage(*root, json::array({1, 2}), "test stage");
    world.EndBatch();
    ASSERT_NE(root->GetComponent<Stage>(), nullptr);
    EXPECT_EQ(Stage::instance, root->GetComponent<Stage>());
    for (const char* name : kMarkers)
        ExpectAt(world, name, before[name]);
    EXPECT_TRUE(log.Mentions("not an object")) << log.All();
}

}  // namespace
}  // namespace game
