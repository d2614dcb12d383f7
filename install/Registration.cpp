/*
 * Writes, reads and removes the program's entry under the Uninstall key, always in the 32-bit
 * registry view. RegisterInstallation builds the values with RegistrationValues and writes them to
 * HKEY_LOCAL_MACHINE, falling back to HKEY_CURRENT_USER; the readers look at the machine root
 * first. ReadLocation gates every lookup: only an InstallLocation that is a full drive or share
 * folder counts, so RegisteredInstallDir, ProposedInstallDir and RegisteredValueOf give empty text
 * for anything else.
 */
#include "install/Registration.h"

#include <windows.h>

#include "framework/Handles.h"
#include "framework/SysError.h"
#include "common/Version.h"
#include "install/portable/InstallRecord.h"

namespace {

const std::wstring kUninstallRoot = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The product as the desktop link's description names it (ProductDisplayName of the string table's
// entries 2 and 1); the maker and contacts as the information document of the installer names them.
constexpr const wchar_t* kDisplayName = L"Комплекс суточного мониторирования электрокардиограмм \"Торвейн - Vozire\"";
constexpr const wchar_t* kPublisher = L"ООО «Образец-Мед»";
constexpr const wchar_t* kHelpTelephone = L"+7 (000) 000-00-00";
constexpr const wchar_t* kUrlInfoAbout = L"http://www.example.org";

std::wstring KeyPath() { return kUninstallRoot + kUninstallKey; }

// Creates or opens the key, then writes the values in order and stops at the first failure,
// returning its status; values written before that failure stay in place.
LSTATUS WriteValues(HKEY root, const std::vector<TRegistryValue>& values)
{
    RegKey key;
    LSTATUS status = ::RegCreateKeyExW(root, KeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    for (const TRegistryValue& value : values) {
        if (value.Number) {
            // Only decimal text may be marked Number, because std::stoul throws on anything else.
            const DWORD number = DWORD(std::stoul(value.Text));
            status = ::RegSetValueExW(key.Get(), value.Name.c_str(), 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&number), sizeof(number));
        } else {
            // The byte count includes the terminating null: "1" is 2 characters, so 4 bytes.
            status = ::RegSetValueExW(key.Get(), value.Name.c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(value.Text.c_str()),
                                      DWORD((value.Text.size() + 1) * sizeof(wchar_t)));
        }
        if (status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
}

std::wstring ReadLocation(HKEY root)
{
    RegKey key;
    if (::RegOpenKeyExW(root, KeyPath().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Put()) != ERROR_SUCCESS)
        return {};
    wchar_t text[MAX_PATH + 2] = {};
    // The read is limited to one character less than the buffer, so the last character stays zero
    // and the text ends even when the stored value has no null.
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key.Get(), L"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    std::wstring path(text, wcsnlen(text, MAX_PATH + 1));
    if (path.empty()) return {};
    if (path.back() != L'\\') path += L'\\';
    // A full local or network folder, never a drive root.
    const bool drive = path.size() > 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() > 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
    if (!drive && !share) return {};
    if (path.find(L'"') != std::wstring::npos) return {};
    return path;
}

bool DeleteKey(HKEY root)
{
    const LSTATUS status = ::RegDeleteKeyExW(root, KeyPath().c_str(), KEY_WOW64_32KEY, 0);
    // A key that is already absent counts as removed.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

std::wstring UninstallCommand(const std::wstring& installDir, bool quiet)
{
    // installDir is joined directly, so it must end with a backslash; the quiet form only adds
    // /VERYSILENT.
    return L"\"" + installDir + kUninstallerName + L"\" /UNINSTALL" + (quiet ? L" /VERYSILENT" : L"");
}

std::vector<TRegistryValue> RegistrationValues(const TRegistration& registration, const std::wstring& installDate)
{
    // Bytes are rounded up to KiB (1 byte gives 1, 1025 gives 2), then capped at the DWORD maximum
    // because EstimatedSize is written as REG_DWORD.
    const unsigned long long kib = (registration.Bytes + 1023) / 1024;
    std::vector<TRegistryValue> values = {
        {L"DisplayName", kDisplayName},
        {L"DisplayVersion", registration.Release.empty() ? std::wstring(kProductVersion) : registration.Release},
        {L"Publisher", kPublisher},
        {L"InstallLocation", registration.InstallDir},
        {L"DisplayIcon", registration.DisplayIcon},
        {L"UninstallString", UninstallCommand(registration.InstallDir, false)},
        {L"QuietUninstallString", UninstallCommand(registration.InstallDir, true)},
        {L"EstimatedSize", std::to_wstring(kib > 0xFFFFFFFFULL ? 0xFFFFFFFFULL : kib), true},
        {L"InstallDate", installDate},
        {L"NoModify", L"1", true},
        {L"NoRepair", L"1", true},
        {L"HelpTelephone", kHelpTelephone},
        {L"URLInfoAbout", kUrlInfoAbout},
    };
    if (!registration.Release.empty()) values.push_back({L"Release", registration.Release});
    return values;
}

bool RegisterInstallation(const TRegistration& registration, std::wstring& where, std::wstring& error)
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t date[16];
    ::swprintf(date, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    const std::vector<TRegistryValue> values = RegistrationValues(registration, date);
    LSTATUS status = WriteValues(HKEY_LOCAL_MACHINE, values);
    if (status == ERROR_SUCCESS) {
        where = L"HKLM\\" + KeyPath();
        return true;
    }
    // The machine error text is kept before the user root is tried, so a total failure reports
    // both.
    const std::wstring machineError = SystemErrorText(status);
    status = WriteValues(HKEY_CURRENT_USER, values);
    if (status == ERROR_SUCCESS) {
        where = L"HKCU\\" + KeyPath();
        return true;
    }
    error = L"HKLM: " + machineError + L"; HKCU: " + SystemErrorText(status);
    return false;
}

std::wstring RegisteredValueOf(const std::wstring& installDir, const wchar_t* name)
{
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const std::wstring location = ReadLocation(root);
        // Only a root whose InstallLocation equals installDir, compared ordinally and ignoring
        // case, is read; the other root may hold another installation.
        if (location.empty() || ::CompareStringOrdinal(location.c_str(), int(location.size()), installDir.c_str(),
                                                       int(installDir.size()), TRUE) != CSTR_EQUAL)
            continue;
        RegKey key;
        if (::RegOpenKeyExW(root, KeyPath().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Put()) != ERROR_SUCCESS)
            continue;
        wchar_t text[64] = {};
        // As in ReadLocation, the last character stays zero; a value too long for the buffer fails
        // the query, and the next root is tried.
        DWORD bytes = sizeof(text) - sizeof(wchar_t);
        DWORD type = 0;
        if (::RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) == ERROR_SUCCESS &&
            type == REG_SZ)
            return std::wstring(text, wcsnlen(text, 63));
    }
    return {};
}

std::wstring RegisteredInstallDir()
{
    std::wstring dir = ReadLocation(HKEY_LOCAL_MACHINE);
    return dir.empty() ? ReadLocation(HKEY_CURRENT_USER) : dir;
}

std::wstring ProposedInstallDir()
{
    const std::wstring dir = RegisteredInstallDir();
    const DWORD attributes = dir.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(dir.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? dir : std::wstring();
}

bool UnregisterInstallation()
{
    // Both roots are tried even when the first one fails.
    const bool machine = DeleteKey(HKEY_LOCAL_MACHINE);
    const bool user = DeleteKey(HKEY_CURRENT_USER);
    return machine && user;
}
