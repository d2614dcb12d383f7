// The parts of a path at its last backslash, the one split of the installer and the uninstaller.
#include <gtest/gtest.h>

#include "framework/portable/PathParts.h"

TEST(PathParts, SplitAtTheLastBackslash)
{
    struct Row {
        const wchar_t* Path;
        const wchar_t* Folder;
        const wchar_t* Parent;
        const wchar_t* Name;
    } const table[] = {
        {L"C:\\Holter\\Uninstall.exe", L"C:\\Holter\\", L"C:\\Holter", L"Uninstall.exe"},
        {L"C:\\Holter\\", L"C:\\Holter\\", L"C:\\Holter", L""},           // a folder's own backslash
        {L"C:\\a.txt", L"C:\\", L"C:", L"a.txt"},                          // in a drive's root
        {L"\\\\server\\share\\x", L"\\\\server\\share\\", L"\\\\server\\share", L"x"},
        {L"backup\\rel_1", L"backup\\", L"backup", L"rel_1"},              // a relative name
        {L"Install.cmd", L"", L"", L"Install.cmd"},                        // no folder at all
        {L"a/b", L"", L"", L"a/b"},                                        // only a backslash splits
        {L"", L"", L"", L""},
    };
    for (const Row& row : table) {
        EXPECT_EQ(FolderPart(row.Path), row.Folder) << testing::PrintToString(std::wstring(row.Path));
        EXPECT_EQ(ParentPart(row.Path), row.Parent) << testing::PrintToString(std::wstring(row.Path));
        EXPECT_EQ(NamePart(row.Path), row.Name) << testing::PrintToString(std::wstring(row.Path));
    }
}

TEST(PathParts, TrailingBackslashesGoButARootKeepsItsOwn)
{
    EXPECT_EQ(WithoutTrailingBackslash(L"C:\\Holter\\\\"), L"C:\\Holter");
    EXPECT_EQ(WithoutTrailingBackslash(L"C:\\Holter"), L"C:\\Holter");
    EXPECT_EQ(WithoutTrailingBackslash(L"C:\\"), L"C:\\");
    EXPECT_EQ(WithoutTrailingBackslash(L"\\\\server\\share\\"), L"\\\\server\\share");
    EXPECT_EQ(WithoutTrailingBackslash(L""), L"");
}
