#include "wizard/Uninstaller.h"

#include <windows.h>

#include "common/TH_Common_Var.h"
#include "framework/Dialogs.h"
#include "framework/Forms.h"
#include "install/FileOps.h"
#include "install/Registration.h"
#include "install/RunLogFile.h"
#include "install/SingleInstance.h"
#include "install/UnattendedInstall.h"
#include "install/Uninstall.h"
#include "install/portable/InstallRecord.h"

namespace {

// The questions in the interactive mode: boxes.
class TUninstallerUI : public TInstallUI {
public:
    explicit TUninstallerUI(TRunLogFile& log) : FLog(log) {}
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override
    {
        const bool yes = MessageDlg(text, question == TRunQuestion::Uninstall ? TMsgDlgType::mtConfirmation
                                                                               : TMsgDlgType::mtWarning,
                                    TMsgDlgButtons::mbYesNo) == mrYes;
        FLog.Note(text + (yes ? L" — Yes" : L" — No"));
        return yes;
    }
    // The uninstallation reports its errors in its result (the last box, the log).
    TErrorAnswer OnError(const std::wstring& text, TErrorAnswer recommended) override
    {
        FLog.Note(L"Ошибка: " + text);
        return recommended;
    }

private:
    TRunLogFile& FLog;
};

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? std::wstring(path, length) : std::wstring();
}

}  // namespace

bool IsUninstallerProgram()
{
    const std::wstring self = ModulePath();
    const size_t slash = self.find_last_of(L'\\');
    return slash != std::wstring::npos && SameName(self.substr(slash + 1), kUninstallerName);
}

int RunUninstaller(const TSetupOptions& options)
{
    if (options.Cleanup) {
        // The temporary copy: the uninstaller's file once the uninstaller has ended.
        FinishUninstallerDeletion(options.Dir, 60000);
        return ucComplete;
    }
    const bool silent = options.Mode != TSetupMode::Interactive;
    TRunLogFile log(options.LogFile, nullptr);
    if (!silent) {
        // The taskbar button and the task switcher name the program, as the installer's do; the
        // boxes belong to that window.
        Application().Initialize();
        Application().SetTitle(L"Удаление комплекса \"Торвейн-Vozire\"");
        ::ShowWindow(Application().Handle(), SW_SHOW);
        ::SetForegroundWindow(Application().Handle());
    }
    if (!options.LogFile.empty() && !log.IsOpen()) {
        // A log that cannot be written is a bad value of /LOG.
        if (!silent) MessageDlg(log.OpenError(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
        return 1;
    }
    // One installation or removal of the complex at a time: a second one changes nothing.
    TSingleInstance single;
    if (!single.Held()) {
        log.Note(std::wstring(L"Ошибка: ") + kAlreadyRunningText);
        log.Note(L"Результат: удаление не выполнялось; код завершения " + std::to_wstring(kExitAlreadyRunning));
        if (!silent) MessageDlg(kAlreadyRunningText, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
        return kExitAlreadyRunning;
    }
    const std::wstring self = ModulePath();
    const std::wstring installDir = UninstallFolderFor(options.DirGiven, options.Dir, self);
    if (installDir.empty()) {
        const std::wstring text = L"Установленный комплекс \"Торвейн-Vozire\" не найден: удалять нечего.";
        log.Note(text);
        if (!silent) MessageDlg(text, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
        log.Note(L"Результат: удаление не выполнялось; код завершения 0");
        return ucComplete;
    }
    TUninstallerUI window(log);
    TUnattendedInstallUI unattended(log, false, nullptr);
    TInstallUI& ui = silent ? static_cast<TInstallUI&>(unattended) : window;
    const TUninstallResult result = RunUninstallation(installDir, self, ui, log);
    log.Note(result.Message);
    // Done; begun but not done (a file could not be deleted after the check); or nothing deleted.
    const wchar_t* outcome = result.ExitCode == ucComplete     ? L"Результат: удаление завершено"
                             : result.ExitCode == ucNotRemoved ? L"Результат: удаление не завершено"
                                                               : L"Результат: удаление не выполнено";
    log.Note(std::wstring(outcome) + L"; код завершения " + std::to_wstring(result.ExitCode));
    // The last box: what was removed and what was kept where. A "No" to the question needs none.
    if (!silent && result.ExitCode != ucDeclined)
        MessageDlg(result.Message, result.ExitCode == ucComplete ? TMsgDlgType::mtInformation : TMsgDlgType::mtError,
                   TMsgDlgButtons::mbOK);
    // The uninstaller's own file goes once it has ended (the record is gone: nothing is left for it).
    if (!result.SelfDeletionFolder.empty() && !self.empty())
        if (!DeleteUninstallerAfterExit(result.SelfDeletionFolder, self))
            log.Note(L"Программа удаления " + self + L" не удалена: её удаление после завершения не запущено");
    return result.ExitCode;
}
