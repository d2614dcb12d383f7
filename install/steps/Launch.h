#pragma once
// Starting the external programs of the medium: the driver installer and a backup's command script.
#include "install/run/InstallContext.h"

#include <string>

#include <functional>
#include <vector>

#include "framework/Handles.h"
#include "framework/portable/Error.h"

// Room of the command-line buffers, the terminating null included: a path of 255 characters
// (the driver installer of an install folder of up to 216) or of 510 (the script of a backup
// subfolder of up to 498), with its two quotes, and the script's blank.
inline constexpr size_t kRunProgramBuffer = 255 + 2 + 1;
inline constexpr size_t kRunCommandBuffer = 510 + 2 + 1 + 1;

// Called every kWaitSliceMs while a started program runs.
using TWaitPump = std::function<void()>;
inline constexpr unsigned long kWaitSliceMs = 10;

// A started program did not end within the limit it was given: the wait has stopped, the program
// was left running (never killed). The message names the program and the limit.
class EProgramTimeout : public EError {
public:
    EProgramTimeout(const std::wstring& program, unsigned long seconds);
    const std::wstring& Program() const { return FProgram; }

private:
    std::wstring FProgram;
};

// Starts the command line (which carries its own quotes) with the given show mode, a new console,
// normal priority and the installer's current folder (or currentFolder when it is not empty). With
// wait, waits for it (without a time limit where limitSeconds is 0; otherwise past limitSeconds it
// stops waiting and raises EProgramTimeout, the program left running) and returns the exit code;
// without wait returns 0 at once. Returns -1 when the process cannot be started. A command line of
// kRunProgramBuffer characters or more is refused with an EError that names it.
int RunProgram(const std::wstring& commandLine, unsigned short showMode, bool wait, const TWaitPump& pump = {},
               const std::wstring& currentFolder = L"", unsigned long limitSeconds = 0);

// The variable that keeps the command processor from looking for the commands a script names
// without a path in its current folder first; a script runs with it set to "1".
inline constexpr const wchar_t* kNoCurrentFolderSearch = L"NoDefaultCurrentDirectoryInExePath";

// Starts "<commandPath>" <parameters> (the path in quotes, one blank before the parameters even
// when they are empty) with the command's own folder as current folder, waits for it (calling
// the pump meanwhile) and returns its exit code. A script (".cmd", ".bat") runs in the system's
// command processor, named in full, with the installer's environment and
// NoDefaultCurrentDirectoryInExePath=1 (kNoCurrentFolderSearch). Raises EError "не смог создать процесс: " + commandPath when
// it cannot be started, and an EError naming the path when the line does not fit its buffer of
// kRunCommandBuffer characters. With a limit (limitSeconds not 0) the wait stops past it as
// RunProgram's does (EProgramTimeout naming commandPath, the program left running).
unsigned long RunCommandAndWait(const std::wstring& commandPath, const std::wstring& parameters,
                                unsigned short showMode, const TWaitPump& pump = {}, unsigned long limitSeconds = 0);

// How HoldProgramTree judges what it finds.
enum class TTreeHold {
    // A folder of the install folder that this run has just copied from the medium: every program,
    // library, script, manifest, configuration, ".local" redirection and driver package file
    // (install/steps/HeldPrograms.cpp, IsCodeFile) is the medium's byte for byte; any other file the medium
    // has is of its size; a folder named ".local" the medium lacks, or a file of code it lacks,
    // refuses; other files the medium lacks (what an earlier script left: its record, its log) are
    // not held, so that the script can write them again; folders the medium lacks are held, and
    // what lies in them judged alike.
    MediumsCode,
    // A folder this run has made new and filled from the medium: everything in it is the medium's
    // by its name (and size); anything else refuses.
    ExactlyTheMediums,
};

