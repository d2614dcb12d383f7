// The installation's record worked out from a run's layout, and the uninstallation engine: it
// deletes nothing while a file is held, removes what was recorded (read-only files too), keeps
// the clinic's files, completes when run again after an interruption, and refuses a damaged record.
#include <gtest/gtest.h>

#include "InstallTestFiles.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "install/record/InstallRecord.h"
#include "install/record/Registration.h"
#include "install/record/Uninstall.h"

#include <algorithm>

using namespace installtest;

namespace {

// Answers as the silent uninstaller does, and counts the questions and the held file's errors.
class TAnswers : public TRunUI {
public:
    bool OnQuestion(TRunQuestion question, const std::wstring&) override
    {
        EXPECT_EQ(question, TRunQuestion::Uninstall);
        return Remove;
    }
    // A held file may be tried again: "Retry" RetryYes times, then the recommendation.
    TErrorAnswer OnError(const TRunError& error) override
    {
        if (error.CanRetry && error.Recommended == TErrorAnswer::Stop && ++Retries <= RetryYes) return TErrorAnswer::Retry;
        return error.Recommended;
    }
    bool Remove = true;
    int RetryYes = 0;
    int Retries = 0;
};

bool Has(const std::vector<std::wstring>& list, const std::wstring& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

void SetOld(const std::wstring& path)
{
    UniqueHandle file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    SYSTEMTIME st{2001, 1, 0, 1, 12, 0, 0, 0};
    FILETIME ft;
    ::SystemTimeToFileTime(&st, &ft);
    ::SetFileTime(file.Get(), nullptr, nullptr, &ft);
}

}  // namespace

TEST(InstallRecordOfRun, NamesWhatTheRunPutThereAndNothingElse)
{
    TempFolder medium(L"medium");
    TempFolder target(L"Клиника Holter");
    const std::wstring& src = medium.Path();
    const std::wstring& dir = target.Path();
    WriteBytes(src + L"backup\\rel_010523\\Install.cmd", "script");
    WriteBytes(src + L"Updater\\ReleaseInfo", "release");
    WriteBytes(src + L"Updater\\UpdaterData\\Updater.lng", "lng");
    WriteBytes(src + L"FTDIDriverInstall\\FTDIDriverInstall.exe", "driver");
    // The install folder after a run (set B), with the clinic's own files.
    for (const wchar_t* name : {L"regtype.dta", L"Settings\\holter.ini", L"DTAfb\\Q12.FDB", L"msvcr71.Dll", L"udf\\Quelby.Dll",
                                L"intl\\fbintl.dll", L"backup\\rel_010523\\Install.cmd", L"ReleaseInfo",
                                L"UpdaterData\\Updater.lng", L"FTDIDriverInstall\\FTDIDriverInstall.exe",
                                L"FTDIDriverInstall\\FTDIDriverInstall\\FTDIDriverInstall.exe", L"Uninstall.exe"})
        WriteBytes(dir + name, "installed");
    WriteBytes(dir + L"backup\\rel_010523\\Install.ran", "the script ran");   // written during the run
    WriteBytes(dir + L"backup\\заметки.txt", "the clinic's");
    SetOld(dir + L"backup\\заметки.txt");
    WriteBytes(dir + L"Записи\\Иванов.ecg", "a recording");
    WriteBytes(dir + L"msvcr80.Dll", "not of set B");

    const TInstallRecord record = RecordOfRun(dir, src, 1, L"");
    for (const wchar_t* name : {L"regtype.dta", L"Settings\\holter.ini", L"DTAfb\\Q12.FDB", L"msvcr71.Dll", L"udf\\Quelby.Dll",
                                L"intl\\fbintl.dll", L"backup\\rel_010523\\Install.cmd", L"backup\\rel_010523\\Install.ran",
                                L"ReleaseInfo", L"UpdaterData\\Updater.lng", L"FTDIDriverInstall\\FTDIDriverInstall.exe",
                                L"FTDIDriverInstall\\FTDIDriverInstall\\FTDIDriverInstall.exe"})
        EXPECT_TRUE(Has(record.Files, name)) << Utf8(name);
    // The uninstaller lies outside the install folder now (install/record/Registration.h); one found in the
    // install folder is not the run's.
    EXPECT_EQ(record.InstallDir, dir);
    for (const wchar_t* name : {L"backup\\заметки.txt", L"Записи\\Иванов.ecg", L"msvcr80.Dll", L"gds32.dll", L"Uninstall.exe"})
        EXPECT_FALSE(Has(record.Files, name)) << Utf8(name);
    for (const wchar_t* name : {L"backup", L"backup\\rel_010523", L"UpdaterData", L"udf", L"intl", L"FTDIDriverInstall"})
        EXPECT_TRUE(Has(record.Folders, name)) << Utf8(name);
    EXPECT_FALSE(Has(record.Folders, L"Записи"));

    // Written durably and read back; no temporary file stays.
    std::wstring error;
    ASSERT_TRUE(WriteInstallRecord(dir, record, error)) << Utf8(error);
    EXPECT_FALSE(Exists(DurableTemporaryName(dir + L"Uninstall.lst")));
    TInstallRecord back;
    ASSERT_TRUE(ReadInstallRecord(dir, back, error)) << Utf8(error);
    EXPECT_EQ(back.Files, record.Files);
    EXPECT_EQ(back.InstallDir, dir);
    EXPECT_EQ(back.Folders, record.Folders);
}

class Uninstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const wchar_t* name : {L"fbclient.Dll", L"udf\\Quelby.Dll", L"backup\\rel_1\\Install.cmd", L"DTAfb\\Q12.FDB",
                                    L"Settings\\holter.ini"})
            WriteBytes(Dir + name, "installed");
        WriteBytes(Dir + L"ReleaseInfo", "read-only");
        ::SetFileAttributesW((Dir + L"ReleaseInfo").c_str(), FILE_ATTRIBUTE_READONLY);
        WriteBytes(Dir + L"Записи\\a.ecg", "the clinic's");
        WriteBytes(Dir + L"backup\\notes.txt", "the clinic's");
        Record.Files = {L"fbclient.Dll", L"udf\\Quelby.Dll", L"backup\\rel_1\\Install.cmd", L"DTAfb\\Q12.FDB",
                        L"Settings\\holter.ini", L"ReleaseInfo"};
        Record.Folders = {L"udf", L"backup", L"backup\\rel_1", L"DTAfb", L"Settings"};
        std::wstring error;
        ASSERT_TRUE(WriteInstallRecord(Dir, Record, error));
    }
    TUninstallResult Run() { return RunUninstallation(Dir, L"C:\\elsewhere\\Install.exe", Log); }

    TempFolder Folder{L"Установлено"};
    const std::wstring& Dir = Folder.Path();
    TInstallRecord Record;
    TAnswers Answers;
    TMemoryLog Log{&Answers};
};

