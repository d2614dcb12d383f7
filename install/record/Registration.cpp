#include "install/record/Registration.h"

#include <windows.h>
#include <shlobj.h>

#include <system_error>
#include <thread>

#include "framework/KnownFolder.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/ProgramPath.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "common/Version.h"
#include "install/copy/FileOps.h"
#include "install/record/InstallRecord.h"
#include "install/steps/Launch.h"
#include "install/portable/InstallRecord.h"
#include "framework/Registry.h"
#include "framework/portable/FileNames.h"
#include "framework/WorkerWait.h"

namespace {

const std::wstring kUninstallRoot = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The product as the desktop link's description names it (ProductDisplayName of the string table's
// entries 2 and 1); the maker and contacts as the information document of the installer names them.
constexpr const wchar_t* kDisplayName = L"Комплекс суточного мониторирования электрокардиограмм \"Торвейн - Vozire\"";
constexpr const wchar_t* kPublisher = L"ООО «Образец-Мед»";
constexpr const wchar_t* kHelpTelephone = L"+7 (000) 000-00-00";
constexpr const wchar_t* kUrlInfoAbout = L"http://www.example.org";

std::wstring KeyPath() { return kUninstallRoot + kUninstallKey; }

// The product code of the package whose custom action this run is (/MSIPRODUCT).
std::wstring& ManagingPackage()
{
    static std::wstring code;
    return code;
}

std::wstring PackageValue(const wchar_t* name)
{
    return RegistryString(HKEY_LOCAL_MACHINE, kPackageKey, name, {.View = KEY_WOW64_32KEY, .MaxLength = MAX_PATH + 1});
}

LSTATUS WriteValues(HKEY root, const std::vector<TRegistryValue>& values)
{
    RegKey key;
    LSTATUS status = ::RegCreateKeyExW(root, KeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    for (const TRegistryValue& value : values) {
        if (value.Number) {
            const DWORD number = DWORD(std::stoul(value.Text));
            status = ::RegSetValueExW(key.Get(), value.Name.c_str(), 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&number), sizeof(number));
        } else {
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
    std::wstring path = RegistryString(root, KeyPath().c_str(), L"InstallLocation",
                                       {.View = KEY_WOW64_32KEY, .MaxLength = MAX_PATH + 1});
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
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

std::wstring UninstallerFolder(TRegistrationRoot root)
{
    const std::wstring folder =
        KnownFolderPath(root == TRegistrationRoot::Machine ? FOLDERID_ProgramFilesX86 : FOLDERID_LocalAppData);
    return folder.empty() ? std::wstring() : folder + kUninstallerFolderName + L"\\";
}

std::wstring UninstallCommand(const std::wstring& uninstaller, const std::wstring& installDir, bool quiet)
{
    std::wstring folder = installDir;
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return L"\"" + uninstaller + L"\" /UNINSTALL \"/DIR=" + folder + L"\"" + (quiet ? L" /VERYSILENT" : L"");
}

std::vector<TRegistryValue> RegistrationValues(const TRegistration& registration, const std::wstring& installDate)
{
    const unsigned long long kib = (registration.Bytes + 1023) / 1024;
    std::vector<TRegistryValue> values = {
        {L"DisplayName", kDisplayName},
        {L"DisplayVersion", registration.Release.empty() ? std::wstring(kProductVersion) : registration.Release},
        {L"Publisher", kPublisher},
        {L"InstallLocation", registration.InstallDir},
        {L"DisplayIcon", registration.Uninstaller + L",0"},
        {L"UninstallString", UninstallCommand(registration.Uninstaller, registration.InstallDir, false)},
        {L"QuietUninstallString", UninstallCommand(registration.Uninstaller, registration.InstallDir, true)},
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

bool CanRegisterForMachine()
{
    // Asked without making anything: the entry's key can be written where it exists and can be
    // set, or where the list's key takes a new key.
    RegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, key.Put()) ==
        ERROR_SUCCESS)
        return true;
    RegKey list;
    const std::wstring parent = kUninstallRoot.substr(0, kUninstallRoot.size() - 1);
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_CREATE_SUB_KEY | KEY_WOW64_32KEY,
                           list.Put()) == ERROR_SUCCESS;
}

bool RegisterInstallation(const TRegistration& registration, TRegistrationRoot root, std::wstring& where,
                          std::wstring& error)
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t date[16];
    ::swprintf(date, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    const std::vector<TRegistryValue> values = RegistrationValues(registration, date);
    const bool machine = root == TRegistrationRoot::Machine;
    const LSTATUS status = WriteValues(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, values);
    if (status == ERROR_SUCCESS) {
        where = (machine ? L"HKLM\\" : L"HKCU\\") + KeyPath();
        return true;
    }
    error = (machine ? L"HKLM: " : L"HKCU: ") + SystemErrorText(status);
    return false;
}

std::wstring RegisteredValueOf(const std::wstring& installDir, const wchar_t* name)
{
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const std::wstring location = ReadLocation(root);
        if (location.empty() || !SameName(location, installDir))
            continue;
        std::wstring value = RegistryString(root, KeyPath().c_str(), name, {.View = KEY_WOW64_32KEY, .MaxLength = 63});
        if (!value.empty()) return value;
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

std::wstring PackageProductCode() { return PackageValue(L"Package"); }

std::wstring PackageInstallDir()
{
    std::wstring dir = PackageValue(L"InstallDir");
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    return dir;
}

void SetManagingPackage(const std::wstring& productCode) { ManagingPackage() = productCode; }

bool UnregisterInstallation()
{
    const bool machine = DeleteKey(HKEY_LOCAL_MACHINE);
    const bool user = DeleteKey(HKEY_CURRENT_USER);
    return machine && user;
}

namespace {

// The uninstaller: this very program, copied through a temporary name (created new, flushed,
// renamed with write-through). ERROR_SUCCESS or the system's error.
// The system's copy (never over an existing file) on a worker thread while the caller's `waiting`
// is called every 10 ms; at once where there is nothing to call or no thread to be had. Sets the
// last error as the copy did.
bool CopyWhileWaiting(const std::wstring& from, const std::wstring& to, const std::function<void()>& waiting)
{
    BOOL copied = FALSE, cancel = FALSE;
    DWORD code = ERROR_SUCCESS;
    const auto copy = [&] {
        copied = ::CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, &cancel, COPY_FILE_FAIL_IF_EXISTS);
        code = copied ? ERROR_SUCCESS : ::GetLastError();
    };
    if (!RunWhileAnswering(copy, waiting, kWaitSliceMs, [&] { cancel = TRUE; }))
        return ::CopyFileW(from.c_str(), to.c_str(), TRUE) != 0;
    ::SetLastError(code);
    return copied != FALSE;
}

DWORD CopyUninstaller(const std::wstring& self, const std::wstring& uninstaller, const std::function<void()>& waiting)
{
    if (SamePlace(self, uninstaller)) return ERROR_SUCCESS;
    const std::wstring temporary = DurableTemporaryName(uninstaller);
    ::DeleteFileW(temporary.c_str());
    if (!CopyWhileWaiting(self, temporary, waiting)) return ::GetLastError();
    // The system's copy keeps the source's attributes, and a CD's files are read-only: a read-only
    // copy could be neither flushed (opened for writing) nor replaced next time.
    SetReadOnlyAttribute(temporary, false);
    DWORD code = ERROR_SUCCESS;
    {
        UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file || !::FlushFileBuffers(file.Get())) code = ::GetLastError();
    }
    if (code == ERROR_SUCCESS) code = CommitTemporaryFile(temporary, uninstaller);
    if (code != ERROR_SUCCESS) ::DeleteFileW(temporary.c_str());
    return code;
}

// The copies of earlier uninstallers that deleted them (still there where the system could not
// be asked to delete them at the next restart) go.
void RemoveUninstallerCopies(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    FindHandle find(::FindFirstFileW((folder + kUninstallerCopyPrefix + L"*.exe").c_str(), &found));
    if (!find) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileW((folder + found.cFileName).c_str());
    } while (::FindNextFileW(find.Get(), &found));
}

}  // namespace

namespace {

// The record, with what an earlier installation into this folder recorded: beside the
// uninstaller (when it names this install folder), or in the install folder (earlier versions,
// whose record is then replaced by this one). False with `error` where it could not be written.
bool WriteRunRecord(const std::wstring& installDir, const std::wstring& sourceDir, int runtimeSet,
                    const std::wstring& linkPath, const std::wstring& folder, TInstallRecord& record,
                    std::vector<std::wstring>& lines, std::wstring& error)
{
    record = RecordOfRun(installDir, sourceDir, runtimeSet, linkPath);
    TInstallRecord earlier;
    if (ReadInstallRecord(folder, earlier, error) && SameName(earlier.InstallDir, installDir)) {
        MergeInstallRecord(earlier, record);
        record = earlier;
    }
    TInstallRecord old;
    const bool oldLayout = ReadInstallRecord(installDir, old, error);
    if (oldLayout) MergeInstallRecord(record, old);
    record.InstallDir = installDir;
    if (!WriteInstallRecord(folder, record, error)) return false;
    lines.push_back(L"Список установленных файлов: " + folder + kInstallRecordName + L" (файлов: " +
                    std::to_wstring(record.Files.size()) + L")");
    if (oldLayout) {
        std::wstring why;
        if (!DeleteNoLink(installDir + kInstallRecordName, L"", why))
            lines.push_back(L"Предупреждение: прежний список установленных файлов " + installDir + kInstallRecordName +
                            L" не удалён (" + why + L")");
    }
    return true;
}

// Under the package its entry is the one: none of the installer's own, and one an earlier run of
// the installer made is taken over (removed).
void LeaveEntryToPackage(const std::wstring& package, std::vector<std::wstring>& lines)
{
    lines.push_back(L"Регистрация в списке установленных программ: запись пакета установки " + package +
                    L"; своя запись не создаётся");
    if (RegisteredInstallDir().empty()) return;
    if (UnregisterInstallation())
        lines.push_back(L"Прежняя запись программы установки " + KeyPath() + L" удалена: установкой управляет пакет " +
                        package);
    else
        lines.push_back(L"Предупреждение: прежняя запись программы установки " + KeyPath() + L" не удалена");
}

}  // namespace

std::vector<std::wstring> RegisterCompletedRun(const std::wstring& installDir, const std::wstring& sourceDir,
                                               int runtimeSet, const std::wstring& linkPath, const std::wstring& release,
                                               const std::function<void()>& waiting)
{
    std::vector<std::wstring> lines;
    const TRegistrationRoot root = CanRegisterForMachine() ? TRegistrationRoot::Machine : TRegistrationRoot::User;
    const std::wstring folder = UninstallerFolder(root);
    auto warn = [&lines](const std::wstring& text) {
        lines.push_back(L"Предупреждение: установка не зарегистрирована в списке установленных программ (" + text + L")");
        return lines;
    };
    if (folder.empty()) return warn(L"неизвестна папка для программы удаления");
    // The folder of the complex's own: made here where it is missing, and never a link.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return warn(L"папка " + folder + L" не создана; " + SystemErrorText(::GetLastError()));
    if (IsReparsePoint(folder)) return warn(LinkRefusalText(folder, L"это ссылка (точка повторной обработки)"));
    RemoveUninstallerCopies(folder);
    const std::wstring uninstaller = folder + kUninstallerName;
    RestoreInterruptedReplace(uninstaller);
    RestoreInterruptedReplace(folder + kInstallRecordName);
    if (const DWORD code = CopyUninstaller(ProgramPath(), uninstaller, waiting); code != ERROR_SUCCESS)
        return warn(L"программа удаления " + uninstaller + L" не записана; " + SystemErrorText(code));
    // Between the parts the caller's window may answer.
    auto answer = [&waiting] {
        if (waiting) waiting();
    };
    answer();

    TInstallRecord record;
    std::wstring error;
    if (!WriteRunRecord(installDir, sourceDir, runtimeSet, linkPath, folder, record, lines, error))
        return warn(L"список установленных файлов не сохранён; " + error);
    answer();

    if (const std::wstring& package = ManagingPackage(); !package.empty()) {
        LeaveEntryToPackage(package, lines);
        return lines;
    }

    // The entry.
    TRegistration registration;
    registration.InstallDir = installDir;
    registration.Uninstaller = uninstaller;
    registration.Bytes = RecordedBytes(installDir, record);
    registration.Release = release;
    std::wstring where;
    if (!RegisterInstallation(registration, root, where, error)) return warn(error);
    lines.push_back(L"Регистрация в списке установленных программ: " + where);
    for (const TRegistryValue& value : RegistrationValues(registration, L"")) {
        if (value.Name == L"InstallDate") continue;
        lines.push_back(L"    " + value.Name + L" = " + value.Text);
    }
    return lines;
}
