// The popup's drawing: the level-up routine hands back to the popup's logic,
// and the rank card's accept button closes it through a real press.
#include "game/server/up_view.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "game/server/localised_text.hpp"
#include "game/server/up.hpp"
#include "game/server/user_infomation.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {

class UpViewTest : public testing::Test {
protected:
    UpViewTest() : world_(Options()) {
        engine::Screen::Of(world_).SetSize(812, 457);
        Up::Reset();
        UserInfomation::Reset();
        LocalisedText::SetLookup([](std::string_view section, std::string_view key) {
            return std::string(section) + "/" + std::string(key);
        });
        rating_ = world_.CreateObject("Rating");
        rating_->SetActive(false);
    }
    ~UpViewTest() override { LocalisedText::SetLookup(nullptr); }
    engine::WorldOptions Options() {
        engine::WorldOptions options;
        options.dataDir = dir_.str();
        return options;
    }
    // A visit of the menu by a player one level above the last one announced,
    // whose rank is `rankPoints` against a last announced Silver 1.
    void Visit(int rankPoints) {
        Up::CurrentLevel = 1;
        Up::CurrentRank = Ranks::Silver_1;
        UserInfomation::Exp = 100;  // level 2
        UserInfomation::Rank = rankPoints;
        up_ = &UpView::Create(world_, rating_);
        popup_ = &up_->object();
        world_.Frame(1.f / 60);
    }
    engine::Transform* Part(const std::string& path) { return popup_->transform().Find(path); }
    bool Shown(const std::string& path) {
        engine::Transform* part = Part(path);
        return part && part->object().ActiveInHierarchy();
    }
    template <typename T>
    T& PartOf(const std::string& path) {
        return *Part(path)->object().GetComponent<T>();
    }
    bool Closed() const { return !popup_ && rating_->ActiveSelf(); }
    // A press and release on the middle of an element, as a finger would.
    void Click(const std::string& path) {
        auto& rect = PartOf<engine::RectTransform>(path);
        engine::Vec2 at = rect.RootCanvas()->CanvasToScreen(rect.CanvasRect().Center());
        auto& touch = engine::TouchInput::Of(world_);
        touch.PointerDown(engine::kMousePointer, at);
        world_.Frame(1.f / 60);
        touch.PointerUp(engine::kMousePointer, at);
        world_.Frame(1.f / 60);
    }

    duel::test::TempDir dir_;
    engine::World world_;
    engine::Object* rating_;
    engine::Ref<Up> up_;
    engine::Ref<engine::Object> popup_;
};

const std::string kCard = UpView::kRankCardName;

TEST_F(UpViewTest, LevelUpRoutineHandsOverToTheRankCardWhichAcceptCloses) {
    Visit(650);  // Gold 4: the rank rose too
    ASSERT_EQ(up_->playing, Up::kLevelUp);
    EXPECT_TRUE(Shown(UpView::kLevelGroupName));
    EXPECT_FALSE(Shown(kCard));
    EXPECT_EQ(PartOf<engine::Text>("Level Up/Level Label").text, "UI/Level");
    EXPECT_EQ(PartOf<engine::Text>("Level Up/Level Number").text, "2");

    // The routine runs on unscaled time, so a frozen menu does not hold it up.
    world_.SetTimeScale(0);
    world_.Frames(150);
    EXPECT_EQ(up_->playing, Up::kRankUp);
    EXPECT_FALSE(Shown(UpView::kLevelGroupName));
    ASSERT_TRUE(Shown(kCard));
    EXPECT_EQ(PartOf<engine::Text>(kCard + "/Title").text, "UI/Ranking +1");
    EXPECT_EQ(PartOf<engine::Text>(kCard + "/Rank Label").text, "Ranks/Gold_4");
    EXPECT_EQ(PartOf<engine::Text>(kCard + "/Bt Accept/Text").text, "UI/Accept");
    EXPECT_EQ(PartOf<engine::Image>(kCard + "/Rank Icon").sprite, "Ranks/Gold");
    EXPECT_FALSE(Closed());  // waits for the player

    Click(kCard + "/Bt Accept");
    EXPECT_TRUE(Closed());
}

TEST_F(UpViewTest, LevelUpRoutineClosesThePopupWhenTheRankStayed) {
    Visit(550);  // still Silver 1
    ASSERT_EQ(up_->playing, Up::kLevelUp);
    world_.Frames(150);
    EXPECT_TRUE(Closed());
}

}  // namespace
}  // namespace game
