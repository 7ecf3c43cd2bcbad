// The fighters' drawn frames against their animation sets and templates: every
// sprite a clip shows is a frame of the character's own sheet with the shape of
// the sprite box, and the standing frames put the feet on the body box's bottom.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/world.hpp"
#include "engine/render/picture_library.hpp"
#include "game/fighter/config.hpp"

namespace game {
namespace {

class FighterSprites : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        root_ = world_.Instantiate(std::string("Characters/") + GetParam());
        ASSERT_NE(root_, nullptr);
        engine::Transform* sprites = root_->transform().Find("Sprites");
        ASSERT_NE(sprites, nullptr);
        renderer_ = sprites->object().GetComponent<engine::SpriteRenderer>();
        ASSERT_NE(renderer_, nullptr);
        auto* config = root_->GetComponent<Config>();
        ASSERT_NE(config, nullptr);
        ASSERT_FALSE(config->Levels.empty());
        for (const std::string& path :
             std::set<std::string>(config->Levels.begin(), config->Levels.end())) {
            auto controller = engine::AnimatorController::Load(path);
            ASSERT_NE(controller, nullptr) << path;
            controllers_.push_back(controller);
        }
    }

    const engine::AnimationClip* Clip(const std::string& name) const {
        for (const engine::AnimationClip& clip : controllers_.front()->clips)
            if (clip.name == name) return &clip;
        return nullptr;
    }

    engine::World world_;
    engine::Object* root_ = nullptr;
    engine::SpriteRenderer* renderer_ = nullptr;
    std::vector<std::shared_ptr<const engine::AnimatorController>> controllers_;
};

// A renamed clip frame or a sheet generated from an older clip list shows a
// placeholder box in the match; a frame of the wrong shape shows a stretched fighter.
TEST_P(FighterSprites, EveryClipFrameIsAFrameOfTheCharactersSheetShapedLikeTheSpriteBox) {
    engine::PictureLibrary& pictures = engine::PictureLibrary::Of(world_);
    float boxAspect = renderer_->size.x / renderer_->size.y;
    size_t checked = 0;
    for (const auto& controller : controllers_)
        for (const engine::AnimationClip& clip : controller->clips)
            for (const engine::SpriteKey& key : clip.frames) {
                SCOPED_TRACE(controller->path + ", clip " + clip.name + ": " + key.sprite);
                EXPECT_EQ(key.sprite.rfind(std::string(GetParam()) + "/", 0), 0u);
                const engine::Picture* picture = pictures.Find(key.sprite);
                ASSERT_NE(picture, nullptr);
                EXPECT_EQ(picture->sheet->Name(), GetParam());
                float aspect = static_cast<float>(picture->rect.w) / picture->rect.h;
                EXPECT_NEAR(aspect, boxAspect, 0.01f);
                ++checked;
            }
    EXPECT_GT(checked, 0u);
}

// The lowest opaque row of a frame, in pixels from the frame's bottom; -1 when empty.
int LowestOpaqueRow(const engine::Picture& picture) {
    int w = picture.rect.w, h = picture.rect.h;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            if (picture.AlphaAt({(col + 0.5f) / w, (row + 0.5f) / h}) > 0.5f) return row;
    return -1;
}

// The drawing is placed by the sprite box alone (centred on the pivot, offset by
// "Sprites"), so the feet only touch the floor if the frames were drawn for the
// template's body box.
TEST_P(FighterSprites, IdleFramesStandOnTheBottomOfTheBodyBox) {
    engine::Transform* bottom = root_->transform().Find("Bottom");
    ASSERT_NE(bottom, nullptr);
    float spriteY = root_->transform().Find("Sprites")->LocalPosition().y;
    float frameBottom = spriteY - renderer_->pivot.y * renderer_->size.y;
    float feet = (bottom->LocalPosition().y - frameBottom) / renderer_->size.y;  // 0..1

    const engine::AnimationClip* idle = Clip("Idle");
    ASSERT_NE(idle, nullptr);
    ASSERT_FALSE(idle->frames.empty());
    engine::PictureLibrary& pictures = engine::PictureLibrary::Of(world_);
    for (const engine::SpriteKey& key : idle->frames) {
        SCOPED_TRACE(key.sprite);
        const engine::Picture* picture = pictures.Find(key.sprite);
        ASSERT_NE(picture, nullptr);
        int row = LowestOpaqueRow(*picture);
        ASSERT_GE(row, 0) << "an empty frame";
        float feetRow = feet * picture->rect.h;
        EXPECT_LE(std::fabs(row + 0.5f - feetRow), 1.5f)
            << "feet at row " << row << ", the body box bottom at " << feetRow;
    }
}

INSTANTIATE_TEST_SUITE_P(Characters, FighterSprites, testing::Values("SwordMaster", "Shadow"));

}  // namespace
}  // namespace game
