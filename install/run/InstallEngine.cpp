#include "install/run/InstallEngine.h"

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

// What the run found on its way besides its end: why it ended before changing anything, and the
// files it could not copy. The install folder's held tree lives here, so that it outlasts every
// step (and the trees' workers) however the run ends.
struct TRunFindings {
    std::wstring Message;
    std::vector<std::wstring> NotCopied;
    TAdminOwnedSecurity NewFolders;   // the owner of every folder the run creates: Administrators
    std::unique_ptr<TAnchoredTree> Tree;
    std::optional<TAnchorScope> Anchor;
    // What undoes the run until its point of no return (install/guard/UndoJournal.h).
    std::unique_ptr<TUndoJournal> Journal;
    bool RefusalReported = false;
};

// The text of a run ended by a link found in the install folder.
std::wstring RefusalText(const TTreeRefusal& refusal)
{
    return LinkRefusalText(refusal.Path, refusal.Why) + L" Установка остановлена: через ссылку ничего не записано.";
}

// Reports a link the held tree found (once), and gives the run's end for it.
TInstallEnd EndForRefusal(TRunUI& ui, TProgressLog& log, TRunFindings& findings)
{
    const TTreeRefusal refusal = findings.Tree->Refusal();
    if (!findings.RefusalReported) {
        findings.RefusalReported = true;
        TRunError error;
        error.Text = RefusalText(refusal);
        error.Item = refusal.Path;
        ReportError(ui, error);
        log.Add(error.Text);
    }
    findings.Message = RefusalText(refusal);
    return TInstallEnd::FolderNotCreated;
}

// The folders the run writes in (relative, without trailing "\\"; "" the install folder itself).
std::vector<std::wstring> FoldersWritten(const std::vector<std::wstring>& destinations)
{
    std::vector<std::wstring> folders{L""};
    for (const std::wstring& name : destinations) {
        std::wstring folder = name;
        while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
        folder = ParentPart(folder);
        bool known = false;
        for (const std::wstring& one : folders) known = known || SameName(one, folder);
        if (!known) folders.push_back(folder);
    }
    return folders;
}

