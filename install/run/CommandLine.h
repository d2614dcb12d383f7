#pragma once
// The command line of this start, read once: the arguments after the program's own name, the
// options they give, the answer file's answers where the command line gives none, and the
// uninstaller's own name ("Uninstall.exe" uninstalls as with "/UNINSTALL").
#include "install/portable/SetupOptions.h"

// The options of this start. A refused command line has its reason in Error.
TSetupOptions ReadCommandLine();

// True when the running program is an install folder's uninstaller ("Uninstall.exe"): started
// without options (opened from the folder), it uninstalls as with "/UNINSTALL".
bool IsUninstallerProgram();
