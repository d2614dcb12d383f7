#pragma once
// The installer's command line (platform-free): the unattended modes and the values they take.
#include <string>
#include <vector>

enum class TSetupMode { Interactive, Silent, VerySilent };

// How long a silent run waits for a program of the medium by default, and the most it may be told.
inline constexpr int kDefaultProgramTimeout = 600;
inline constexpr int kMaxProgramTimeout = 86400;

struct TSetupOptions {
    TSetupMode Mode = TSetupMode::Interactive;
    bool Help = false;                      // "/?" or "/HELP"
    bool DirGiven = false;
    std::wstring Dir = L"C:\\Holter\\";     // the install folder, ending with "\\"
    int Type = -1;                          // the recorder type, 1 to 4; -1 when not given
    bool NoDriver = false;
    // "/PROGRAMTIMEOUT=seconds": how long a silent run waits for a program of the medium (the driver
    // installer, the backup script) before it stops waiting; the wizard waits without a limit.
    int ProgramTimeout = kDefaultProgramTimeout;
    bool ProgramTimeoutGiven = false;
    bool SuppressMsgBoxes = false;          // "/SUPPRESSMSGBOXES": no box in the silent modes (as without it)
    bool NoRestart = false;                 // "/NORESTART": accepted; the installer never restarts
    bool NoCancel = false;                  // "/NOCANCEL": the silent run's window refuses to close
    std::wstring SaveInf;                   // "/SAVEINF=file": the answers are written there as the run starts
    std::wstring LoadInf;                   // "/LOADINF=file": the answers are read from there
    int RuntimeSet = 0;                     // the database engine's runtime set, 0 or 1: the wizard's
                                            // choice; no option sets it, an answer file may
    std::wstring LogFile;                   // empty: no log file
    // "/MSIPRODUCT={product code}": the run is the custom action of the complex's Windows Installer
    // package with that product code; the package's entry is the installation's one, so the run
    // registers none of its own (and removes one an earlier run of the installer made).
    std::wstring MsiProduct;
    bool CloseApplications = false;         // "/CLOSEAPPLICATIONS": ask the complex's programs that
                                            // hold files the run replaces to close
    bool AllowDowngrade = false;            // "/ALLOWDOWNGRADE": install over a newer release
    bool Uninstall = false;                 // "/UNINSTALL": the uninstaller, not the installation
    bool Cleanup = false;                   // "/CLEANUP" with "/UNINSTALL": the uninstaller's own
                                            // deletion after it has ended (a copy in the temporary folder)
    std::wstring Error;                     // why the command line is refused; empty when it is fine
};

// Reads the arguments (the program's name not among them, quotes already removed by the
// system's command-line rules). Options are case-insensitive and start with "/" or "-"; values
// follow "=". The folder is trimmed and given its trailing "\\"; an empty, relative or root
// folder is refused, as are an unknown option, a bad value, and /SILENT or /VERYSILENT without
// /TYPE (the uninstaller, /UNINSTALL, needs no type; with /LOADINF the type may come from the
// answer file, and the caller checks it once the file is read: MissingTypeError; /CLEANUP is
// refused without /UNINSTALL). On refusal Error says why (in Russian); the other fields keep what was read.
TSetupOptions ParseSetupOptions(const std::vector<std::wstring>& args);

// The seconds of "/PROGRAMTIMEOUT=" (decimal digits, blanks around allowed), 1 to
// kMaxProgramTimeout; 0 for anything else.
int ParseProgramTimeout(const std::wstring& text);

// The refusal of a silent installation that has no recorder type (after the answer file, if any,
// was read); empty when it has one or is no silent installation.
std::wstring MissingTypeError(const TSetupOptions& options);

// True for a product code as Windows Installer writes it: "{" 8-4-4-4-12 hexadecimal digits "}".
bool IsProductCode(const std::wstring& text);

// True for a full path: a drive letter, ":" and "\\", or a "\\\\server\\share" path.
bool IsFullPath(const std::wstring& path);

// The usage text of "/?": every option and exit code, laid out as tables for a fixed font, no
// line wider than kUsageWidth characters.
inline constexpr size_t kUsageWidth = 78;
std::wstring SetupUsageText();
// The uninstaller's ("/UNINSTALL /?", "Uninstall.exe /?").
std::wstring UninstallUsageText();
// The uninstaller's exit codes as a table (in both usage texts).
std::wstring UninstallExitCodes();
