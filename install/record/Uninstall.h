#pragma once
// The uninstallation engine: removes what the installation recorded and keeps the clinic's data
// (the database, the settings, logs, every file the installation did not create, the fonts). It
// never shows anything itself: it reports its stages and progress (files deleted out of all it
// will delete), asks and reports its errors through the run's side, and writes its lines to the
// progress log; DriveUninstallation (install/run/RunDriver.h) drives it.
//
// Never half removed: before the first deletion every file to delete is opened for deletion with
// no sharing and stays open until it is deleted, so a file held by a running program stops the
// uninstallation before anything is gone. The order lets a run that was ended at any moment be
// run again to completion: the files and links, the folders, the entry, the record last.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "install/record/RemovalResult.h"
#include "install/record/RemovalTargets.h"
#include "install/run/InstallContext.h"

// Uninstalls the installation of installDir (ending with "\\"). The list of installed files is the
// one beside the entry's uninstaller that names installDir, or, for an installation of an earlier
// version, the one in installDir itself. self: the running program's full path; when it is the
// uninstaller to remove it is left for DeleteUninstallerAfterExit (SelfDeletionFolder). ui gets
// the progress log's lines and answers the question TRunQuestion::Uninstall and the errors: a file
// held by another program (stop, or try again: nothing is deleted until every file is free), a
// file, the entry or the list that could not be removed after the check (go on, the
// recommendation; try again; or stop, which leaves the list and the entry). The stages come from
// CheckFiles to DeleteRecord; from the first deletion on they are critical.
//
// Nothing goes through a link (framework/LinkGuard.h): every file and folder is opened for
// deletion (the link itself where it is one) and its final path compared with the install
// folder's final path followed by its recorded name; what lies elsewhere is kept and named in the
// log, and deleted through the handle only where it matches. A link line of the list deletes
// only the run's own desktop link (ProductLinkRefusal). An install folder that is itself a link is
// refused (an error of the run, ucNotRemoved, nothing deleted).
TUninstallResult RunUninstallation(const std::wstring& installDir, const std::wstring& self, TRunUI& ui);

// The uninstaller cannot delete its own file while it runs: it copies itself under a name no one
// can guess ("~Uninstall-" and 32 random hexadecimal digits, created new: an existing file is
// never reused) into its folder of the complex's own (install/record/Registration.h: only administrators,
// or for an installation of one user that user, can write there) and starts that copy with
// "/UNINSTALL /CLEANUP /DIR=folder" (folder: where the uninstaller to delete lies); the copy waits
// until the file can be deleted (the uninstaller has ended), deletes it and the folder when it is
// empty, and asks the system to delete the copy itself and its folder at the next restart. False
// when the copy could not be started (the uninstaller then stays).
bool DeleteUninstallerAfterExit(const std::wstring& folder, const std::wstring& self);

// The copy's side: deletes folder's uninstaller (waiting up to timeoutMs for it to become
// deletable) when no record is left there, the folder when empty, and schedules the running
// copy's deletion (and its own folder's, when empty by then).
void FinishUninstallerDeletion(const std::wstring& folder, unsigned timeoutMs);
