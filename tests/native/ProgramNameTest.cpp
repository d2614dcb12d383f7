// The program's own name at the start of a raw command line, found by the module's file name.
#include <gtest/gtest.h>

#include "install/portable/ProgramName.h"

namespace {

const std::wstring kModule = L"D:\\Установка Холтер\\v 2\\Install.exe";
const std::wstring kShort = L"D:\\УСТАНО~1\\V2~1\\Install.exe";

struct Case {
    const wchar_t* line;
    const wchar_t* rest;
};

}  // namespace

TEST(ProgramName, SkipsTheProgramsPathHoweverTheLauncherWroteIt)
{
    const Case cases[] = {
        // CreateProcess(path, NULL): the path as it is, blanks and all, and nothing else.
        {L"D:\\Установка Холтер\\v 2\\Install.exe", L""},
        {L"D:\\Установка Холтер\\v 2\\Install.exe /VERYSILENT /TYPE=1", L"/VERYSILENT /TYPE=1"},
        {L"D:\\Установка Холтер\\v 2\\Install.exe\t/SILENT", L"/SILENT"},
        {L"\"D:\\Установка Холтер\\v 2\\Install.exe\" /DIR=\"C:\\A B\"", L"/DIR=\"C:\\A B\""},
        {L"\"D:\\Установка Холтер\\v 2\\Install.exe\"", L""},
        {L"\"D:\\Установка Холтер\\v 2\\Install.exe\"/?", L"/?"},
        // Letter case does not matter in a path, Cyrillic included.
        {L"d:\\установка холтер\\V 2\\INSTALL.EXE /?", L"/?"},
        // The short form, and tails of the path for a start from the program's folder.
        {L"D:\\УСТАНО~1\\V2~1\\Install.exe /?", L"/?"},
        {L"Install.exe /SILENT", L"/SILENT"},
        {L"v 2\\Install.exe", L""},
        {L"\"v 2\\Install.exe\" /?", L"/?"},
        // Anything else: the system's rule for the first argument.
        {L"Install /?", L"/?"},
        {L"\"D:\\Other Folder\\Install.exe\" /?", L"/?"},
        {L"D:\\Other Folder\\Install.exe /?", L"Folder\\Install.exe /?"},
        {L"\"unclosed quote /?", L""},
        {L"", L""},
        // The name must end where the path ends: a longer file name is not the program.
        {L"D:\\Установка Холтер\\v 2\\Install.exe.bak /?", L"Холтер\\v 2\\Install.exe.bak /?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArgumentsAfterProgramName(c.line, {kModule, kShort}), c.rest) << testing::PrintToString(std::wstring(c.line));
}

TEST(ProgramName, TheLongestNameWins)
{
    // A folder whose name is the program's name followed by a blank: the full path is the program.
    const std::wstring module = L"C:\\Install.exe x\\Install.exe";
    EXPECT_EQ(ArgumentsAfterProgramName(L"C:\\Install.exe x\\Install.exe /?", {module}), L"/?");
    EXPECT_EQ(ArgumentsAfterProgramName(L"Install.exe /?", {module}), L"/?");
    // Without any known name the system's rule applies.
    EXPECT_EQ(ArgumentsAfterProgramName(L"C:\\a b\\Install.exe", {}), L"b\\Install.exe");
}
