#include "install/Uninstall.h"

#include "framework/DurableFile.h"

#include <windows.h>
#include <ntsecapi.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <algorithm>

#include "framework/Handles.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "install/FileOps.h"
#include "install/InstallRecord.h"
#include "install/Launch.h"
#include "install/Registration.h"

namespace {

bool SamePath(const std::wstring& a, const std::wstring& b) { return SamePlace(a, b); }

// The name of path relative to folder (ending with "\\"), or empty when it is not inside it.
std::wstring RelativeTo(const std::wstring& folder, const std::wstring& path)
{
    if (path.size() <= folder.size() || !SameName(path.substr(0, folder.size()), folder)) return {};
    return path.substr(folder.size());
}

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Every file left in the folder tree, as relative names (a linked folder as its name and "\\").
void ListFiles(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& files)
{
    WIN32_FIND_DATAW found;
    FindHandle find(::FindFirstFileW((root + relative + L"*").c_str(), &found));
    if (!find) return;
    do {
        if (::wcscmp(found.cFileName, L".") == 0 || ::wcscmp(found.cFileName, L"..") == 0) continue;
        const std::wstring name = relative + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) files.push_back(name + L"\\");
            else ListFiles(root, name + L"\\", files);
        } else {
            files.push_back(name);
        }
    } while (::FindNextFileW(find.Get(), &found));
}

// A file opened for deletion, with no sharing: nobody else can open it until it is deleted.
struct TClaim {
    std::wstring Path;
    UniqueHandle File;
};

enum class TClaimed { Held, Gone, Elsewhere, Refused };

// Opens the file for deletion (the link itself where it is one) and checks that it lies where
// `expected` (its final path without links) says. Refused: another program holds it, or it cannot
// be deleted (reason); Elsewhere: a link on the way leads elsewhere (reason: where), handle closed.
TClaimed Claim(const std::wstring& path, const std::wstring& expected, TClaim& claim, std::wstring& reason)
{
    claim.Path = path;
    claim.File.Reset(OpenForDeletion(path));
    if (!claim.File) {
        const DWORD code = ::GetLastError();
        claim.File.Reset();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return TClaimed::Gone;
        reason = SystemErrorText(code);
        return TClaimed::Refused;
    }
    const std::wstring final = FinalPathOf(claim.File.Get());
    if (expected.empty() || final.empty() || !SamePlace(final, expected)) {
        claim.File.Reset();
        reason = final.empty() ? std::wstring(L"неизвестное место") : final;
        return TClaimed::Elsewhere;
    }
    return TClaimed::Held;
}

// Deletes a claimed file through its handle only (the read-only attribute cleared first): a file
// whose deletion the system refuses stays; nothing is deleted by name.
bool DeleteClaimed(TClaim& claim)
{
    if (!claim.File) return true;
    const bool marked = DeleteThroughHandle(claim.File.Get());
    const DWORD code = ::GetLastError();
    claim.File.Reset();
    ::SetLastError(code);
    return marked;
}

std::wstring Join(const std::wstring& final, const std::wstring& relative)
{
    if (final.empty()) return {};
    std::wstring name = relative;
    while (!name.empty() && name.back() == L'\\') name.pop_back();
    return final.back() == L'\\' ? final + name : final + L"\\" + name;
}

// The record of installDir: beside the entry's uninstaller (either root) when it names installDir,
// otherwise the one an earlier version kept in installDir. folder receives where it lies; false
// when there is none (error empty) or it is damaged (error says why).
bool FindRecord(const std::wstring& installDir, TInstallRecord& record, std::wstring& folder, std::wstring& error)
{
    for (TRegistrationRoot root : {TRegistrationRoot::Machine, TRegistrationRoot::User}) {
        const std::wstring place = UninstallerFolder(root);
        if (place.empty() || !FileExists(place + kInstallRecordName)) continue;
        TInstallRecord found;
        std::wstring why;
        const bool read = ReadInstallRecord(place, found, why);
        if (read && SameName(found.InstallDir, installDir)) {
            record = found;
            folder = place;
            error.clear();
            return true;
        }
        // A damaged record beside the uninstaller of this registered installation.
        if (!read && !why.empty() && SameName(RegisteredInstallDir(), installDir)) {
            folder = place;
            error = why;
            return false;
        }
    }
    folder = installDir;
    if (!ReadInstallRecord(installDir, record, error)) return false;
    if (!record.InstallDir.empty() && !SameName(record.InstallDir, installDir)) {
        error = L"список установленных файлов " + installDir + kInstallRecordName + L" относится к другой папке " +
                record.InstallDir;
        record = {};
        return false;
    }
    return true;
}

