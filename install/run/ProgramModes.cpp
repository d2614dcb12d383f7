#include "install/run/ProgramModes.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/SharedUnits.h"
#include "common/SharedVariables.h"
#include "framework/DllSearch.h"
#include "framework/portable/FileNames.h"
#include "install/guard/SingleInstance.h"
#include "install/guard/UndoJournal.h"
#include "install/portable/AnswerFile.h"
#include "install/record/Registration.h"
#include "install/run/AnswerFileIO.h"
#include "install/run/CommandLine.h"
#include "install/run/RunDriver.h"
#include "install/run/RunEnd.h"
#include "install/run/UnattendedInstall.h"

namespace {

const wchar_t kInstallerTitle[] = L"Установка комплекса \"Торвейн-Vozire\"";
const wchar_t kInstallerUsageCaption[] = L"Параметры программы установки";
const wchar_t kUninstallerTitle[] = L"Удаление комплекса \"Торвейн-Vozire\"";
const wchar_t kUninstallerUsageCaption[] = L"Параметры программы удаления";

// How long the uninstaller's temporary copy waits for the uninstaller to end (/CLEANUP).
constexpr unsigned kCleanupWaitMs = 60000;

// The shared units of the complex (log, common variables and settings, reference texts), from the
// installer's start to its end, finalised in reverse order on every way out.
class TSharedUnits {
public:
    TSharedUnits() { InitializeSharedUnits(); }
    TSharedUnits(const TSharedUnits&) = delete;
    TSharedUnits& operator=(const TSharedUnits&) = delete;
    ~TSharedUnits() { FinalizeSharedUnits(); }
};

// The start checks, the same for both runs and made in this order, and the end of a start that
// ends before any run: the reason in the log file and, with a person there, in a box.
class TStart {
public:
    TStart(const TSetupOptions& options, TRunKind kind, TModeWindows& windows)
        : Options(options), Kind(kind), Unattended(options.Mode != TSetupMode::Interactive), Windows(windows)
    {
    }

    // "/?" or a refused command line: the usage window where it is shown (usageShown), otherwise
    // the log file alone says why. A value: the start ends with that code.
    std::optional<int> HelpOrRefusal(const wchar_t* caption, const std::wstring& usage, bool usageShown)
    {
        if (!Options.Help && Options.Error.empty()) return std::nullopt;
        const TStartEnd end = Options.Error.empty() ? TStartEnd::Help : TStartEnd::BadCommandLine;
        if (usageShown) {
            Windows.ShowUsage(caption, Options.Error, usage);
        } else {
            TRunLogFile log(Options.LogFile);
            if (!Options.Error.empty()) log.NoteError(L"неверная командная строка: " + Options.Error);
            log.NoteResult(Kind, OutcomeOf(end), ExitCodeOf(end));
        }
        return ExitCodeOf(end);
    }

    // The log file (/LOG): one that cannot be written is a bad value of /LOG (no box without a
    // person). Without /LOG the log writes nowhere.
    std::optional<int> OpenLog()
    {
        Log = std::make_unique<TRunLogFile>(Options.LogFile);
        if (Options.LogFile.empty() || Log->IsOpen()) return std::nullopt;
        if (!Unattended) Windows.Notify(Log->OpenError(), TNoticeKind::Error);
        return ExitCodeOf(TStartEnd::BadCommandLine);
    }

    // One installation or removal of the complex at a time: a second one changes nothing.
    std::optional<int> TakeSingleInstance()
    {
        Single.emplace();
        if (Single->Held()) return std::nullopt;
        return EndUnrun(kAlreadyRunningText, TNoticeKind::Warning, TStartEnd::AlreadyRunning);
    }

    // An installation that was ended (a kill, a power cut) is first undone or finished, before
    // anything else; the log file takes its lines.
    void FinishInterrupted()
    {
        Finished = FinishInterruptedRun();
        for (const std::wstring& line : Finished) Log->Note(line);
    }

