// The drop shadow of an interface icon follows its sibling "Icon".
#include "game/characters/shadow_of_avatar.hpp"

#include <gtest/gtest.h>

#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_test_support.hpp"

namespace game {
namespace {

TEST(ShadowOfAvatar, CopiesTheIconsPictureAndVisibilityEveryFrame) {
    engine::test::UiWorld ui;
    engine::RectTransform& avatar = engine::ui::CreateElement(ui.root, "Avatar", {0, 0}, {80, 80});
    engine::Image& shadow = engine::ui::CreateImage(avatar, "Shadow", "", {3, -3}, {80, 80});
    // The component is added before the icon exists; this works because the sibling is looked up
    // in Start, not in Awake.
    shadow.object().AddComponent<ShadowOfAvatar>();
    engine::Image& icon = engine::ui::CreateImage(avatar, "Icon", "Avatars/1", {0, 0}, {80, 80});
    ui.Frame();
    EXPECT_EQ(shadow.sprite, "Avatars/1");
    EXPECT_TRUE(shadow.Enabled());

    // Picture and visibility change together and nothing notifies the shadow, so the next frame
    // alone must carry both over, including the picture of an icon that is now hidden.
    icon.sprite = "Avatars/2";
    icon.SetEnabled(false);
    ui.Frame();
    EXPECT_EQ(shadow.sprite, "Avatars/2");
    EXPECT_FALSE(shadow.Enabled());
}

}  // namespace
}  // namespace game