TEST_F(Uninstall, HeldFileDeletesNothingUntilReleased)
{
    {
        UniqueHandle held(::CreateFileW((Dir + L"udf\\Quelby.Dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        Answers.RetryYes = 1;   // tries again once, then stops
        const TUninstallResult refused = Run();
        EXPECT_EQ(refused.ExitCode, ucHeld);
        EXPECT_EQ(Answers.Retries, 2);
        EXPECT_NE(refused.Message.find(L"Quelby.Dll"), std::wstring::npos);
        for (const std::wstring& name : Record.Files) EXPECT_TRUE(Exists(Dir + name)) << Utf8(name);
        EXPECT_TRUE(Exists(Dir + L"Uninstall.lst"));
    }
    const TUninstallResult done = Run();
    EXPECT_EQ(done.ExitCode, ucComplete) << Utf8(done.Message);
    for (const wchar_t* name : {L"fbclient.Dll", L"udf", L"backup\\rel_1", L"ReleaseInfo", L"Uninstall.lst"})
        EXPECT_FALSE(Exists(Dir + name)) << Utf8(name);
    for (const wchar_t* name : {L"DTAfb\\Q12.FDB", L"Settings\\holter.ini", L"Записи\\a.ecg", L"backup\\notes.txt"}) {
        EXPECT_EQ(ReadBytes(Dir + name).empty(), false) << Utf8(name);
        EXPECT_TRUE(Has(done.Kept, name)) << Utf8(name);
    }
    EXPECT_NE(done.Message.find(L"В папке " + Dir + L" сохранены файлы:"), std::wstring::npos);
    EXPECT_FALSE(done.FolderRemoved);
}

TEST_F(Uninstall, RunAgainAfterAnInterruptionCompletes)
{
    // As if the first run had ended after deleting some files: the rest goes, the record last.
    ::DeleteFileW((Dir + L"fbclient.Dll").c_str());
    ::DeleteFileW((Dir + L"backup\\rel_1\\Install.cmd").c_str());
    EXPECT_EQ(Run().ExitCode, ucComplete);
    EXPECT_FALSE(Exists(Dir + L"udf\\Quelby.Dll"));
    EXPECT_FALSE(Exists(Dir + L"Uninstall.lst"));
    // And once more with no record left: nothing to remove, nothing kept is touched.
    EXPECT_EQ(Run().ExitCode, ucComplete);
    EXPECT_TRUE(Exists(Dir + L"DTAfb\\Q12.FDB"));
}

TEST_F(Uninstall, DeclinedOrDamagedRecordDeletesNothing)
{
    Answers.Remove = false;
    EXPECT_EQ(Run().ExitCode, ucDeclined);
    WriteBytes(Dir + L"Uninstall.lst", "HOLTER-INSTALL-RECORD 1\r\nF fbclient.Dll\r\nF ..\\..\\Windows\\win.ini\r\n");
    Answers.Remove = true;
    const TUninstallResult damaged = Run();
    EXPECT_EQ(damaged.ExitCode, ucRecordDamaged);
    for (const std::wstring& name : Record.Files) EXPECT_TRUE(Exists(Dir + name)) << Utf8(name);
}

// The uninstaller is a copy of the running program. From a CD that program is read-only, and the
// system's copy keeps the attribute: the copy (made on a worker while the caller waits) still
// arrives writable, so it can be flushed and, next time, replaced.
TEST(RegisterCompletedRun, TheUninstallerArrivesWritableFromAReadOnlyProgram)
{
    TempFolder folder{L"register"};
    wchar_t self[MAX_PATH + 1] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH + 1), 0u);
    const DWORD attributes = Attributes(self);
    ASSERT_TRUE(::SetFileAttributesW(self, attributes | FILE_ATTRIBUTE_READONLY));
    int waits = 0;
    const std::vector<std::wstring> lines =
        RegisterCompletedRun(folder.Path(), folder.Path() + L"medium\\", 0, L"", L"", [&waits] { ++waits; });
    ::SetFileAttributesW(self, attributes);
    for (const std::wstring& line : lines) EXPECT_EQ(line.find(L"Предупреждение"), std::wstring::npos) << Utf8(line);
    EXPECT_GT(waits, 0);
    // The uninstaller lies in its folder of the complex's own (the machine's, as under Wine).
    const std::wstring uninstaller = UninstallerFolder(TRegistrationRoot::Machine) + L"Uninstall.exe";
    ASSERT_TRUE(Exists(uninstaller));
    EXPECT_EQ(Attributes(uninstaller) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadBytes(uninstaller), ReadBytes(self));
    UnregisterInstallation();
    ::DeleteFileW(uninstaller.c_str());
    ::DeleteFileW((UninstallerFolder(TRegistrationRoot::Machine) + kInstallRecordName).c_str());
}

// A link line of the record deletes only the run's own desktop link: a link elsewhere (a file an
// edited record names) stays, and the log says so.
TEST_F(Uninstall, ALinkLineNamingAnotherFileDeletesNothing)
{
    TempFolder other(L"Другая папка");
    const std::wstring victim = other.Path() + L"important.lnk";
    WriteBytes(victim, "the clinic's link");
    Record.Links = {victim};
    std::wstring error;
    ASSERT_TRUE(WriteInstallRecord(Dir, Record, error));
    const TUninstallResult done = Run();
    EXPECT_EQ(done.ExitCode, ucComplete) << Utf8(done.Message);
    EXPECT_EQ(ReadBytes(victim), "the clinic's link");
    bool said = false;
    for (const std::wstring& line : Log.Lines()) said = said || line.find(L"Сохранён ярлык " + victim) == 0;
    EXPECT_TRUE(said);
}
