#include <gtest/gtest.h>

#include "InstallTestFiles.h"
#include "framework/portable/Error.h"
#include "install/copy/FileOps.h"
#include "install/run/ProgressReport.h"
#include "install/steps/Launch.h"
#include "install/record/Registration.h"

using namespace installtest;

namespace {

// The probe's record of how it was started, as UTF-16 text.
std::wstring ProbeRecord(const std::wstring& path) { return Utf16(ReadBytes(path)); }

std::wstring CurrentFolder()
{
    wchar_t folder[MAX_PATH * 2];
    DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 2, folder);
    return std::wstring(folder, length);
}

bool SameFolder(std::wstring a, std::wstring b)
{
    if (!a.empty() && a.back() == L'\\') a.pop_back();
    if (!b.empty() && b.back() == L'\\') b.pop_back();
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// A script that starts the probe; the probe writes "probe.txt" into the script's current folder.
std::string ProbeScript(const std::string& arguments)
{
    return "@echo off\r\n\"" + Utf8(ProbeProgram()) + "\" --out probe.txt " + arguments +
           "\r\nexit /b %ERRORLEVEL%\r\n";
}

// Keeps the notes of the run.
class TScriptedNotes : public TRunUI {
public:
    bool OnQuestion(TRunQuestion, const std::wstring&) override { return true; }
    TErrorAnswer OnError(const TRunError& error) override { return error.Recommended; }
    void OnNote(const std::wstring& text) override { Notes.push_back(text); }
    std::vector<std::wstring> Notes;
};

// Calls Pump at every progress report: the run reports while it waits for a program.
class TPumpedProgress : public TRunUI {
public:
    explicit TPumpedProgress(std::function<void()> pump) : FPump(std::move(pump)) {}
    bool OnProgress(const TRunProgress&) override
    {
        FPump();
        return true;
    }
    bool OnQuestion(TRunQuestion, const std::wstring&) override { return false; }

private:
    std::function<void()> FPump;
};

// Where the driver installer runs from: its folder in the complex's own folder (where the
// uninstaller lives, under Program Files for a run with administrator rights).
std::wstring DriverPlace()
{
    return UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine : TRegistrationRoot::User) +
           L"FTDIDriverInstall\\";
}

// Whether a program of another user could write the file now (read sharing only stops it).
bool Writable(const std::wstring& path)
{
    UniqueHandle file(::CreateFileW(path.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    return file.Valid();
}

class Launch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Exists(ProbeProgram())) << "launchprobe.exe is built beside the tests";
        RemoveTree(DriverPlace().substr(0, DriverPlace().size() - 1));
    }
    void TearDown() override { RemoveTree(DriverPlace().substr(0, DriverPlace().size() - 1)); }
    CurrentFolderGuard Guard;
    TempFolder Root{L"Холтер запуск"};
    TMemoryLog Log;
};

}  // namespace

TEST_F(Launch, RunProgramReturnsTheExitCodeAndStartsHiddenInTheCurrentFolder)
{
    const std::wstring record = Root.Path() + L"record.txt";
    ASSERT_TRUE(::SetCurrentDirectoryW(Root.Path().c_str()));
    int code = RunProgram(L"\"" + ProbeProgram() + L"\" --exit 7 --out \"" + record + L"\"", SW_HIDE, true);
    EXPECT_EQ(code, 7);
    const std::wstring text = ProbeRecord(record);
    EXPECT_NE(text.find(L"show=0 flags=1"), std::wstring::npos) << Utf8(text);
    size_t folder = text.find(L"folder=");
    ASSERT_NE(folder, std::wstring::npos);
    EXPECT_TRUE(SameFolder(text.substr(folder + 7, text.find(L"\r\n", folder) - folder - 7), Root.Path()))
        << Utf8(text);
}

TEST_F(Launch, RunProgramRefusesWhatCannotStartOrDoesNotFit)
{
    EXPECT_EQ(RunProgram(L"\"" + Root.Path() + L"missing\\FTDIDriverInstall.exe\"", SW_HIDE, true), -1);

    const std::wstring longLine = L"\"" + Root.Path() + std::wstring(260, L'x') + L".exe\"";
    try {
        RunProgram(longLine, SW_HIDE, true);
        ADD_FAILURE() << "a command line longer than the buffer was accepted";
    } catch (const EError& e) {
        EXPECT_NE(e.Message().find(longLine), std::wstring::npos) << "the message names the line";
    }
    const std::wstring fits = L"\"" + ProbeProgram() + L"\" --out \"" + Root.Path() + L"fits.txt\" ";
    EXPECT_EQ(RunProgram(fits + std::wstring(kRunProgramBuffer - 1 - fits.size(), L'x'), SW_HIDE, true), 3)
        << "255 characters fit";
}

