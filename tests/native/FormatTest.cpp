/*
 * Checks that FormatText fills %s and %d placeholders from left to right, leaving surplus
 * placeholders as written. It also checks that TrimControl cuts every code up to 32 from both
 * ends, but not from inside the text.
 */
#include <gtest/gtest.h>

#include "framework/portable/Format.h"

TEST(Format, ReplacesPlaceholdersInOrder)
{
    EXPECT_EQ(FormatText(L"Cannot open file \"%s\". %s", {L"C:\\a", L"why"}),
              L"Cannot open file \"C:\\a\". why");
    EXPECT_EQ(FormatText(L"List index out of bounds (%d)", {L"0"}), L"List index out of bounds (0)");
    EXPECT_EQ(FormatText(L"%s and %s", {L"x"}), L"x and %s");
}

TEST(Format, TrimControlRemovesEveryCodeUpTo32)
{
    EXPECT_EQ(TrimControl(L" \t\r\n\x01 C:\\Holter \x1f"), L"C:\\Holter");
    EXPECT_EQ(TrimControl(L"   "), L"");
    EXPECT_EQ(TrimControl(L"a b"), L"a b");
}
