// The installer's command line: modes, values, refusals.
#include <gtest/gtest.h>

#include "install/portable/SetupOptions.h"

namespace {

// One expected parse. ok means Error is empty, and type -1 is what Type holds when no /TYPE= was
// given.
struct Case {
    std::vector<std::wstring> args;
    bool ok;
    TSetupMode mode;
    std::wstring dir;
    int type;
    bool noDriver;
    std::wstring log;
};

}  // namespace

TEST(SetupOptions, ReadsModesAndValues)
{
    // With no arguments the mode is Interactive and Dir is C:\Holter\. Values lose surrounding
    // blanks, Dir always ends in one backslash, and a stray quote ending /DIR= counts as that
    // backslash. Here /VERYSILENT before /SILENT leaves VerySilent.
    const Case cases[] = {
        {{}, true, TSetupMode::Interactive, L"C:\\Holter\\", -1, false, L""},
        {{L"/VERYSILENT", L"/TYPE=2"}, true, TSetupMode::VerySilent, L"C:\\Holter\\", 2, false, L""},
        {{L"-silent", L"-type=4", L"-nodriver"}, true, TSetupMode::Silent, L"C:\\Holter\\", 4, true, L""},
        // The system's quoting has removed the quotes; case and "/" or "-" do not matter.
        {{L"/Dir=C:\\Program Files\\Холтер", L"/sIlEnT", L"/TYPE=1"}, true, TSetupMode::Silent,
         L"C:\\Program Files\\Холтер\\", 1, false, L""},
        // "C:\Holter\" in quotes leaves a quote where the last backslash was meant.
        {{L"/DIR=C:\\Холтер Тест\"", L"/VERYSILENT", L"/TYPE=3"}, true, TSetupMode::VerySilent,
         L"C:\\Холтер Тест\\", 3, false, L""},
        {{L"/DIR=  D:\\Holter  ", L"/LOG=C:\\logs\\install.log", L"/VERYSILENT", L"/SILENT", L"/TYPE= 2 "}, true,
         TSetupMode::VerySilent, L"D:\\Holter\\", 2, false, L"C:\\logs\\install.log"},
        {{L"/DIR=\\\\server\\share\\Holter"}, true, TSetupMode::Interactive, L"\\\\server\\share\\Holter\\", -1, false, L""},
    };
    for (const Case& c : cases) {
        TSetupOptions o = ParseSetupOptions(c.args);
        // Only the first argument goes into the trace, which is enough to tell the rows apart.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : std::string(c.args[0].begin(), c.args[0].end()));
        EXPECT_EQ(o.Error.empty(), c.ok);
        EXPECT_EQ(o.Mode, c.mode);
        EXPECT_EQ(o.Dir, c.dir);
        EXPECT_EQ(o.Type, c.type);
        EXPECT_EQ(o.NoDriver, c.noDriver);
        EXPECT_EQ(o.LogFile, c.log);
        EXPECT_FALSE(o.Help);
    }
}

TEST(SetupOptions, RefusesBadCommandLines)
{
    // Each line must set Error. These are unknown switches, bare words, a value on a flag, a
    // missing or out-of-range type in a silent mode, and a folder that is empty, blank, a drive
    // root or not absolute. /CLEANUP is refused without /UNINSTALL.
    const std::vector<std::vector<std::wstring>> refused = {
        {L"/FOO"},
        {L"SILENT"},
        {L"/"},
        {L"/SILENT"},                        // no type
        {L"/VERYSILENT", L"/DIR=C:\\x"},     // no type
        {L"/TYPE=5"},
        {L"/TYPE=0"},
        {L"/TYPE=12"},
        {L"/TYPE=x"},
        {L"/TYPE"},
        {L"/DIR="},
        {L"/DIR=   "},
        {L"/DIR=C:\\"},
        {L"/DIR=C:"},
        {L"/DIR=Holter"},
        {L"/DIR=..\\Holter"},
        {L"/DIR=\\Holter"},
        {L"/LOG="},
        {L"/SILENT=1", L"/TYPE=1"},
        {L"/NODRIVER=yes"},
        {L"/UNINSTALL=1"},
        {L"/CLEANUP"},                       // only the uninstaller's own copy takes it
        {L"/VERYSILENT", L"/CLEANUP", L"/DIR=C:\\x"},
    };
    for (const auto& args : refused) {
        TSetupOptions o = ParseSetupOptions(args);
        EXPECT_FALSE(o.Error.empty()) << std::string(args[0].begin(), args[0].end());
    }
    // The rest of a refused line is still read: where to write the reason, and whether silently.
    TSetupOptions bad = ParseSetupOptions({L"/TYPE=9", L"/VERYSILENT", L"/LOG=C:\\x.log"});
    // The message is compared word for word, with the rejected value at its end. Mode and log file
    // are still filled, so the failure can be written to C:\x.log without a window.
    EXPECT_EQ(bad.Error, L"Неверный тип регистратора (допустимо 1, 2, 3 или 4): 9");
    EXPECT_EQ(bad.Mode, TSetupMode::VerySilent);
    EXPECT_EQ(bad.LogFile, L"C:\\x.log");
    // An empty folder and a drive root each have a message of their own, checked exactly.
    EXPECT_EQ(ParseSetupOptions({L"/DIR=C:\\"}).Error, L"Программу нелзя устанавливать в корневой каталог!");
    EXPECT_EQ(ParseSetupOptions({L"/DIR="}).Error, L"Не выбран путь для установки программы!");
}

