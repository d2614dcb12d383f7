#pragma once
// The installation engine: the run's steps from the install folder to the end, in their order.
// It never shows anything itself: it reports, asks, learns whether to stop and how to answer an
// error through the TInstallUI of the context, and returns how the run ended. What follows the end (the
// display-scale page, the final question, leaving) is the caller's.
#include <string>

#include "install/InstallContext.h"

// What the run installs besides the folders of the context.
struct TInstallOptions {
    int RecorderType = -1;               // 1 to 4, the one byte of "regtype.dta"
    bool InstallDriver = true;           // the driver option; the question is still asked
    bool Brand = false;                  // writes "btooth.ini"
    std::wstring ProductName;            // the desktop link's name and part of its description
    std::wstring ProductDescription;     // the description's first part
    std::wstring MainProgram;            // file name of the complex's main program in the install folder
};

// The product's name as the desktop link's description gives it: the description, a blank and the
// name in straight double quotes. The list of installed programs names the product the same way.
inline std::wstring ProductDisplayName(const TInstallOptions& options)
{
    return options.ProductDescription + L" \"" + options.ProductName + L"\"";
}

enum class TInstallEnd {
    Complete,           // every step done, the end reached
    FolderNotCreated,   // the install folder could not be created
    DeployEnded,        // the database and runtime deployment ended the run
    Stopped,            // the run was told to stop (its side answered false) outside a critical stage
    Failed,             // an error escaped a step; Message holds it
};

// How a run ended: the end, the stage it ended in, the program's exit code for it and, for an
// error that escaped a step, its message.
struct TInstallResult {
    TInstallEnd End = TInstallEnd::Complete;
    TInstallStage Stage = TInstallStage::Folder;
    int ExitCode = 0;
    std::wstring Message;
};

// The program's exit codes.
enum TExitCode : int {
    ecComplete = 0,         // the installation completed
    ecBadCommandLine = 1,   // an unknown option or a bad value
    ecFolder = 2,           // the install folder could not be created
    ecDeploy = 3,           // the database or runtime deployment ended the run
    ecBackup = 4,           // the backup script, the backup list or the release information failed
    ecOther = 5,            // any other error, and a run that was stopped
};

// The exit code of a run that ended, or of an error that escaped it from a stage.
int ExitCodeOf(TInstallEnd end);
int ExitCodeOfError(TInstallStage stage);

// Runs the installation from the install folder (ctx.InstallDir, ending with "\\") on, with the
// files of ctx.SourceDir. ctx.UI and ctx.Log must be set. Never throws for a failed step: an
// error raised by a step and not handled there ends the run as Failed, with the stage it left.
TInstallResult RunInstallation(const TInstallContext& ctx, const TInstallOptions& options);
