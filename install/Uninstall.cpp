#include "install/Uninstall.h"

#include "framework/DurableFile.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "framework/Handles.h"
#include "framework/SysError.h"
#include "install/FileOps.h"
#include "install/InstallRecord.h"
#include "install/Launch.h"
#include "install/Registration.h"

namespace {

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// The name of path relative to folder (ending with "\\"), or empty when it is not inside it.
std::wstring RelativeTo(const std::wstring& folder, const std::wstring& path)
{
    if (path.size() <= folder.size() || !SamePath(path.substr(0, folder.size()), folder)) return {};
    return path.substr(folder.size());
}

// Every file left in the folder tree, as relative names.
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

// Opens the file for deletion. Returns false with the system's reason when another program holds
// it (or it cannot be deleted); a file that is gone already gives true and no handle.
bool Claim(const std::wstring& path, TClaim& claim, std::wstring& reason)
{
    claim.Path = path;
    claim.File.Reset(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (claim.File) return true;
    const DWORD code = ::GetLastError();
    claim.File.Reset();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    reason = SystemErrorText(code);
    return false;
}

// Deletes a claimed file through its handle (the read-only attribute cleared first); where the
// system refuses that, the handle is closed and the file deleted by name.
bool DeleteClaimed(TClaim& claim)
{
    if (!claim.File) return true;
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(claim.File.Get(), FileBasicInfo, &basic, sizeof(basic)) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(claim.File.Get(), FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked = ::SetFileInformationByHandle(claim.File.Get(), FileDispositionInfo, &disposition, sizeof(disposition));
    claim.File.Reset();
    if (marked && ::GetFileAttributesW(claim.Path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    SetReadOnlyAttribute(claim.Path, false);
    return ::DeleteFileW(claim.Path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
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

TUninstallResult RunUninstallation(const std::wstring& installDir, const std::wstring& self, TInstallUI& ui,
                                   TProgressLog& log)
{
    TUninstallResult result;
    log.Add(L"Удаление комплекса из папки " + installDir);
    TInstallRecord record;
    std::wstring error;
    const bool recorded = ReadInstallRecord(installDir, record, error);
    if (!recorded && !error.empty()) {
        result.ExitCode = ucRecordDamaged;
        result.Message = L"Удаление невозможно: " + error + L". Ничего не удалено.";
        log.Add(L"Ошибка: " + error);
        return result;
    }
    const std::wstring selfName = RelativeTo(installDir, self);
    const TRemovalPlan plan = PlanRemoval(record, selfName);

    if (!ui.OnQuestion(TRunQuestion::Uninstall,
                       L"Удалить комплекс \"Торвейн-Vozire\" из папки\r\n" + installDir + L"?\r\n\r\nБудут удалены: " +
                           kRemovedText + L".\r\n\r\nБудут сохранены: " + kKeptText + L".")) {
        result.ExitCode = ucDeclined;
        result.Message = L"Удаление отменено. Ничего не удалено.";
        log.Add(result.Message);
        return result;
    }
    if (!recorded) log.Add(L"Запись установки " + installDir + kInstallRecordName + L" не найдена: файлы удалять нечего");

    // Every file to delete, opened for deletion before the first one goes.
    std::vector<TClaim> claims;
    for (;;) {
        claims.clear();
        std::wstring heldPath, reason;
        auto claimAll = [&](const std::wstring& path) {
            claims.emplace_back();
            if (Claim(path, claims.back(), reason)) return true;
            heldPath = path;
            return false;
        };
        bool all = true;
        for (const std::wstring& name : plan.Files)
            if (!(all = claimAll(installDir + name))) break;
        if (all)
            for (const std::wstring& path : plan.Links)
                if (!(all = claimAll(path))) break;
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

    // The files and links.
    std::vector<std::wstring> failed;
    for (TClaim& claim : claims) {
        if (!claim.File) continue;
        if (DeleteClaimed(claim)) log.Add(L"Удалён файл " + claim.Path);
        else failed.push_back(claim.Path + L" (" + SystemErrorText(::GetLastError()) + L")");
    }
    claims.clear();
    // The folders the installation made, when they are empty now (deepest first).
    for (const std::wstring& name : plan.Folders)
        if (::RemoveDirectoryW((installDir + name).c_str())) log.Add(L"Удалена папка " + installDir + name);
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
    if (registered.empty() || SamePath(registered, installDir)) {
        if (UnregisterInstallation()) {
            if (!registered.empty()) log.Add(L"Удалена запись в списке установленных программ: " + std::wstring(kUninstallKey));
        } else {
            log.Add(L"Ошибка: не удалось удалить запись в списке установленных программ");
            result.ExitCode = ucNotRemoved;
        }
    }
    // What an installation that was ended while it wrote them may have left.
    ::DeleteFileW((installDir + kInstallRecordName + L".tmp").c_str());
    ::DeleteFileW((installDir + kUninstallerName + L".tmp").c_str());
    if (recorded && !::DeleteFileW((installDir + kInstallRecordName).c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        log.Add(L"Ошибка: не удалось удалить " + installDir + kInstallRecordName);
        result.ExitCode = ucNotRemoved;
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

bool DeleteUninstallerAfterExit(const std::wstring& installDir, const std::wstring& self)
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return false;
    const std::wstring copy = std::wstring(temp) + L"HolterUninstall-" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
    if (!::CopyFileW(self.c_str(), copy.c_str(), FALSE)) return false;
    std::wstring folder = installDir;
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    std::wstring commandLine = L"\"" + copy + L"\" /UNINSTALL /CLEANUP \"/DIR=" + folder + L"\"";
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(copy.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, temp,
                          &startup, &info)) {
        ::DeleteFileW(copy.c_str());
        return false;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

void FinishUninstallerDeletion(const std::wstring& installDir, unsigned timeoutMs)
{
    const std::wstring uninstaller = installDir + kUninstallerName;
    const ULONGLONG until = ::GetTickCount64() + timeoutMs;
    // The record's absence says the uninstallation completed; with a record the uninstaller stays
    // (it is what removes the rest).
    if (!FileExists(installDir + kInstallRecordName)) {
        while (!::DeleteFileW(uninstaller.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
               ::GetTickCount64() < until)
            ::Sleep(100);
        ::RemoveDirectoryW(installDir.c_str());
    }
    wchar_t self[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) ::MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

namespace {

// The system's copy on a worker thread while the caller's `waiting` is called every 10 ms; at once
// where there is nothing to call or no thread to be had. Sets the last error as the copy did.
bool CopyWhileWaiting(const std::wstring& from, const std::wstring& to, const std::function<void()>& waiting)
{
    UniqueHandle finished(waiting ? ::CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr);
    if (!finished) return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
    BOOL copied = FALSE, cancel = FALSE;
    DWORD code = ERROR_SUCCESS;
    std::thread worker;
    try {
        worker = std::thread([&, event = finished.Get()] {
            copied = ::CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, &cancel, 0);
            code = copied ? ERROR_SUCCESS : ::GetLastError();
            ::SetEvent(event);
        });
    } catch (const std::system_error&) {
        return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
    }
    // Joined on every way out, also when `waiting` throws.
    struct TJoin {
        std::thread& Worker;
        BOOL& Cancel;
        ~TJoin()
        {
            if (!Worker.joinable()) return;
            Cancel = TRUE;
            Worker.join();
        }
    } join{worker, cancel};
    while (::WaitForSingleObject(finished.Get(), kWaitSliceMs) == WAIT_TIMEOUT) waiting();
    worker.join();
    ::SetLastError(code);
    return copied != FALSE;
}

}  // namespace

std::vector<std::wstring> RegisterCompletedRun(const std::wstring& installDir, const std::wstring& sourceDir,
                                               int runtimeSet, const std::wstring& linkPath,
                                               const std::wstring& release, const std::function<void()>& waiting)
{
    std::vector<std::wstring> lines;
    // The uninstaller: this very program, copied through a temporary name.
    wchar_t self[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    const std::wstring uninstaller = installDir + kUninstallerName;
    if (length > 0 && length <= MAX_PATH && !SamePath(self, uninstaller)) {
        const std::wstring temporary = uninstaller + L".tmp";
        bool copied = CopyWhileWaiting(self, temporary, waiting);
        // The system's copy keeps the source's attributes, and a CD's files are read-only: a
        // read-only copy could be neither flushed (opened for writing) nor replaced next time.
        if (copied) SetReadOnlyAttribute(temporary, false);
        if (copied) {
            UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            copied = file && ::FlushFileBuffers(file.Get());
        }
        DWORD code = copied ? CommitTemporaryFile(temporary, uninstaller) : ::GetLastError();
        if (copied && code != ERROR_SUCCESS) copied = false;
        if (!copied) {
            lines.push_back(L"Предупреждение: программа удаления не записана: " + uninstaller + L": " +
                            SystemErrorText(code));
            ::DeleteFileW(temporary.c_str());
        }
    }
    // Between the parts the caller's window may answer.
    auto answer = [&waiting] {
        if (waiting) waiting();
    };
    answer();
    // The record, with what an earlier installation into this folder recorded.
    TInstallRecord record = RecordOfRun(installDir, sourceDir, runtimeSet, linkPath);
    TInstallRecord earlier;
    std::wstring error;
    if (ReadInstallRecord(installDir, earlier, error)) {
        MergeInstallRecord(earlier, record);
        record = earlier;
    }
    if (WriteInstallRecord(installDir, record, error))
        lines.push_back(L"Запись установки: " + installDir + kInstallRecordName + L", файлов: " +
                        std::to_wstring(record.Files.size()));
    else
        lines.push_back(L"Предупреждение: запись установки не сохранена: " + error);
    answer();
    // The entry.
    TRegistration registration;
    registration.InstallDir = installDir;
    registration.DisplayIcon = uninstaller + L",0";
    registration.Bytes = RecordedBytes(installDir, record);
    registration.Release = release;
    std::wstring where;
    if (RegisterInstallation(registration, where, error)) {
        lines.push_back(L"Регистрация в списке установленных программ: " + where);
        for (const TRegistryValue& value : RegistrationValues(registration, L"")) {
            if (value.Name == L"InstallDate") continue;
            lines.push_back(L"    " + value.Name + L" = " + value.Text);
        }
    } else {
        lines.push_back(L"Предупреждение: установка не зарегистрирована в списке установленных программ: " + error);
    }
    return lines;
}
