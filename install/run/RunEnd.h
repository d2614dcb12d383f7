#pragma once
// How a start of the program ends: the end kinds of the installation, of the removal and of a start
// that ends before any run, and the program's exit codes. One table (RunEnd.cpp) gives each end
// kind its exit code and the outcome the log file's result line names.
#include "install/run/RunLogFile.h"

// The program's exit codes, the same in every mode.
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
    ecManagedByPackage = 13,   // the complex is the Windows Installer package's: nothing changed
    ecNoSpace = 112,        // too little room on a drive the run writes to: nothing changed
                            // (ERROR_DISK_FULL's number, which deployment tools know)
    ecAlreadyRunning = 1618,   // another installation or removal of the complex is running: nothing changed
};

// The uninstaller's exit codes (besides 0 done and 1 a bad command line, as for the installation).
enum TUninstallExitCode : int {
    ucComplete = 0,         // removed (or nothing was left to remove)
    ucHeld = 6,             // a file is held by a running program: nothing was deleted
    ucDeclined = 7,         // the user answered "No", or closed the window before the first deletion:
                            // nothing was deleted
    ucRecordDamaged = 8,    // the record cannot be read: nothing was deleted
    ucNotRemoved = 9,       // a file, the entry or the record could not be removed after the check;
                            // the record (and the entry) stay while recorded files are left
};

// A start that ends before any run: its help, or a refusal.
enum class TStartEnd {
    Help,               // the usage was asked for and shown (or, silently, the log file alone)
    BadCommandLine,     // an unknown option, a bad value, an answer file or /LOG that cannot be used
    AlreadyRunning,     // another installation or removal of the complex is running
    ManagedByPackage,   // the installation is the Windows Installer package's (or lies in another folder)
};

// How an installation ended.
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

// How a removal ended.
enum class TRemovalEnd {
    Complete,           // removed (what is kept is named)
    NothingInstalled,   // no installation was found: nothing to remove
    FilesHeld,          // a file is held by a running program: nothing was deleted
    Declined,           // "No" to the question, or the window closed before the first deletion
    RecordDamaged,      // the list of installed files cannot be read: nothing was deleted
    NotRemoved,         // something could not be removed after the check (or the folder is a link)
};

// The exit code of each end kind. An installation that failed takes its code from the stage the
// error escaped (ExitCodeOfError); a complete one that could not copy some files has ecNotCopied.
int ExitCodeOf(TStartEnd end);
int ExitCodeOf(TInstallEnd end);
int ExitCodeOf(TRemovalEnd end);
int ExitCodeOfError(TInstallStage stage);

// The outcome the result line of the log file names for each end kind.
TRunOutcome OutcomeOf(TStartEnd end);
TRunOutcome OutcomeOf(TInstallEnd end);
TRunOutcome OutcomeOf(TRemovalEnd end);
