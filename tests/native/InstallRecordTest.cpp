// The installation's record: its file format, and what the uninstaller removes or keeps of it.
#include <gtest/gtest.h>

#include "install/portable/InstallRecord.h"

TEST(InstallRecord, ReadsBackWhatItWrote)
{
    TInstallRecord record;
    record.Files = {L"regtype.dta", L"udf\\Quelby.Dll", L"Settings\\holter.ini", L"Папка с пробелом\\файл.txt"};
    record.Folders = {L"udf", L"backup\\rel_010523"};
    record.Links = {L"C:\\users\\Врач\\Desktop\\Торвейн - Vozire.lnk"};
    const std::string bytes = FormatInstallRecord(record);
    EXPECT_EQ(bytes.substr(0, 25), "HOLTER-INSTALL-RECORD 1\r\n");
    TInstallRecord back;
    std::wstring error;
    ASSERT_TRUE(ParseInstallRecord(bytes, back, error)) << std::string(error.begin(), error.end());
    EXPECT_EQ(back.Files, record.Files);
    EXPECT_EQ(back.Folders, record.Folders);
    EXPECT_EQ(back.Links, record.Links);
    // A byte-order mark, LF line ends and blank lines are read too; duplicates (in any case) once.
    ASSERT_TRUE(ParseInstallRecord("\xEF\xBB\xBFHOLTER-INSTALL-RECORD 1\n\nF a.txt\nF A.TXT\n", back, error));
    EXPECT_EQ(back.Files, std::vector<std::wstring>{L"a.txt"});
}

