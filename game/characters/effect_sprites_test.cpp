// The pictures of the effects: every picture an effect template, a stone of the
// rubble or a fighter's flash and dust names is a frame of a sheet, so none of
// them draws as a placeholder box in a match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/picture_library.hpp"
#include "game/characters/rubble.hpp"

namespace game {
namespace {

// The pictures an object and its children show or may show.
std::vector<std::string> SpritesOf(const engine::Object& object) {
    std::vector<std::string> out;
    std::vector<engine::SpriteRenderer*> sprites;
    object.GetComponentsInChildren(sprites, true);
    for (const engine::SpriteRenderer* sprite : sprites)
        if (!sprite->sprite.empty()) out.push_back(sprite->sprite);
    std::vector<Rubble*> stones;
    object.GetComponentsInChildren(stones, true);
    for (const Rubble* stone : stones)
        out.insert(out.end(), stone->Rubbles.begin(), stone->Rubbles.end());
    return out;
}

void ExpectPicturesExist(engine::World& world, const std::string& path) {
    engine::Object* root = world.Instantiate(path);
    ASSERT_NE(root, nullptr) << path;
    for (const std::string& name : SpritesOf(*root))
        EXPECT_NE(engine::PictureLibrary::Of(world).Find(name), nullptr)
            << path << " shows '" << name << "'";
}

TEST(EffectSprites, EveryPictureAnEffectTemplateNamesIsASheetFrame) {
    engine::World world;
    for (const char* file :
         {"Effects/effects.json", "Effects/SwordMaster.json", "Effects/Shadow.json"}) {
        auto doc = engine::Resources::ReadJson(file);
        ASSERT_TRUE(doc && doc->is_object()) << file;
        for (const auto& [name, entry] : doc->items()) {
            SCOPED_TRACE(std::string(file) + ": " + name);
            ExpectPicturesExist(world, "Effects/" + name);
        }
    }
}

TEST(EffectSprites, TheFightersFlashAndDustAreSheetFrames) {
    engine::World world;
    for (const char* fighter : {"Characters/SwordMaster", "Characters/Shadow"}) {
        engine::Object* root = world.Instantiate(fighter);
        ASSERT_NE(root, nullptr) << fighter;
        for (const char* child : {"Xet", "Flash/Dust 1"}) {
            engine::Transform* t = root->transform().Find(child);
            ASSERT_NE(t, nullptr) << fighter << " has no " << child;
            auto* sprite = t->object().GetComponent<engine::SpriteRenderer>();
            ASSERT_NE(sprite, nullptr);
            EXPECT_NE(engine::PictureLibrary::Of(world).Find(sprite->sprite), nullptr)
                << fighter << "/" << child << " shows '" << sprite->sprite << "'";
        }
    }
}

// The round's intro flash covers the fighter: drawn as an opaque frame it would
// hide it as a box. It is a burst of light, bright in the middle, clear at the rim.
TEST(EffectSprites, TheIntroFlashIsLightInTheMiddleAndClearAtTheEdges) {
    engine::World world;
    const engine::Picture* flash = engine::PictureLibrary::Of(world).Find("Effects/Xet");
    ASSERT_NE(flash, nullptr);
    EXPECT_GT(flash->AlphaAt({0.5f, 0.5f}), 0.8f);
    for (engine::Vec2 edge : {engine::Vec2{0.02f, 0.02f}, engine::Vec2{0.98f, 0.5f},
                              engine::Vec2{0.5f, 0.98f}, engine::Vec2{0.98f, 0.98f}})
        EXPECT_LT(flash->AlphaAt(edge), 0.05f) << edge.x << ", " << edge.y;
}

}  // namespace
}  // namespace game
