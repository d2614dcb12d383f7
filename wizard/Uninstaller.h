#pragma once
// The uninstaller's side that a person sees (or, silently, its log file): started as
// "Uninstall.exe /UNINSTALL" from the install folder (the entry of the installed programs names
// that command), it asks, runs the uninstallation engine and shows the result.
#include "wizard/portable/SetupOptions.h"

// Runs the uninstaller for the command line (options.Uninstall set) and returns the exit code.
int RunUninstaller(const TSetupOptions& options);

// True when the running program is the install folder's uninstaller ("Uninstall.exe"): started
// without options (opened from the folder), it uninstalls as with "/UNINSTALL".
bool IsUninstallerProgram();
