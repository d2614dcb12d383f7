/*
 * Turns the command line into installation and removal requests and runs each through the engine
 * with a TLoggedUI around the caller's side. It then ends the log file with the outcome and exit
 * code. An unattended installation also logs its parameters and creates its folders just before
 * its first change. A removal whose engine named a folder ends by scheduling the uninstaller's own
 * deletion.
 */
#include "install/run/RunDriver.h"

#include "common/ScaleCheck.h"
#include "common/SharedVariables.h"
#include "framework/ProgramPath.h"
#include "install/copy/FileOps.h"
#include "install/run/Product.h"
#include "install/record/Registration.h"
#include "install/portable/InstallRecord.h"
#include "framework/portable/PathParts.h"

void ApplyCommandLine(TRunRequest& request, const TSetupOptions& commandLine)
{
    request.InstallDir = commandLine.Dir;
    // The source is always the running program's folder, whatever the command line says.
    request.SourceDir = ModuleFolder();
    request.Options.RecorderType = commandLine.Type;
    request.Options.InstallDriver = !commandLine.NoDriver;
    request.Options.AllowDowngrade = commandLine.AllowDowngrade;
    request.Options.CloseApplications = commandLine.CloseApplications;
    // Any mode but the interactive one counts as unattended.
    request.Unattended = commandLine.Mode != TSetupMode::Interactive;
    request.RuntimeSet = commandLine.RuntimeSet;
    request.ProgramTimeout = static_cast<unsigned long>(commandLine.ProgramTimeout);
}

TRunRequest RunRequestOf(const TSetupOptions& commandLine)
{
    TRunRequest request;
    request.Options = ProductInstallOptions();
    // The product options are set first; ApplyCommandLine then overwrites only its own fields, so
    // the names and the brand flag stay.
    ApplyCommandLine(request, commandLine);
    return request;
}

TInstallResult DriveInstallation(const TRunRequest& request, TRunLogFile* file, TRunUI& ui)
{
    // Every engine call reaches ui through this wrapper, which also writes the progress into the
    // file.
    TLoggedUI logged(ui, file);
    TInstallContext ctx;
    ctx.InstallDir = request.InstallDir;
    ctx.SourceDir = request.SourceDir;
    ctx.RuntimeSet = request.RuntimeSet;
    ctx.UI = &logged;
    // Nobody is there to end a program that hangs: an unattended run waits for it only so long.
    ctx.ProgramLimitSeconds = request.Unattended ? request.ProgramTimeout : 0;
    const TInstallOptions& options = request.Options;
    if (request.Unattended) {
        if (file)
            file->Note(L"Параметры: папка " + ctx.InstallDir + L", тип регистратора " +
                       std::to_wstring(options.RecorderType) +
                       (options.InstallDriver ? L", драйвер устанавливается"
                                              : L", драйвер не устанавливается (/NODRIVER)") +
                       (options.CloseApplications ? L", /CLOSEAPPLICATIONS" : L"") +
                       L", ожидание программ до " + std::to_wstring(request.ProgramTimeout) + L" с" +
                       (options.AllowDowngrade ? L", /ALLOWDOWNGRADE" : L""));
        // What the folder page does when the user leaves it (one level each), once the run has
        // found room for itself: a run refused for room makes no folder.
        ctx.BeforeFirstChange = [dir = ctx.InstallDir] {
            EnsureFolder(dir);
            EnsureFolder(dir + L"Settings\\");
        };
    }
    const TInstallResult result = RunInstallation(ctx, options);
    // What was undone follows the error that ended the run (the wizard's last box has named it).
    auto undone = [&result, &logged] {
        for (const std::wstring& line : result.Undone) logged.OnNote(line);
    };
    // Without a log file the undone lines still reach the side, and no result line is written.
    if (!file) {
        undone();
        return result;
    }
    if (result.End == TInstallEnd::Stopped) file->NoteError(L"установка остановлена: окно программы закрыто");
    // Nothing was changed: a newer release kept, files held.
    const bool unchanged = result.End == TInstallEnd::FilesHeld || result.End == TInstallEnd::NewerInstalled;
    // The result's message is written as an error for failures, timeouts and the ends that changed
    // nothing; FolderNotCreated, DeployEnded and NoSpace log no message here.
    if (result.End == TInstallEnd::Failed || result.End == TInstallEnd::ProgramTimedOut || unchanged)
        file->NoteError(result.Message);
    // The undone lines come after the error and before the result line, so the file reads: error,
    // then what was undone, then the outcome.
    undone();
    // Only an unattended complete run notes small fonts; with a person, the caller's display-scale
    // page deals with them.
    if (result.End == TInstallEnd::Complete && request.Unattended && IsSmallFonts())
        file->Note(L"Мелкие шрифты: для работы комплекса нужны крупные шрифты; размер шрифтов не изменён, "
                   L"перезагрузка не выполнялась");
    // A complete run whose exit code is ecNotCopied logs CompleteWithErrors instead of the table's
    // Complete; every other end takes the table's outcome.
    const TRunOutcome outcome = result.End == TInstallEnd::Complete && result.ExitCode == ecNotCopied
                                    ? TRunOutcome::CompleteWithErrors
                                    : OutcomeOf(result.End);
    file->NoteResult(TRunKind::Installation, outcome, result.ExitCode);
    return result;
}

TRemovalRequest RemovalRequestOf(const TSetupOptions& commandLine)
{
    TRemovalRequest request;
    request.Self = ProgramPath();
    request.Unattended = commandLine.Mode != TSetupMode::Interactive;
    request.InstallDir = UninstallFolderFor(commandLine.DirGiven, commandLine.Dir, request.Self);
    return request;
}

TUninstallResult DriveUninstallation(const TRemovalRequest& request, TRunLogFile* file, TRunUI& ui)
{
    // With no folder the engine is not called, and the result is NothingInstalled with the exit
    // code and outcome the end table gives it.
    if (request.InstallDir.empty()) {
        TUninstallResult nothing;
        nothing.End = TRemovalEnd::NothingInstalled;
        nothing.ExitCode = ExitCodeOf(nothing.End);
        nothing.Message = L"Установленный комплекс \"Торвейн-Vozire\" не найден: удалять нечего.";
        if (file) {
            file->Note(nothing.Message);
            file->NoteResult(TRunKind::Removal, OutcomeOf(nothing.End), nothing.ExitCode);
        }
        return nothing;
    }
    if (request.Unattended && file) file->Note(L"Удаление без вопросов: папка " + request.InstallDir);
    TLoggedUI logged(ui, file);
    const TUninstallResult result = RunUninstallation(request.InstallDir, request.Self, logged);
    if (file) {
        // Unlike the installation, the removal logs its message for every end, before the result
        // line.
        file->Note(result.Message);
        file->NoteResult(TRunKind::Removal, OutcomeOf(result.End), result.ExitCode);
    }
    return result;
}

void FinishUninstallation(const TRemovalRequest& request, const TUninstallResult& result, TRunLogFile* file)
{
    // The uninstaller's own file goes once it has ended (the list of installed files is gone:
    // nothing is left for it); the removal names its folder only then.
    const std::wstring& self = request.Self;
    // Nothing is scheduled when the engine named no folder or the program's path is empty.
    if (result.SelfDeletionFolder.empty() || self.empty()) return;
    // A failure to schedule is only logged; the result and the exit code stay as they are.
    if (!DeleteUninstallerAfterExit(result.SelfDeletionFolder, self) && file)
        file->Note(L"Программа удаления " + self + L" не удалена: не удалось запустить её удаление после завершения");
}
