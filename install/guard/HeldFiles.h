#pragma once
// Files of an installation that another program holds open, found before an update changes
// anything, and the programs of the complex that may be asked to close.
#include <string>
#include <vector>

// The files of the install folder (ending with "\\") that a run from the medium (sourceDir) would
// replace and that exist now: the runtime files and function libraries of the runtime set, the
// files of the medium's "backup" and "Updater" trees where the tree copies put them, the driver
// folder's files when the driver is installed, the uninstaller and the list of installed files
// (in the install folder, where an earlier version kept them, and in their folder of the complex's
// own that the run will write, install/record/Registration.h).
// The database and the settings are not among them (the run keeps or rewrites them through
// temporary names). The running program's own file is left out.
std::vector<std::wstring> FilesToReplace(const std::wstring& installDir, const std::wstring& sourceDir, int runtimeSet,
                                         bool installDriver);

// A file that another program holds, and the system's reason.
struct THeldFile {
    std::wstring Path;
    std::wstring Reason;
    unsigned long Code = 0;   // the system's error code of the reason
};

// The files that cannot be opened for writing and deletion with no sharing (as the uninstaller
// opens them): another program has them open, or they cannot be replaced at all. A file that is
// gone is not held.
std::vector<THeldFile> HeldFilesOf(const std::vector<std::wstring>& files);

// The programs the system names as holding the files: the Restart Manager's list (application
// name and process id). Where the system names none (Wine's Restart Manager names nothing) the
// list is empty and the files alone are named.
std::vector<std::wstring> ProgramsHoldingFiles(const std::vector<std::wstring>& files);

// A running program of the complex: a process whose program file lies in the install folder.
struct TComplexProgram {
    unsigned long ProcessId = 0;
    std::wstring Path;
};
std::vector<TComplexProgram> ComplexProgramsRunning(const std::wstring& installDir);

// The lines that name who holds files, for a question about them: "Их используют:" and the
// programs the system names, then "Запущены программы комплекса:" and each program of the complex
// that runs (its file and process id); each part only where it names someone. Empty when none.
std::wstring HoldersText(const std::vector<std::wstring>& holders, const std::vector<TComplexProgram>& programs);

// Asks each program to close as a user would: WM_CLOSE to each of its visible top-level windows.
// Nothing is ever ended by force. Returns how many windows were asked.
int AskProgramsToClose(const std::vector<TComplexProgram>& programs);
