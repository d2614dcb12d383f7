// Names of files and folders compared as the file system compares them: the one helper of the
// installer and the uninstaller (record, paths, script names, the system folder).
#include <gtest/gtest.h>

#include "framework/portable/FileNames.h"

TEST(FileNames, LettersCompareWithoutCase)
{
    EXPECT_TRUE(SameName(L"C:\\Holter\\Uninstall.exe", L"c:\\HOLTER\\uninstall.EXE"));
    EXPECT_TRUE(SameName(L"C:\\Клиника\\Записи", L"c:\\КЛИНИКА\\записи"));
    EXPECT_TRUE(SameName(L"Ёлка ё ѓ", L"ёЛКА Ё Ѓ"));
    EXPECT_TRUE(SameName(L"Müller Çelik Øre", L"MÜLLER çELIK øRE"));
    EXPECT_TRUE(SameName(L"Łódź Ščřž Œuvre", L"łÓDŹ šČŘŽ œUVRE"));
    EXPECT_TRUE(SameName(L"αβγ", L"ΑΒΓ"));
    EXPECT_TRUE(SameName(L"", L""));
}

TEST(FileNames, DifferentNamesStayDifferent)
{
    EXPECT_FALSE(SameName(L"Holter", L"Holte"));
    EXPECT_FALSE(SameName(L"a.dll", L"b.dll"));
    EXPECT_FALSE(SameName(L"×", L"÷"));           // signs, not letters
    EXPECT_FALSE(SameName(L"[", L"{"));            // ASCII punctuation 0x20 apart
    EXPECT_FALSE(SameName(L"а", L"a"));            // Cyrillic and Latin
    EXPECT_FALSE(SameName(L"\\", L"|"));
}

TEST(FileNames, EndsWithName)
{
    EXPECT_TRUE(EndsWithName(L"C:\\backup\\rel_1\\Install.CMD", L".cmd"));
    EXPECT_TRUE(EndsWithName(L".bat", L".BAT"));
    EXPECT_FALSE(EndsWithName(L"cmd", L".cmd"));
    EXPECT_FALSE(EndsWithName(L"Install.cmd.txt", L".cmd"));
}

TEST(FileNames, CompareNamesOrdersWithoutCase)
{
    EXPECT_EQ(CompareNames(L"Path", L"PATH"), 0);
    EXPECT_LT(CompareNames(L"ComSpec", L"path"), 0);
    EXPECT_GT(CompareNames(L"windir", L"TEMP"), 0);
    EXPECT_LT(CompareNames(L"TMP", L"tmpdir"), 0);     // a prefix first
    EXPECT_LT(CompareNames(L"A_B", L"a_c"), 0);
    EXPECT_GT(CompareNames(L"_X", L"Z"), 0);           // '_' after the upper-case letters, as the system has it
}

TEST(FileNames, FoldedNameIsTheKeyOfSameName)
{
    EXPECT_EQ(FoldedName(L"C:\\Клиника\\Holter.ini"), L"C:\\КЛИНИКА\\HOLTER.INI");
    EXPECT_EQ(FoldedName(L"αβγ ÿ"), L"ΑΒΓ Ÿ");
    EXPECT_EQ(FoldedName(L""), L"");
    EXPECT_EQ(FoldedName(L"Ёлка"), FoldedName(L"ёЛКА"));
    EXPECT_NE(FoldedName(L"а"), FoldedName(L"a"));   // Cyrillic and Latin stay apart
}