// The file name of the run's desktop link: the product name of the program's string table
// (entry 1) and ".lnk"; empty where the program has none (the link is then kept).
std::wstring ProductLinkFileName()
{
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), 1, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text ? std::wstring(text, size_t(length)) + L".lnk" : std::wstring();
}

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) result = path;
    ::CoTaskMemFree(path);
    if (!result.empty() && result.back() != L'\\') result += L'\\';
    return result;
}

std::wstring ShellFolderValue(HKEY root, const wchar_t* name)
{
    RegKey key;
    if (::RegOpenKeyExW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0, KEY_READ,
                        key.Put()) != ERROR_SUCCESS)
        return {};
    wchar_t text[MAX_PATH + 2] = {};
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    std::wstring folder(text, wcsnlen(text, MAX_PATH + 1));
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// Random hexadecimal digits from the system's generator (advapi32, imported by the program).
std::wstring RandomHex(size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    if (!RtlGenRandom(random.data(), ULONG(random.size()))) return {};
    std::wstring text;
    for (unsigned char byte : random) {
        const wchar_t* digits = L"0123456789abcdef";
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::wstring KeptText(const std::wstring& installDir, const std::vector<std::wstring>& kept)
{
    if (kept.empty()) return L"";
    std::wstring text = L"Сохранено в папке " + installDir + L":";
    const size_t shown = std::min<size_t>(kept.size(), 12);
    for (size_t i = 0; i < shown; ++i) text += L"\r\n    " + kept[i];
    if (kept.size() > shown) text += L"\r\n    и ещё файлов: " + std::to_wstring(kept.size() - shown);
    return text;
}

const wchar_t* const kRemovedText =
    L"программы и библиотеки комплекса, файлы сервера базы данных, резервные копии, программа обновления, "
    L"программа установки драйвера интерфейсного блока, ярлык на рабочем столе и запись в списке установленных "
    L"программ";
const wchar_t* const kKeptText =
    L"база данных (папка DTAfb), настройки (папка Settings), журналы, записи обследований и все файлы, "
    L"созданные не программой установки, а также установленные шрифты";

}  // namespace

std::wstring ProductLinkRefusal(const std::wstring& linkPath, const std::wstring& installDir,
                                const std::wstring& linkFileName)
{
    // In the current user's or the common desktop (as the shell names them, and as the registry's
    // "Shell Folders" values the run's link folder comes from name them).
    std::vector<std::wstring> desktops = {KnownFolder(FOLDERID_Desktop), KnownFolder(FOLDERID_PublicDesktop),
                                          ShellFolderValue(HKEY_CURRENT_USER, L"Desktop"),
                                          ShellFolderValue(HKEY_LOCAL_MACHINE, L"Common Desktop")};
    desktops.erase(std::remove(desktops.begin(), desktops.end(), std::wstring()), desktops.end());
    if (DirectlyInOneOf(linkPath, desktops).empty()) return L"ярлык лежит не на рабочем столе";
    const size_t slash = linkPath.find_last_of(L'\\');
    if (linkFileName.empty() || !SameName(linkPath.substr(slash + 1), linkFileName))
        return L"это не ярлык, созданный программой установки (другое имя)";
    // Pointing into the install folder, as the shell reads the link.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring target;
    {
        ComPtr<IShellLinkW> link;
        ComPtr<IPersistFile> file;
        wchar_t path[MAX_PATH + 1] = {};
        if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) &&
            SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
    }
    if (SUCCEEDED(init)) ::CoUninitialize();
    if (target.empty() || !IsInsideFolder(target, installDir))
        return L"ярлык указывает не в папку установки" + (target.empty() ? std::wstring() : L" (" + target + L")");
    return {};
}

