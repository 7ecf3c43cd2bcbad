// The chat view as laid out: the "Inbox Demo" conversation (Vietnamese text, a
// word longer than a bubble, symbols) run headless, its bubbles measured.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/headless_presenter.hpp"
#include "engine/ui/text.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/inbox.hpp"
#include "game/social/inbox_request.hpp"
#include "tests/support/test_support.hpp"

namespace {
using engine::Vec2;

struct Bubble {
    bool mine;
    engine::RectTransform* rect;
    engine::Text* text;
};

TEST(InboxDemo, BubblesFitTheirTextOnTheirSideOneBelowTheOther) {
    duel::test::TempDir data;
    engine::WorldOptions options;
    options.dataDir = data.str();
    engine::World world(options);
    ASSERT_TRUE(world.Get<engine::HeadlessPresenter>().Open(1280, 720));
    world.LoadScene("Inbox Demo");
    world.FlushSceneLoads();
    world.Frames(5);

    game::Inbox& inbox = *game::Inbox::instance;
    std::vector<Bubble> bubbles;
    for (int i = 0; i < inbox.Content->transform().ChildCount(); ++i) {
        engine::Object& child = inbox.Content->transform().GetChild(i)->object();
        if (child.name == "Seen") continue;
        bubbles.push_back({child.name == "MChatObject", child.GetComponent<engine::RectTransform>(),
                           child.transform().Find("Text")->object().GetComponent<engine::Text>()});
    }
    ASSERT_EQ(bubbles.size(), 5u);
    float contentWidth = inbox.Content->Size().x;
    float widest = 0;
    for (size_t i = 0; i < bubbles.size(); ++i) {
        const Bubble& b = bubbles[i];
        Vec2 size = b.rect->Size();
        widest = std::max(widest, size.x);
        // Every line fits its bubble, and the bubble its text.
        EXPECT_LE(b.text->PreferredHeightFor(b.text->rect().Size().x), b.text->rect().Size().y + 1)
            << i;
        EXPECT_LT(size.x, contentWidth) << i;
        EXPECT_GT(size.y, b.text->rect().Size().y) << i;
        EXPECT_EQ(b.rect->AnchorMin().x, b.mine ? 1.f : 0.f) << i;
        if (i > 0) {
            float previousBottom =
                bubbles[i - 1].rect->AnchoredPosition().y - bubbles[i - 1].rect->Size().y;
            EXPECT_LT(b.rect->AnchoredPosition().y, previousBottom) << "overlaps bubble " << i - 1;
        }
    }
    // The long word wraps at the widest bubble and reads from the left; "Ok" is
    // a small bubble with its text centred.
    const Bubble& word = bubbles[3];
    const Bubble& ok = bubbles[4];
    EXPECT_GT(word.text->Lines().lines.size(), 1u);
    EXPECT_EQ(word.text->alignment, engine::TextAnchor::MiddleLeft);
    EXPECT_FLOAT_EQ(word.rect->Size().x, widest);
    EXPECT_EQ(ok.text->alignment, engine::TextAnchor::MiddleCenter);
    EXPECT_LT(ok.rect->Size().x, widest / 3);

    // The last message is this player's and read: the seen line sits below it.
    engine::Text& seen = *inbox.SeenTime;
    EXPECT_TRUE(seen.object().ActiveSelf());
    EXPECT_NE(seen.text.find("2024-05-01 20:05:11"), std::string::npos);
    EXPECT_LT(seen.rect().AnchoredPosition().y, ok.rect->AnchoredPosition().y - ok.rect->Size().y);
    EXPECT_GE(inbox.Content->Size().y, -seen.rect().AnchoredPosition().y + seen.rect().Size().y);

    game::InboxRequest::Reset();
    game::FriendRequest::Reset();
    game::UserInfomation::Reset();
    game::Library::Reset();
}

}  // namespace
