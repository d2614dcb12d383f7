#pragma once
// The installation's entry in the system's list of installed programs (the key every software
// inventory reads), and where the uninstaller it names lives: written at the end of every
// completed run, read to propose the installed folder again, removed by the uninstaller.
//
// The uninstaller runs with administrator rights (Programs and Features, a deployment tool as
// SYSTEM through QuietUninstallString), while the install folder is one every user of the PC may
// change. So the uninstaller the entry names, and the record it reads, lie where only
// administrators can write: for an entry under HKEY_LOCAL_MACHINE in a folder of the complex's own
// under Program Files (the 32-bit one on 64-bit Windows); for an entry of one user (HKEY_CURRENT_USER,
// where the machine's key cannot be written) in that user's own local application data.
#include <functional>
#include <string>
#include <vector>

// The entry's key below "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" (32-bit view of
// HKEY_LOCAL_MACHINE, or of HKEY_CURRENT_USER where the machine's key cannot be written).
inline constexpr const wchar_t* kUninstallKey = L"TorveinVozireHolter";
// The folder of the complex's own that holds the uninstaller and the record.
inline constexpr const wchar_t* kUninstallerFolderName = L"TorveinVozireHolter";
// The names of the uninstaller's temporary copies that delete it after it has ended (in the same
// folder, install/record/Uninstall.h): "~Uninstall-" and 32 random hexadecimal digits, ".exe".
inline constexpr const wchar_t* kUninstallerCopyPrefix = L"~Uninstall-";

enum class TRegistrationRoot {
    Machine,   // HKEY_LOCAL_MACHINE; the uninstaller under Program Files
    User,      // HKEY_CURRENT_USER; the uninstaller in the user's local application data
};

// The folder (ending with "\\") of the uninstaller and the record for an entry under `root`:
// "<Program Files (x86)>\\TorveinVozireHolter\\" (FOLDERID_ProgramFilesX86: the 32-bit Program Files,
// which is the only one on 32-bit Windows) or "<%LOCALAPPDATA%>\\TorveinVozireHolter\\"
// (FOLDERID_LocalAppData). Empty when the system does not tell.
std::wstring UninstallerFolder(TRegistrationRoot root);

// What the entry says; the values written by RegisterInstallation.
struct TRegistration {
    std::wstring InstallDir;          // ends with "\\"
    std::wstring Uninstaller;         // the uninstaller's full path (UninstallerFolder + "Uninstall.exe")
    unsigned long long Bytes = 0;     // what the run installed
    // The installed release as "YY.MM.DD" (DisplayVersion, and the value "Release"); empty: the
    // release is unknown, DisplayVersion is the installer's own version.
    std::wstring Release;
};

// The entry's values as name and text (numbers as decimal text), in the order they are written.
struct TRegistryValue {
    std::wstring Name;
    std::wstring Text;
    bool Number = false;
};
std::vector<TRegistryValue> RegistrationValues(const TRegistration& registration, const std::wstring& installDate);

// True when the machine's entry can be written (an administrator, SYSTEM).
bool CanRegisterForMachine();

// Writes the entry under `root`. where receives "HKLM\\..." or "HKCU\\..." with the key; false
// (and the system's reason) when it could not be written.
bool RegisterInstallation(const TRegistration& registration, TRegistrationRoot root, std::wstring& where,
                          std::wstring& error);

// The registered install folder (ending with "\\"), or empty when no installation is registered
// or its value is no full path.
std::wstring RegisteredInstallDir();

// The folder an installation should propose: the registered install folder when it still
// exists (a folder removed by hand is no installation to go back to), otherwise empty.
std::wstring ProposedInstallDir();

// A text value of the entry (HKEY_LOCAL_MACHINE first, then HKEY_CURRENT_USER) whose
// InstallLocation is installDir (ending with "\\"); empty when there is none.
std::wstring RegisteredValueOf(const std::wstring& installDir, const wchar_t* name);

// Removes the entry wherever it is (both roots); true when no entry is left.
bool UnregisterInstallation();

// The uninstaller's command lines as the entry gives them: the uninstaller's path in quotes,
// "/UNINSTALL", the install folder as "/DIR=<folder without its last backslash>" in quotes, and
// "/VERYSILENT" for the quiet one.
std::wstring UninstallCommand(const std::wstring& uninstaller, const std::wstring& installDir, bool quiet);

// The complex installed by its Windows Installer package: the package's entry is the installation's
// one in the list of installed programs. The package records its product code and install folder
// under HKEY_LOCAL_MACHINE\Software\TorveinVozireHolter (32-bit view; values "Package" and
// "InstallDir"), which it removes with itself.
inline constexpr const wchar_t* kPackageKey = L"Software\\TorveinVozireHolter";
// The product code the package recorded (empty when the complex was not installed by a package).
std::wstring PackageProductCode();
// The install folder the package recorded (ending with "\"; empty when there is none).
std::wstring PackageInstallDir();

// The run is the package's (its product code, from /MSIPRODUCT; empty: the installer's own run):
// RegisterCompletedRun then writes no entry and removes one that an earlier run of the installer
// made (the package takes the installation over); the uninstaller and the record are written all
// the same, for the package's removal.
void SetManagingPackage(const std::wstring& productCode);

// The end of a completed installation run: puts the uninstaller (a copy of the running installer)
// and the record (merged with an earlier record of the same install folder, also one that an
// earlier version left in the install folder, which then goes) into UninstallerFolder of the root
// that can be written, and writes the entry there. Returns the lines for the run's log file: where
// the entry was written and what it holds, or why something could not be written (the run is
// complete all the same; without its uninstaller no entry is written). release: the installed
// release as the entry names it ("YY.MM.DD"; empty: unknown). The uninstaller is copied on a
// worker thread (from a CD it takes a few hundred ms), `waiting` called every 10 ms meanwhile and
// between the parts, so that the run's window answers; it arrives without the read-only attribute
// the medium's file may have.
std::vector<std::wstring> RegisterCompletedRun(const std::wstring& installDir, const std::wstring& sourceDir,
                                               int runtimeSet, const std::wstring& linkPath,
                                               const std::wstring& release = L"",
                                               const std::function<void()>& waiting = {});