std::wstring UninstallFolderFor(bool dirGiven, const std::wstring& dir, const std::wstring& self)
{
    if (dirGiven) return dir;
    const std::wstring folder = FolderOf(self);
    if (folder.empty()) return RegisteredInstallDir();
    // A record beside the uninstaller names its install folder (however the folder was reached).
    TInstallRecord record;
    std::wstring error;
    if (ReadInstallRecord(folder, record, error) && !record.InstallDir.empty()) return record.InstallDir;
    for (TRegistrationRoot root : {TRegistrationRoot::Machine, TRegistrationRoot::User})
        if (SameName(folder, UninstallerFolder(root))) return RegisteredInstallDir();
    // An uninstaller of an earlier version in the install folder itself.
    if (FileExists(folder + kInstallRecordName) || SameName(self.substr(folder.size()), kUninstallerName)) return folder;
    return RegisteredInstallDir();
}

TUninstallResult RunUninstallation(const std::wstring& installDir, const std::wstring& self, TInstallUI& ui,
                                   TProgressLog& log)
{
    TUninstallResult result;
    log.Add(L"Удаление комплекса из папки " + installDir);
    TInstallRecord record;
    std::wstring error, recordFolder;
    const bool recorded = FindRecord(installDir, record, recordFolder, error);
    if (!recorded && !error.empty()) {
        result.ExitCode = ucRecordDamaged;
        result.Message = L"Удаление невозможно: " + error + L". Ничего не удалено.";
        log.Add(L"Ошибка: " + error);
        return result;
    }
    const bool oldLayout = SameName(recordFolder, installDir);
    if (recorded) log.Add(L"Список установленных файлов: " + recordFolder + kInstallRecordName);
    // An install folder that is itself a link: every recorded name would be looked for elsewhere.
    if (IsReparsePoint(installDir)) {
        result.ExitCode = ucNotRemoved;
        result.Message = LinkRefusalText(installDir, L"это ссылка (точка повторной обработки)") + L" Ничего не удалено.";
        log.Add(L"Ошибка: " + result.Message);
        return result;
    }
    const std::wstring installFinal = FinalPathOfName(installDir);
    const std::wstring selfName = RelativeTo(installDir, self);
    const TRemovalPlan plan = PlanRemoval(record, oldLayout ? selfName : std::wstring());

    if (!ui.OnQuestion(TRunQuestion::Uninstall,
                       L"Удалить комплекс \"Торвейн-Vozire\" из папки\r\n" + installDir + L"?\r\n\r\nБудут удалены: " +
                           kRemovedText + L".\r\n\r\nБудут сохранены: " + kKeptText + L".")) {
        result.ExitCode = ucDeclined;
        result.Message = L"Удаление отменено. Ничего не удалено.";
        log.Add(result.Message);
        return result;
    }
    if (!recorded) log.Add(L"Запись установки " + installDir + kInstallRecordName + L" не найдена: файлы удалять нечего");

    // The link lines: only the run's own desktop link goes.
    std::vector<std::wstring> links;
    const std::wstring linkFileName = ProductLinkFileName();
    for (const std::wstring& path : plan.Links) {
        if (!FileExists(path)) continue;
        const std::wstring why = ProductLinkRefusal(path, installDir, linkFileName);
        if (why.empty()) links.push_back(path);
        else log.Add(L"Сохранён ярлык " + path + L": " + why);
    }

    // Every file to delete, opened for deletion before the first one goes; what lies elsewhere
    // than its name says (a link on the way) is kept.
    std::vector<TClaim> claims;
    std::vector<std::wstring> elsewhere;
    for (;;) {
        claims.clear();
        elsewhere.clear();
        std::wstring heldPath, reason;
        auto claimOne = [&](const std::wstring& path, const std::wstring& expected) {
            TClaim claim;
            switch (Claim(path, expected, claim, reason)) {
            case TClaimed::Held: claims.push_back(std::move(claim)); return true;
            case TClaimed::Gone: return true;
            case TClaimed::Elsewhere: elsewhere.push_back(path + L" (ведёт в " + reason + L")"); return true;
            case TClaimed::Refused: heldPath = path; return false;
            }
            return false;
        };
        bool all = true;
        for (const std::wstring& name : plan.Files)
            if (!(all = claimOne(installDir + name, Join(installFinal, name)))) break;
        if (all)
            for (const std::wstring& path : links)
                if (!(all = claimOne(path, ExpectedFinalPath(path)))) break;
        if (all) break;
        claims.clear();   // every handle closed: nothing was deleted
        const std::wstring text = L"Файл " + heldPath + L" используется другой программой и не может быть удалён (" +
                                  reason + L").";
        log.Add(text);
        if (!ui.OnQuestion(TRunQuestion::RetryHeldFile,
                           text + L"\r\n\r\nЗакройте программы комплекса и нажмите \"Yes\", чтобы повторить попытку, "
                                  L"или \"No\", чтобы прекратить удаление. Ничего не удалено.")) {
            result.ExitCode = ucHeld;
            result.Message = text + L" Удаление прекращено. Ничего не удалено.";
            log.Add(L"Ошибка: удаление прекращено: ничего не удалено");
            return result;
        }
        log.Add(L"Повторная попытка");
    }
    for (const std::wstring& path : elsewhere)
        log.Add(L"Сохранён файл " + path + L": путь ведёт через ссылку в другое место, удаление через ссылки не выполняется");

    // The files and links.
    std::vector<std::wstring> failed;
    for (TClaim& claim : claims) {
        if (!claim.File) continue;
        if (DeleteClaimed(claim)) log.Add(L"Удалён файл " + claim.Path);
        else failed.push_back(claim.Path + L" (" + SystemErrorText(::GetLastError()) + L")");
    }
    claims.clear();
    // The folders the installation made, when they are empty now (deepest first), through a
    // handle: a folder that leads elsewhere is kept; a link in its place goes as a link.
    for (const std::wstring& name : plan.Folders) {
        TClaim claim;
        std::wstring where;
        const TClaimed claimed = Claim(installDir + name, Join(installFinal, name), claim, where);
        if (claimed == TClaimed::Elsewhere)
            log.Add(L"Сохранена папка " + installDir + name + L": это ссылка на " + where +
                    L"; ни она, ни то, на что она указывает, не удаляются");
        else if (claimed == TClaimed::Held && DeleteClaimed(claim))
            log.Add(L"Удалена папка " + installDir + name);
    }
    if (!failed.empty()) {
        // The record and the entry stay, so that the uninstallation can be run again.
        result.ExitCode = ucNotRemoved;
        result.Message = L"Не удалось удалить:";
        for (const std::wstring& path : failed) result.Message += L"\r\n    " + path;
        log.Add(L"Ошибка: " + result.Message);
        return result;
    }
    // The entry (only where it names this folder: another installation keeps its own), then the
    // record.
    const std::wstring registered = RegisteredInstallDir();
    const bool ownEntry = registered.empty() || SameName(registered, installDir);
    if (ownEntry) {
        if (UnregisterInstallation()) {
            if (!registered.empty()) log.Add(L"Удалена запись в списке установленных программ: " + std::wstring(kUninstallKey));
        } else {
            log.Add(L"Ошибка: не удалось удалить запись в списке установленных программ");
            result.ExitCode = ucNotRemoved;
        }
    }
    // What an installation that was ended while it wrote them may have left (names of this
    // program only), and the record.
    if (recorded) {
        RemoveDurableLeftovers(recordFolder + kInstallRecordName);
        RemoveDurableLeftovers(recordFolder + kUninstallerName);
        std::wstring why;
        if (!DeleteNoLink(recordFolder + kInstallRecordName, L"", why)) {
            log.Add(L"Ошибка: не удалось удалить " + recordFolder + kInstallRecordName + L": " + why);
            result.ExitCode = ucNotRemoved;
        }
        // A record an earlier version left in the install folder goes with it.
        if (!oldLayout && FileExists(installDir + kInstallRecordName)) DeleteNoLink(installDir + kInstallRecordName, L"", why);
    }
    // The entry's uninstaller in its folder of the complex's own: now, or after it has ended.
    if (recorded && !oldLayout && result.ExitCode == ucComplete) {
        const std::wstring uninstaller = recordFolder + kUninstallerName;
        if (SamePath(self, uninstaller)) {
            result.SelfDeletionFolder = recordFolder;
        } else {
            std::wstring why;
            if (DeleteNoLink(uninstaller, L"", why)) ::RemoveDirectoryW(recordFolder.c_str());
            else log.Add(L"Программа удаления " + uninstaller + L" не удалена: " + why);
        }
    } else if (result.ExitCode == ucComplete && !selfName.empty() && SameName(selfName, kUninstallerName)) {
        // An uninstaller of an earlier installation in the install folder itself.
        result.SelfDeletionFolder = installDir;
    }

    // What stays.
    std::vector<std::wstring> left;
    ListFiles(installDir, L"", left);
    for (const std::wstring& name : left)
        if (!SamePath(name, selfName)) result.Kept.push_back(name);
    for (const std::wstring& name : result.Kept) log.Add(L"Сохранён файл " + installDir + name);
    if (result.Kept.empty() && selfName.empty() && ::RemoveDirectoryW(installDir.c_str())) {
        log.Add(L"Удалена папка " + installDir);
    }
    result.FolderRemoved = result.Kept.empty();
    if (result.ExitCode == ucComplete) {
        result.Message = L"Комплекс \"Торвейн-Vozire\" удалён.";
        if (!result.Kept.empty()) result.Message += L"\r\n\r\n" + KeptText(installDir, result.Kept);
    } else if (result.Message.empty()) {
        result.Message = L"Комплекс удалён не полностью: подробности в протоколе.";
    }
    return result;
}

