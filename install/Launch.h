#pragma once
// Starting the external programs of the medium: the driver installer and a backup's command script.
#include "install/InstallContext.h"

#include <string>

// Room of the command-line buffers, the terminating null included.
inline constexpr size_t kRunProgramBuffer = 256;
inline constexpr size_t kRunCommandBuffer = 512;

// Starts the command line (which carries its own quotes) with the given show mode, a new console,
// normal priority and the installer's current folder. With wait, waits without a time limit and
// returns the exit code; without wait returns 0 at once. Returns -1 when the process cannot be
// started. A command line of kRunProgramBuffer characters or more is refused with an EError that
// names it.
int RunProgram(const std::wstring& commandLine, unsigned short showMode, bool wait);

// Starts "<commandPath>" <parameters> (the path in quotes, one blank before the parameters even
// when they are empty) with the command's own folder as current folder, waits for it in slices
// of 100 ms and returns its exit code. Raises EError "не смог создать процесс: " + commandPath when
// it cannot be started, and an EError naming the path when the line does not fit its buffer of
// kRunCommandBuffer characters.
unsigned long RunCommandAndWait(const std::wstring& commandPath, const std::wstring& parameters,
                                unsigned short showMode);

// The driver step of the run: copies "FTDIDriverInstall" of the medium to the install folder when
// the medium has it, logs the start, repaints the log, runs the driver installer hidden and waits
// for it, and logs the end. Neither the copy nor the start is looked at.
void RunDriverStep(const TInstallContext& ctx);

// The script step: runs subfolder + "\\Install.cmd" (subfolder is a full path without trailing
// "\\") with that subfolder as current folder, then makes the install folder the current folder
// again. The exit code is not looked at; a script that cannot be started raises (the current
// folder then stays at the subfolder).
void RunBackupScript(const TInstallContext& ctx, const std::wstring& subfolder);
