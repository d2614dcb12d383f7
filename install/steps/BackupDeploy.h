#pragma once
// Deployment of the backup and updater trees, the newest backup's script and the release level.
#include "install/run/InstallContext.h"

#include <string>
#include <vector>

// The system's locale-aware, case-insensitive comparison of two texts (negative, zero, positive).
int CompareTextLocale(const std::wstring& a, const std::wstring& b);

// Appends folder + name for every subfolder of the folder (which ends with "\\") except ".",
// ".." and "WithOutAnswer" (exact comparison); hidden and system entries are skipped.
// The list is not cleared first. Failures are silent.
void ListBackupFolders(const std::wstring& folder, std::vector<std::wstring>& list);

// The block in two halves, so that the run reads the medium before its point of no return.
// What a copy or the choice found: the chosen backup subfolder and every file of the trees that
// could not be copied (the block goes on without it).
struct TBackupOutcome {
    std::wstring Chosen;                   // the chosen backup subfolder's path
    std::vector<std::wstring> NotCopied;   // "<destination> (<reason>)"
};
class TTreesAhead;
// Copies "backup" of the medium to install folder + "backup" and the content of "Updater" into the
// install folder (ahead, when given and its copy went ahead, has copied the trees, install/
// TreesAhead.h: the step waits for it instead), copies "ReleaseInfo" through a flushed temporary,
// clears the read-only attribute of "ReleaseInfo" and "Updater.exe.cfg", and chooses the newest
// backup subfolder among those of the medium's "backup" (never one that is only in the install
// folder, never "WithOutAnswer"). Adds no log lines. Raises EListError when there is no backup
// subfolder, EConvertError for a name not ending in six digits. False when a copy was stopped on
// request (nothing after it was done).
bool PrepareBackupAndUpdater(const TInstallContext& ctx, TBackupOutcome& outcome, TTreesAhead* ahead);
// Runs the installed copy of the chosen subfolder's "Install.cmd" (only when that copy is the
// medium's, held against change: install/steps/Launch.h) and records its name without the first
// character as the release level; raises the errors of the script and release steps.
void FinishBackupAndUpdater(const TInstallContext& ctx, const TBackupOutcome& outcome);
