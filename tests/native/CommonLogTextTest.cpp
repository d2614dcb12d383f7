/*
 * Checks the portable log and settings helpers by their results. Time stamps are built from
 * caller-chosen separators and log lines kept as a capped newest-first list. Byte blocks are
 * written as hex text, and a settings structure is filled from INI text, with defaults where keys
 * are missing or do not parse.
 */
#include <gtest/gtest.h>

#include "common/portable/LogText.h"
#include "common/portable/SettingsReader.h"

#include <array>

TEST(CommonLogText, TimeStampUsesTheGivenSeparators)
{
    TLogTime t{2026, 12, 9, 17, 58, 1};
    EXPECT_EQ(FormatLogTimeStamp(t, L'.', L':'), L"09.12.2026 17:58:01");
    // The year 987 comes out as 0987 and every other field as two digits, so the stamp keeps its
    // 19-character width.
    EXPECT_EQ(FormatLogTimeStamp(TLogTime{987, 1, 2, 0, 5, 9}, L'/', L'-'), L"02/01/0987 00-05-09");
    EXPECT_EQ(FormatLogEntry(L"09.12.2026 17:58:01", L"TH_Common_VAR_INIT"),
              L"09.12.2026 17:58:01: TH_Common_VAR_INIT");
}

TEST(CommonLogText, NewestFirstAndOldestDroppedBeyondTheLimit)
{
    std::vector<std::wstring> lines;
    AddLogLine(lines, L"a", 3);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"a"}));
    AddLogLine(lines, L"b", 3);
    AddLogLine(lines, L"c", 3);
    AddLogLine(lines, L"d", 3);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"d", L"c", L"b"}));

    // A list loaded already over the limit is cut too: 1500 entries plus one new line leave 1000,
    // so "oldest" at the back is dropped along with 500 others.
    std::vector<std::wstring> loaded(1500, L"old");
    loaded.back() = L"oldest";
    AddLogLine(loaded, L"new", 1000);
    ASSERT_EQ(loaded.size(), 1000u);
    EXPECT_EQ(loaded.front(), L"new");
    EXPECT_EQ(loaded.back(), L"old");
}

TEST(CommonLogText, ByteArrayTextIsHexWithBlanks)
{
    std::array<uint8_t, 32768> block{};
    block[0] = 0;
    block[1] = 31;
    block[2] = 160;
    block[32767] = 0xFF;
    std::wstring text = ByteArrayMessage(L"BA:", block.data(), block.size());
    // Three characters of prefix plus three ("XX ") for each of the 32768 bytes: 3 + 98304 =
    // 98307.
    EXPECT_EQ(text.size(), 98307u);
    EXPECT_EQ(text.substr(0, 12), L"BA:00 1F A0 ");
    EXPECT_EQ(text.substr(text.size() - 3), L"FF ");
}

TEST(CommonSettingsReader, DefaultsAndKeyTable)
{
    TSettings s;
    ReadSettingsFromIni(TIniText(), s);
    EXPECT_TRUE(s.doformshow);
    EXPECT_TRUE(s.NurseMode);
    EXPECT_TRUE(s.DoctorMode);
    EXPECT_EQ(s.HardwareType, 1);
    EXPECT_EQ(s.ChannelGain, 1.0);
    EXPECT_EQ(s.ChannelGain12, 1.0);
    EXPECT_EQ(s.LanguageSetting, L"");
    EXPECT_FALSE(s.DebugPrint);
    EXPECT_EQ(s.FilterType, 0);
    EXPECT_EQ(s.DefaultRegType, RegType_KTVECG);

    TIniText ini(L"[OPTIONS]\n"
                 L"FILTERTYPE=0x10\nHardwareType=$A\nDebugPrint=7\ndoformshow=yes\nDebugMy=true\n"
                 L"Channel1Gain=2.5\nChannel2Gain=2,5\nDefaultRegType=258\nnew_reg=300\n"
                 L"LanguageSetting= ENG \nOnlyDecode=1\nSaveSwap=1\nforGE=1\nNurseMode=0\n");
    // These four fields are set beforehand: forMVD and Person come back as defaults although the
    // text does not name them, while CorrectProbeli and HViewType keep what was set.
    s.forMVD = true;
    s.Person = 9;
    s.CorrectProbeli = true;
    s.HViewType = hvtTest;
    ReadSettingsFromIni(ini, s);
    EXPECT_EQ(s.FilterType, 16);
    EXPECT_EQ(s.HardwareType, 10);
    EXPECT_TRUE(s.DebugPrint);
    EXPECT_TRUE(s.doformshow);
    // DebugPrint=7 reads as true but DebugMy=true as false: the word "true" does not set this
    // flag.
    EXPECT_FALSE(s.DebugMy);
    EXPECT_EQ(s.ChannelGain, 2.5);
    // Channel2Gain=2,5 is not taken, because the comma is no decimal separator here, so
    // ChannelGain12 keeps 1.0.
    EXPECT_EQ(s.ChannelGain12, 1.0);
    EXPECT_EQ(static_cast<int>(s.DefaultRegType), 2); // low eight bits of 258
    EXPECT_EQ(s.New_Reg, 0);                           // 300 does not fit a byte: default
    EXPECT_EQ(s.LanguageSetting, L"ENG");
    EXPECT_TRUE(s.OnlyDecode);
    EXPECT_TRUE(s.SaveSwap);
    EXPECT_TRUE(s.forGE);
    EXPECT_FALSE(s.NurseMode);
    EXPECT_FALSE(s.forMVD);
    EXPECT_EQ(s.Person, 0);
    EXPECT_TRUE(s.CorrectProbeli); // not touched by the reader
    EXPECT_EQ(s.HViewType, hvtTest);
}
