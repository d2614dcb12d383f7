#pragma once
// What an installation is asked to do besides the folders of its context, and what it gives back:
// the words the engine (install/run/InstallEngine.h) and the checks before its first change share.
#include <string>
#include <vector>

#include "install/run/RunEnd.h"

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

// How a run ended: the end, the stage it ended in, the program's exit code for it and, for an
// error that escaped a step, its message.
struct TInstallResult {
    TInstallEnd End = TInstallEnd::Complete;
    TInstallStage Stage = TInstallStage::Folder;
    int ExitCode = 0;
    // What the undo of a run that ended before its point of no return did (the log's lines).
    std::vector<std::wstring> Undone;
    std::wstring Message;
    // Files of the backup and updater trees that could not be copied (the run went on): the
    // destination and the system's reason. A complete run with any gives ecNotCopied.
    std::vector<std::wstring> NotCopied;
};