TEST(SetupOptions, HelpNeedsNoType)
{
    // /VERYSILENT without /TYPE= is refused elsewhere, but a help switch here leaves Error empty,
    // so help comes before the missing-type check.
    for (const wchar_t* help : {L"/?", L"-?", L"/help", L"/HELP"}) {
        TSetupOptions o = ParseSetupOptions({L"/VERYSILENT", help});
        EXPECT_TRUE(o.Help);
        EXPECT_TRUE(o.Error.empty());
    }
    EXPECT_NE(SetupUsageText().find(L"/VERYSILENT"), std::wstring::npos);
}

TEST(SetupOptions, UninstallNeedsNoType)
{
    struct Row {
        std::vector<std::wstring> args;
        TSetupMode mode;
        bool cleanup;
        std::wstring log;
    };
    // /UNINSTALL lifts the type requirement. Mode and /LOG= still apply in any case and with
    // either prefix, and /CLEANUP is accepted alongside it.
    const Row rows[] = {
        {{L"/UNINSTALL"}, TSetupMode::Interactive, false, L""},
        {{L"/uninstall", L"/VERYSILENT", L"/LOG=C:\\u.log"}, TSetupMode::VerySilent, false, L"C:\\u.log"},
        {{L"-SILENT", L"-Uninstall"}, TSetupMode::Silent, false, L""},
        {{L"/UNINSTALL", L"/CLEANUP", L"/DIR=C:\\Program Files\\Холтер"}, TSetupMode::Interactive, true, L""},
    };
    for (const Row& row : rows) {
        const TSetupOptions o = ParseSetupOptions(row.args);
        SCOPED_TRACE(std::string(row.args[0].begin(), row.args[0].end()));
        EXPECT_TRUE(o.Error.empty());
        EXPECT_TRUE(o.Uninstall);
        EXPECT_EQ(o.Mode, row.mode);
        EXPECT_EQ(o.Cleanup, row.cleanup);
        EXPECT_EQ(o.LogFile, row.log);
    }
    // Uninstall stays false when /UNINSTALL is not given.
    EXPECT_FALSE(ParseSetupOptions({L"/VERYSILENT", L"/TYPE=1"}).Uninstall);
    EXPECT_NE(SetupUsageText().find(L"/UNINSTALL"), std::wstring::npos);
}

// The update's options are flags: they take no value and are off unless given.
TEST(SetupOptions, UpdateFlags)
{
    // Both update flags are off unless named.
    TSetupOptions none = ParseSetupOptions({L"/VERYSILENT", L"/TYPE=1"});
    EXPECT_FALSE(none.CloseApplications);
    EXPECT_FALSE(none.AllowDowngrade);
    // The flags are read in any position and case, with "-" or "/".
    TSetupOptions both = ParseSetupOptions({L"/VERYSILENT", L"-closeapplications", L"/TYPE=1", L"/AllowDowngrade"});
    EXPECT_TRUE(both.Error.empty());
    EXPECT_TRUE(both.CloseApplications);
    EXPECT_TRUE(both.AllowDowngrade);
    for (const wchar_t* option : {L"/CLOSEAPPLICATIONS", L"/ALLOWDOWNGRADE", L"1618"})
        EXPECT_NE(SetupUsageText().find(option), std::wstring::npos) << "the usage box names it";
    // Giving either flag a value, or shortening its name, is an error.
    for (const wchar_t* bad : {L"/CLOSEAPPLICATIONS=1", L"/ALLOWDOWNGRADE=yes", L"/CLOSEAPPS"})
        EXPECT_FALSE(ParseSetupOptions({L"/VERYSILENT", L"/TYPE=1", bad}).Error.empty()) << int(bad[1]);
}

