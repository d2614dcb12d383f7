#pragma once
// The installer's command line (platform-free): the unattended modes and the values they take.
#include <string>
#include <vector>

enum class TSetupMode { Interactive, Silent, VerySilent };

struct TSetupOptions {
    TSetupMode Mode = TSetupMode::Interactive;
    bool Help = false;                      // "/?" or "/HELP"
    bool DirGiven = false;
    std::wstring Dir = L"C:\\Holter\\";     // the install folder, ending with "\\"
    int Type = -1;                          // the recorder type, 1 to 4; -1 when not given
    bool NoDriver = false;
    std::wstring LogFile;                   // empty: no log file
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
// /TYPE (the uninstaller, /UNINSTALL, needs no type; /CLEANUP is refused without /UNINSTALL). On refusal Error says why (in Russian); the other fields keep what was read.
TSetupOptions ParseSetupOptions(const std::vector<std::wstring>& args);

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
