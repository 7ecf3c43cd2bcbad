#pragma once
// A game world on a fresh data folder with the default settings and a 1280x720
// screen, the English texts loaded: the fixture of tests that drive one screen
// or store in-process. Derived fixtures set the session and library statics the
// screen reads; they are dropped again when the test ends.
#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "tests/support/test_support.hpp"

namespace duel::test {

class ScreenFixture : public testing::Test {
protected:
    ScreenFixture();
    // One more frame (for what the test left pending), then the texts, the
    // session profile and the library go.
    ~ScreenFixture() override;

    TempDir dir;
    engine::World world;
};

}  // namespace duel::test
