#pragma once
// Starting the external programs of the medium: the driver installer and a backup's command script.
#include "install/InstallContext.h"

#include <string>

#include <functional>
#include <vector>

#include "framework/Handles.h"

// Room of the command-line buffers, the terminating null included: a path of 255 characters
// (the driver installer of an install folder of up to 216) or of 510 (the script of a backup
// subfolder of up to 498), with its two quotes, and the script's blank.
inline constexpr size_t kRunProgramBuffer = 255 + 2 + 1;
inline constexpr size_t kRunCommandBuffer = 510 + 2 + 1 + 1;

// Called every kWaitSliceMs while a started program runs.
using TWaitPump = std::function<void()>;
inline constexpr unsigned long kWaitSliceMs = 10;

// Starts the command line (which carries its own quotes) with the given show mode, a new console,
// normal priority and the installer's current folder. With wait, waits without a time limit and
// returns the exit code; without wait returns 0 at once. Returns -1 when the process cannot be
// started. A command line of kRunProgramBuffer characters or more is refused with an EError that
// names it.
int RunProgram(const std::wstring& commandLine, unsigned short showMode, bool wait, const TWaitPump& pump = {});

// Starts "<commandPath>" <parameters> (the path in quotes, one blank before the parameters even
// when they are empty) with the command's own folder as current folder, waits for it (calling
// the pump meanwhile) and returns its exit code. Raises EError "не смог создать процесс: " + commandPath when
// it cannot be started, and an EError naming the path when the line does not fit its buffer of
// kRunCommandBuffer characters.
unsigned long RunCommandAndWait(const std::wstring& commandPath, const std::wstring& parameters,
                                unsigned short showMode, const TWaitPump& pump = {});

// What runs is the medium's (issue 25): holds the program `program` of installedFolder (a folder
// below installDir, ending with "\\") that this run has just copied from mediumFolder, and every
// other program or library at the top of installedFolder, with read sharing only in `held` (nobody
// can write, replace, rename or delete them until the handles are closed, that is, until the
// program has ended). Refused, with the reason (and nothing held), when a link lies on the way or
// the copy is one (framework/LinkGuard.h), a copy is not the medium's byte for byte (it was not
// written by this run: a file someone holds there, or put there), or a program or library lies
// there that the medium's folder does not have. Empty when all is held.
std::wstring HoldProgramFolder(const std::wstring& mediumFolder, const std::wstring& installedFolder,
                               const std::wstring& program, const std::wstring& installDir,
                               std::vector<UniqueHandle>& held);

// The driver step of the run: copies "FTDIDriverInstall" of the medium to the install folder when
// the medium has it (the run's tree copy, reporting through ctx.CopyProgress), logs the start,
// runs the driver installer hidden and waits for it while the run keeps reporting, and logs the
// end. Neither the copy's result nor the start is looked at: a driver installer that cannot be
// started (or whose command line does not fit) gives the same two lines. The installed copy is
// started only when HoldProgramFolder holds it; otherwise a note of the run says why and the step
// ends with the same two lines. False only when the copy was stopped on request.
bool RunDriverStep(const TInstallContext& ctx);

// The script step: runs subfolder + "\\Install.cmd" (subfolder is a full path without trailing
// "\\") with that subfolder as current folder, then makes the install folder the current folder
// again. The exit code is not looked at; a script that cannot be started raises (the current
// folder then stays at the subfolder). The script runs only when HoldProgramFolder holds it (the
// medium's copy of ctx.SourceDir + "backup\\" + the subfolder's name); otherwise a note of the run
// says why and it raises "не смог создать процесс: " + the script's path.
void RunBackupScript(const TInstallContext& ctx, const std::wstring& subfolder);
