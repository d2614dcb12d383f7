#pragma once
// Driving a run, and the run without a person. Every run, whoever starts it (the wizard's
// "Начать установку", /SILENT, /VERYSILENT), goes through DriveInstallation; without a person no
// message box ever appears: the questions take the command line's answers and every error goes
// to the log file.
#include "install/InstallEngine.h"
#include "install/RunLogFile.h"

// One run: where, from where and what; Unattended: nobody answers (the silent modes).
struct TRunRequest {
    std::wstring InstallDir;        // ends with "\\"
    std::wstring SourceDir;         // ends with "\\"
    TInstallOptions Options;
    int RuntimeSet = 0;
    bool Unattended = false;
};

// The answers of a run without a person: the driver question takes the command line's answer,
// an error is noted in the log file and the run's recommendation stands. The stage, progress and
// programs go to the window that shows the run (/SILENT), when there is one.
class TUnattendedInstallUI : public TInstallUI {
public:
    TUnattendedInstallUI(TRunLogFile& log, bool installDriver, TInstallUI* view);
    void OnStage(TInstallStage stage, bool critical) override;
    bool OnProgress(const TRunProgress& progress) override;
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override;
    TErrorAnswer OnError(const std::wstring& text, TErrorAnswer recommended) override;
    void OnProgram(const std::wstring& path, bool running) override;
    void OnNote(const std::wstring& text) override;

private:
    TRunLogFile& FLog;
    bool FInstallDriver;
    TInstallUI* FView;
};

// Runs one installation: for an unattended run, notes its parameters and makes the install folder
// and its "Settings\\" as the folder page does; runs the engine with log and ui; notes how it
// ended in the log file (when there is one: file is the log file, usually also log) and, for an
// unattended complete run on small system fonts, that nothing was changed; the last line of the
// file is the result with the exit code. The end of the run (the display-scale page, the final
// question) is the caller's.
TInstallResult DriveInstallation(const TRunRequest& request, TProgressLog& log, TRunLogFile* file, TInstallUI& ui);