    int EndUnrun(const std::wstring& reason, TNoticeKind kind, TStartEnd end)
    {
        if (Log && Log->IsOpen()) {
            Log->NoteError(reason);
            Log->NoteResult(Kind, OutcomeOf(end), ExitCodeOf(end));
        }
        if (!Unattended) Windows.Notify(reason, kind);
        return ExitCodeOf(end);
    }

    const TSetupOptions& Options;
    const TRunKind Kind;
    const bool Unattended;   // nobody answers: no box ever appears
    TModeWindows& Windows;
    std::unique_ptr<TRunLogFile> Log;
    std::optional<TSingleInstance> Single;
    std::vector<std::wstring> Finished;
};

// Why an installation must not run beside the complex's Windows Installer package (empty: it may).
// The package updates and removes what it installed: the installer started by hand over it changes
// nothing. The package's own run (/MSIPRODUCT) takes over an installation of the installer, but
// only in that installation's folder: another folder would leave the first one without an entry.
std::wstring PackageRefusal(const TSetupOptions& options)
{
    if (options.MsiProduct.empty()) {
        const std::wstring package = PackageProductCode();
        if (package.empty()) return {};
        return L"Комплекс \"Торвейн-Vozire\" установлен пакетом установки Windows Installer " + package +
               L". Обновляйте и удаляйте его этим пакетом (средством развёртывания или в списке установленных "
               L"программ). Ничего не изменено.";
    }
    const std::wstring installed = RegisteredInstallDir();
    if (installed.empty() || SameName(installed, options.Dir)) return {};
    return L"Комплекс \"Торвейн-Vozire\" уже установлен программой установки в папку " + installed +
           L". Пакет установки " + options.MsiProduct +
           L" принимает установку только в той же папке: укажите её в свойстве INSTALLDIR. Ничего не изменено.";
}

// "/SAVEINF" in the silent modes: the answers as the run starts (the wizard writes them when its
// run starts); a file that cannot be written is a bad value of /SAVEINF. "/LOADINF": the log says
// where the answers came from.
std::optional<int> NoteAnswerFiles(TStart& start)
{
    const TSetupOptions& options = start.Options;
    if (start.Unattended && !options.SaveInf.empty()) {
        const std::wstring refusal = SaveAnswerFile(options.SaveInf, AnswersOf(options));
        if (!refusal.empty())
            return start.EndUnrun(L"неверная командная строка: " + refusal, TNoticeKind::Error,
                                  TStartEnd::BadCommandLine);
        start.Log->Note(L"Ответы записаны в файл ответов " + options.SaveInf);
    }
    if (!options.LoadInf.empty()) start.Log->Note(L"Ответы взяты из файла ответов " + options.LoadInf);
    return std::nullopt;
}

// The installation in the wizard's window, with a person or /SILENT. With a person the wizard's run
// writes the log file anew when it starts; the start's log is closed before.
int RunInWizard(TStart& start)
{
    TWizardStart wizard;
    wizard.Options = start.Options;
    if (start.Options.Mode == TSetupMode::Silent) {
        wizard.SilentLog = start.Log.get();
    } else if (start.Log->IsOpen()) {
        start.Log.reset();
        wizard.LogFileName = start.Options.LogFile;
        wizard.StartNotes = start.Finished;
    }
    // The window has closed and the run with it: a new start may begin at once.
    wizard.Closed = [&start] { start.Single->Release(); };
    return start.Windows.RunWizard(wizard);
}

// The whole installation without any window (/VERYSILENT).
int RunWithoutWindow(const TSetupOptions& options, TRunLogFile& log)
{
    const TRunRequest request = RunRequestOf(options);
    TUnattendedUI ui(request.Options.InstallDriver, nullptr);
    return DriveInstallation(request, &log, ui).ExitCode;
}

int RunInstaller(TSetupOptions options, TModeWindows& windows)
{
    // The package's run registers no entry of its own: the package's is the one.
    SetManagingPackage(options.MsiProduct);
    // Without /DIR an installation goes into the registered installation's folder.
    if (!options.DirGiven && !ProposedInstallDir().empty()) options.Dir = ProposedInstallDir();
    TSharedUnits shared;
    // The current folder is the program's own folder.
    ::SetCurrentDirectoryW(ModuleFolder().c_str());
    windows.StartInstaller(kInstallerTitle);
    TStart start(options, TRunKind::Installation, windows);
    // The usage box only where it was asked for: not for a refusal in /SILENT, never in /VERYSILENT.
    const bool usageShown = options.Mode == TSetupMode::Interactive ||
                            (options.Mode == TSetupMode::Silent && options.Error.empty());
    if (auto end = start.HelpOrRefusal(kInstallerUsageCaption, SetupUsageText(), usageShown)) return *end;
    if (auto end = start.OpenLog()) return *end;
    if (auto end = start.TakeSingleInstance()) return *end;
    // Over the package's installation the installer changes nothing, not even what an ended
    // run left: the package's next run (/MSIPRODUCT) finishes that.
    if (const std::wstring refusal = PackageRefusal(options); !refusal.empty())
        return start.EndUnrun(refusal, TNoticeKind::Error, TStartEnd::ManagedByPackage);
    start.FinishInterrupted();
    if (auto end = NoteAnswerFiles(start)) return *end;
    if (options.Mode == TSetupMode::VerySilent) return RunWithoutWindow(options, *start.Log);
    return RunInWizard(start);
}

// The removal with the uninstaller's window: the last box says what was removed and what was kept
// where. A "No" to the question, to the held file's "try again" (the box just said that nothing was
// removed), or the window closed before the first deletion needs none.
TUninstallResult RemoveInWindow(const TRemovalRequest& request, TStart& start)
{
    std::unique_ptr<TRemovalWindow> window = start.Windows.OpenRemovalWindow();
    const TUninstallResult result = DriveUninstallation(request, start.Log.get(), window->Side());
    window->Ended();
    if (result.End != TRemovalEnd::Declined && result.End != TRemovalEnd::FilesHeld)
        start.Windows.Notify(result.Message,
                             result.End == TRemovalEnd::Complete ? TNoticeKind::Information : TNoticeKind::Error);
    return result;
}

// The uninstaller (its help and a refused command line too): no shared units of the complex, which
// would write their log into the folder it removes, and no wizard.
int RunUninstaller(const TSetupOptions& options, TModeWindows& windows)
{
    if (options.Cleanup) {
        // The temporary copy: the uninstaller's file once the uninstaller has ended.
        FinishUninstallerDeletion(options.Dir, kCleanupWaitMs);
        return ucComplete;
    }
    TStart start(options, TRunKind::Removal, windows);
    if (!start.Unattended) windows.StartUninstaller(kUninstallerTitle);
    if (auto end = start.HelpOrRefusal(kUninstallerUsageCaption, UninstallUsageText(), !start.Unattended)) return *end;
    if (auto end = start.OpenLog()) return *end;
    if (auto end = start.TakeSingleInstance()) return *end;
    start.FinishInterrupted();
    const TRemovalRequest request = RemovalRequestOf(options);
    TUninstallResult result;
    if (start.Unattended || request.InstallDir.empty()) {
        TUnattendedUI nobody(false, nullptr);
        result = DriveUninstallation(request, start.Log.get(), nobody);
        if (!start.Unattended) windows.Notify(result.Message, TNoticeKind::Information);
    } else {
        result = RemoveInWindow(request, start);
    }
    FinishUninstallation(request, result, start.Log.get());
    return result.ExitCode;
}

}  // namespace

int RunProgram(TModeWindows& windows)
{
    // Before anything can load a DLL: DLLs come from the system folder only.
    RestrictDllSearch();
    const TSetupOptions options = ReadCommandLine();
    if (options.Uninstall) return RunUninstaller(options, windows);
    return RunInstaller(options, windows);
}
