/*
 * Checks the countdown helpers: whole seconds left from a millisecond interval and elapsed
 * seconds, the text shown in the strip, and conversion of seconds to a timer interval, with its
 * range errors.
 */
#include <gtest/gtest.h>

#include "framework/portable/Error.h"
#include "ui/portable/Countdown.h"

TEST(Countdown, RemainingSecondsRoundHalvesToEven)
{
    // For example 20999 ms becomes 20 whole seconds before 1.0 is taken off, giving 19; 20000 ms
    // after 1.5 s leaves 18.5, which rounds to the even 18.
    struct { unsigned Interval; double Elapsed; int Remaining; } table[] = {
        {20000, 0.0, 20}, {20000, 1.0, 19}, {20000, 0.5, 20},   // 19.5 -> 20
        {20000, 1.5, 18},                                        // 18.5 -> 18
        {20000, 1.49, 19}, {20999, 1.0, 19},                     // interval divided as an integer
        {60000, 59.7, 0}, {1000, 2.0, -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(RemainingSeconds(row.Interval, row.Elapsed), row.Remaining) << row.Interval << " " << row.Elapsed;
}

TEST(Countdown, StripText)
{
    EXPECT_EQ(CountdownText(19), L"  19с");
    EXPECT_EQ(CountdownText(0), L"  0с");
}

TEST(Countdown, SecondsMustFitTheTimer)
{
    EXPECT_EQ(CountdownInterval(0), 0u);
    EXPECT_EQ(CountdownInterval(60), 60000u);
    // 2147483 s is the largest accepted, since 2147484000 ms would not fit a signed 32-bit count.
    EXPECT_EQ(CountdownInterval(2147483), 2147483000u);
    EXPECT_THROW(CountdownInterval(-1), ERangeError);
    EXPECT_THROW(CountdownInterval(2147484), EOverflowError);
}
