#pragma once
// The installation engine: the run's steps from the install folder to the end, in their order.
// It never shows anything itself: it asks, reports and learns whether to stop through the
// TInstallUI of the context (the wizard's window, or the unattended run's log).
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

// The step the run is in; when an error escapes the run, the step it escaped from.
enum class TInstallStage { Folder, Settings, Database, DataFiles, Fonts, Driver, Backup, Shortcut, End };

enum class TInstallEnd {
    Complete,           // every step done, the end reached
    FolderNotCreated,   // the install folder could not be created
    DeployEnded,        // the database and runtime deployment ended the run
    Stopped,            // the window was closed while the run was outside its guarded block
};

// Runs the installation from the install folder (ctx.InstallDir, ending with "\\") on, with the
// files of ctx.SourceDir. ctx.UI and ctx.Log must be set. An error raised by a step and not
// handled there leaves the run (through the guarded block's exit) with stage naming the step.
TInstallEnd RunInstallation(const TInstallContext& ctx, const TInstallOptions& options, TInstallStage& stage);
