#pragma once
// Driving a run: the one way every installation and every removal is run, whoever starts it (the
// installer's window, /SILENT, /VERYSILENT, the uninstaller with or without its window). A driver
// builds the run from its request, puts the log file's writer (TLoggedUI) around the side it is
// given, runs the engine and ends the log file with the result line. The windows only present
// and answer.
#include <string>

#include "install/run/InstallEngine.h"
#include "install/run/RunLogFile.h"
#include "install/record/Uninstall.h"
#include "install/portable/SetupOptions.h"

// One installation: where, from where and what; Unattended: nobody answers (the silent modes).
struct TRunRequest {
    std::wstring InstallDir;        // ends with "\\"
    std::wstring SourceDir;         // ends with "\\"
    TInstallOptions Options;
    int RuntimeSet = 0;
    bool Unattended = false;
    // How long an unattended run waits for a program of the medium (/PROGRAMTIMEOUT); a run with
    // a person waits without a limit.
    unsigned long ProgramTimeout = kDefaultProgramTimeout;
};

// The installation the command line asks for: its folder, recorder type and driver option, the
// product's options, the program's own folder as the source; unattended in the silent modes.
TRunRequest RunRequestOf(const TSetupOptions& commandLine);

// Puts the command line's folder, recorder type, driver option and mode, and the program's own
// folder as the source, into a request whose product options are already there.
void ApplyCommandLine(TRunRequest& request, const TSetupOptions& commandLine);

// Runs one installation: for an unattended run, notes its parameters and makes the install folder
// and its "Settings\\" as the folder page does; runs the engine with ui (wrapped in TLoggedUI, which
// writes the progress log into the file too); notes how it ended in the log file (when there is
// one) and, for an unattended complete run on small system fonts, that nothing was changed;
// the last line of the file is the result with the exit code. The end of the run (the
// display-scale page, the final question) is the caller's.
TInstallResult DriveInstallation(const TRunRequest& request, TRunLogFile* file, TRunUI& ui);

// One removal: the install folder (empty: no installation was found), the running program's path,
// and whether anybody answers.
struct TRemovalRequest {
    std::wstring InstallDir;        // ends with "\\"
    std::wstring Self;
    bool Unattended = false;
};

// The removal the command line asks for: the install folder UninstallFolderFor gives (/DIR; the
// folder the list of installed files beside the uninstaller names; an earlier version's install
// folder; or the registered installation's).
TRemovalRequest RemovalRequestOf(const TSetupOptions& commandLine);

// Runs one removal: notes that nobody answers (unattended), runs the engine with ui (wrapped in
// TLoggedUI), notes the result's message and the result line. Where no installation was found,
// nothing is run: the result says so (TRemovalEnd::NothingInstalled, exit code 0).
TUninstallResult DriveUninstallation(const TRemovalRequest& request, TRunLogFile* file, TRunUI& ui);

// After a complete removal, once its last box is closed: the uninstaller's own file goes after the
// program has ended (DeleteUninstallerAfterExit on the result's SelfDeletionFolder); the log file
// says when that could not be started.
void FinishUninstallation(const TRemovalRequest& request, const TUninstallResult& result, TRunLogFile* file);