bool DeleteUninstallerAfterExit(const std::wstring& folder, const std::wstring& self)
{
    // The copy lies where only this account (or administrators) can write: the folder of the
    // complex's own for the rights this program has, made where it is missing (never a link).
    const std::wstring place = UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine
                                                                         : TRegistrationRoot::User);
    if (place.empty()) return false;
    if (!::CreateDirectoryW(place.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (IsReparsePoint(place)) return false;
    std::wstring copy;
    for (int attempt = 0; attempt < 3 && copy.empty(); ++attempt) {
        const std::wstring random = RandomHex(16);
        if (random.empty()) return false;
        const std::wstring candidate = place + kUninstallerCopyPrefix + random + L".exe";
        // Fails when a file of that name exists: an existing file is never reused.
        if (::CopyFileW(self.c_str(), candidate.c_str(), TRUE)) copy = candidate;
        else if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (copy.empty()) return false;
    std::wstring target = folder;
    if (target.size() > 3 && target.back() == L'\\') target.pop_back();
    std::wstring commandLine = L"\"" + copy + L"\" /UNINSTALL /CLEANUP \"/DIR=" + target + L"\"";
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(copy.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          place.c_str(), &startup, &info)) {
        ::DeleteFileW(copy.c_str());
        return false;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

void FinishUninstallerDeletion(const std::wstring& folder, unsigned timeoutMs)
{
    const std::wstring uninstaller = folder + kUninstallerName;
    const ULONGLONG until = ::GetTickCount64() + timeoutMs;
    // The record's absence says the uninstallation completed; with a record the uninstaller stays
    // (it is what removes the rest).
    if (!FileExists(folder + kInstallRecordName)) {
        while (!::DeleteFileW(uninstaller.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
               ::GetTickCount64() < until)
            ::Sleep(100);
        ::RemoveDirectoryW(folder.c_str());
    }
    wchar_t self[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) {
        // The copy, then its folder (removed at the restart when it is empty by then).
        ::MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        const std::wstring own = FolderOf(std::wstring(self, length));
        if (own.size() > 3) ::MoveFileExW(own.substr(0, own.size() - 1).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}
