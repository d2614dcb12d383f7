#include <gtest/gtest.h>

#include "wizard/portable/ProgressFigures.h"

namespace {
constexpr unsigned long long kKiB = 1024;
constexpr unsigned long long kMiB = 1024 * kKiB;
}  // namespace

TEST(ProgressFigures, ReadsAsTheBarDoes)
{
    struct Case {
        unsigned long long Done, Total;
        const wchar_t* Shown;
    };
    const Case cases[] = {
        // all done: the last figure equals the total, whole or not
        {kMiB + 1, kMiB + 1, L"1025 из 1025 КБ"},
        {300, 300, L"1 из 1 КБ"},
        {25 * kMiB + 5, 25 * kMiB + 5, L"26 из 26 МБ"},
        {10 * kMiB, 10 * kMiB, L"10 из 10 МБ"},
        // small amounts in kilobytes, never "0 МБ" of a total
        {0, 700 * kKiB, L"0 из 700 КБ"},
        {5 * kKiB + 1000, 9 * kMiB, L"5 из 9216 КБ"},
        // short of the total: never the total's figure
        {kMiB, kMiB + 1, L"1024 из 1025 КБ"},
        {25 * kMiB + 4, 25 * kMiB + 5, L"25 из 26 МБ"},
        {kKiB - 1, kKiB, L"0 из 1 КБ"},
        // nothing planned yet
        {0, 0, L"0 из 0 КБ"},
        // more done than planned (a file grew): the total follows
        {3 * kKiB, 2 * kKiB, L"3 из 3 КБ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressFigures(c.Done, c.Total), c.Shown) << c.Done << " of " << c.Total;
}