// The uninstaller has help of its own: its options and exit codes, not the installation's.
TEST(SetupOptions, TheUninstallersOwnHelp)
{
    const std::wstring text = UninstallUsageText();
    // rfind at position 0 is a starts-with test: the text must begin with this heading.
    EXPECT_EQ(text.rfind(L"Параметры программы удаления:", 0), 0u);
    for (const wchar_t* part : {L"/UNINSTALL", L"/VERYSILENT", L"/DIR=", L"/LOG=", L"/?", L"файл занят", L"удалено не полностью"})
        EXPECT_NE(text.find(part), std::wstring::npos);
    // These must not appear anywhere, so the uninstaller's help lists none of the installation's
    // switches.
    for (const wchar_t* part : {L"/TYPE", L"/NODRIVER", L"запись"}) EXPECT_EQ(text.find(part), std::wstring::npos);
}

// The usage texts are tables for a fixed font: no line wider than the window shows, the keys in
// one column, every option and exit code of the program in its own row.
TEST(SetupOptions, TheUsageTextsAreTables)
{
    // Keys are the options and exit codes that must each have a row in Text.
    struct Help {
        std::wstring Text;
        std::vector<std::wstring> Keys;
    };
    const Help helps[] = {
        {SetupUsageText(),
         {L"/SILENT", L"/VERYSILENT", L"/DIR=папка", L"/TYPE=1..4", L"/NODRIVER", L"/LOG=файл", L"/CLOSEAPPLICATIONS",
          L"/ALLOWDOWNGRADE", L"/UNINSTALL", L"/? или /HELP", L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"10", L"11",
          L"112", L"1618", L"7", L"8", L"9"}},
        {UninstallUsageText(),
         {L"/UNINSTALL", L"/SILENT, /VERYSILENT", L"/DIR=папка", L"/LOG=файл", L"/? или /HELP", L"0", L"1", L"6", L"7",
          L"8", L"9", L"1618"}},
    };
    for (const Help& help : helps) {
        std::vector<std::wstring> lines;
        // Splits on CRLF. start = end + 2 skips the pair, and once past the end the loop stops, so
        // a trailing CRLF adds no empty line.
        for (size_t start = 0; start < help.Text.size();) {
            size_t end = help.Text.find(L"\r\n", start);
            if (end == std::wstring::npos) end = help.Text.size();
            lines.push_back(help.Text.substr(start, end - start));
            start = end + 2;
        }
        for (const std::wstring& line : lines) {
            // Every line fits kUsageWidth, and no tab may appear, since a tab would shift the
            // fixed-font columns.
            EXPECT_LE(line.size(), kUsageWidth);
            EXPECT_EQ(line.find(L'\t'), std::wstring::npos);
        }
        // A row counts only when its line starts with two blanks, the key and two more blanks. So
        // "1" is matched as its own row, not inside "10" or "1618".
        for (const std::wstring& key : help.Keys) {
            bool found = false;
            for (const std::wstring& line : lines)
                found = found || (line.rfind(L"  " + key + L"  ", 0) == 0);
            // The key's length is printed rather than the wide key itself.
            EXPECT_TRUE(found) << "a row of its own for key " << key.size();
        }
    }
}

