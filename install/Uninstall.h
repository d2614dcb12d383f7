#pragma once
// The uninstallation engine: removes what the installation recorded and keeps the clinic's data
// (the database, the settings, logs, every file the installation did not create, the fonts). It
// never shows anything itself: it asks through the UI and writes its lines to the log.
//
// Never half removed: before the first deletion every file to delete is opened for deletion with
// no sharing and stays open until it is deleted, so a file held by a running program stops the
// uninstallation before anything is gone. The order lets a run that was ended at any moment be
// run again to completion: the files and links, the folders, the entry, the record last.
#include <functional>
#include <string>
#include <vector>

#include "install/InstallContext.h"

// Exit codes of the uninstaller (besides 0 done and 1 a bad command line, as for the
// installation).
enum TUninstallExitCode : int {
    ucComplete = 0,         // removed (or nothing was left to remove)
    ucHeld = 6,             // a file is held by a running program: nothing was deleted
    ucDeclined = 7,         // the user answered "No" or stopped: nothing was deleted
    ucRecordDamaged = 8,    // the record cannot be read: nothing was deleted
    ucNotRemoved = 9,       // some file could not be deleted after the check; the record stays
};

struct TUninstallResult {
    int ExitCode = ucComplete;
    std::wstring Message;                // the result as the last box and the log say it
    std::vector<std::wstring> Kept;      // relative names of what stays in the install folder
    bool FolderRemoved = false;          // the install folder is gone (or only the uninstaller is left)
};

// Uninstalls the installation of installDir (ending with "\\"). self: the running program's
// full path; when it is inside the folder it is left for DeleteUninstallerAfterExit. log gets
// the lines of the run (the /LOG file); ui answers the questions TRunQuestion::Uninstall and
// TRunQuestion::RetryHeldFile.
TUninstallResult RunUninstallation(const std::wstring& installDir, const std::wstring& self, TInstallUI& ui,
                                   TProgressLog& log);

// The uninstaller cannot delete its own file while it runs: it copies itself to the temporary
// folder and starts that copy with "/UNINSTALL /CLEANUP /DIR=folder"; the copy waits until the
// file can be deleted (the uninstaller has ended), deletes it and the folder when it is empty,
// and asks the system to delete the copy itself at the next restart. False when the copy could
// not be started (the uninstaller then stays in the folder).
bool DeleteUninstallerAfterExit(const std::wstring& installDir, const std::wstring& self);

// The copy's side: deletes installDir's uninstaller (waiting up to timeoutMs for it to become
// deletable), the folder when empty, and schedules the running copy's deletion.
void FinishUninstallerDeletion(const std::wstring& installDir, unsigned timeoutMs);

// The end of a completed installation run: puts the uninstaller (a copy of the running installer)
// into the install folder, writes the record (merged with an earlier one) and the entry of the
// installed programs. Returns the lines for the run's log file: where the entry was written and
// what it holds, or why something could not be written (the run is complete all the same).
// release: the installed release as the entry names it ("YY.MM.DD"; empty: unknown).
// The uninstaller is copied on a worker thread (from a CD it takes a few hundred ms), `waiting`
// called every 10 ms meanwhile and between the parts, so that the run's window answers; it arrives
// without the read-only attribute the medium's file may have.
std::vector<std::wstring> RegisterCompletedRun(const std::wstring& installDir, const std::wstring& sourceDir,
                                               int runtimeSet, const std::wstring& linkPath,
                                               const std::wstring& release = L"",
                                               const std::function<void()>& waiting = {});
