// The program's entry: the start-up order of the installer, made explicit.
#include <windows.h>

#include <memory>
#include <string>

#include <shellapi.h>

#include <vector>

#include "common/SharedUnits.h"
#include "common/SharedVariables.h"
#include "framework/Dialogs.h"
#include "framework/DllSearch.h"
#include "framework/Forms.h"
#include "framework/ProgramPath.h"
#include "framework/portable/FileNames.h"
#include "install/run/AnswerFileIO.h"
#include "install/record/Registration.h"
#include "install/run/RunDriver.h"
#include "install/guard/SingleInstance.h"
#include "install/guard/UndoJournal.h"
#include "install/run/UnattendedInstall.h"
#include "install/portable/SetupOptions.h"
#include "ui/ScreenMonitorManager.h"
#include "ui/WaitRun.h"
#include "wizard/Main.h"
#include "wizard/Uninstaller.h"
#include "wizard/UsageWindow.h"
#include "wizard/portable/ProgramName.h"

namespace {

const wchar_t kUsageCaption[] = L"Параметры программы установки";

// The names this program's file is known by: the module's file name, and its long and short forms.
std::vector<std::wstring> ProgramFileNames()
{
    std::vector<std::wstring> names;
    const std::wstring module = ProgramPath();
    if (module.empty()) return names;
    names.push_back(module);
    using TConvert = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
    for (TConvert convert : {TConvert(&::GetLongPathNameW), TConvert(&::GetShortPathNameW)}) {
        DWORD need = convert(module.c_str(), nullptr, 0);
        if (need == 0) continue;
        std::wstring other(need, L'\0');
        DWORD n = convert(module.c_str(), other.data(), need);
        if (n == 0 || n >= need) continue;
        other.resize(n);
        if (other != module) names.push_back(other);
    }
    return names;
}

// The arguments after the program's name, split and unquoted by the system's rules. The program's
// name is found by its file name, so that a path with blanks passed without quotes (a launcher
// that calls CreateProcess with the path alone) is not read as options.
std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> args;
    const std::wstring rest = ArgumentsAfterProgramName(::GetCommandLineW(), ProgramFileNames());
    if (rest.empty()) return args;
    // CommandLineToArgvW reads its first argument by other rules: a stand-in name goes first.
    const std::wstring line = L"x " + rest;
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(line.c_str(), &count);
    if (!list) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(list[i]);
    ::LocalFree(list);
    return args;
}

// "/LOADINF": the answer file's answers where the command line gives none (its explicit options
// win); a file that cannot be read, or a fault in it, refuses the command line. Then a silent run
// must have its recorder type. File names of the command line are made full while the current
// folder is still the caller's.
void TakeAnswerFile(TSetupOptions& options)
{
    if (!options.SaveInf.empty()) options.SaveInf = FullFilePath(options.SaveInf);
    if (options.Help || options.Uninstall || !options.Error.empty() || options.LoadInf.empty()) return;
    options.LoadInf = FullFilePath(options.LoadInf);
    TAnswers answers;
    std::wstring error;
    if (!LoadAnswerFile(options.LoadInf, answers, error)) {
        options.Error = error;
        return;
    }
    ApplyAnswers(options, answers);
    options.Error = MissingTypeError(options);
}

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