TEST_F(Launch, RunCommandAndWaitStartsAQuotedScriptInItsOwnFolder)
{
    const std::wstring folder = Root.Path() + L"backup\\rel 010523";
    WriteBytes(folder + L"\\Install.cmd", ProbeScript("--exit 5"));
    EXPECT_EQ(RunCommandAndWait(folder + L"\\Install.cmd", L"", SW_HIDE), 5u);
    const std::wstring text = ProbeRecord(folder + L"\\probe.txt");
    size_t at = text.find(L"folder=");
    ASSERT_NE(at, std::wstring::npos) << "the script ran in its own folder";
    EXPECT_TRUE(SameFolder(text.substr(at + 7, text.find(L"\r\n", at) - at - 7), folder)) << Utf8(text);

    const std::wstring missing = Root.Path() + L"backup\\none\\Install.cmd";
    try {
        RunCommandAndWait(missing, L"", SW_HIDE);
        ADD_FAILURE() << "a missing script was started";
    } catch (const EError& e) {
        EXPECT_EQ(e.Message(), L"не смог создать процесс: " + missing);
    }
    try {
        RunCommandAndWait(Root.Path() + std::wstring(520, L'y') + L"\\Install.cmd", L"", SW_HIDE);
        ADD_FAILURE() << "a path longer than the buffer was accepted";
    } catch (const EError& e) {
        EXPECT_NE(e.Message().find(std::wstring(520, L'y')), std::wstring::npos);
    }
}

TEST_F(Launch, ScriptStepWaitsForALongScriptAndReturnsToTheInstallFolder)
{
    const std::wstring subfolder = Root.Path() + L"Holter\\backup\\rel_010523";
    WriteBytes(subfolder + L"\\Install.cmd", ProbeScript("--sleep 3000 --exit 9"));
    WriteBytes(Root.Path() + L"medium\\backup\\rel_010523\\Install.cmd", ProbeScript("--sleep 3000 --exit 9"));
    TInstallContext ctx;
    ctx.SourceDir = Root.Path() + L"medium\\";
    ctx.InstallDir = Root.Path() + L"Holter\\";
    ctx.UI = &Log;
    DWORD start = ::GetTickCount();
    RunBackupScript(ctx, subfolder);
    DWORD elapsed = ::GetTickCount() - start;
    EXPECT_GE(elapsed, 2900u);
    EXPECT_TRUE(Exists(subfolder + L"\\probe.txt")) << "the script had finished when the step returned";
    EXPECT_TRUE(SameFolder(CurrentFolder(), ctx.InstallDir));
    EXPECT_TRUE(Log.Lines().empty());

    const std::wstring empty = Root.Path() + L"Holter\\backup\\rel_020523";
    MakeFolders(empty);
    try {
        RunBackupScript(ctx, empty);
        ADD_FAILURE() << "a missing script was started";
    } catch (const EError& e) {
        EXPECT_EQ(e.Message(), L"не смог создать процесс: " + empty + L"\\Install.cmd");
    }
    EXPECT_TRUE(SameFolder(CurrentFolder(), empty)) << "the current folder stays at the subfolder";
}