// The silent run's limit for the medium's programs, and the deployment tools' flags.
TEST(SetupOptions, ProgramTimeoutAndDeploymentFlags)
{
    // Without /PROGRAMTIMEOUT the value is kDefaultProgramTimeout and ProgramTimeoutGiven is
    // false. This tells the default apart from an explicit value.
    TSetupOptions none = ParseSetupOptions({L"/VERYSILENT", L"/TYPE=1"});
    EXPECT_EQ(none.ProgramTimeout, kDefaultProgramTimeout);
    EXPECT_FALSE(none.ProgramTimeoutGiven || none.SuppressMsgBoxes || none.NoRestart || none.NoCancel);
    // Blanks around the timeout are trimmed, and /SAVEINF and /LOADINF keep their paths as given,
    // relative or absolute.
    TSetupOptions all = ParseSetupOptions({L"/SILENT", L"/TYPE=1", L"/ProgramTimeout= 5 ", L"/SUPPRESSMSGBOXES",
                                           L"-norestart", L"/NOCANCEL", L"/SAVEINF=C:\\a.inf", L"/LOADINF=b.inf"});
    EXPECT_TRUE(all.Error.empty());
    EXPECT_EQ(all.ProgramTimeout, 5);
    EXPECT_TRUE(all.ProgramTimeoutGiven && all.SuppressMsgBoxes && all.NoRestart && all.NoCancel);
    EXPECT_EQ(all.SaveInf, L"C:\\a.inf");
    EXPECT_EQ(all.LoadInf, L"b.inf");
    // Zero, negative, 86401 and non-numeric timeouts are refused, as are a flag with a value and a
    // path option with no or only a blank value.
    for (const wchar_t* bad : {L"/PROGRAMTIMEOUT=0", L"/PROGRAMTIMEOUT=86401", L"/PROGRAMTIMEOUT=-5",
                               L"/PROGRAMTIMEOUT=5s", L"/PROGRAMTIMEOUT", L"/PROGRAMTIMEOUT=", L"/NOCANCEL=1",
                               L"/SAVEINF", L"/LOADINF= "})
        EXPECT_FALSE(ParseSetupOptions({L"/VERYSILENT", L"/TYPE=1", bad}).Error.empty()) << int(bad[1]);
    // With an answer file the type may come from it.
    EXPECT_TRUE(ParseSetupOptions({L"/VERYSILENT", L"/LOADINF=a.inf"}).Error.empty());
    // The usage text names each deployment option and exit code 12.
    for (const wchar_t* named : {L"/PROGRAMTIMEOUT", L"/SUPPRESSMSGBOXES", L"/NORESTART", L"/NOCANCEL", L"/SAVEINF",
                                 L"/LOADINF", L"12"})
        EXPECT_NE(SetupUsageText().find(named), std::wstring::npos) << "the usage box names it";
}

// /MSIPRODUCT carries a braced product code that is checked for form and stored upper case.
TEST(SetupOptions, PackageProductCode)
{
    // The package passes its product code as Windows Installer writes it; the case of the digits
    // does not matter, and the code is kept upper case.
    const TSetupOptions given = ParseSetupOptions(
        {L"/VERYSILENT", L"/TYPE=1", L"/MSIPRODUCT={4a3f7083-B0FB-5BD3-BE26-BE82739759F9}"});
    EXPECT_TRUE(given.Error.empty()) << given.Error;
    // Only the hex letters change case; braces and dashes stay as given.
    EXPECT_EQ(given.MsiProduct, L"{4A3F7083-B0FB-5BD3-BE26-BE82739759F9}");
    EXPECT_TRUE(ParseSetupOptions({L"/VERYSILENT", L"/TYPE=1"}).MsiProduct.empty());
    // Refused forms are a missing value, missing braces, too few digits, a non-hex letter, wrongly
    // placed dashes and trailing text. Each leaves MsiProduct empty, so no part of a bad code is
    // kept.
    for (const wchar_t* bad : {L"/MSIPRODUCT", L"/MSIPRODUCT=", L"/MSIPRODUCT=4A3F7083-B0FB-5BD3-BE26-BE82739759F9",
                               L"/MSIPRODUCT={4A3F7083-B0FB-5BD3-BE26-BE82739759F}",
                               L"/MSIPRODUCT={4A3F7083-B0FB-5BD3-BE26-BE82739759FG}",
                               L"/MSIPRODUCT={4A3F7083B-0FB-5BD3-BE26-BE82739759F9}",
                               L"/MSIPRODUCT={4A3F7083-B0FB-5BD3-BE26-BE82739759F9}x"}) {
        const TSetupOptions options = ParseSetupOptions({L"/VERYSILENT", L"/TYPE=1", bad});
        EXPECT_FALSE(options.Error.empty()) << int(bad[12]);
        EXPECT_TRUE(options.MsiProduct.empty());
    }
    // The usage text names the option and exit code 13.
    for (const wchar_t* named : {L"/MSIPRODUCT", L"13"})
        EXPECT_NE(SetupUsageText().find(named), std::wstring::npos) << "the usage box names it";
}