// The whole run without any window (/VERYSILENT).
int RunWithoutWindow(const TSetupOptions& options, TRunLogFile& log)
{
    const TRunRequest request = RunRequestOf(options);
    TUnattendedUI ui(request.Options.InstallDriver, nullptr);
    return DriveInstallation(request, &log, ui).ExitCode;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Before anything can load a DLL: DLLs come from the system folder only.
    RestrictDllSearch();
    std::vector<std::wstring> arguments = CommandLineArguments();
    // The install folder's "Uninstall.exe" is the uninstaller, with or without "/UNINSTALL".
    if (IsUninstallerProgram()) arguments.push_back(L"/UNINSTALL");
    TSetupOptions options = ParseSetupOptions(arguments);
    TakeAnswerFile(options);
    // The uninstaller (its help and a refused command line too): no shared units of the complex,
    // which would write their log into the folder it removes, and no wizard.
    if (options.Uninstall) return RunUninstaller(options);
    // The package's run registers no entry of its own: the package's is the one.
    SetManagingPackage(options.MsiProduct);
    // Without /DIR an installation goes into the registered installation's folder.
    if (!options.DirGiven && !ProposedInstallDir().empty()) options.Dir = ProposedInstallDir();
    const bool unattended = options.Mode != TSetupMode::Interactive;
    int exitCode = ecComplete;
    // The shared units of the complex: log, common variables and settings, reference texts.
    InitializeSharedUnits();
    {
        // The current folder is the program's own folder.
        ::SetCurrentDirectoryW(ModuleFolder().c_str());
        // The monitor manager, monitor 0.
        ScreenInfo = new TScreenInfo();   // lives as long as the process
        SelectMonitor(0);
        // The application object (COM for this thread) and its title.
        Application().Initialize();
        Application().SetTitle(L"Установка комплекса \"Торвейн-Vozire\"");
        // The command line: the usage box, or the reason it was refused (no box in the silent
        // modes: the reason goes to the log; the usage box only where it was asked for).
        if (options.Help || !options.Error.empty()) {
            exitCode = options.Help && options.Error.empty() ? ecComplete : ecBadCommandLine;
            const bool showUsage = options.Mode == TSetupMode::Interactive ||
                                   (options.Mode == TSetupMode::Silent && options.Error.empty());
            if (!showUsage) {
                TRunLogFile log(options.LogFile);
                if (!options.Error.empty()) log.NoteError(L"неверная командная строка: " + options.Error);
                log.NoteResult(TRunKind::Installation, TRunOutcome::NotRun, exitCode);
            } else {
                ShowUsageWindow(kUsageCaption, options.Error, SetupUsageText());
            }
            FinalizeSharedUnits();
            return exitCode;
        }
        std::unique_ptr<TRunLogFile> log;
        if (!options.LogFile.empty() || unattended) {
            log = std::make_unique<TRunLogFile>(options.LogFile);
            if (!options.LogFile.empty() && !log->IsOpen()) {
                // A log that cannot be written is a bad value of /LOG (no box in the silent modes).
                if (!unattended)
                    MessageDlg(log->OpenError(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
                FinalizeSharedUnits();
                return ecBadCommandLine;
            }
        }
        // A start that ends before any run: the reason in the log and, with a person there, a box.
        auto endUnrun = [&log, unattended](const std::wstring& reason, TMsgDlgType type, int code) {
            if (log && log->IsOpen()) {
                log->NoteError(reason);
                log->NoteResult(TRunKind::Installation, TRunOutcome::NotRun, code);
            }
            if (!unattended) MessageDlg(reason, type, TMsgDlgButtons::mbOK);
            FinalizeSharedUnits();
            return code;
        };
        // One installation or removal of the complex at a time: a second one changes nothing.
        TSingleInstance single;
        if (!single.Held()) return endUnrun(kAlreadyRunningText, TMsgDlgType::mtWarning, kExitAlreadyRunning);
        // Over the package's installation the installer changes nothing, not even what an ended
        // run left: the package's next run (/MSIPRODUCT) finishes that.
        if (const std::wstring refusal = PackageRefusal(options); !refusal.empty())
            return endUnrun(refusal, TMsgDlgType::mtError, kExitManagedByPackage);
        // An installation that was ended (a kill, a power cut) is first undone or finished, before
        // the first page or anything of a silent run; the wizard's run log takes the lines.
        const std::vector<std::wstring> finished = FinishInterruptedRun();
        if (log)
            for (const std::wstring& line : finished) log->Note(line);
        // "/SAVEINF" in the silent modes: the answers as the run starts; a file that cannot be
        // written is a bad value of /SAVEINF.
        if (unattended && !options.SaveInf.empty()) {
            const std::wstring refusal = SaveAnswerFile(options.SaveInf, AnswersOf(options));
            if (!refusal.empty()) {
                log->NoteError(L"неверная командная строка: " + refusal);
                log->NoteResult(TRunKind::Installation, TRunOutcome::NotRun, ecBadCommandLine);
                FinalizeSharedUnits();
                return ecBadCommandLine;
            }
            log->Note(L"Ответы записаны в файл ответов " + options.SaveInf);
        }
        if (!options.LoadInf.empty() && log) log->Note(L"Ответы взяты из файла ответов " + options.LoadInf);
        if (options.Mode == TSetupMode::VerySilent) {
            exitCode = RunWithoutWindow(options, *log);
            FinalizeSharedUnits();
            return exitCode;
        }
        // The main window; FormCreate runs while it is created.
        auto mainForm = std::make_unique<TFMain>();
        Application().SetMainForm(mainForm.get());
        // The launch progress window, hidden.
        auto waitRun = std::make_unique<TFWaitRun>();
        mainForm->Show();
        // Values given on the command line preset the run and the wizard's pages.
        mainForm->Preset(options);
        mainForm->NoCancel = options.NoCancel;
        if (!unattended) {
            mainForm->SaveInfPath = options.SaveInf;
            mainForm->SaveInfOptions = options;
        }
        if (options.Mode == TSetupMode::Silent) {
            // An error that escapes a handler goes to the log, not into a box nobody answers.
            Application().SetExceptionSink([&log](const std::wstring& message) {
                if (log) log->NoteError(message);
            });
            mainForm->RunSilent(*log);
        } else {
            if (log && log->IsOpen()) {
                // The run writes it anew when it starts.
                log.reset();
                mainForm->RunLogFileName = options.LogFile;
                mainForm->StartNotes = finished;
            }
        }
        // The message loop, until the main window has closed. The program ends with the code
        // of the run's result, in the wizard as in the silent modes.
        Application().Run();
        Application().SetExceptionSink(nullptr);
        // The window has closed and the run with it: a new start may begin at once.
        single.Release();
        exitCode = mainForm->ExitCode;
        Application().SetMainForm(nullptr);
    }
    // The shared units finalise in reverse order.
    FinalizeSharedUnits();
    return exitCode;
}
