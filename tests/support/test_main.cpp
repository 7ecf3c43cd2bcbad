// GoogleTest main shared by every test program: a test fails when a hook or
// routine threw during it (the frame loop logs and goes on), unless the test
// declared how many it expected with ExpectCaughtExceptions, and when a fighter
// component found a sibling missing.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "game/fighter/sibling_check.hpp"
#include "tests/support/test_support.hpp"

namespace {
int gExpected = 0;
int gAtStart = 0;
int gMissingAtStart = 0;

class CaughtExceptionListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        gExpected = 0;
        gAtStart = engine::Log::CaughtExceptionCount();
        gMissingAtStart = game::missingSiblings;
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        int caught = engine::Log::CaughtExceptionCount() - gAtStart;
        if (caught != gExpected && info.result()->Passed())
            ADD_FAILURE() << caught << " callback(s) threw during the test, " << gExpected
                          << " expected";
        int missing = game::missingSiblings - gMissingAtStart;
        if (missing != 0 && info.result()->Passed())
            ADD_FAILURE() << missing << " fighter component(s) found a sibling missing";
    }
};
}  // namespace

namespace duel::test {
void ExpectCaughtExceptions(int count) {
    gExpected = count;
}
}  // namespace duel::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CaughtExceptionListener);
    return RUN_ALL_TESTS();
}
