#pragma once
// How a removal ended: what the removal's steps (install/record/Uninstall.h) and its deletions
// (install/record/Deletions.h) fill in.
#include <string>
#include <utility>
#include <vector>

#include "install/run/RunEnd.h"

struct TUninstallResult {
    TRemovalEnd End = TRemovalEnd::Complete;
    int ExitCode = ucComplete;           // ExitCodeOf(End)
    std::wstring Message;                // the result as the last box and the log say it
    std::vector<std::wstring> Kept;      // relative names of what stays in the install folder
    bool FolderRemoved = false;          // the install folder is gone (or only the uninstaller is left)
    // The folder whose "Uninstall.exe" is the running program and is to go once it has ended
    // (DeleteUninstallerAfterExit); empty when nothing is left for that.
    std::wstring SelfDeletionFolder;
    // The removal ends here: its kind, its exit code and the message.
    void SetEnd(TRemovalEnd end, std::wstring message)
    {
        End = end;
        ExitCode = ExitCodeOf(end);
        Message = std::move(message);
    }
};