// The run's steps; an error a step raises leaves through here with stage naming the step.
TInstallEnd RunSteps(const TInstallContext& context, const TInstallOptions& options, TRunStage& stage,
                     TRunFindings& findings)
{
    TRunUI& ui = *context.UI;
    TProgressLog& log = *context.Log;
    const std::wstring& dir = context.InstallDir;
    TProgressReport progress(ui);
    TInstallContext ctx = context;
    // The trees that go ahead (install/copy/TreesAhead.h) watch the run's own copies for the medium's
    // speed, and their bytes join the run's progress.
    std::optional<TTreesAhead> ahead;
    ctx.CopyProgress = [&progress, &ahead, &ui](unsigned long long bytes, const std::wstring& file) {
        if (ahead) {
            if (ahead->Observe(bytes)) ui.OnNote(kTreesAheadNote);
            bytes += ahead->TakeWritten();
        }
        return progress.Chunk(bytes, file);
    };
    ctx.Waiting = [&progress, &ahead] {
        if (ahead) progress.Chunk(ahead->TakeWritten(), std::wstring());
        progress.GoOn();
    };
    auto enter = [&](TRunStage next, bool critical = false) {
        stage = next;
        progress.Stage(next, critical);
    };

    // The install folder (one level), opened from its drive's root down and held for the whole
    // run (framework/AnchoredTree.h): from here on every file and folder of it is reached through
    // checked handles, and a link found at any moment ends the run with nothing written through it.
    enter(TRunStage::Folder);
    // Room first: what the run will write, against the free room of each volume it writes to,
    // asked before anything is made (the install folder too, where the run is to make it). Too
    // little: nothing is changed.
    const TSpaceCheck space = CheckInstallSpace(ctx, options);
    if (!space.Enough()) {
        TRunError error;
        error.Text = space.Text();
        ReportError(ui, error);
        log.Add(error.Text);
        findings.Message = error.Text;
        return TInstallEnd::NoSpace;
    }
    // A folder the side makes first is the run's own as well.
    const bool rootMadeBefore = ctx.BeforeFirstChange && !FolderExists(dir);
    if (ctx.BeforeFirstChange) ctx.BeforeFirstChange();
    bool created = false;
    for (;;) {
        unsigned long code = 0;
        TTreeRefusal refusal;
        SECURITY_ATTRIBUTES* owner = findings.NewFolders.Get();
        findings.Tree = TAnchoredTree::Open(dir, true, code, refusal, &created,
                                            owner ? owner->lpSecurityDescriptor : nullptr);
        if (findings.Tree) break;
        if (refusal.Refused()) {
            TRunError error;
            error.Text = LinkRefusalText(refusal.Path, refusal.Why) + L" Ничего не записано.";
            error.Item = refusal.Path;
            ReportError(ui, error);
            log.Add(error.Text);
            return TInstallEnd::FolderNotCreated;
        }
        // A folder that cannot be made: asked again while the answer is to retry (a network or
        // removable drive may be back).
        TRunError error;
        error.Text = L"Ошибка при создании каталога!";
        error.Item = dir;
        error.Code = code;
        error.CanRetry = true;
        if (ReportError(ui, error) != TErrorAnswer::Retry) {
            log.Add(L"Ошибка при создании каталога!");
            return TInstallEnd::FolderNotCreated;
        }
    }
    findings.Anchor.emplace(findings.Tree.get());
    // An install folder a user made (or may re-permission, or that denies administrators) is
    // taken over through the held handle before anything is written: owner Administrators, the
    // folder itself no longer changeable by users (install/guard/FolderOwner.h). Where that fails the
    // run writes nothing.
    if (!created) {
        const TFolderTakeOver owner = TakeOverFolderIfNeeded(findings.Tree->RootHandle(), dir);
        if (!owner.LogLine.empty()) ui.OnNote(owner.LogLine);
        if (owner.Needed && !owner.Done) {
            TRunError error;
            error.Text = owner.LogLine + L" Ничего не записано.";
            error.Item = dir;
            ReportError(ui, error);
            log.Add(error.Text);
            findings.RefusalReported = true;
            return TInstallEnd::FolderNotCreated;
        }
    }
    auto refused = [&findings] { return findings.Tree->Refusal().Refused(); };
    const std::vector<std::wstring> destinations = RunDestinations(ctx.SourceDir, ctx.RuntimeSet);
    if (!created) {
        // What a run that was ended left in the folders this run writes: its temporaries go, an
        // interrupted replace gets its old file back.
        for (const std::wstring& folder : FoldersWritten(destinations)) SweepDurableLeftovers(dir + folder);
        // An installation may be there: a newer release is not replaced unasked, and nothing is
        // written while a file the run replaces is held by another program.
        switch (GuardUpdate(ctx, options, findings.Message)) {
        case TGuardEnd::GoOn: break;
        case TGuardEnd::NewerInstalled: return TInstallEnd::NewerInstalled;
        case TGuardEnd::FilesHeld: return TInstallEnd::FilesHeld;
        }
    } else {
        log.Add(L"Каталог создан...");
        if (!progress.GoOn()) return TInstallEnd::Stopped;
    }
    // No write through a link: every folder and file the run will write below the install folder,
    // checked through the held handles before anything is written. A link there (a junction, a
    // symbolic link, a mount point, a second hard link) ends the run as a folder that cannot be
    // made: nothing is written.
    std::wstring why;
    const std::wstring linked = FindLinkBelow(dir, destinations, why);
    if (!linked.empty()) {
        TRunError error;
        error.Text = LinkRefusalText(linked, why) + L" Ничего не записано.";
        error.Item = linked;
        ReportError(ui, error);
        log.Add(error.Text);
        findings.RefusalReported = true;
        return TInstallEnd::FolderNotCreated;
    }

    // From the first change on, every change in the install folder is journalled before it is
    // made, and undone should the run end before its point of no return (install/guard/UndoJournal.h).
    {
        std::wstring failure;
        findings.Journal = TUndoJournal::Begin(*findings.Tree, created || rootMadeBefore, failure);
        if (!findings.Journal) {
            TRunError error;
            error.Text = L"Установка не начата: " + failure + L". Ничего не изменено.";
            ReportError(ui, error);
            findings.Message = error.Text;
            return TInstallEnd::Failed;
        }
    }
    // The point of no return: what finishes the records, should the run be ended after it.
    TBackupOutcome backup;
    bool prepared = false;
    ctx.PointOfNoReturn = [&findings, &backup, &options, &ctx] {
        TUndoCompletion completion;
        completion.ReleaseLevel = NamePart(backup.Chosen);
        completion.SourceDir = ctx.SourceDir;
        completion.RuntimeSet = ctx.RuntimeSet;
        completion.MainProgram = options.MainProgram;
        completion.DisplayName = ProductDisplayName(options);
        completion.ProductName = options.ProductName;
        return findings.Journal->Pass(completion);
    };

    // Nothing goes ahead before the checks above have passed.
    ahead.emplace(ctx);

    // The recorder type: one byte.
    enter(TRunStage::Settings);
    const unsigned char regtype = static_cast<unsigned char>(options.RecorderType);
    WriteSmallFile(dir + L"regtype.dta", &regtype, 1);

    // The installer's keys of the complex's settings. The folder page normally made "Settings\\"
    // already; where the run had to make the install folder itself, the settings folder is made
    // here too, so that the file can be written.
    EnsureFolder(dir + L"Settings\\");
    WriteIniKeys(findings.Journal.get(), dir + L"Settings\\holter.ini",
                 {{L"options", L"FilterType"}, {L"options", L"HardwareType"}}, [](TIniFile& ini) {
        ini.WriteInteger(L"options", L"FilterType", 0);
        ini.WriteInteger(L"options", L"HardwareType", 1);
    });
    if (refused()) return EndForRefusal(ui, log, findings);

    unsigned long long planned[4] = {};
    {
        // The critical stretch: settings, database, runtime and the data files.
        TCriticalStretch critical(progress, stage);

        // The settings folder.
        int line = log.Add(L"Создание настроечных файлов....");
        progress.GoOn();
        EnsureFolder(dir + L"Settings\\");
        log.Append(line, kLogDone);

        // What the run will copy, measured on the medium before the first copy.
        const unsigned long long databaseBytes = DatabaseAndRuntimeBytes(ctx);
        const unsigned long long fontBytes = FontBytesToInstall(ctx, GetWindowsDir() + L"fonts\\");
        const unsigned long long driverBytes =
            options.InstallDriver ? FolderTreeSize(ctx.SourceDir + L"FTDIDriverInstall") : 0;
        const unsigned long long treeBytes =
            FolderTreeSize(ctx.SourceDir + L"backup") + FolderTreeSize(ctx.SourceDir + L"Updater");
        planned[0] = databaseBytes;
        planned[1] = planned[0] + fontBytes;
        planned[2] = planned[1] + driverBytes;
        planned[3] = planned[2] + treeBytes;
        progress.Plan(planned[3]);

        // The database and the runtime.
        enter(TRunStage::Database, true);
        const bool deployed = DeployDatabaseAndRuntime(ctx);
        if (refused()) return EndForRefusal(ui, log, findings);
        if (!deployed) return TInstallEnd::DeployEnded;
        progress.Reach(planned[0]);

        // The last-number record, only where none exists.
        enter(TRunStage::DataFiles, true);
        const std::wstring settings = dir + L"Settings\\";
        const std::wstring lastnum = settings + L"lastnum.dta";
        if (FolderExists(settings) && !FileExists(lastnum)) {
            auto record = LastNumRecord(NowAsDayCount());
            WriteSmallFile(lastnum, record.data(), DWORD(record.size()));
        }

        // The brand's settings.
        if (options.Brand)
            WriteIniKeys(findings.Journal.get(), dir + L"btooth.ini", {{L"Common", L"Disk"}},
                         [](TIniFile& ini) { ini.WriteString(L"Common", L"Disk", L"I"); });
        if (refused()) return EndForRefusal(ui, log, findings);
    }

    // Fonts; whatever fails there, the run goes on.
    enter(TRunStage::Fonts);
    try {
        InstallFonts(ctx);
    } catch (...) {
    }
    if (refused()) return EndForRefusal(ui, log, findings);
    if (!progress.Reach(planned[1])) return TInstallEnd::Stopped;

    // The USB driver of the interface block.
    enter(TRunStage::Driver);
    if (options.InstallDriver && ui.OnQuestion(TRunQuestion::InstallDriver, kDriverQuestion)) {
        // Every read of the medium comes before the point of no return: the trees of the backup
        // step are copied before the driver installer is started.
        if (!PrepareBackupAndUpdater(ctx, backup, &*ahead)) return TInstallEnd::Stopped;
        if (refused()) return EndForRefusal(ui, log, findings);
        prepared = true;
        const bool goOn = RunDriverStep(ctx);
        if (refused()) return EndForRefusal(ui, log, findings);
        if (!goOn) return TInstallEnd::Stopped;
    }
    if (!progress.Reach(planned[2])) return TInstallEnd::Stopped;

    // The backup and updater trees, the newest backup's script and the release level.
    enter(TRunStage::Backup);
    if (!progress.GoOn()) return TInstallEnd::Stopped;
    if (!prepared) {
        const bool deployed = PrepareBackupAndUpdater(ctx, backup, &*ahead);
        if (refused()) return EndForRefusal(ui, log, findings);
        if (!deployed) return TInstallEnd::Stopped;
    }
    FinishBackupAndUpdater(ctx, backup);
    if (refused()) return EndForRefusal(ui, log, findings);
    findings.NotCopied = backup.NotCopied;
    if (!progress.Reach(planned[3])) return TInstallEnd::Stopped;

    // The desktop shortcut.
    enter(TRunStage::Shortcut);
    std::wstring linkPath;
    CreateShortcut(dir + options.MainProgram, 0, L"", L"", L"", ProductDisplayName(options), options.ProductName,
                   linkPath);
    // The window answers between the end's parts (a stop asked now can no longer stop the run: the
    // installation is complete, and its record and entry belong to it).
    ctx.Waiting();
    if (refused()) return EndForRefusal(ui, log, findings);

    // The installation's record, its uninstaller and its entry of the installed programs.
    // The entry names the release the run installed.
    const std::optional<long long> release = ReleaseKeyOf(backup.Chosen);
    for (const std::wstring& line :
         RegisterCompletedRun(dir, ctx.SourceDir, ctx.RuntimeSet, linkPath, release ? ReleaseVersionText(*release) : L"",
                              ctx.Waiting))
        ui.OnNote(line);
    // A file that could not be copied is no success: the log's last line names them.
    if (!findings.NotCopied.empty()) {
        std::wstring line = L"Ошибка: не скопированы файлы:";
        for (const std::wstring& file : findings.NotCopied) line += L" " + file + L";";
        line.pop_back();
        log.Add(line);
    }

    if (refused()) return EndForRefusal(ui, log, findings);
    enter(TRunStage::End);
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
            result.End = EndForRefusal(*ctx.UI, *ctx.Log, findings);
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
