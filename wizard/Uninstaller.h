#pragma once
// The uninstaller's side that a person sees: started as "Uninstall.exe /UNINSTALL" from the install
// folder (the entry of the installed programs names that command) or as "Uninstall.exe" alone, it
// asks in a box, shows the removal's stages and progress in its window as the installer's progress
// page does, and says in a last box what was removed and what was kept where. Silently it shows
// nothing. When it appears, the removal itself, its log file and its result are the run layer's
// (install/run/ProgramModes.cpp, DriveUninstallation): this side only presents and answers.
#include <memory>

#include "framework/Forms.h"
#include "framework/ListControls.h"
#include "framework/ProgressBar.h"
#include "framework/TextControls.h"
#include "install/run/InstallContext.h"
#include "install/run/ModeWindows.h"
#include "wizard/ListLog.h"

// The uninstaller's window for a removal (install/run/ModeWindows.h), shown.
std::unique_ptr<TRemovalWindow> OpenUninstallerWindow();

// The uninstaller's window: the removal's lines (the stage lines and what each removed), the
// progress bar and, under it, the item being removed with the count. Closing it is refused while
// the removal deletes; before the first deletion it stops the removal (nothing is deleted).
class TFUninstall : public TForm {
public:
    TFUninstall();
    TListBox* LogList;
    TPanel* PnlProgress;           // between the log and the window's lower edge
    TProgressBar* ProgressBar;     // files and links deleted out of all the removal will delete
    TLabel* LblProgress;           // the file being removed and "N из M"
    void ShowProgress(const TRunProgress& progress);
    // Critical: closing is refused, the hourglass shows.
    void SetCritical(bool critical);
    bool WindowClosed() const { return Handle() == nullptr; }

protected:
    bool CloseQuery() override { return !FCritical; }

private:
    bool FCritical = false;
    std::unique_ptr<TTaskbarProgress> FTaskbarProgress;
};

// The window's side of the removal: the progress log in the window's list, stages, progress, the
// question and the held file's "try again" in boxes; the other errors are left to the last box,
// which lists them.
class TUninstallWindowUI : public TRunUI {
public:
    explicit TUninstallWindowUI(TFUninstall& window) : FWindow(window), FLog(window.LogList) {}
    void OnLogLine(const std::wstring& line) override { FLog.Line(line); }
    void OnStepBegun(int step, const std::wstring& what) override { FLog.StepBegun(step, what); }
    void OnStepEnded(int step, TStepEnd end, const std::wstring& why) override { FLog.StepEnded(step, end, why); }
    void OnRemovalStage(TRemovalStage stage, bool critical) override;
    bool OnProgress(const TRunProgress& progress) override;
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override;
    TErrorAnswer OnError(const TRunError& error) override;

private:
    TFUninstall& FWindow;
    TListLog FLog;
    TRemovalStage FStage = TRemovalStage::CheckFiles;
    TRunProgress FProgress;   // the last reported
};
