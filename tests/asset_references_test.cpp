// Everything the data names exists and is drawn: every effect template the
// effect files, the fighters' effect lists and their blows name builds, and every
// picture it shows (its sprite, its frames, the frames its animation sets) is a
// sheet frame with a drawing in it, not a flat stand-in. The fighters' frames
// exist in their sheets and in the alternate palettes a mirror match wears.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/picture_library.hpp"
#include "game/fighter/hit_feel.hpp"
#include "game/fighter/timed_effect.hpp"

namespace {

using nlohmann::json;

// A drawn picture has see-through or half-covered pixels and more than a handful
// of colours; a placeholder shape is one colour over its whole rectangle.
::testing::AssertionResult IsDrawn(engine::World& world, const std::string& name) {
    const engine::Picture* picture = engine::PictureLibrary::Of(world).Find(name);
    // The picture, its sheet and the sheet's surface are each tested before the next is used,
    // because the scan below reads the pixels directly.
    if (!picture || !picture->sheet || !picture->sheet->Surface())
        return ::testing::AssertionFailure() << "'" << name << "' is no picture";
    SDL_Surface* sheet = picture->sheet->Surface();
    const engine::PictureRect& r = picture->rect;
    std::set<uint32_t> colours;
    // Counts distinct pixel values, and nine are enough to pass. The limit is tested between rows,
    // so a row that has been started is read to its end: a first row with 20 colours ends the scan
    // after that row. A picture that fails has been read whole, so the count in its message is
    // complete.
    for (int y = r.y; y < r.y + r.h && colours.size() <= 8; ++y) {
        // The pitch is in bytes and may include padding, so the row offset is added to a byte
        // pointer before the cast. Reading through uint32_t means that the sheet must have four
        // bytes per pixel.
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(sheet->pixels) + y * sheet->pitch);
        for (int x = r.x; x < r.x + r.w; ++x)
            colours.insert(row[x]);
    }
    if (colours.size() <= 8)
        return ::testing::AssertionFailure()
               << "'" << name << "' has only " << colours.size() << " colours";
    return ::testing::AssertionSuccess();
}

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are skipped. Callers that need at least one entry must check for that themselves.
std::vector<std::string> Strings(const json& doc, const char* key) {
    std::vector<std::string> out;
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array()) return out;
    for (const json& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// The pictures the clips of an animation file show.
std::vector<std::string> ClipFrames(const std::string& animPath) {
    std::vector<std::string> out;
    auto doc = engine::Resources::ReadJson(animPath);
    // The message is returned in place of a frame name. IsDrawn() then finds no picture called
    // that, and the failure it reports names the absent file.
    if (!doc) return {"(no animation file " + animPath + ")"};
    auto clips = doc->find("clips");
    if (clips == doc->end() || !clips->is_object()) return out;
    for (const auto& [clip, body] : clips->items()) {
        auto frames = body.find("frames");
        if (frames == body.end() || !frames->is_array()) continue;
        for (const json& frame : *frames) {
            // A frame is either a bare picture name or an object with a "sprite" key. Objects
            // without that key add nothing to the list. A picture used by several frames is listed
            // each time.
            if (frame.is_string()) out.push_back(frame.get<std::string>());
            if (frame.is_object() && frame.contains("sprite"))
                out.push_back(frame.value("sprite", std::string()));
        }
    }
    return out;
}

const char* const kEffectFiles[] = {"Effects/effects.json", "Effects/SwordMaster.json",
                                    "Effects/Shadow.json"};
// Each name is also the stem of three files: one under Characters/, one under anim/Characters/ and
// one under ui/hud/avatars/. A fighter added here needs all of them for the tests below to pass.
const char* const kCharacters[] = {"SwordMaster", "Shadow"};

TEST(AssetReferences, EveryEffectTemplateShowsDrawnPicturesOnly) {
    engine::World world;
    for (const char* file : kEffectFiles) {
        auto doc = engine::Resources::ReadJson(file);
        ASSERT_TRUE(doc && doc->is_object()) << file;
        for (const auto& [name, entry] : doc->items()) {
            SCOPED_TRACE(std::string(file) + ": " + name);
            engine::Object* effect = world.Instantiate("Effects/" + name);
            // An ASSERT leaves the whole test, not just this entry, which keeps the null pointer
            // from being used below. The EXPECT checks further down let the loop go on and report
            // every bad picture in one run.
            ASSERT_NE(effect, nullptr);
            std::vector<engine::SpriteRenderer*> sprites;
            effect->GetComponentsInChildren(sprites, true);
            ASSERT_FALSE(sprites.empty());
            for (const engine::SpriteRenderer* sprite : sprites)
                EXPECT_TRUE(IsDrawn(world, sprite->sprite)) << "placeholder shape";
            std::vector<game::EffectFrames*> steps;
            effect->GetComponentsInChildren(steps, true);
            for (const game::EffectFrames* frames : steps)
                for (const std::string& frame : frames->frames)
                    EXPECT_TRUE(IsDrawn(world, frame));
            // The clips are read from the animation file instead of being played, so frames that
            // would appear later are checked without advancing the world.
            if (entry.contains("anim")) {
                for (const std::string& frame : ClipFrames(entry.value("anim", std::string())))
                    EXPECT_TRUE(IsDrawn(world, frame));
            }
        }
    }
}

// Looks templates up without building them, so no world is needed. Whether their pictures are
// drawn is left to the test above.
TEST(AssetReferences, EveryEffectAFighterNamesIsATemplate) {
    for (const char* character : kCharacters) {
        SCOPED_TRACE(character);
        auto doc = engine::Resources::ReadJson(std::string("Characters/") + character + ".json");
        ASSERT_TRUE(doc && doc->is_object());
        std::vector<std::string> list = Strings(*doc, "Effects");
        std::set<std::string> names;
        for (const std::string& path : list) {
            EXPECT_TRUE(engine::Templates::Find(path)) << path;
            // Keeps the part after the last slash, so "Effects/Slash" is stored as "Slash".
            // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, which keeps the
            // whole string.
            names.insert(path.substr(path.find_last_of('/') + 1));
        }
        // The per-attack effects are played by name from that list.
        for (const std::string& name : Strings(doc->value("Config", json::object()), "Effects"))
            EXPECT_TRUE(names.count(name)) << "attack effect '" << name << "' is not in the list";
        // A character without a "HitFeel" section is read from an empty object, so the spark
        // checked is then the one HitFeel::Read() falls back to.
        game::HitFeel feel = game::HitFeel::Read(doc->value("HitFeel", json::object()));
        EXPECT_TRUE(engine::Templates::Find(feel.spark)) << feel.spark;
    }
}

TEST(AssetReferences, EveryFighterFrameIsDrawnInBothPalettes) {
    engine::World world;
    for (const char* character : kCharacters) {
        SCOPED_TRACE(character);
        std::vector<std::string> frames =
            ClipFrames(std::string("anim/Characters/") + character + ".json");
        // Without this check, a file with no clips would give the loop nothing to test and the
        // frames would pass unseen.
        ASSERT_FALSE(frames.empty());
        for (const std::string& frame : frames) {
            EXPECT_TRUE(IsDrawn(world, frame));
            // The alternate picture is looked up by a name derived from the ordinary one, so both
            // palettes must have an entry for every frame.
            EXPECT_TRUE(IsDrawn(world, engine::AlternatePaletteOf(frame)));
        }
        auto icon =
            engine::Resources::ReadJson(std::string("ui/hud/avatars/") + character + ".json");
        ASSERT_TRUE(icon && icon->is_object());
        // The avatar's picture comes from its own file and not from a clip, so it needs a separate
        // check in both palettes.
        std::string portrait = icon->value("Image", std::string());
        EXPECT_TRUE(IsDrawn(world, portrait));
        EXPECT_TRUE(IsDrawn(world, engine::AlternatePaletteOf(portrait)));
    }
}

}  // namespace
