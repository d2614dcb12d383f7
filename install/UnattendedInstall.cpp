#include "install/UnattendedInstall.h"

#include "common/ScaleCheck.h"
#include "framework/portable/Error.h"
#include "install/FileOps.h"

#include <new>

int ExitCodeOf(TInstallEnd end)
{
    switch (end) {
    case TInstallEnd::Complete: return ecComplete;
    case TInstallEnd::FolderNotCreated: return ecFolder;
    case TInstallEnd::DeployEnded: return ecDeploy;
    case TInstallEnd::Stopped: return ecOther;
    }
    return ecOther;
}

int ExitCodeOfError(TInstallStage stage)
{
    switch (stage) {
    case TInstallStage::Database: return ecDeploy;
    case TInstallStage::Backup: return ecBackup;
    default: return ecOther;
    }
}

TUnattendedInstallUI::TUnattendedInstallUI(TRunLogFile& log, bool installDriver, TInstallUI* window)
    : FLog(log), FInstallDriver(installDriver), FWindow(window)
{
}

void TUnattendedInstallUI::ProcessMessages() { if (FWindow) FWindow->ProcessMessages(); }
bool TUnattendedInstallUI::StopRequested() { return FWindow && FWindow->StopRequested(); }
void TUnattendedInstallUI::EnterGuardedBlock() { if (FWindow) FWindow->EnterGuardedBlock(); }
void TUnattendedInstallUI::LeaveGuardedBlock() { if (FWindow) FWindow->LeaveGuardedBlock(); }
void TUnattendedInstallUI::ProgramRunning(bool running) { if (FWindow) FWindow->ProgramRunning(running); }
void TUnattendedInstallUI::RunCompleted() { if (FWindow) FWindow->RunCompleted(); }

void TUnattendedInstallUI::Progress(unsigned long long done, unsigned long long total, const std::wstring& file)
{
    if (FWindow) FWindow->Progress(done, total, file);
}

void TUnattendedInstallUI::ShowError(const std::wstring& text) { FLog.Note(L"Ошибка: " + text); }
void TUnattendedInstallUI::Note(const std::wstring& text) { FLog.Note(text); }

bool TUnattendedInstallUI::AskInstallDriver()
{
    FLog.Note(FInstallDriver ? L"Драйвер интерфейсного блока устанавливается"
                             : L"Драйвер интерфейсного блока не устанавливается");
    return FInstallDriver;
}

bool TUnattendedInstallUI::SmallFonts() { return FWindow ? FWindow->SmallFonts() : IsSmallFonts(); }

void TUnattendedInstallUI::ShowFontScalePage()
{
    FLog.Note(L"Мелкие шрифты: для работы комплекса нужны крупные шрифты; размер шрифтов не изменён, "
              L"перезагрузка не выполнялась");
}

bool TUnattendedInstallUI::AskLeave() { return true; }

void TUnattendedInstallUI::Leave()
{
    if (FWindow) FWindow->Leave();
}

int RunUnattended(TInstallContext ctx, const TInstallOptions& options, TRunLogFile& log, TInstallUI* window)
{
    TUnattendedInstallUI ui(log, options.InstallDriver, window);
    ctx.Log = &log;
    ctx.UI = &ui;
    log.Note(L"Параметры: папка " + ctx.InstallDir + L", тип регистратора " + std::to_wstring(options.RecorderType) +
             (options.InstallDriver ? L", драйвер устанавливается" : L", драйвер не устанавливается (/NODRIVER)"));
    // What the folder page does when the user leaves it: one level each.
    EnsureFolder(ctx.InstallDir);
    EnsureFolder(ctx.InstallDir + L"Settings\\");
    TInstallStage stage = TInstallStage::Folder;
    int code = ecOther;
    try {
        const TInstallEnd end = RunInstallation(ctx, options, stage);
        code = ExitCodeOf(end);
        if (end == TInstallEnd::Stopped) log.Note(L"Ошибка: установка остановлена: окно программы закрыто");
    } catch (const EError& error) {
        log.Note(L"Ошибка: " + error.Message());
        code = ExitCodeOfError(stage);
    } catch (const std::bad_alloc&) {
        log.Note(L"Ошибка: Out of memory");
        code = ExitCodeOfError(stage);
    } catch (const std::exception& error) {
        const std::string what = error.what();
        log.Note(L"Ошибка: " + std::wstring(what.begin(), what.end()));
        code = ExitCodeOfError(stage);
    }
    log.Note(std::wstring(code == ecComplete ? L"Результат: установка завершена" : L"Результат: установка не завершена") +
             L"; код завершения " + std::to_wstring(code));
    return code;
}