TEST_F(Launch, DriverStepCopiesAndRunsTheInstallerFromAFolderWithBlanksAndCyrillic)
{
    TInstallContext ctx;
    ctx.SourceDir = Root.Path() + L"medium\\";
    ctx.InstallDir = Root.Path() + L"Program Files\\Холтер\\";
    ctx.UI = &Log;
    MakeFolders(ctx.InstallDir.substr(0, ctx.InstallDir.size() - 1));
    MakeFolders(ctx.SourceDir + L"FTDIDriverInstall");
    ASSERT_TRUE(::CopyFileW(ProbeProgram().c_str(),
                            (ctx.SourceDir + L"FTDIDriverInstall\\FTDIDriverInstall.exe").c_str(), FALSE));
    WriteBytes(ctx.SourceDir + L"FTDIDriverInstall\\amd64\\ftdibus.inf", "inf");

    RunDriverStep(ctx);

    const std::vector<std::wstring> both = {L"Началась установка драйверов устройства...",
                                            L"Установка драйверов устройства завершена"};
    EXPECT_EQ(Log.Lines(), both);
    EXPECT_EQ(ReadBytes(ctx.InstallDir + L"FTDIDriverInstall\\amd64\\ftdibus.inf"), "inf");
    EXPECT_FALSE(Exists(ctx.InstallDir + L"FTDIDriverInstall\\probe.txt")) << "the install folder's copy ran";
    // It ran from the medium's folder copied under the complex's folder, its current folder there.
    EXPECT_EQ(ReadBytes(DriverPlace() + L"amd64\\ftdibus.inf"), "inf");
    const std::wstring text = ProbeRecord(DriverPlace() + L"probe.txt");
    EXPECT_NE(text.find(L"show=0 flags=1"), std::wstring::npos) << "the installer ran hidden: " << Utf8(text);
    // Its command line is the quoted path alone; it ran at normal priority in a console of its own
    // (creation flags 48: a new console, normal priority).
    EXPECT_NE(text.find(L"commandline=\"" + DriverPlace() + L"FTDIDriverInstall.exe\"\r\n"), std::wstring::npos)
        << Utf8(text);
    const size_t at = text.find(L"folder=");
    ASSERT_NE(at, std::wstring::npos);
    EXPECT_TRUE(SameFolder(text.substr(at + 7, text.find(L"\r\n", at) - at - 7), DriverPlace())) << Utf8(text);
    EXPECT_NE(text.find(L"priority=32 "), std::wstring::npos) << Utf8(text);
    EXPECT_EQ(text.find(L"console=0\r\n"), std::wstring::npos) << "a console of its own: " << Utf8(text);
    EXPECT_EQ(text.find(L"console=" + std::to_wstring(reinterpret_cast<unsigned long long>(::GetConsoleWindow())) + L"\r\n"),
              std::wstring::npos) << "not the test's console: " << Utf8(text);

    // A medium without the driver folder: nothing can be started, and both lines follow each other.
    TMemoryLog second;
    ctx.UI = &second;
    ctx.SourceDir = Root.Path() + L"empty medium\\";
    ctx.InstallDir = Root.Path() + L"Другая папка\\";
    MakeFolders(ctx.InstallDir.substr(0, ctx.InstallDir.size() - 1));
    EXPECT_NO_THROW(RunDriverStep(ctx));
    EXPECT_EQ(second.Lines(), both);
}

// The driver installer's command line names its copy under the complex's folder, not the install
// folder: an install folder of 216 characters, or one more, does not stop it.
TEST_F(Launch, DriverStepDoesNotDependOnTheInstallFoldersLength)
{
    const std::vector<std::wstring> both = {L"Началась установка драйверов устройства...",
                                            L"Установка драйверов устройства завершена"};
    for (size_t length : {size_t(216), size_t(217)}) {
        SCOPED_TRACE(length);
        TMemoryLog log;
        TInstallContext ctx;
        ctx.SourceDir = Root.Path() + L"medium\\";
        std::wstring folder = Root.Path() + L"d" + std::to_wstring(length);
        while (folder.size() < length - 1) folder += L'x';
        ctx.InstallDir = folder + L"\\";
        ASSERT_EQ(ctx.InstallDir.size(), length);
        ctx.UI = &log;
        MakeFolders(folder);
        MakeFolders(ctx.SourceDir + L"FTDIDriverInstall");
        ASSERT_TRUE(::CopyFileW(ProbeProgram().c_str(),
                                (ctx.SourceDir + L"FTDIDriverInstall\\FTDIDriverInstall.exe").c_str(), FALSE));
        EXPECT_NO_THROW(RunDriverStep(ctx));
        EXPECT_EQ(log.Lines(), both);
        EXPECT_TRUE(Exists(ctx.InstallDir + L"FTDIDriverInstall\\FTDIDriverInstall.exe"));
        EXPECT_TRUE(Exists(DriverPlace() + L"probe.txt"));
    }
}

