/*
 * Tests the step that copies the medium's backup folders and updater into the install folder:
 * which backup script runs, how its folder name becomes the level in ReleaseInfo, what the step
 * leaves behind, and the errors that end it before any script starts. Each fixture builds a medium
 * under a temporary root, an install folder with a Cyrillic name, and marker scripts whose only
 * effect is a ran.txt beside the copy that was started.
 */
#include <gtest/gtest.h>

#include "InstallTestFiles.h"
#include "framework/portable/Error.h"
#include "install/steps/BackupDeploy.h"

#include <algorithm>

using namespace installtest;

namespace {

// The whole block, as the run does it without the driver step: both halves.
void DeployBackupAndUpdater(const TInstallContext& ctx)
{
    // FinishBackupAndUpdater runs only when PrepareBackupAndUpdater returns true, and it uses the
    // outcome that the first half filled in.
    TBackupOutcome outcome;
    if (PrepareBackupAndUpdater(ctx, outcome, nullptr)) FinishBackupAndUpdater(ctx, outcome);
}

// The medium's release information starts at level none, so a changed Level element shows that the
// step recorded the script it ran.
const char kReleaseInfo[] = "<?xml version=\"1.0\"?>\r\n<ROOT><Version>1</Version><Level>none</Level></ROOT>\r\n";

std::string MarkerScript()
{
    // The probe writes ran.txt relative to the current folder, so the file appears beside
    // whichever copy of the script was started; it exits with 1, yet the first test expects an
    // empty log, so that exit code is not reported.
    return "@echo off\r\n\"" + Utf8(ProbeProgram()) + "\" --out ran.txt --exit 1\r\n";
}

class BackupDeploy : public ::testing::Test {
protected:
    // Besides writing the updater files, SetUp marks ReleaseInfo and Updater.exe.cfg read-only on
    // the medium, so the tests can check that their installed copies lose that attribute.
    void SetUp() override
    {
        ASSERT_TRUE(Exists(ProbeProgram()));
        Ctx.SourceDir = Root.Path() + L"medium\\";
        Ctx.InstallDir = Root.Path() + L"Program Files\\Холтер\\";
        Ctx.UI = &Log;
        MakeFolders(Ctx.InstallDir.substr(0, Ctx.InstallDir.size() - 1));
        const std::wstring updater = Ctx.SourceDir + L"Updater\\";
        WriteBytes(updater + L"ReleaseInfo", kReleaseInfo);
        WriteBytes(updater + L"Updater.exe.cfg", "cfg");
        WriteBytes(updater + L"Updater.exe", "exe");
        WriteBytes(updater + L"Lang\\ru.txt", "ru");
        ::SetFileAttributesW((updater + L"ReleaseInfo").c_str(), FILE_ATTRIBUTE_READONLY);
        ::SetFileAttributesW((updater + L"Updater.exe.cfg").c_str(), FILE_ATTRIBUTE_READONLY);
    }
    void Backup(const std::wstring& name) { WriteBytes(Ctx.SourceDir + L"backup\\" + name + L"\\Install.cmd", MarkerScript()); }
    // True only when the installed copy ran, because ran.txt lands beside the script that was
    // started.
    bool Ran(const std::wstring& name) { return Exists(Ctx.InstallDir + L"backup\\" + name + L"\\ran.txt"); }

    CurrentFolderGuard Guard;
    TempFolder Root{L"backup"};
    TMemoryLog Log;
    TInstallContext Ctx;
};

}  // namespace

