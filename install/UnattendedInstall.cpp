/*
 * Carries out one installation run and, for runs without a person, answers on that person's
 * behalf. TUnattendedInstallUI passes stage, progress and program notices to an optional view,
 * answers each question itself, and notes each answer in the run log file. DriveInstallation fills
 * the engine's context from the request and prepares the install folder for unattended runs. It
 * then calls RunInstallation and writes how the run ended, followed by a last result line with the
 * exit code.
 */
#include "install/UnattendedInstall.h"

#include "common/ScaleCheck.h"
#include "install/FileOps.h"

TUnattendedInstallUI::TUnattendedInstallUI(TRunLogFile& log, bool installDriver, TInstallUI* view)
    : FLog(log), FInstallDriver(installDriver), FView(view)
{
}

void TUnattendedInstallUI::OnStage(TInstallStage stage, bool critical)
{
    if (FView) FView->OnStage(stage, critical);
}

bool TUnattendedInstallUI::OnProgress(const TRunProgress& progress)
{
    // With no view, progress always answers true, so the run goes on.
    return FView ? FView->OnProgress(progress) : true;
}

void TUnattendedInstallUI::OnProgram(const std::wstring& path, bool running)
{
    if (FView) FView->OnProgram(path, running);
}

bool TUnattendedInstallUI::OnQuestion(TRunQuestion question, const std::wstring&)
{
    // A question value outside these cases gets false.
    switch (question) {
    case TRunQuestion::InstallDriver:
        FLog.Note(FInstallDriver ? L"Драйвер интерфейсного блока устанавливается"
                                 : L"Драйвер интерфейсного блока не устанавливается");
        return FInstallDriver;
    // The uninstaller without a person: it removes, and a held file stops it.
    case TRunQuestion::Uninstall:
        FLog.Note(L"Удаление без вопросов");
        return true;
    case TRunQuestion::RetryHeldFile:
        FLog.Note(L"Повторная попытка не выполняется");
        return false;
    // A newer release is replaced only with /ALLOWDOWNGRADE, which the run heeds before it asks.
    case TRunQuestion::InstallOlderRelease:
        FLog.Note(L"Более новый выпуск не заменяется без параметра /ALLOWDOWNGRADE");
        return false;
    }
    return false;
}

TErrorAnswer TUnattendedInstallUI::OnError(const std::wstring& text, TErrorAnswer recommended)
{
    // An item the run can do without is already marked in the log; an error that ends the run is
    // what a person would have seen in a box.
    if (recommended == TErrorAnswer::Stop) FLog.Note(L"Ошибка: " + text);
    return recommended;
}

void TUnattendedInstallUI::OnNote(const std::wstring& text) { FLog.Note(text); }

TInstallResult DriveInstallation(const TRunRequest& request, TProgressLog& log, TRunLogFile* file, TInstallUI& ui)
{
    TInstallContext ctx;
    ctx.InstallDir = request.InstallDir;
    ctx.SourceDir = request.SourceDir;
    ctx.RuntimeSet = request.RuntimeSet;
    ctx.Log = &log;
    ctx.UI = &ui;
    const TInstallOptions& options = request.Options;
    // Parameters are noted only for unattended runs, and only when a log file exists.
    if (request.Unattended) {
        if (file)
            file->Note(L"Параметры: папка " + ctx.InstallDir + L", тип регистратора " +
                       std::to_wstring(options.RecorderType) +
                       (options.InstallDriver ? L", драйвер устанавливается"
                                              : L", драйвер не устанавливается (/NODRIVER)") +
                       (options.CloseApplications ? L", /CLOSEAPPLICATIONS" : L"") +
                       (options.AllowDowngrade ? L", /ALLOWDOWNGRADE" : L""));
        // What the folder page does when the user leaves it: one level each.
        EnsureFolder(ctx.InstallDir);
        EnsureFolder(ctx.InstallDir + L"Settings\\");
    }
    const TInstallResult result = RunInstallation(ctx, options);
    // Without a log file the result is returned untouched, since every note below needs the file.
    if (!file) return result;
    if (result.End == TInstallEnd::Stopped) file->Note(L"Ошибка: установка остановлена: окно программы закрыто");
    // These two ends count as unchanged: the outcome line then says the installation was not
    // carried out.
    const bool unchanged = result.End == TInstallEnd::FilesHeld || result.End == TInstallEnd::NewerInstalled;
    if (result.End == TInstallEnd::Failed || unchanged) file->Note(L"Ошибка: " + result.Message);
    if (result.End == TInstallEnd::Complete && request.Unattended && IsSmallFonts())
        file->Note(L"Мелкие шрифты: для работы комплекса нужны крупные шрифты; размер шрифтов не изменён, "
                   L"перезагрузка не выполнялась");
    // The outcome is chosen in order: unchanged first, then any end other than Complete, then a
    // complete run whose exit code is ecNotCopied, else success. For example, Stopped gives "not
    // completed".
    const wchar_t* outcome = unchanged                                ? L"Результат: установка не выполнялась"
                             : result.End != TInstallEnd::Complete    ? L"Результат: установка не завершена"
                             : result.ExitCode == ecNotCopied         ? L"Результат: установка завершена с ошибками"
                                                                      : L"Результат: установка завершена";
    file->Note(std::wstring(outcome) + L"; код завершения " + std::to_wstring(result.ExitCode));
    return result;
}