// Holds the folder `folder` (ending with "\"), the copy of mediumFolder (ending with "\"), and
// everything in it, subfolders included: every file with read sharing only (nobody can write,
// replace, rename or delete it until the handles are closed, that is, until the program has ended),
// every folder without delete sharing (nobody can rename or replace it). Refused, with the reason
// (and nothing held), when a link lies in the tree (framework/LinkGuard.h) or `rule` finds
// something that is not the medium's. Empty when all is held.
std::wstring HoldProgramTree(const std::wstring& mediumFolder, const std::wstring& folder, TTreeHold rule,
                             std::vector<UniqueHandle>& held);

// What runs from the install folder is the medium's (issue 25): checks that no link lies on the way
// from installDir to `program` of installedFolder (a folder below installDir, ending with "\")
// and that the medium's folder has the program, then holds installedFolder as HoldProgramTree does
// with TTreeHold::MediumsCode. Empty when all is held.
std::wstring HoldProgramFolder(const std::wstring& mediumFolder, const std::wstring& installedFolder,
                               const std::wstring& program, const std::wstring& installDir,
                               std::vector<UniqueHandle>& held);

// The driver installer's folder of the medium and its program.
inline constexpr const wchar_t* kDriverRunFolderName = L"FTDIDriverInstall";
inline constexpr const wchar_t* kDriverProgramName = L"FTDIDriverInstall.exe";

// Where the driver installer runs from: a folder of the complex's own folder, where the
// uninstaller lives (install/record/Registration.h, UninstallerFolder: under Program Files for a run with
// administrator rights), "...\TorveinVozireHolter\FTDIDriverInstall\". Empty when the system does not
// tell where that is.
std::wstring DriverRunFolder();

// Makes `place` (DriverRunFolder()) new: the complex's folder made where it is missing (never a
// link), an earlier copy removed, the medium's folder `mediumFolder` (ending with "\") copied into
// it, and everything of it held (HoldProgramTree, TTreeHold::ExactlyTheMediums). The reason when
// it could not be, and nothing held; empty when all is held. The copy stays after the program has
// ended (the system may go back to a driver package's folder); the next run makes it new, and the
// uninstaller removes it (RemoveDriverRunFolder).
std::wstring PrepareDriverRunFolder(const std::wstring& mediumFolder, const std::wstring& place,
                                    std::vector<UniqueHandle>& held);

// Removes the driver installer's copy from the complex's folder `complexFolder` (ending with
// "\"), through handles (links go as links). True when it is gone; false with the reason in `why`.
bool RemoveDriverRunFolder(const std::wstring& complexFolder, std::wstring& why);

// The driver step of the run: copies "FTDIDriverInstall" of the medium to the install folder when
// the medium has it (the run's tree copy, reporting through ctx.Progress), logs the start,
// runs the driver installer hidden and waits for it while the run keeps reporting, and logs the
// end. Neither the copy's result nor the start is looked at: a driver installer that cannot be
// started (or whose command line does not fit) gives the same two lines. What runs is not the
// install folder's copy but a copy of the medium's folder in DriverRunFolder() made by
// PrepareDriverRunFolder and held until the program has ended, with that folder as its current
// folder; where it cannot be made, a note of the run says why and the step ends with the same two
// lines. False only when the copy was stopped on request. With ctx.ProgramLimitSeconds the wait
// stops past that limit: EProgramTimeout, the driver installer left running.
bool RunDriverStep(const TInstallContext& ctx);

// The script step: runs subfolder + "\\Install.cmd" (subfolder is a full path without trailing
// "\\") with that subfolder as current folder, then makes the install folder the current folder
// again. The exit code is not looked at; a script that cannot be started raises (the current
// folder then stays at the subfolder). The script runs only when HoldProgramFolder holds the
// subfolder, every file and folder of it, against change until the script has ended (the medium's
// copy of ctx.SourceDir + "backup\\" + the subfolder's name); otherwise a note of the run says why
// and it raises "не смог создать процесс: " + the script's path. With ctx.ProgramLimitSeconds the
// wait stops past that limit: EProgramTimeout, the script left running.
void RunBackupScript(const TInstallContext& ctx, const std::wstring& subfolder);
