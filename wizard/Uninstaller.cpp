#include "wizard/Uninstaller.h"

#include "install/guard/UndoJournal.h"

#include <windows.h>

#include "framework/Dialogs.h"
#include "install/run/RunDriver.h"
#include "install/guard/SingleInstance.h"
#include "wizard/ProgressPanel.h"
#include "install/run/UnattendedInstall.h"
#include "wizard/ListLog.h"
#include "wizard/UsageWindow.h"

namespace {

const wchar_t kTitle[] = L"Удаление комплекса \"Торвейн-Vozire\"";

TFormStyle UninstallFormStyle()
{
    TFormStyle style;
    style.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    style.ClientWidth = 640;
    style.ClientHeight = 400;
    style.BorderWidth = 6;
    return style;
}

TFontSpec Tahoma(int height)
{
    TFontSpec font;
    font.Name = L"Tahoma";
    font.Height = height;
    return font;
}

// The boxes of the interactive uninstaller: the question, a held file, the last box.
bool AskYes(const std::wstring& text, TMsgDlgType kind)
{
    return MessageDlg(text, kind, TMsgDlgButtons::mbYesNo) == mrYes;
}

}  // namespace

TFUninstall::TFUninstall() : TForm(L"Удаление комплекса", UninstallFormStyle())
{
    SetFont(Tahoma(13));
    const TProgressPanel progress = MakeProgressPanel(*this, this);
    PnlProgress = progress.Panel;
    ProgressBar = progress.Bar;
    LblProgress = progress.Label;
    LogList = Make<TListBox>(this);
    LogList->SetFont(Tahoma(15));
    LogList->SetAlign(TAlign::alClient);
}

void TFUninstall::ShowProgress(const TRunProgress& progress)
{
    const int position = progress.Total ? int(progress.Done * TProgressBar::kRange / progress.Total) : 0;
    if (ProgressBar->Position() != position) ProgressBar->SetPosition(position);
    const std::wstring text = progress.File + L"    " + std::to_wstring(progress.Done) + L" из " +
                              std::to_wstring(progress.Total);
    if (LblProgress->Text() != text) LblProgress->SetText(text);
    if (!FTaskbarProgress) FTaskbarProgress = std::make_unique<TTaskbarProgress>(Handle());
    FTaskbarProgress->SetValue(progress.Done, progress.Total);
}

void TFUninstall::SetCritical(bool critical)
{
    if (critical == FCritical) return;
    FCritical = critical;
    Application().SetBusyCursor(critical);
}

void TUninstallWindowUI::OnStage(TRunStage stage, bool critical)
{
    FStage = stage;
    if (!FWindow.WindowClosed()) FWindow.SetCritical(critical);
}

bool TUninstallWindowUI::OnProgress(const TRunProgress& progress)
{
    FProgress = progress;
    if (!FWindow.WindowClosed()) FWindow.ShowProgress(progress);
    Application().ProcessMessages();
    return !FWindow.WindowClosed();
}

bool TUninstallWindowUI::OnQuestion(TRunQuestion, const std::wstring& text)
{
    return AskYes(text, TMsgDlgType::mtConfirmation);
}

TErrorAnswer TUninstallWindowUI::OnError(const TRunError& error)
{
    // A file held by another program before anything was deleted: the person can close that
    // program and try again.
    if (error.Kind == TErrorKind::FilesHeld && error.CanRetry) {
        // The label names the held file while the question is up (the progress names the last
        // file reported, which the check may have passed long ago).
        if (!FWindow.WindowClosed() && !error.Item.empty()) {
            TRunProgress shown = FProgress;
            shown.File = error.Item;
            FWindow.ShowProgress(shown);
        }
        std::wstring text = error.Text + L"\r\n\r\nЗакройте программу, которая использует файл, и нажмите \"Yes\", "
                                         L"чтобы попробовать ещё раз, или \"No\", чтобы прекратить удаление.";
        if (FStage == TRunStage::CheckFiles) text += L" Пока ничего не удалено.";
        return AskYes(text, TMsgDlgType::mtWarning) ? TErrorAnswer::Retry : TErrorAnswer::Stop;
    }
    // Anything else the last box lists.
    return error.Recommended;
}

int RunUninstaller(const TSetupOptions& options)
{
    if (options.Cleanup) {
        // The temporary copy: the uninstaller's file once the uninstaller has ended.
        FinishUninstallerDeletion(options.Dir, 60000);
        return ucComplete;
    }
    const bool silent = options.Mode != TSetupMode::Interactive;
    if (!silent) {
        // The taskbar button and the task switcher name the program, as the installer's do; the
        // window and the boxes belong to it.
        Application().Initialize();
        Application().SetTitle(kTitle);
        ::ShowWindow(Application().Handle(), SW_SHOW);
        ::SetForegroundWindow(Application().Handle());
    }
    // Its own help, or why the command line is refused: a box, or silently the /LOG file alone.
    if (options.Help || !options.Error.empty()) {
        const int code = options.Error.empty() ? ucComplete : 1;
        if (silent) {
            TRunLogFile log(options.LogFile);
            if (!options.Error.empty()) log.NoteError(L"неверная командная строка: " + options.Error);
            log.NoteResult(TRunKind::Removal, TRunOutcome::NotRun, code);
        } else {
            ShowUsageWindow(L"Параметры программы удаления", options.Error, UninstallUsageText());
        }
        return code;
    }
    TRunLogFile log(options.LogFile);
    if (!options.LogFile.empty() && !log.IsOpen()) {
        // A log that cannot be written is a bad value of /LOG.
        if (!silent) MessageDlg(log.OpenError(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
        return 1;
    }
    // One installation or removal of the complex at a time: a second one changes nothing.
    TSingleInstance single;
    if (!single.Held()) {
        log.NoteError(kAlreadyRunningText);
        log.NoteResult(TRunKind::Removal, TRunOutcome::NotRun, kExitAlreadyRunning);
        if (!silent) MessageDlg(kAlreadyRunningText, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
        return kExitAlreadyRunning;
    }
    // An installation that was ended (a kill, a power cut) is first undone or finished.
    for (const std::wstring& line : FinishInterruptedRun()) log.Note(line);
    const TRemovalRequest request = RemovalRequestOf(options);
    TUninstallResult result;
    if (silent || request.InstallDir.empty()) {
        TUnattendedUI nobody(false, nullptr);
        result = DriveUninstallation(request, &log, nobody);
        if (!silent) MessageDlg(result.Message, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
    } else {
        TFUninstall window;
        window.Show();
        TUninstallWindowUI ui(window);
        result = DriveUninstallation(request, &log, ui);
        window.SetCritical(false);
        // The last box: what was removed and what was kept where. A "No" to the question, to the
        // held file's "try again" (the box just said that nothing was removed), or the window
        // closed before the first deletion needs none.
        if (result.ExitCode != ucDeclined && result.ExitCode != ucHeld)
            MessageDlg(result.Message, result.ExitCode == ucComplete ? TMsgDlgType::mtInformation : TMsgDlgType::mtError,
                       TMsgDlgButtons::mbOK);
    }
    FinishUninstallation(request, result, &log);
    return result.ExitCode;
}
