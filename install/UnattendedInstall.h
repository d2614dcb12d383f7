#pragma once
// The installation without a person: no message box ever appears. The questions take the
// answers of the command line, every error goes to the log file, and the end decides the
// program's exit code.
#include "install/InstallEngine.h"
#include "install/RunLogFile.h"

// The program's exit codes.
enum TExitCode : int {
    ecComplete = 0,         // the installation completed
    ecBadCommandLine = 1,   // an unknown option or a bad value
    ecFolder = 2,           // the install folder could not be created
    ecDeploy = 3,           // the database or runtime deployment ended the run
    ecBackup = 4,           // the backup script, the backup list or the release information failed
    ecOther = 5,            // any other error
};

// The exit code of a run that ended, or of an error that escaped it from a step.
int ExitCodeOf(TInstallEnd end);
int ExitCodeOfError(TInstallStage stage);

// The unattended side. Where a window shows the run (/SILENT), its side still paints, refuses
// closing in the guarded block and shows the progress; the questions and boxes are answered
// here.
class TUnattendedInstallUI : public TInstallUI {
public:
    TUnattendedInstallUI(TRunLogFile& log, bool installDriver, TInstallUI* window);
    void ProcessMessages() override;
    bool StopRequested() override;
    void EnterGuardedBlock() override;
    void LeaveGuardedBlock() override;
    void ProgramRunning(bool running) override;
    void ShowError(const std::wstring& text) override;
    void Note(const std::wstring& text) override;
    bool AskInstallDriver() override;
    void RunCompleted() override;
    bool SmallFonts() override;
    void ShowFontScalePage() override;
    bool AskLeave() override;
    void Leave() override;
    void Progress(unsigned long long done, unsigned long long total, const std::wstring& file) override;

private:
    TRunLogFile& FLog;
    bool FInstallDriver;
    TInstallUI* FWindow;
};

// Runs the installation unattended: makes the install folder and its "Settings\\" as the folder
// page does, runs the engine with ctx.Log and ctx.UI set to the log file and the unattended side,
// writes the result line and returns the exit code.
int RunUnattended(TInstallContext ctx, const TInstallOptions& options, TRunLogFile& log, TInstallUI* window);