// The script is started from its quoted path followed by one blank (no parameters), hidden,
// at normal priority in a console of its own. (This Wine's command interpreter does not tell its
// command line, so the probe program stands in the script's place.)
TEST_F(Launch, ScriptCommandLineIsTheQuotedPathAndABlank)
{
    const std::wstring subfolder = Root.Path() + L"Holter\\backup\\rel 010523";
    MakeFolders(subfolder);
    ASSERT_TRUE(::CopyFileW(ProbeProgram().c_str(), (subfolder + L"\\Install.exe").c_str(), FALSE));
    EXPECT_EQ(RunCommandAndWait(subfolder + L"\\Install.exe", L"", SW_HIDE), 3u);
    const std::wstring text = ProbeRecord(subfolder + L"\\probe.txt");
    EXPECT_NE(text.find(L"commandline=\"" + subfolder + L"\\Install.exe\" \r\n"), std::wstring::npos) << Utf8(text);
    EXPECT_NE(text.find(L"show=0 flags=1"), std::wstring::npos) << Utf8(text);
    EXPECT_NE(text.find(L"priority=32 "), std::wstring::npos) << Utf8(text);
    EXPECT_EQ(text.find(L"console=0\r\n"), std::wstring::npos) << Utf8(text);
}

TEST_F(Launch, AScriptRunsInTheSystemsCommandProcessorNotOneBesideIt)
{
    // A "cmd.exe" in the script's folder (the current folder of the start) and in the installer's
    // current folder: the probe under that name, started without --out, writes "probe.txt"
    // beside itself with its command line and ends with 3. (Wine itself starts scripts in its
    // system folder's processor, so under Wine this guards the way the script is started; older
    // Windows looked for the processor by name.)
    const std::wstring folder = Root.Path() + L"backup\\rel 030523";
    WriteBytes(folder + L"\\Install.cmd", ProbeScript("--exit 4"));
    ASSERT_TRUE(::CopyFileW(ProbeProgram().c_str(), (folder + L"\\cmd.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(ProbeProgram().c_str(), (Root.Path() + L"cmd.exe").c_str(), FALSE));
    ASSERT_TRUE(::SetCurrentDirectoryW(Root.Path().c_str()));
    EXPECT_EQ(RunCommandAndWait(folder + L"\\Install.cmd", L"", SW_HIDE), 4u) << "the script ran";
    const std::wstring text = ProbeRecord(folder + L"\\probe.txt");
    EXPECT_NE(text.find(L"--exit 4"), std::wstring::npos) << "the script's probe wrote the record: " << Utf8(text);
    EXPECT_FALSE(Exists(Root.Path() + L"probe.txt")) << "the cmd.exe in the current folder ran";
}

// What runs is the medium's, from a place users cannot change: a driver installer planted in the
// install folder's copy and held there with read sharing only (so that the run's copy cannot
// replace it) does not run, nor does what an earlier copy under the complex's folder held; the
// medium's folder is copied there anew and every file and folder of it is held while the program
// runs.
TEST_F(Launch, DriverStepRunsTheMediumsCopyUnderTheComplexsFolderAndHoldsIt)
{
    TInstallContext ctx;
    ctx.SourceDir = Root.Path() + L"medium\\";
    ctx.InstallDir = Root.Path() + L"Holter\\";
    TScriptedNotes notes;
    Log.SetInner(&notes);
    ctx.UI = &Log;
    const std::wstring installed = ctx.InstallDir + L"FTDIDriverInstall\\FTDIDriverInstall.exe";
    MakeFolders(ctx.SourceDir + L"FTDIDriverInstall");
    MakeFolders(ctx.InstallDir + L"FTDIDriverInstall");
    ASSERT_TRUE(::CopyFileW(ProbeProgram().c_str(), (ctx.SourceDir + L"FTDIDriverInstall\\FTDIDriverInstall.exe").c_str(), FALSE));
    WriteBytes(ctx.SourceDir + L"FTDIDriverInstall\\amd64\\ftdibus.inf", "inf");
    // Planted: another program under the driver installer's name, held against replacement; and a
    // library in an earlier copy under the complex's folder.
    WriteBytes(installed, "planted");
    WriteBytes(DriverPlace() + L"version.dll", "planted");
    int pumped = 0;
    std::vector<std::string> changed;
    TPumpedProgress pump([&] {
        ++pumped;
        for (const wchar_t* name : {L"FTDIDriverInstall.exe", L"amd64\\ftdibus.inf"})
            if (Writable(DriverPlace() + name)) changed.push_back(Utf8(name));
        if (::MoveFileW((DriverPlace() + L"amd64").c_str(), (DriverPlace() + L"amd65").c_str())) {
            changed.push_back("the subfolder renamed");
            ::MoveFileW((DriverPlace() + L"amd65").c_str(), (DriverPlace() + L"amd64").c_str());
        }
    });
    TProgressReport progress(pump);
    ctx.Progress = &progress;
    {
        UniqueHandle holder(::CreateFileW(installed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        RunDriverStep(ctx);
    }
    EXPECT_EQ(ReadBytes(installed), "planted") << "the install folder's copy stays as the copy left it";
    EXPECT_FALSE(Exists(ctx.InstallDir + L"FTDIDriverInstall\\probe.txt")) << "the planted program ran";
    EXPECT_TRUE(Exists(DriverPlace() + L"probe.txt")) << "the medium's driver installer did not run";
    EXPECT_FALSE(Exists(DriverPlace() + L"version.dll")) << "the earlier copy's library stayed beside it";
    EXPECT_GT(pumped, 0);
    EXPECT_TRUE(changed.empty()) << "changed while it ran: " << changed.front();
    const std::vector<std::wstring> both = {L"Началась установка драйверов устройства...",
                                            L"Установка драйверов устройства завершена"};
    EXPECT_EQ(Log.Lines(), both);
    EXPECT_TRUE(notes.Notes.empty()) << Utf8(notes.Notes.front());
    // After the step the copy stays for the uninstaller, which removes it.
    std::wstring why;
    EXPECT_TRUE(RemoveDriverRunFolder(UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine
                                                                                : TRegistrationRoot::User),
                                      why))
        << Utf8(why);
    EXPECT_FALSE(Exists(DriverPlace()));
}

// The folder hold of the install folder's copies: the whole tree (subfolders, manifests, ".local"
// redirections) is held; what the medium lacks refuses when it is code or a redirection; what an
// earlier script left (a plain file) stays writable, so that the script can write it again.
TEST_F(Launch, AProgramFolderIsHeldWholeAndRefusedWithCodeTheMediumLacks)
{
    const std::wstring medium = Root.Path() + L"medium\\backup\\rel_010523\\";
    const std::wstring installDir = Root.Path() + L"Holter\\";
    const std::wstring folder = installDir + L"backup\\rel_010523\\";
    for (const std::wstring& base : {medium, folder}) {
        WriteBytes(base + L"Install.cmd", "@exit /b 0\r\n");
        WriteBytes(base + L"tools\\helper.cmd", "@exit /b 0\r\n");
        WriteBytes(base + L"tools\\helper.exe.manifest", "<assembly/>");
        WriteBytes(base + L"Holter.pak", std::string(100000, 'p'));
    }
    WriteBytes(folder + L"Install.ran", "an earlier script's record");
    std::vector<UniqueHandle> held;
    ASSERT_EQ(HoldProgramFolder(medium, folder, L"Install.cmd", installDir, held), L"");
    for (const wchar_t* name : {L"Install.cmd", L"tools\\helper.cmd", L"tools\\helper.exe.manifest", L"Holter.pak"})
        EXPECT_FALSE(Writable(folder + name)) << Utf8(name);
    EXPECT_TRUE(Writable(folder + L"Install.ran")) << "the script's own record";
    EXPECT_FALSE(::MoveFileW((folder + L"tools").c_str(), (folder + L"tools2").c_str())) << "a held folder was renamed";
    held.clear();
    EXPECT_TRUE(Writable(folder + L"Holter.pak")) << "released at the end";

    struct TCase {
        const wchar_t* planted;
        std::string bytes;
    } cases[] = {
        {L"tools\\version.dll", "planted"},
        {L"tools\\helper.exe.local\\comctl32.dll", "planted"},
        {L"tools\\helper.exe.config", "<configuration/>"},
        {L"tools\\helper.cmd", "@echo changed\r\n"},
        {L"Holter.pak", "shorter"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Utf8(c.planted));
        const std::wstring path = folder + c.planted;
        const std::string before = ReadBytes(path);
        WriteBytes(path, c.bytes);
        EXPECT_NE(HoldProgramFolder(medium, folder, L"Install.cmd", installDir, held), L"");
        EXPECT_TRUE(held.empty());
        if (before.empty()) {
            ::DeleteFileW(path.c_str());
            ::RemoveDirectoryW((folder + L"tools\\helper.exe.local").c_str());
        } else {
            WriteBytes(path, before);
        }
    }
    EXPECT_EQ(HoldProgramFolder(medium, folder, L"Install.cmd", installDir, held), L"");
}

// The backup's script runs with NoDefaultCurrentDirectoryInExePath=1 (the command processor then
// does not look for the commands it names in the script's folder first), and nothing of its
// subfolder can be changed while it runs. (The script writes the variable with "set NAME", which
// both command processors answer alike; this Wine's one leaves "%NAME%" of that name empty in an
// echo.)
TEST_F(Launch, ScriptStepHoldsTheWholeSubfolderAndKeepsTheCommandsOutOfIt)
{
    TInstallContext ctx;
    ctx.SourceDir = Root.Path() + L"medium\\";
    ctx.InstallDir = Root.Path() + L"Holter\\";
    ctx.UI = &Log;
    const std::wstring subfolder = ctx.InstallDir + L"backup\\rel_010523";
    const std::string script = "@echo off\r\nset NoDefaultCurrentDirectoryInExePath> \"%~dp0..\\env.txt\"\r\n\"" +
                               Utf8(ProbeProgram()) + "\" --out \"%~dp0..\\probe.txt\" --sleep 1500\r\n";
    for (const std::wstring& base : {ctx.SourceDir + L"backup\\rel_010523", subfolder}) {
        WriteBytes(base + L"\\Install.cmd", script);
        WriteBytes(base + L"\\tools\\helper.cmd", "@exit /b 0\r\n");
        WriteBytes(base + L"\\Holter.pak", "the programs of the release");
    }
    std::vector<std::string> changed;
    TPumpedProgress pump([&] {
        for (const wchar_t* name : {L"\\Install.cmd", L"\\tools\\helper.cmd", L"\\Holter.pak"})
            if (Writable(subfolder + name)) changed.push_back(Utf8(name));
    });
    TProgressReport progress(pump);
    ctx.Progress = &progress;
    RunBackupScript(ctx, subfolder);
    EXPECT_TRUE(Exists(ctx.InstallDir + L"backup\\probe.txt")) << "the script did not run to its end";
    EXPECT_EQ(ReadBytes(ctx.InstallDir + L"backup\\env.txt"), "NoDefaultCurrentDirectoryInExePath=1\r\n");
    EXPECT_TRUE(changed.empty()) << "writable while the script ran: " << changed.front();
    EXPECT_TRUE(Writable(subfolder + L"\\tools\\helper.cmd")) << "released at the end";
}

// A limit on the wait: past it the wait stops with EProgramTimeout naming the program, and the
// program is left running to its own end (its record appears later); the window's pump is still
// called meanwhile. Without a limit the same programs are waited for to their end (above).
TEST_F(Launch, ALimitedWaitStopsWaitingAndLeavesTheProgramRunning)
{
    const std::wstring record = Root.Path() + L"late.txt";
    const std::wstring line = L"\"" + ProbeProgram() + L"\" --sleep 4000 --out \"" + record + L"\"";
    int pumped = 0;
    DWORD start = ::GetTickCount();
    try {
        RunProgram(line, SW_HIDE, true, [&pumped] { ++pumped; }, L"", 1);
        ADD_FAILURE() << "the wait did not stop";
    } catch (const EProgramTimeout& e) {
        EXPECT_EQ(e.Program(), line);
        EXPECT_NE(e.Message().find(L"не завершилась за 1 с"), std::wstring::npos) << Utf8(e.Message());
    }
    DWORD elapsed = ::GetTickCount() - start;
    EXPECT_GE(elapsed, 950u);
    EXPECT_LT(elapsed, 3500u);
    EXPECT_GT(pumped, 10);
    EXPECT_FALSE(Exists(record)) << "the program had ended before the limit";
    for (int i = 0; i < 100 && !Exists(record); ++i) ::Sleep(100);
    EXPECT_TRUE(Exists(record)) << "the program was ended instead of left running";

    // The script step with the run's limit, no pump: the same.
    const std::wstring subfolder = Root.Path() + L"Holter\\backup\\rel_010523";
    WriteBytes(subfolder + L"\\Install.cmd", ProbeScript("--sleep 4000"));
    WriteBytes(Root.Path() + L"medium\\backup\\rel_010523\\Install.cmd", ProbeScript("--sleep 4000"));
    TInstallContext ctx;
    ctx.SourceDir = Root.Path() + L"medium\\";
    ctx.InstallDir = Root.Path() + L"Holter\\";
    ctx.UI = &Log;
    ctx.ProgramLimitSeconds = 1;
    start = ::GetTickCount();
    EXPECT_THROW(RunBackupScript(ctx, subfolder), EProgramTimeout);
    EXPECT_LT(::GetTickCount() - start, 3500u);
    for (int i = 0; i < 100 && !Exists(subfolder + L"\\probe.txt"); ++i) ::Sleep(100);
    EXPECT_TRUE(Exists(subfolder + L"\\probe.txt")) << "the script was ended instead of left running";
}
