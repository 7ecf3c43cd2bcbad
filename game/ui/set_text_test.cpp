/*
 * Checks that SetText fills a live label from the current language and passes over one that has
 * been destroyed.
 */
#include "game/ui/set_text.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {

TEST(SetTextLabelTest, WritesIntoTextWidgetsAndSkipsOnesDestroyedSince) {
    duel::test::TempDir dir;
    engine::WorldOptions options;
    options.dataDir = dir.str();
    engine::World world(options);
    engine::Prefs::SetString(Languages::kPrefKey, "VI");
    Languages::GetLanguage loader;
    engine::Canvas& canvas = engine::Canvas::Create(world, "Canvas");
    engine::Text& ok = engine::ui::CreateText(canvas.rect(), "Ok", "", {0, 0}, {100, 30});
    engine::Text& no = engine::ui::CreateText(canvas.rect(), "No", "", {0, 40}, {100, 30});
    auto& setText = world.CreateObject("Screen")->AddComponent<SetText>();
    setText.textOk = SetText::Label(ok);
    setText.textNo = SetText::Label(no);
    // Destroyed after its target was made, so textNo is still set and only the Ref inside it can
    // tell that the label is gone.
    engine::Object::Destroy(&no.object());

    // The first frame calls Start, which calls Set.
    world.Frames(1);

    EXPECT_EQ(ok.text, Languages::Current::Buttons::Ok());
    // Guards the comparison above, which two empty texts would also pass.
    EXPECT_FALSE(ok.text.empty());
    setText.Set();  // after the label is gone
}

}  // namespace
}  // namespace game
