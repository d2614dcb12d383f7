#include <gtest/gtest.h>

#include "install/portable/BackupChoice.h"
#include "install/portable/ReleaseOrder.h"

#include <vector>

// The release key is the key by which the newest backup subfolder is chosen, from a folder's path
// as from the release level that names it; texts that do not end in a date give none.
TEST(ReleaseOrder, KeyIsTheBackupChoicesKey)
{
    for (const wchar_t* path : {L"C:\\Holter\\backup\\rel_010523", L"rel_311222", L"X\\backup\\a_311299", L"000100"}) {
        SCOPED_TRACE(testing::Message() << std::string(path, path + wcslen(path)).c_str());
        ASSERT_TRUE(ReleaseKeyOf(path).has_value());
        EXPECT_EQ(*ReleaseKeyOf(path), BackupDateKey(path));
    }
    EXPECT_EQ(ReleaseKeyOf(L"el_010523"), 230501);
    for (const wchar_t* bad : {L"", L"01052", L"rel_01052x", L"rel_0105 3", L"WithOutAnswer", L"rel_٢٣٠٥٠١"})
        EXPECT_FALSE(ReleaseKeyOf(bad).has_value());
}

// The entry's text sorts as the releases do when compared part by part as numbers (as inventories
// and detection rules compare versions), and reads back to the same key.
TEST(ReleaseOrder, VersionTextSortsAsReleasesAndReadsBack)
{
    const std::vector<long long> ordered = {1, 101, 10101, 221231, 230101, 230501, 230502, 231201, 991231};
    auto parts = [](const std::wstring& text) {
        std::vector<int> numbers;
        size_t from = 0;
        for (;;) {
            const size_t dot = text.find(L'.', from);
            numbers.push_back(std::stoi(text.substr(from, dot - from)));
            if (dot == std::wstring::npos) return numbers;
            from = dot + 1;
        }
    };
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
        EXPECT_LT(parts(ReleaseVersionText(ordered[i])), parts(ReleaseVersionText(ordered[i + 1])))
            << ordered[i] << " before " << ordered[i + 1];
    EXPECT_EQ(ReleaseVersionText(230501), L"23.05.01");
    EXPECT_EQ(ReleaseVersionText(1), L"00.00.01");
    EXPECT_EQ(ReleaseDateText(230501), L"01.05.23");
    for (long long key : ordered) {
        EXPECT_EQ(ReleaseKeyFromRecord(ReleaseVersionText(key)), key);
    }
    EXPECT_EQ(ReleaseKeyFromRecord(L"230501"), 230501);
    for (const wchar_t* bad : {L"", L"1.0.0.0", L"23.5.1", L"23-05-01", L"2305010", L"ab.cd.ef"})
        EXPECT_FALSE(ReleaseKeyFromRecord(bad).has_value());
}

// What an installation does to the installed release: the two-digit year decides first, so a
// release of 1999 counts as newer than one of 2000, as in the choice of the newest backup.
TEST(ReleaseOrder, StepOfAnInstallation)
{
    struct Case {
        std::optional<long long> installed, medium;
        TReleaseStep step;
    } cases[] = {
        {std::nullopt, 230501, TReleaseStep::FirstInstallation},
        {std::nullopt, std::nullopt, TReleaseStep::FirstInstallation},
        {221231, 230501, TReleaseStep::Update},
        {230501, 230501, TReleaseStep::Same},
        {230501, 221231, TReleaseStep::Downgrade},
        {230501, 230430, TReleaseStep::Downgrade},
        {991231, 101, TReleaseStep::Downgrade},
        {230501, std::nullopt, TReleaseStep::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReleaseStepOf(c.installed, c.medium), c.step)
            << (c.installed ? *c.installed : -1) << " / " << (c.medium ? *c.medium : -1);
}

// Installations before the entry named the release recorded it in "ReleaseInfo" only.
TEST(ReleaseOrder, KeyOfTheReleaseInfoLevel)
{
    EXPECT_EQ(ReleaseKeyOfReleaseInfo("<?xml version=\"1.0\"?>\r\n<ROOT>\r\n<Version>1</Version>\r\n"
                                      "<Level>el_010523</Level>\r\n</ROOT>\r\n"),
              230501);
    EXPECT_EQ(ReleaseKeyOfReleaseInfo("<ROOT><Level>\r\n  el_311222 \r\n</Level></ROOT>"), 221231);
    const std::string utf16("\xFF\xFE<\0R\0O\0O\0T\0>\0<\0L\0e\0v\0e\0l\0>\0e\0l\0_\0\x30\0\x31\0\x30\0\x35\0\x32\0\x33\0<\0/\0L\0e\0v\0e\0l\0>\0",
                            62);
    EXPECT_EQ(ReleaseKeyOfReleaseInfo(utf16), 230501);
    for (std::string_view bad : {"", "<ROOT><Level></Level></ROOT>", "<ROOT><Level>el_0105</Level></ROOT>",
                                 "<ROOT><Level>el_010523</ROOT>", "<ROOT><Version>1</Version></ROOT>"})
        EXPECT_FALSE(ReleaseKeyOfReleaseInfo(bad).has_value()) << bad;
}
