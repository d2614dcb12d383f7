#pragma once
// The installation's entry in the system's list of installed programs (the key every software
// inventory reads): written at the end of every completed run, read to propose the installed
// folder again, removed by the uninstaller.
#include <string>
#include <vector>

// The entry's key below "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" (32-bit view of
// HKEY_LOCAL_MACHINE, or of HKEY_CURRENT_USER where the machine's key cannot be written).
inline constexpr const wchar_t* kUninstallKey = L"TorveinVozireHolter";

// What the entry says; the values written by RegisterInstallation.
struct TRegistration {
    std::wstring InstallDir;          // ends with "\\"
    std::wstring DisplayIcon;         // a file and ",0"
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

// Writes the entry: HKEY_LOCAL_MACHINE, and where that is refused HKEY_CURRENT_USER. where
// receives "HKLM\\..." or "HKCU\\..." with the key; false (and the system's reason) when neither
// could be written.
bool RegisterInstallation(const TRegistration& registration, std::wstring& where, std::wstring& error);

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

// The uninstaller's command lines as the entry gives them.
std::wstring UninstallCommand(const std::wstring& installDir, bool quiet);
