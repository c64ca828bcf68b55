#include "tests/support/Eventually.h"

#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

bool ranOn = false;

void WaitForWhatNeverComes()
{
    ASSERT_EVENTUALLY(false, 50);
    ranOn = true;
}

void WaitForAWrongCount()
{
    const int count = 1;
    ASSERT_EVENTUALLY_EQ(count, 2, 50);
    ranOn = true;
}

// A wait that runs out fails the test, says what it waited for, and stops it.
TEST(Eventually, ATimeOutFailsTheTestAndStopsIt)
{
    EXPECT_FATAL_FAILURE(WaitForWhatNeverComes(), "Still false after 50 ms: false");
    EXPECT_FATAL_FAILURE(WaitForAWrongCount(), "count is 1, expected 2 = 2");
    EXPECT_FALSE(ranOn);
}

// What the event loop brings about within the time ends the wait.
TEST(Eventually, AConditionMetByTheEventLoopEndsTheWait)
{
    bool set = false;
    int count = 0;
    QTimer::singleShot(20, [&] { set = true; });
    QTimer::singleShot(40, [&] { count = 3; });
    ASSERT_EVENTUALLY(set, 5000);
    ASSERT_EVENTUALLY_EQ(count, 3, 5000);
}

} // namespace
