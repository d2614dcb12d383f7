#pragma once
// The installation engine: the run's steps from the install folder to the end, in their order.
// It never shows anything itself: it reports, asks, learns whether to stop and how to answer an
// error through the TRunUI of the context, and returns how the run ended. What follows the end (the
// display-scale page, the final question, leaving) is the caller's.
#include <string>
#include <vector>

#include "install/run/InstallContext.h"

// What the run installs besides the folders of the context.
struct TInstallOptions {
    int RecorderType = -1;               // 1 to 4, the one byte of "regtype.dta"
    bool InstallDriver = true;           // the driver option; the question is still asked
    bool Brand = false;                  // writes "btooth.ini"
    std::wstring ProductName;            // the desktop link's name and part of its description
    std::wstring ProductDescription;     // the description's first part
    std::wstring MainProgram;            // file name of the complex's main program in the install folder
    bool AllowDowngrade = false;         // replace a newer installed release without asking
    bool CloseApplications = false;      // ask the complex's programs that hold files to close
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
    FilesHeld,          // files the run would replace are held by other programs; nothing changed
    NewerInstalled,     // a newer release is installed and was left alone; nothing changed
    NoSpace,            // a volume the run writes to has too little room for it; nothing changed
    ProgramTimedOut,    // a program of the medium did not end within the silent run's limit: the run
                        // stopped waiting (the program left running) and ended; Message names it
};

// How a run ended: the end, the stage it ended in, the program's exit code for it and, for an
// error that escaped a step, its message.
struct TInstallResult {
    TInstallEnd End = TInstallEnd::Complete;
    TRunStage Stage = TRunStage::Folder;
    int ExitCode = 0;
    // What the undo of a run that ended before its point of no return did (the log's lines).
    std::vector<std::wstring> Undone;
    std::wstring Message;
    // Files of the backup and updater trees that could not be copied (the run went on): the
    // destination and the system's reason. A complete run with any gives ecNotCopied.
    std::vector<std::wstring> NotCopied;
};

// The program's exit codes.
enum TExitCode : int {
    ecComplete = 0,         // the installation completed
    ecBadCommandLine = 1,   // an unknown option or a bad value
    ecFolder = 2,           // the install folder could not be created, or it or a place the run writes is a link
    ecDeploy = 3,           // the database or runtime deployment ended the run
    ecBackup = 4,           // the backup script, the backup list or the release information failed
    ecOther = 5,            // any other error, and a run that was stopped
    ecFilesHeld = 6,        // files the run would replace are held by other programs: nothing changed
                            // (the uninstaller's code for a held file too)
    ecNewerInstalled = 10,  // a newer release is installed: nothing changed (/ALLOWDOWNGRADE replaces it)
    ecNotCopied = 11,       // complete, but files of the backup or updater trees were not copied
    ecProgramTimeout = 12,  // a silent run stopped waiting for the driver installer or the backup
                            // script past its limit (/PROGRAMTIMEOUT); the program left running
    ecNoSpace = 112,        // too little room on a drive the run writes to: nothing changed
                            // (ERROR_DISK_FULL's number, which deployment tools know)
    ecAlreadyRunning = 1618,   // another installation or removal of the complex is running: nothing changed
};

// The exit code of a run that ended, or of an error that escaped it from a stage.
int ExitCodeOf(TInstallEnd end);
int ExitCodeOfError(TRunStage stage);

// Runs the installation from the install folder (ctx.InstallDir, ending with "\\") on, with the
// files of ctx.SourceDir. ctx.UI must be set. Never throws for a failed step: an
// error raised by a step and not handled there ends the run as Failed, with the stage it left.
TInstallResult RunInstallation(const TInstallContext& ctx, const TInstallOptions& options);
