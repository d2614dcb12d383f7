#include "wizard/Uninstaller.h"

#include <windows.h>

#include "framework/Dialogs.h"
#include "wizard/ProgressPanel.h"

namespace {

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

void TUninstallWindowUI::OnRemovalStage(TRemovalStage stage, bool critical)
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
        if (FStage == TRemovalStage::CheckFiles) text += L" Пока ничего не удалено.";
        return AskYes(text, TMsgDlgType::mtWarning) ? TErrorAnswer::Retry : TErrorAnswer::Stop;
    }
    // Anything else the last box lists.
    return error.Recommended;
}

namespace {

// The window while a removal runs: its side shows the removal's lines in the window's list and
// asks in boxes.
class TUninstallerWindow : public TRemovalWindow {
public:
    TUninstallerWindow() : FSide(FWindow) { FWindow.Show(); }
    TRunUI& Side() override { return FSide; }
    void Ended() override { FWindow.SetCritical(false); }

private:
    TFUninstall FWindow;
    TUninstallWindowUI FSide;
};

}  // namespace

std::unique_ptr<TRemovalWindow> OpenUninstallerWindow()
{
    return std::make_unique<TUninstallerWindow>();
}
