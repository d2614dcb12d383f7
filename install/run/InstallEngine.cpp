#include "install/run/InstallEngine.h"
#include "install/run/InstallRun.h"

#include <windows.h>

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/IniFile.h"
#include "install/steps/BackupDeploy.h"
#include "install/steps/DatabaseDeploy.h"
#include "install/copy/FileOps.h"
#include "install/guard/FolderOwner.h"
#include "install/steps/Launch.h"
#include "install/steps/Fonts.h"
#include "framework/LinkGuard.h"
#include "install/record/InstallRecord.h"
#include "install/copy/InstallSpace.h"
#include "install/run/ProgressReport.h"
#include "install/record/Registration.h"
#include "install/steps/Shortcut.h"
#include "install/copy/TreesAhead.h"
#include "install/guard/UndoJournal.h"
#include "install/guard/UpdateGuard.h"
#include "install/portable/ReleaseOrder.h"
#include "install/portable/DataFiles.h"
#include "framework/portable/Error.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"

#include <exception>
#include <new>
#include <optional>

namespace {

// Writes a small file whole: through a flushed temporary, so that the record exists only complete
// (also after a power cut); input/output errors are ignored.
void WriteSmallFile(const std::wstring& path, const void* data, DWORD size)
{
    WriteFileWhole(path, data, size);
}

double NowAsDayCount()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return DayCount(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// Writes the run's keys into an INI file; the journal keeps their old values where the file was there.
void WriteIniKeys(TUndoJournal* journal, const std::wstring& path,
                  const std::vector<std::pair<std::wstring, std::wstring>>& keys,
                  const std::function<void(TIniFile&)>& write)
{
    if (journal) journal->KeepIniKeys(path, keys);
    TIniFile ini(path);
    write(ini);
    ini.UpdateFile();
}

// From the first change on, every change in the install folder is journalled before it is made,
// and undone should the run end before its point of no return (install/guard/UndoJournal.h). The
// point of no return finishes the records, should the run be ended after it. Nothing goes ahead
// before the checks above have passed.
TStepResult BeginJournal(TInstallRun& run)
{
    std::wstring failure;
    run.Findings.Journal = TUndoJournal::Begin(*run.Findings.Tree, run.Created || run.RootMadeBefore, failure);
    if (!run.Findings.Journal) {
        TRunError error;
        error.Text = L"Установка не начата: " + failure + L". Ничего не изменено.";
        ReportError(run.UI, error);
        run.Findings.Message = error.Text;
        return TInstallEnd::Failed;
    }
    run.Ctx.PointOfNoReturn = [&run] {
        TUndoCompletion completion;
        completion.ReleaseLevel = NamePart(run.Backup.Chosen);
        completion.SourceDir = run.Ctx.SourceDir;
        completion.RuntimeSet = run.Ctx.RuntimeSet;
        completion.MainProgram = run.Options.MainProgram;
        completion.DisplayName = ProductDisplayName(run.Options);
        completion.ProductName = run.Options.ProductName;
        return run.Findings.Journal->Pass(completion);
    };
    run.Ahead.emplace(run.Ctx);
    run.Progress.SetAhead(&*run.Ahead);
    return std::nullopt;
}

// The recorder type (one byte) and the installer's keys of the complex's settings. The folder
// page normally made "Settings\\" already; where the run had to make the install folder itself,
// the settings folder is made here too, so that the file can be written.
TStepResult WriteSettings(TInstallRun& run)
{
    run.Enter(TInstallStage::Settings);
    const unsigned char regtype = static_cast<unsigned char>(run.Options.RecorderType);
    WriteSmallFile(run.Dir + L"regtype.dta", &regtype, 1);
    EnsureFolder(run.Dir + L"Settings\\");
    WriteIniKeys(run.Findings.Journal.get(), run.Dir + L"Settings\\holter.ini",
                 {{L"options", L"FilterType"}, {L"options", L"HardwareType"}}, [](TIniFile& ini) {
        ini.WriteInteger(L"options", L"FilterType", 0);
        ini.WriteInteger(L"options", L"HardwareType", 1);
    });
    if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
    return std::nullopt;
}

// What the run will copy, measured on the medium before the first copy: the progress at the end
// of the database, fonts, driver and trees steps.
void PlanCopies(TInstallRun& run)
{
    const TInstallContext& ctx = run.Ctx;
    const unsigned long long databaseBytes = DatabaseAndRuntimeBytes(ctx);
    const unsigned long long fontBytes = FontBytesToInstall(ctx, GetWindowsDir() + L"fonts\\");
    const unsigned long long driverBytes =
        run.Options.InstallDriver ? FolderTreeSize(ctx.SourceDir + L"FTDIDriverInstall") : 0;
    const unsigned long long treeBytes =
        FolderTreeSize(ctx.SourceDir + L"backup") + FolderTreeSize(ctx.SourceDir + L"Updater");
    run.Planned[0] = databaseBytes;
    run.Planned[1] = run.Planned[0] + fontBytes;
    run.Planned[2] = run.Planned[1] + driverBytes;
    run.Planned[3] = run.Planned[2] + treeBytes;
    run.Progress.Plan(run.Planned[3]);
}

// The critical stretch: the settings folder, the database and the runtime, the last-number record
// (only where none exists) and the brand's settings.
TStepResult DeployDatabaseAndDataFiles(TInstallRun& run)
{
    TCriticalStretch critical(run.Progress, run.Stage);
    const int line = run.UI.BeginStep(L"Создание настроечных файлов");
    run.Progress.GoOn();
    EnsureFolder(run.Dir + L"Settings\\");
    run.UI.EndStep(line, TStepEnd::Done);
    PlanCopies(run);

    run.Enter(TInstallStage::Database, true);
    const bool deployed = DeployDatabaseAndRuntime(run.Ctx);
    if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
    if (!deployed) return TInstallEnd::DeployEnded;
    run.Progress.Reach(run.Planned[0]);

    run.Enter(TInstallStage::DataFiles, true);
    const std::wstring settings = run.Dir + L"Settings\\";
    const std::wstring lastnum = settings + L"lastnum.dta";
    if (FolderExists(settings) && !FileExists(lastnum)) {
        auto record = LastNumRecord(NowAsDayCount());
        WriteSmallFile(lastnum, record.data(), DWORD(record.size()));
    }
    if (run.Options.Brand)
        WriteIniKeys(run.Findings.Journal.get(), run.Dir + L"btooth.ini", {{L"Common", L"Disk"}},
                     [](TIniFile& ini) { ini.WriteString(L"Common", L"Disk", L"I"); });
    if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
    return std::nullopt;
}

// Fonts; whatever fails there, the run goes on.
TStepResult InstallFontsStep(TInstallRun& run)
{
    run.Enter(TInstallStage::Fonts);
    try {
        InstallFonts(run.Ctx);
    } catch (...) {
    }
    if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
    if (!run.Progress.Reach(run.Planned[1])) return TInstallEnd::Stopped;
    return std::nullopt;
}

// The USB driver of the interface block. Every read of the medium comes before the point of no
// return: the trees of the backup step are copied before the driver installer is started.
TStepResult InstallDriverStep(TInstallRun& run)
{
    run.Enter(TInstallStage::Driver);
    if (run.Options.InstallDriver && run.UI.OnQuestion(TRunQuestion::InstallDriver, kDriverQuestion)) {
        if (!PrepareBackupAndUpdater(run.Ctx, run.Backup, &*run.Ahead)) return TInstallEnd::Stopped;
        if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
        run.Prepared = true;
        const bool goOn = RunDriverStep(run.Ctx);
        if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
        if (!goOn) return TInstallEnd::Stopped;
    }
    if (!run.Progress.Reach(run.Planned[2])) return TInstallEnd::Stopped;
    return std::nullopt;
}

// The backup and updater trees, the newest backup's script and the release level.
TStepResult DeployBackupStep(TInstallRun& run)
{
    run.Enter(TInstallStage::Backup);
    if (!run.Progress.GoOn()) return TInstallEnd::Stopped;
    if (!run.Prepared) {
        const bool deployed = PrepareBackupAndUpdater(run.Ctx, run.Backup, &*run.Ahead);
        if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
        if (!deployed) return TInstallEnd::Stopped;
    }
    FinishBackupAndUpdater(run.Ctx, run.Backup);
    if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
    run.Findings.NotCopied = run.Backup.NotCopied;
    if (!run.Progress.Reach(run.Planned[3])) return TInstallEnd::Stopped;
    return std::nullopt;
}

// The desktop shortcut, then the installation's record, its uninstaller and its entry of the
// installed programs (naming the release the run installed). The window answers between the
// end's parts (a stop asked now can no longer stop the run: the installation is complete, and its
// record and entry belong to it). A file that could not be copied is no success: the log's last
// line names them.
TStepResult FinishInstallation(TInstallRun& run)
{
    run.Enter(TInstallStage::Shortcut);
    std::wstring linkPath;
    CreateShortcut(run.Dir + run.Options.MainProgram, 0, L"", L"", L"", ProductDisplayName(run.Options),
                   run.Options.ProductName, linkPath);
    run.Progress.Waiting();
    if (run.Refused()) return EndForRefusal(run.UI, run.Findings);

    const std::optional<long long> release = ReleaseKeyOf(run.Backup.Chosen);
    for (const std::wstring& line :
         RegisterCompletedRun(run.Dir, run.Ctx.SourceDir, run.Ctx.RuntimeSet, linkPath,
                              release ? ReleaseVersionText(*release) : L"", [&run] { run.Progress.Waiting(); }))
        run.UI.OnNote(line);
    if (!run.Findings.NotCopied.empty()) {
        std::wstring line = L"Ошибка: не скопированы файлы:";
        for (const std::wstring& file : run.Findings.NotCopied) line += L" " + file + L";";
        line.pop_back();
        run.UI.LogLine(line);
    }
    if (run.Refused()) return EndForRefusal(run.UI, run.Findings);
    run.Enter(TInstallStage::End);
    return std::nullopt;
}

// The run's steps in their order; an error a step raises leaves through here with stage naming
// the step.
TInstallEnd RunSteps(const TInstallContext& context, const TInstallOptions& options, TInstallStage& stage,
                     TRunFindings& findings)
{
    TInstallRun run(context, options, stage, findings);
    for (TStepResult (*step)(TInstallRun&) :
         {CheckRoom, OpenInstallFolder, TakeOverFolder, GuardExisting, CheckNoLinkBelow, BeginJournal, WriteSettings,
          DeployDatabaseAndDataFiles, InstallFontsStep, InstallDriverStep, DeployBackupStep, FinishInstallation})
        if (const TStepResult end = step(run)) return *end;
    return TInstallEnd::Complete;
}

std::wstring Widen(const char* text)
{
    const std::string what = text;
    return std::wstring(what.begin(), what.end());
}

}  // namespace

namespace {

// The run's result from its steps: what ended them, its exit code and message.
TInstallResult ResultOfSteps(const TInstallContext& ctx, const TInstallOptions& options, TRunFindings& findings)
{
    TInstallResult result;
    try {
        result.End = RunSteps(ctx, options, result.Stage, findings);
        result.ExitCode = ExitCodeOf(result.End);
        result.Message = findings.Message;
        result.NotCopied = findings.NotCopied;
        if (result.End == TInstallEnd::Complete && !result.NotCopied.empty()) result.ExitCode = ecNotCopied;
        return result;
    } catch (const EProgramTimeout& timeout) {
        // Not a failure of the step: the run stopped waiting, and says for which program.
        result.End = TInstallEnd::ProgramTimedOut;
        result.ExitCode = ecProgramTimeout;
        result.Message = timeout.Message();
        return result;
    } catch (const EError& error) {
        result.Message = error.Message();
    } catch (const std::bad_alloc&) {
        result.Message = L"Out of memory";
    } catch (const std::exception& error) {
        result.Message = Widen(error.what());
    }
    // An error a refused operation of the held tree raised: the link is what ended the run.
    if (findings.Tree && findings.Tree->Refusal().Refused()) {
        try {
            result.End = EndForRefusal(*ctx.UI, findings);
            result.Message = findings.Message;
            result.ExitCode = ExitCodeOf(result.End);
            return result;
        } catch (...) {
        }
    }
    result.End = TInstallEnd::Failed;
    result.ExitCode = ExitCodeOfError(result.Stage);
    return result;
}

// The journal's end: a run that is complete, or that had passed its point of no return, keeps
// what it did; any other is undone (the result says what was done). The exit code stays the run's.
void EndJournal(TInstallResult& result, TRunFindings& findings)
{
    if (!findings.Journal) return;
    try {
        if (result.End == TInstallEnd::Complete || findings.Journal->Passed()) {
            findings.Journal->Commit();
        } else {
            result.Undone = findings.Journal->Undo();
        }
    } catch (...) {
        // What is left the next start finishes (the journal stays named in the registry).
    }
    findings.Journal.reset();
}

}  // namespace

TInstallResult RunInstallation(const TInstallContext& ctx, const TInstallOptions& options)
{
    TRunFindings findings;
    TInstallResult result = ResultOfSteps(ctx, options, findings);
    EndJournal(result, findings);
    return result;
}
