#pragma once
// The uninstallation engine: removes what the installation recorded and keeps the clinic's data
// (the database, the settings, logs, every file the installation did not create, the fonts). It
// never shows anything itself: it reports its stages and progress (files deleted out of all it
// will delete), asks and reports its errors through the run's side, and writes its lines to the
// progress log; DriveUninstallation (install/RunDriver.h) drives it.
//
// Never half removed: before the first deletion every file to delete is opened for deletion with
// no sharing and stays open until it is deleted, so a file held by a running program stops the
// uninstallation before anything is gone. The order lets a run that was ended at any moment be
// run again to completion: the files and links, the folders, the entry, the record last.
#include <string>
#include <vector>

#include "install/InstallContext.h"

// Exit codes of the uninstaller (besides 0 done and 1 a bad command line, as for the
// installation).
enum TUninstallExitCode : int {
    ucComplete = 0,         // removed (or nothing was left to remove)
    ucHeld = 6,             // a file is held by a running program: nothing was deleted
    ucDeclined = 7,         // the user answered "No", or closed the window before the first deletion:
                            // nothing was deleted
    ucRecordDamaged = 8,    // the record cannot be read: nothing was deleted
    ucNotRemoved = 9,       // a file, the entry or the record could not be removed after the check;
                            // the record (and the entry) stay while recorded files are left
};

struct TUninstallResult {
    int ExitCode = ucComplete;
    std::wstring Message;                // the result as the last box and the log say it
    std::vector<std::wstring> Kept;      // relative names of what stays in the install folder
    bool FolderRemoved = false;          // the install folder is gone (or only the uninstaller is left)
};

// Uninstalls the installation of installDir (ending with "\\"). self: the running program's
// full path; when it is inside the folder it is left for DeleteUninstallerAfterExit. log gets
// the lines of the run. ui answers the question TRunQuestion::Uninstall and the errors: a file
// held by another program (stop, or try again: nothing is deleted until every file is free), a
// file, the entry or the record that could not be removed after the check (go on, the
// recommendation; try again; or stop, which leaves the record and the entry). The stages come
// from CheckFiles to DeleteRecord; from the first deletion on they are critical.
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
std::vector<std::wstring> RegisterCompletedRun(const std::wstring& installDir, const std::wstring& sourceDir,
                                               int runtimeSet, const std::wstring& linkPath,
                                               const std::wstring& release = L"");