TEST_F(BackupDeploy, RunsTheNewestScriptAndRecordsItsLevel)
{
    Backup(L"rel_311222");
    // As plain text 311222 would sort after 010523, yet rel_010523 is the one expected to run, so
    // the names are compared by the dates they carry.
    Backup(L"rel_010523");
    Backup(L"WithOutAnswer");
    // Left by an earlier installation; older than the newest one of the medium.
    WriteBytes(Ctx.InstallDir + L"backup\\rel_010123\\Install.cmd", MarkerScript());

    DeployBackupAndUpdater(Ctx);

    EXPECT_TRUE(Ran(L"rel_010523"));
    EXPECT_FALSE(Ran(L"rel_311222"));
    EXPECT_FALSE(Ran(L"rel_010123"));
    EXPECT_FALSE(Ran(L"WithOutAnswer"));
    // WithOutAnswer is still copied into the install folder, but its script is never started.
    EXPECT_TRUE(Exists(Ctx.InstallDir + L"backup\\WithOutAnswer\\Install.cmd"));
    EXPECT_EQ(ReadBytes(Ctx.InstallDir + L"Updater.exe"), "exe");
    EXPECT_EQ(ReadBytes(Ctx.InstallDir + L"Lang\\ru.txt"), "ru");
    EXPECT_EQ(Attributes(Ctx.InstallDir + L"ReleaseInfo") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(Attributes(Ctx.InstallDir + L"Updater.exe.cfg") & FILE_ATTRIBUTE_READONLY, 0u);
    // The recorded level is the folder name without its first letter: rel_010523 becomes
    // el_010523.
    EXPECT_NE(ReadBytes(Ctx.InstallDir + L"ReleaseInfo").find("<Level>el_010523</Level>"), std::string::npos);
    wchar_t current[MAX_PATH * 2];
    DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 2, current);
    // The step leaves the install folder as the current folder; the size minus one drops
    // InstallDir's trailing backslash, and case is ignored.
    EXPECT_EQ(::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, current, int(length), Ctx.InstallDir.c_str(),
                               int(Ctx.InstallDir.size()) - 1),
              CSTR_EQUAL);
    EXPECT_TRUE(Log.Lines().empty());
}

// A newer subfolder that is only in the install folder (an earlier installation's, or put there by
// anyone who may change the folder) is never chosen: its script would run with the run's rights.
// The medium's newest runs, from its copy, which the run holds; a copy that is not the medium's is
// not started.
TEST_F(BackupDeploy, AFolderOnlyInTheInstallFolderIsNeverChosen)
{
    Backup(L"rel_010523");
    WriteBytes(Ctx.InstallDir + L"backup\\rel_150623\\Install.cmd", MarkerScript());
    DeployBackupAndUpdater(Ctx);
    EXPECT_FALSE(Ran(L"rel_150623"));
    EXPECT_TRUE(Ran(L"rel_010523"));
    EXPECT_NE(ReadBytes(Ctx.InstallDir + L"ReleaseInfo").find("<Level>el_010523</Level>"), std::string::npos);
}

TEST_F(BackupDeploy, NoUsableFolderOrABadNameEndsTheRunBeforeAnyScript)
{
    Backup(L"WithOutAnswer");
    try {
        DeployBackupAndUpdater(Ctx);
        ADD_FAILURE() << "no error without backup folders";
    } catch (const EListError& e) {
        // With WithOutAnswer left out, the list of candidates is empty, and reading its first item
        // fails.
        EXPECT_EQ(e.Message(), L"List index out of bounds (0)");
    }

    Backup(L"rel_010523");
    // A name without a date among dated ones fails the conversion before rel_010523's script can
    // run, and no level is recorded.
    Backup(L"Новая версия");
    try {
        DeployBackupAndUpdater(Ctx);
        ADD_FAILURE() << "no error for a name without a date";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), L"'иярсве' is not a valid integer value");
    }
    EXPECT_FALSE(Ran(L"rel_010523"));
    EXPECT_NE(ReadBytes(Ctx.InstallDir + L"ReleaseInfo").find("<Level>none</Level>"), std::string::npos);
}

TEST(BackupFolderList, AppendsVisibleSubfoldersExceptWithOutAnswer)
{
    TempFolder folder;
    const std::wstring one = folder.Path() + L"one\\";
    MakeFolders(one + L"a");
    MakeFolders(one + L"WithOutAnswer");
    MakeFolders(one + L"rel_010523");
    MakeFolders(one + L"hidden_010523");
    ::SetFileAttributesW((one + L"hidden_010523").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    WriteBytes(one + L"b", "a file");
    const std::wstring two = folder.Path() + L"two\\";
    MakeFolders(two + L"withoutanswer");

    struct Case {
        const char* name;
        std::wstring folder;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"folders only, without WithOutAnswer and hidden ones", one, {one + L"a", one + L"rel_010523"}},
        {"the comparison with WithOutAnswer is exact", two, {two + L"withoutanswer"}},
        {"a missing folder adds nothing", folder.Path() + L"missing\\", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> list = {L"kept"};
        ListBackupFolders(c.folder, list);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), L"kept") << "the list is not cleared";
        std::vector<std::wstring> added(list.begin() + 1, list.end());
        // The order in which subfolders are appended is not relied on, so the entries are sorted
        // before the comparison.
        std::sort(added.begin(), added.end());
        EXPECT_EQ(added, c.expected);
    }
}
