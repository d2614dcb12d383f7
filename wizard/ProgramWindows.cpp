#include "wizard/ProgramWindows.h"

#include <windows.h>

#include "framework/Dialogs.h"
#include "framework/Forms.h"
#include "ui/ScreenMonitorManager.h"
#include "ui/WaitRun.h"
#include "wizard/Main.h"
#include "wizard/Uninstaller.h"
#include "wizard/UsageWindow.h"

void TProgramWindows::StartInstaller(const std::wstring& title)
{
    // The monitor manager, monitor 0.
    ScreenInfo = new TScreenInfo();   // lives as long as the process
    SelectMonitor(0);
    Application().Initialize();
    Application().SetTitle(title);
}

void TProgramWindows::StartUninstaller(const std::wstring& title)
{
    // The taskbar button and the task switcher name the program, as the installer's do.
    Application().Initialize();
    Application().SetTitle(title);
    ::ShowWindow(Application().Handle(), SW_SHOW);
    ::SetForegroundWindow(Application().Handle());
}

void TProgramWindows::ShowUsage(const std::wstring& caption, const std::wstring& refusal, const std::wstring& usage)
{
    ShowUsageWindow(caption, refusal, usage);
}

void TProgramWindows::Notify(const std::wstring& text, TNoticeKind kind)
{
    const TMsgDlgType type = kind == TNoticeKind::Information ? TMsgDlgType::mtInformation
                             : kind == TNoticeKind::Warning   ? TMsgDlgType::mtWarning
                                                              : TMsgDlgType::mtError;
    MessageDlg(text, type, TMsgDlgButtons::mbOK);
}

int TProgramWindows::RunWizard(const TWizardStart& start)
{
    const TSetupOptions& options = start.Options;
    // The main window; FormCreate runs while it is created.
    auto mainForm = std::make_unique<TFMain>();
    Application().SetMainForm(mainForm.get());
    // The launch progress window, hidden.
    auto waitRun = std::make_unique<TFWaitRun>();
    mainForm->Show();
    // Values given on the command line preset the run and the wizard's pages.
    mainForm->Preset(options);
    mainForm->NoCancel = options.NoCancel;
    if (options.Mode == TSetupMode::Interactive) {
        mainForm->SaveInfPath = options.SaveInf;
        mainForm->SaveInfOptions = options;
    }
    if (start.SilentLog) {
        // An error that escapes a handler goes to the log, not into a box nobody answers.
        Application().SetExceptionSink([log = start.SilentLog](const std::wstring& message) { log->NoteError(message); });
        mainForm->RunSilent(*start.SilentLog);
    } else {
        mainForm->RunLogFileName = start.LogFileName;
        mainForm->StartNotes = start.StartNotes;
    }
    // The message loop, until the main window has closed. The program ends with the code of the
    // run's result, in the wizard as in the silent mode.
    Application().Run();
    Application().SetExceptionSink(nullptr);
    if (start.Closed) start.Closed();
    const int exitCode = mainForm->ExitCode;
    Application().SetMainForm(nullptr);
    return exitCode;
}

std::unique_ptr<TRemovalWindow> TProgramWindows::OpenRemovalWindow()
{
    return OpenUninstallerWindow();
}
