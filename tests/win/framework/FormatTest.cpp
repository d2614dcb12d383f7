/*
 * Checks that FormatText fills each %s in turn with the next argument.
 */
#include <gtest/gtest.h>
#include "framework/portable/Format.h"
TEST(Format, Placeholders) { EXPECT_EQ(FormatText(L"a %s b %s", {L"1", L"2"}), L"a 1 b 2"); }
