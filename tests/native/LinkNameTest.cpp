#include <gtest/gtest.h>

#include "install/portable/LinkName.h"

TEST(LinkName, FileNameFromNameOrTarget)
{
    struct Case { const wchar_t* target; const wchar_t* name; const wchar_t* expected; };
    const Case cases[] = {
        {L"C:\\Holter\\A.exe", L"", L"A.lnk"},                              // empty name: the target's
        {L"C:\\Holter\\Holter.exe", L"Торвейн - Vozire", L"Торвейн - Vozire.lnk"},
        {L"C:\\Holter\\Holter.exe", L"Holter 2.0", L"Holter 2.lnk"},        // text after the last dot goes
        {L"C:\\Holter\\Holter.exe", L"a.b.c", L"a.b.lnk"},
        {L"C:\\Holter\\prog", L"", L"prog.lnk"},                            // no dot: appended
        {L"C:\\Dir.v2\\prog", L"", L"prog.lnk"},                            // a dot of the folder is no extension
        {L"C:\\Holter\\Holter.exe", L"Sub\\Name.exe", L"Name.lnk"},         // only the file-name part stays
        {L"D:prog.exe", L"", L"prog.lnk"},
        {L"", L"", L".lnk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkFileName(c.target, c.name), c.expected) << "target " << c.target << " name " << c.name;
}

TEST(LinkName, FolderOfPathKeepsTrailingBackslash)
{
    EXPECT_EQ(FolderOfPath(L"C:\\Holter\\Holter.exe"), L"C:\\Holter\\");
    EXPECT_EQ(FolderOfPath(L"C:\\Holter\\"), L"C:\\Holter\\");
    EXPECT_EQ(FolderOfPath(L"D:prog.exe"), L"D:");
    EXPECT_EQ(FolderOfPath(L"prog.exe"), L"");
}

TEST(LinkName, PathJoinsSubfolderOnlyForShellFolders)
{
    EXPECT_EQ(LinkFilePath(L"C:\\Desk", llDesktop, L"", L"A.lnk"), L"C:\\Desk\\A.lnk");
    EXPECT_EQ(LinkFilePath(L"C:\\Menu", llStartMenu, L"Holter", L"A.lnk"), L"C:\\Menu\\Holter\\A.lnk");
    // Location 4: the subfolder argument is the folder itself and is not added twice.
    EXPECT_EQ(LinkFilePath(L"C:\\Target", llNamedFolder, L"C:\\Target", L"A.lnk"), L"C:\\Target\\A.lnk");
}
