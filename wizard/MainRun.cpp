// The installation run: the handler of "Начать установку", /SILENT, and the window's side of the
// run's interface (it presents and answers; the driver, install/run/RunDriver.h, runs and logs).
#include "common/ScaleCheck.h"
#include "common/SharedVariables.h"
#include "framework/Dialogs.h"
#include "framework/portable/Format.h"
#include "install/run/AnswerFileIO.h"
#include "install/portable/PathRules.h"
#include "install/run/RunDriver.h"
#include "install/run/UnattendedInstall.h"
#include "install/portable/SetupOptions.h"
#include "wizard/ListLog.h"
#include "wizard/Main.h"
#include "wizard/portable/ProgressFigures.h"

namespace {

// The window's side of the run: the progress page, message boxes, cursor and close query. The
// window answers (its messages are processed) whenever the run reports its progress.
class TWindowInstallUI : public TRunUI {
public:
    TWindowInstallUI(TFMain& form, TListLog& log) : FForm(form), FLog(log) {}
    // The progress log's lines gather in the list, shown with the progress.
    void OnLogLine(const std::wstring& line) override { FLog.Line(line); }
    void OnStepBegun(int step, const std::wstring& what) override { FLog.StepBegun(step, what); }
    void OnStepEnded(int step, TStepEnd end, const std::wstring& why) override { FLog.StepEnded(step, end, why); }
    // A critical stage refuses closing and shows the hourglass.
    void OnStage(TInstallStage, bool critical) override
    {
        if (critical == FCritical) return;
        FCritical = critical;
        FForm.FCanClose = !critical;
        Application().SetBusyCursor(critical);
    }
    // Closing is allowed outside the critical stages; once the window is gone the program ends,
    // so the run stops at its next step instead of going on unseen.
    bool OnProgress(const TRunProgress& progress) override
    {
        if (!FForm.WindowClosed()) {
            FLog.Show();
            FForm.ShowProgress(progress.Done, progress.Total, progress.File);
        }
        Application().ProcessMessages();
        return !FForm.WindowClosed();
    }
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override
    {
        FLog.Show();
        // The update's question, before anything is changed, is a warning; an older release
        // replaces a newer one only on a deliberate "Yes" (Enter answers "No").
        if (question == TRunQuestion::InstallOlderRelease)
            return MessageDlg(text, TMsgDlgType::mtWarning, TMsgDlgButtons::mbYesNoDefaultNo) == mrYes;
        return MessageDlg(text, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) == mrYes;
    }
    // Files held by other programs before anything is changed: a warning that offers to try again.
    // Any other error that ends the run is shown in an error box (it offers no other answer); an
    // item the run can do without stays marked in the log, and the run goes on.
    TErrorAnswer OnError(const TRunError& error) override
    {
        FLog.Show();
        if (error.Kind == TErrorKind::FilesHeld && error.CanRetry)
            return MessageDlg(error.Text + L"\r\n\r\nЗакройте эти программы и нажмите \"Yes\", чтобы повторить "
                                           L"попытку, или \"No\", чтобы выйти из программы установки. Пока ничего "
                                           L"не изменено.",
                              TMsgDlgType::mtWarning, TMsgDlgButtons::mbYesNo) == mrYes
                       ? TErrorAnswer::Retry
                       : TErrorAnswer::Stop;
        if (error.Recommended == TErrorAnswer::Ignore) return TErrorAnswer::Ignore;
        MessageDlg(error.Text, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
        return TErrorAnswer::Stop;
    }
    void OnProgram(const std::wstring&, bool running) override
    {
        FLog.Show();
        FForm.SetProgramRunning(running);
    }

private:
    TFMain& FForm;
    TListLog& FLog;
    bool FCritical = false;
};

}  // namespace

void TFMain::Preset(const TSetupOptions& commandLine)
{
    // The product's options were read by FormCreate; the command line adds its own.
    ApplyCommandLine(Request, commandLine);
    if (commandLine.DirGiven) EdFolder->SetText(commandLine.Dir);
    if (commandLine.NoDriver) CbDriverInstall->SetChecked(false);
    // An answer file's answers (merged into the command line's) preset the recorder and the
    // runtime set too.
    if (!commandLine.LoadInf.empty()) {
        if (commandLine.Type >= 1 && commandLine.Type <= 4) {
            RecorderType = commandLine.Type;
            BtnRecorderNext->SetEnabled(true);
        }
        CbWindowsVersion->SetItemIndex(commandLine.RuntimeSet);
    }
}

bool TFMain::StartRunPage()
{
    LogList->Clear();
    LogList->SetVisible(true);
    InstallPages->SetActivePage(tsProgressInstall);
    Application().ProcessMessages();
    if (WindowClosed()) return false;
    // The source folder.
    MediumFolder = SourceFolder.empty() ? ModuleFolder() : SourceFolder;
    return true;
}

TRunRequest TFMain::ChosenRequest() const
{
    // The command line's request with the wizard's choices.
    TRunRequest request = Request;
    request.InstallDir = TrimControl(EdFolder->Text());
    request.Options.RecorderType = RecorderType;
    request.Options.InstallDriver = CbDriverInstall->Checked();
    request.RuntimeSet = CbWindowsVersion->ItemIndex() == 0 ? 0 : 1;
    request.Unattended = false;
    return request;
}

bool TFMain::SaveChosenAnswers(const TRunRequest& request)
{
    // "/SAVEINF": the answers as the run starts; a file that cannot be written starts nothing.
    if (SaveInfPath.empty()) return true;
    TSetupOptions chosen = SaveInfOptions;
    chosen.Dir = WithTrailingBackslash(request.InstallDir);
    chosen.Type = RecorderType;
    chosen.NoDriver = !request.Options.InstallDriver;
    chosen.RuntimeSet = request.RuntimeSet;
    const std::wstring refusal = SaveAnswerFile(SaveInfPath, AnswersOf(chosen));
    if (refusal.empty()) return true;
    MessageDlg(refusal, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return false;
}

void TFMain::BtnInstallClick()
{
    TRunRequest request = ChosenRequest();
    if (!SaveChosenAnswers(request)) return;
    // The start: the progress page with an empty log.
    if (!StartRunPage()) return;
    request.SourceDir = MediumFolder;
    // The log's lines are shown with the run's progress (wizard/ListLog.h).
    TListLog list(LogList, true);
    TRunLogFile file(RunLogFileName);
    TRunLogFile* logFile = RunLogFileName.empty() ? nullptr : &file;
    if (logFile)
        for (const std::wstring& line : StartNotes) logFile->Note(line);
    TWindowInstallUI ui(*this, list);
    const TInstallResult result = DriveInstallation(request, logFile, ui);
    list.Show();
    ExitCode = result.ExitCode;
    if (WindowClosed()) return;
    // An error that escaped a step is shown as every error the run did not handle itself.
    if (result.End == TInstallEnd::Failed) Application().ShowException(result.Message);
    // Nothing was changed, and the user chose to leave (a newer release kept, files held).
    if (result.End == TInstallEnd::FilesHeld || result.End == TInstallEnd::NewerInstalled) {
        Close();
        return;
    }
    if (result.End == TInstallEnd::Complete) ShowRunEnd(result);
}

void TFMain::ShowRunEnd(const TInstallResult& result)
{
    // The end: the display-scale page on small fonts, otherwise the final question. Files that
    // could not be copied are named in both.
    BtnExit->SetEnabled(true);
    std::wstring notCopied;
    if (!result.NotCopied.empty()) {
        notCopied = L"Не удалось скопировать файлы:";
        for (const std::wstring& file : result.NotCopied) notCopied += L"\r\n    " + file;
        notCopied += L"\r\nЗакройте программы комплекса и запустите установку снова.";
    }
    if (IsSmallFonts()) {
        if (!notCopied.empty())
            MessageDlg(L"Установка завершена с ошибками.\r\n" + notCopied, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
        InstallPages->SetActivePage(tsChangeFontSize);
        return;
    }
    const std::wstring question = notCopied.empty()
                                      ? std::wstring(L"Установка завершена. Выйти из программы установки?")
                                      : L"Установка завершена с ошибками.\r\n" + notCopied +
                                            L"\r\n\r\nВыйти из программы установки?";
    if (MessageDlg(question, notCopied.empty() ? TMsgDlgType::mtConfirmation : TMsgDlgType::mtWarning,
                   TMsgDlgButtons::mbYesNo) == mrYes)
        Close();
}

int TFMain::RunSilent(TRunLogFile& file)
{
    TRunRequest request = Request;
    request.Unattended = true;
    if (!StartRunPage()) return ExitCode = ecOther;
    request.SourceDir = MediumFolder;
    TListLog list(LogList, true);
    TWindowInstallUI view(*this, list);
    TUnattendedUI ui(request.Options.InstallDriver, &view);
    FSilentRunning = true;
    const TInstallResult result = DriveInstallation(request, &file, ui);
    FSilentRunning = false;
    list.Show();
    ExitCode = result.ExitCode;
    // Nobody is there to close it: the window closes by itself at the end.
    if (!WindowClosed()) Close();
    return ExitCode;
}

bool TFMain::FormCloseQuery()
{
    // "/NOCANCEL": the silent run is not to be cut short; its own end closes the window.
    if (NoCancel && FSilentRunning) return false;
    if (FProgramRunning) {
        FCloseWaiting = true;
        return false;
    }
    return FCanClose;
}

void TFMain::SetProgramRunning(bool running)
{
    FProgramRunning = running;
    if (!running && FCloseWaiting) {
        FCloseWaiting = false;
        // The close that waited: the window goes now, and the run stops at its next step.
        Close();
    }
}

void TFMain::ShowProgress(unsigned long long done, unsigned long long total, const std::wstring& file)
{
    // Only what changed is shown again: while the run waits for a program it reports every 10 ms
    // with nothing new.
    const int position = total ? int(done * TProgressBar::kRange / total) : 0;
    const bool moved = ProgressBar->Position() != position;
    if (moved) ProgressBar->SetPosition(position);
    // The figures in one unit, the last equal to the total (wizard/portable/ProgressFigures.h);
    // none before the run knows its total.
    const std::wstring text = total ? file + L"    " + ProgressFigures(done, total) : file;
    if (LblProgress->Text() != text) LblProgress->SetText(text);
    // The taskbar button shows whole percents: another program draws it, and each change is a
    // call to it.
    const int percent = total ? int(done * 100 / total) : 0;
    if (!FTaskbarProgress) {
        FTaskbarProgress = std::make_unique<TTaskbarProgress>(Handle());
        FTaskbarProgress->SetValue(done, total);
        FTaskbarPercent = percent;
    } else if (moved && percent != FTaskbarPercent) {
        FTaskbarProgress->SetValue(done, total);
        FTaskbarPercent = percent;
    }
}
