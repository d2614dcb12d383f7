#include <gtest/gtest.h>

#include "install/portable/DiskSpace.h"

#include <limits>

namespace {

constexpr unsigned long long MiB = kMebibyte;
constexpr unsigned long long kMax = std::numeric_limits<unsigned long long>::max();

}  // namespace

// Files take whole clusters, an empty one a cluster too; sums never wrap round.
TEST(DiskSpace, FilesCountInWholeClusters)
{
    struct Case {
        unsigned long long bytes, cluster, expected;
    } cases[] = {
        {0, 4096, 4096},       {1, 4096, 4096},           {4096, 4096, 4096}, {4097, 4096, 8192},
        {1000, 0, 1000},       {6 * MiB, 65536, 6 * MiB}, {kMax, 4096, kMax}, {kMax - 10, 4096, kMax},
    };
    for (const Case& c : cases) EXPECT_EQ(BytesOnVolume(c.bytes, c.cluster), c.expected) << c.bytes << " " << c.cluster;

    TSpaceTally tally(4096);
    tally.AddFile(1);
    tally.AddFile(0);
    tally.AddFile(10000);
    EXPECT_EQ(tally.Bytes(), 4096u + 4096u + 12288u);
    EXPECT_EQ(tally.Files(), 3u);
    TSpaceTally huge(4096);
    huge.AddFile(kMax - 1);
    huge.Add(tally);
    EXPECT_EQ(huge.Bytes(), kMax);
    EXPECT_EQ(huge.Files(), 4u);
}

// The margin: 5 % of what is written and 16 MiB; the comparison is strict about the last byte.
TEST(DiskSpace, NeededIsWrittenPlusMargin)
{
    EXPECT_EQ(SpaceNeeded(0), 16 * MiB);
    EXPECT_EQ(SpaceNeeded(100 * MiB), 121 * MiB);
    EXPECT_EQ(SpaceNeeded(1999), 1999u + 99u + 16 * MiB);
    EXPECT_EQ(SpaceNeeded(kMax - 5), kMax);

    const unsigned long long written = 40 * MiB;
    const unsigned long long needed = SpaceNeeded(written);
    EXPECT_EQ(FirstShortVolume({{L"E:\\", written, needed}}), -1);
    EXPECT_EQ(FirstShortVolume({{L"E:\\", written, needed - 1}}), 0);
    EXPECT_EQ(FirstShortVolume({}), -1);
}

// Each volume carries the sum of what goes there; the first short one is named.
TEST(DiskSpace, VolumesAddUpSeparately)
{
    std::vector<TVolumeNeed> volumes;
    AddToVolume(volumes, L"E:\\", 10 * MiB, 30 * MiB);   // the install folder: fits alone
    AddToVolume(volumes, L"C:\\", 5 * MiB, 1000 * MiB);  // the uninstaller's folder
    AddToVolume(volumes, L"e:\\", 5 * MiB, 0);           // the fonts, on the install drive too
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].Written, 15 * MiB);
    EXPECT_EQ(volumes[0].Free, 30 * MiB);
    EXPECT_EQ(volumes[1].Written, 5 * MiB);
    // 15 MiB + 5 % + 16 MiB is more than 30 MiB: E: is short, although each part alone would fit.
    EXPECT_EQ(FirstShortVolume(volumes), 0);
    volumes[0].Free = 100 * MiB;
    EXPECT_EQ(FirstShortVolume(volumes), -1);
    volumes[1].Free = 0;
    EXPECT_EQ(FirstShortVolume(volumes), 1);
}

// Needed rounds up and free rounds down, so a refusal never reads as if it fitted.
TEST(DiskSpace, MegabytesAsTheTextShowsThem)
{
    struct Case {
        unsigned long long bytes;
        bool up;
        const wchar_t* expected;
    } cases[] = {
        {0, true, L"0,0 МБ"},
        {1, true, L"0,1 МБ"},
        {1, false, L"0,0 МБ"},
        {MiB * 3 / 2, false, L"1,5 МБ"},
        {MiB * 3 / 2 + 1, true, L"1,6 МБ"},
        {7 * MiB + MiB / 10 * 9, false, L"7,8 МБ"},   // 7.8999... MiB
        {99 * MiB + MiB - 1, false, L"99,9 МБ"},
        {99 * MiB + MiB - 1, true, L"100 МБ"},
        {100 * MiB, true, L"100 МБ"},
        {812 * MiB + 1, true, L"813 МБ"},
        {812 * MiB + MiB - 1, false, L"812 МБ"},
        {300 * 1024 * MiB, false, L"307200 МБ"},
    };
    for (const Case& c : cases) EXPECT_EQ(MegabytesText(c.bytes, c.up), c.expected) << c.bytes << " " << c.up;
    for (unsigned long long needed = 16 * MiB; needed < 200 * MiB; needed += 7 * MiB / 3)
        for (unsigned long long free : {needed - 1, needed - MiB / 20, needed - 1000})
            EXPECT_NE(MegabytesText(needed, true), MegabytesText(free, false)) << needed << " " << free;
}

TEST(DiskSpace, TheTextNamesTheDriveAndBothSizes)
{
    EXPECT_EQ(DriveNameOf(L"E:\\"), L"E:");
    EXPECT_EQ(DriveNameOf(L"\\\\server\\share\\"), L"\\\\server\\share");
    EXPECT_EQ(DriveNameOf(L"C:\\Mounts\\Data\\"), L"C:\\Mounts\\Data");
    const TVolumeNeed volume{L"E:\\", 12 * MiB, 7 * MiB + MiB / 2};
    // 12 MiB + 0.6 MiB + 16 MiB = 28.6 MiB.
    EXPECT_EQ(NoSpaceText(volume).substr(0, 69), L"Недостаточно места на диске E:. Нужно 28,6 МБ, свободно 7,5 МБ. Ничег");
}
