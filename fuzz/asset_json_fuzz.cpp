// Data files below assets/ (or a mod's) read into the engine and the game: bad
// entries are logged and skipped, and what is kept is usable. The first byte
// picks the reader, the rest is the file:
//   '0' animation controller   '1' physics layers   '2' development ads
//   '3' character file tables  '4' computer opponent '5' stage   '6' arena markers
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/platform/dev_ads.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/config.hpp"
#include "game/match/arena.hpp"
#include "game/match/stage.hpp"

namespace {
using nlohmann::json;

// Traps instead of using assert, so a broken rule stops the process in builds with NDEBUG too, and
// the fuzzer records the input.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// True for an index into a list of count entries; −1 fails, and with an empty list so does
// everything.
bool Within(int index, size_t count) {
    return index >= 0 && static_cast<size_t>(index) < count;
}

// A transition's target counts within its own layer's states, while its conditions count within
// the parameters the whole controller shares.
void CheckTransitions(const engine::AnimatorController& c, const engine::AnimatorLayer& layer,
                      const std::vector<engine::AnimatorTransition>& transitions) {
    for (const auto& t : transitions) {
        Check(Within(t.to, layer.states.size()));
        for (const auto& condition : t.conditions)
            Check(Within(condition.parameter, c.parameters.size()));
    }
}

// What is kept must only point at what exists; then an animator plays it.
void Animation(engine::World& world, const json& doc) {
    auto controller = engine::AnimatorController::Parse(doc, "fuzz.json");
    // Refusing the whole document is a valid result, so there is nothing to check then.
    if (!controller) return;
    for (const auto& layer : controller->layers) {
        // This also demands that a kept layer has at least one state, as no index fits an empty
        // list.
        Check(Within(layer.defaultState, layer.states.size()));
        CheckTransitions(*controller, layer, layer.anyState);
        for (const auto& state : layer.states) {
            // −1 is the one value outside the clip list that a state may hold.
            Check(state.clip == -1 || Within(state.clip, controller->clips.size()));
            CheckTransitions(*controller, layer, state.transitions);
        }
    }
    auto& animator = world.CreateObject("animated")->AddComponent<engine::Animator>();
    animator.SetController(controller);
    // The rounds give integers −1, 0, 1, floats 0, 0.75, 1.5 and true only in the middle one. Each
    // parameter goes through all three setters whatever its type, so a mismatched type is tried
    // too. Ten frames of 1/20 second let transitions run for half a second per round.
    for (int round = 0; round < 3; ++round) {
        for (const auto& p : controller->parameters) {
            animator.SetInteger(p.name, round - 1);
            animator.SetFloat(p.name, round * 0.75f);
            animator.SetBool(p.name, round == 1);
        }
        for (int frame = 0; frame < 10; ++frame)
            world.Frame(1.f / 20);
    }
    for (const auto& layer : controller->layers)
        for (const auto& state : layer.states) {
            // Asks for each state by name, so states that no transition reached above are tried as
            // well.
            animator.Play(state.name, -1, 0.5f);
            world.Frame(1.f / 20);
        }
}

void Layers(const json& doc) {
    auto layers = engine::PhysicsLayers::Parse(doc);
    // Even a document with nothing usable must yield at least one layer.
    Check(layers.Count() >= 1 && layers.Count() <= engine::kMaxLayers);
    // Both loops run from −1 to Count(), one step past either end, so Contact must also answer
    // symmetrically for layers that do not exist.
    for (int a = -1; a <= layers.Count(); ++a) {
        // Names are unique (a repeated one is left unnamed) and contacts symmetric.
        if (a >= 0 && !layers.Name(a).empty()) Check(layers.Find(layers.Name(a)) == a);
        for (int b = -1; b <= layers.Count(); ++b)
            Check(layers.Contact(a, b) == layers.Contact(b, a));
    }
}

void Ads(const json& doc) {
    auto config = engine::DevAdsConfig::Parse(doc, "fuzz.json");
    Check(config.loadSeconds >= 0);
    for (const auto& p : config.placements) {
        // A skip point lies within the ad: with 5 seconds, skipAfter may be 0 to 5.
        Check(p.seconds >= 0 && p.skipAfter >= 0 && p.skipAfter <= p.seconds);
        // Only asks that the id is found, not that this very entry comes back, which leaves room
        // for repeated ids.
        Check(config.Find(p.id) != nullptr);
    }
}
}  // namespace

// Called by libFuzzer once per input. The world is built anew each time, so a crash can be
// repeated from its input alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initializer runs once per process; without it, the logged bad entries would flood
    // the output and slow the runs.
    static bool quiet = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    // With exceptions turned off, a syntax error gives a discarded value, which ends the run below
    // before a world is built.
    json doc = json::parse(data + 1, data + size, nullptr, false, /*ignore_comments=*/true);
    if (doc.is_discarded()) return 0;
    engine::World world;
    engine::Object& root = *world.CreateObject("root");
    // The remainder sends any byte to one of the seven readers; a byte of value 9 leaves 2 and
    // reads ads.
    switch (data[0] % 7) {
        case 0:
            Animation(world, doc);
            break;
        case 1:
            Layers(doc);
            break;
        case 2:
            Ads(doc);
            break;
        case 3: {
            // The tables may sit under "Config" or be the document itself. Testing contains first
            // keeps operator[] from adding an empty entry to doc.
            const json& tables = doc.is_object() && doc.contains("Config") ? doc["Config"] : doc;
            root.AddComponent<game::Config>().Load(tables, "fuzz.json");
            break;
        }
        case 4:
            (void)game::BrainTuning::Load(doc, "fuzz.json");
            break;
        case 5:
            game::BuildStage(root, doc, "fuzz.json");
            break;
        case 6:
            game::BuildArena(world, doc);
            (void)game::MeasureArena(world);
            break;
    }
    // One more frame lets whatever the reader built in the world run, so data that loads but
    // cannot be used shows up here.
    world.Frame(1.f / 60);
    return 0;
}
