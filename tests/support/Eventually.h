#pragma once

// Bounded waits for GoogleTest tests that run the Qt event loop.
//
// Qt's QTRY_VERIFY and QTRY_COMPARE report a time-out to a QTest run that is
// not there and then only return, so under GoogleTest the test passes quietly.
// These fail the test instead, naming the condition and the time waited.

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace orvanta::test {

// The two sides as Qt prints them, for types Qt knows how to print.
template <class A, class E>
::testing::AssertionResult QtEqual(const char* actualText, const char* expectedText, const A& actual,
                                   const E& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const std::unique_ptr<char[]> a(QTest::toString(actual));
    const std::unique_ptr<char[]> e(QTest::toString(expected));
    return ::testing::AssertionFailure()
           << actualText << " is " << (a ? a.get() : "(not printable)") << ", expected " << expectedText
           << " = " << (e ? e.get() : "(not printable)");
}

} // namespace orvanta::test

// Keeps a caller's `if (...) ASSERT_EVENTUALLY(...); else ...` from taking our else.
#define ORVANTA_EVENTUALLY_ELSE_BLOCKER_                                                                     \
    switch (0)                                                                                               \
    case 0:                                                                                                  \
    default:

// Runs the event loop until cond holds; still false after ms milliseconds
// fails the test and returns from it. More can be streamed into the message.
#define ASSERT_EVENTUALLY(cond, ms)                                                                          \
    ORVANTA_EVENTUALLY_ELSE_BLOCKER_                                                                         \
    if (QTest::qWaitFor([&]() -> bool { return static_cast<bool>(cond); }, (ms)))                            \
        ;                                                                                                    \
    else                                                                                                     \
        FAIL() << "Still false after " << (ms) << " ms: " #cond

// Runs the event loop until actual == expected; after ms milliseconds
// without it fails the test with both values and returns from it.
#define ASSERT_EVENTUALLY_EQ(actual, expected, ms)                                                           \
    ORVANTA_EVENTUALLY_ELSE_BLOCKER_                                                                         \
    if (QTest::qWaitFor([&]() -> bool { return static_cast<bool>((actual) == (expected)); }, (ms)))          \
        ;                                                                                                    \
    else                                                                                                     \
        ASSERT_PRED_FORMAT2(::orvanta::test::QtEqual, actual, expected) << "after waiting " << (ms) << " ms"