TEST(InstallRecord, RefusesDamagedRecordsWhole)
{
    // Each refused record leaves nothing to remove: not even the good lines before the bad one.
    const char* const damaged[] = {
        "",
        "F regtype.dta\r\n",                                  // no header
        "HOLTER-INSTALL-RECORD 2\r\nF a\r\n",                 // another format
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nX b\r\n",          // unknown kind
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF\r\n",            // no name
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nFa\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF ..\\..\\Windows\\x.dll\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF udf\\..\\..\\x\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF C:\\Windows\\x.dll\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF \\Windows\\x.dll\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF \\\\server\\share\\x\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF a/../../x\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF x.dll:stream\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF udf\\...\\x\r\n",   // "..." is ".." to Windows
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF udf\\\\x\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nD \r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF a\tb\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nF \xFF\xFE\r\n",       // not UTF-8
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nL Desktop\\x.lnk\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nL C:\\x\\..\\Windows\\x.lnk\r\n",
        "HOLTER-INSTALL-RECORD 1\r\nF a\r\nL C:\\Windows\\notepad.exe\r\n",
    };
    for (const char* text : damaged) {
        TInstallRecord record;
        record.Files = {L"left over"};
        std::wstring error;
        EXPECT_FALSE(ParseInstallRecord(text, record, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(record.Files.empty() && record.Folders.empty() && record.Links.empty()) << text;
    }
}

TEST(InstallRecord, KeepsTheClinicsDataAndRemovesTheProgram)
{
    TInstallRecord record;
    record.Files = {L"regtype.dta",          L"fbclient.Dll",         L"DTAfb\\Q12.FDB",       L"settings\\holter.ini",
                    L"Settings\\lastnum.dta", L"udf\\Quelby.Dll",      L"Uninstall.exe",        L"backup\\rel_1\\Install.cmd",
                    L"backup\\run.LOG",       L"archive\\old.gdb",     L"DTAfbX\\a.dll",        L"BTooth.ini"};
    record.Folders = {L"backup", L"DTAfb", L"backup\\rel_1", L"udf", L"Settings", L"archive"};
    record.Links = {L"C:\\Desktop\\A.lnk"};
    const TRemovalPlan plan = PlanRemoval(record, L"UNINSTALL.EXE");
    EXPECT_EQ(plan.Files, (std::vector<std::wstring>{L"regtype.dta", L"fbclient.Dll", L"udf\\Quelby.Dll",
                                                     L"backup\\rel_1\\Install.cmd", L"DTAfbX\\a.dll"}));
    // The database and settings folders stay, so does a folder holding a kept file; the rest go
    // deepest first.
    EXPECT_EQ(plan.Folders, (std::vector<std::wstring>{L"backup\\rel_1", L"udf"}));
    EXPECT_EQ(plan.Links, record.Links);
}

TEST(InstallRecord, MergeAddsOnlyNewNames)
{
    TInstallRecord first;
    first.Files = {L"a.dll", L"udf\\Б.dll"};
    first.Links = {L"C:\\D\\x.lnk"};
    TInstallRecord second;
    second.Files = {L"A.DLL", L"udf\\б.dll", L"c.dll"};
    second.Folders = {L"udf"};
    second.Links = {L"c:\\d\\X.LNK"};
    MergeInstallRecord(first, second);
    EXPECT_EQ(first.Files, (std::vector<std::wstring>{L"a.dll", L"udf\\Б.dll", L"c.dll"}));
    EXPECT_EQ(first.Folders, std::vector<std::wstring>{L"udf"});
    EXPECT_EQ(first.Links.size(), 1u);
}

// The record names the install folder it belongs to (issue 25: it lies beside the uninstaller,
// outside that folder); records of earlier versions have no such line.
TEST(InstallRecord, NamesItsInstallFolder)
{
    TInstallRecord record;
    record.InstallDir = L"C:\\Клиника\\Holter\\";
    record.Files = {L"regtype.dta"};
    TInstallRecord back;
    std::wstring error;
    ASSERT_TRUE(ParseInstallRecord(FormatInstallRecord(record), back, error));
    EXPECT_EQ(back.InstallDir, record.InstallDir);
    ASSERT_TRUE(ParseInstallRecord("HOLTER-INSTALL-RECORD 1\r\nI \\\\server\\share\\Holter\\\r\nF a\r\n", back, error));
    EXPECT_EQ(back.InstallDir, L"\\\\server\\share\\Holter\\");
    for (const char* damaged : {"HOLTER-INSTALL-RECORD 1\r\nI C:\\\r\n", "HOLTER-INSTALL-RECORD 1\r\nI Holter\\\r\n",
                                "HOLTER-INSTALL-RECORD 1\r\nI C:\\Holter\r\n", "HOLTER-INSTALL-RECORD 1\r\nI C:\\a\\..\\b\\\r\n",
                                "HOLTER-INSTALL-RECORD 1\r\nI C:\\a\\\r\nI C:\\b\\\r\n",
                                "HOLTER-INSTALL-RECORD 1\r\nI \\\\?\\C:\\a\\\r\n"}) {
        EXPECT_FALSE(ParseInstallRecord(damaged, back, error)) << damaged;
        EXPECT_TRUE(back.InstallDir.empty());
    }
    // Merged into a record without a folder, the folder comes along.
    TInstallRecord merged;
    MergeInstallRecord(merged, record);
    EXPECT_EQ(merged.InstallDir, record.InstallDir);
}

// A link of the record goes only when it lies directly in one of the desktops; every path inside
// the install folder is recognised without regard to letter case.
TEST(InstallRecord, PlacesOfLinksAndFiles)
{
    const std::vector<std::wstring> desktops = {L"C:\\users\\Врач\\Desktop\\", L"C:\\users\\Public\\Desktop\\"};
    EXPECT_EQ(DirectlyInOneOf(L"C:\\USERS\\врач\\desktop\\Торвейн - Vozire.lnk", desktops), desktops[0]);
    EXPECT_EQ(DirectlyInOneOf(L"C:\\users\\Public\\Desktop\\x.lnk", desktops), desktops[1]);
    EXPECT_TRUE(DirectlyInOneOf(L"C:\\users\\Врач\\Desktop\\sub\\x.lnk", desktops).empty());
    EXPECT_TRUE(DirectlyInOneOf(L"C:\\victim\\important.lnk", desktops).empty());
    EXPECT_TRUE(DirectlyInOneOf(L"x.lnk", desktops).empty());
    EXPECT_TRUE(IsInsideFolder(L"C:\\HOLTER\\holter.exe", L"C:\\Holter\\"));
    EXPECT_FALSE(IsInsideFolder(L"C:\\Holter2\\holter.exe", L"C:\\Holter\\"));
    EXPECT_FALSE(IsInsideFolder(L"C:\\Holter\\", L"C:\\Holter\\"));
    EXPECT_FALSE(IsInsideFolder(L"C:\\Holter\\x", L"C:\\Holter"));
}
