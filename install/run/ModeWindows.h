#pragma once
// What the program's start (install/run/ProgramModes.h) asks of its windows. The windows present
// and answer; which of them appears, when, and what the program does with the answers is the
// start's. The installer's wizard and the uninstaller's window implement it (wizard/ProgramWindows.h);
// nothing here is a window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "install/portable/SetupOptions.h"
#include "install/run/InstallContext.h"
#include "install/run/RunLogFile.h"

// What a box that only informs says: its icon.
enum class TNoticeKind { Information, Warning, Error };

// The wizard's start: the command line's values preset it and its pages.
struct TWizardStart {
    TSetupOptions Options;
    // /SILENT: the run's log file; the window shows its lines and runs at once, without a person.
    TRunLogFile* SilentLog = nullptr;
    // With a person: the log file (/LOG) the run writes anew when it starts, and its first lines
    // (what the start finished of an ended run). Empty: no log file.
    std::wstring LogFileName;
    std::vector<std::wstring> StartNotes;
    // Called once the main window has closed and the run with it, before the windows are destroyed.
    std::function<void()> Closed;
};

// The uninstaller's window while a removal runs.
class TRemovalWindow {
public:
    virtual ~TRemovalWindow() = default;
    // The side that shows the removal's lines, stages and progress and answers its question and
    // errors.
    virtual TRunUI& Side() = 0;
    // The removal has ended: the window may be closed again.
    virtual void Ended() = 0;
};

class TModeWindows {
public:
    virtual ~TModeWindows() = default;
    // The installer's application, in every mode: the monitor the windows appear on, the
    // application object (COM for this thread) and its title.
    virtual void StartInstaller(const std::wstring& title) = 0;
    // The uninstaller with a person: the application object and its title, its taskbar button
    // shown and in the foreground, so that the boxes and the window belong to it.
    virtual void StartUninstaller(const std::wstring& title) = 0;
    // The usage window of "/?", with the reason a command line was refused (empty: none); returns
    // once it has closed.
    virtual void ShowUsage(const std::wstring& caption, const std::wstring& refusal, const std::wstring& usage) = 0;
    // A box with "OK" alone.
    virtual void Notify(const std::wstring& text, TNoticeKind kind) = 0;
    // The installer's wizard, with a person or /SILENT: returns the exit code of its run once the
    // main window has closed.
    virtual int RunWizard(const TWizardStart& start) = 0;
    // The uninstaller's window, shown.
    virtual std::unique_ptr<TRemovalWindow> OpenRemovalWindow() = 0;
};
