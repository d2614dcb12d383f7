#include "install/Uninstall.h"

#include "framework/DurableFile.h"

#include <windows.h>

#include <algorithm>

#include "framework/Handles.h"
#include "framework/ProgramPath.h"
#include "framework/SysError.h"
#include "install/FileOps.h"
#include "install/InstallRecord.h"
#include "install/ProgressReport.h"
#include "install/Registration.h"

namespace {

// The name of path relative to folder (ending with "\\"), or empty when it is not inside it.
std::wstring RelativeTo(const std::wstring& folder, const std::wstring& path)
{
    if (path.size() <= folder.size() || !SameName(std::wstring_view(path).substr(0, folder.size()), folder)) return {};
    return path.substr(folder.size());
}

// Every file left in the folder tree, as relative names; a folder that is a link (a reparse point)
// is named with its "\\" and not entered.
std::vector<std::wstring> FilesLeft(const std::wstring& root)
{
    std::vector<std::wstring> files;
    WalkFolderTree(root, [&](const TWalkEntry& file) { files.push_back(file.Name); },
                   [&](const TWalkEntry& folder) {
                       if (!(folder.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
                       files.push_back(folder.Name + L"\\");
                       return false;
                   });
    return files;
}

// A file opened for deletion, with no sharing: nobody else can open it until it is deleted.
struct TClaim {
    std::wstring Path;
    UniqueHandle File;
};

// Opens the file for deletion. Returns the system's error code when another program holds it (or
// it cannot be deleted); a file that is gone already gives 0 and no handle.
DWORD Claim(const std::wstring& path, TClaim& claim)
{
    claim.Path = path;
    claim.File.Reset(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (claim.File) return ERROR_SUCCESS;
    const DWORD code = ::GetLastError();
    claim.File.Reset();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
    return code;
}

// Deletes a file by its name, the read-only attribute cleared first.
bool DeleteByName(const std::wstring& path)
{
    SetReadOnlyAttribute(path, false);
    return ::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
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
    return DeleteByName(claim.Path);
}

// "file (reason)", as the last box lists what could not be removed.
std::wstring WithReason(const std::wstring& item, DWORD code)
{
    return code ? item + L" (" + SystemErrorText(code) + L")" : item;
}

std::wstring KeptText(const std::wstring& installDir, const std::vector<std::wstring>& kept)
{
    if (kept.empty()) return L"";
    std::wstring text = L"В папке " + installDir + L" сохранены файлы:";
    const size_t shown = std::min<size_t>(kept.size(), 12);
    for (size_t i = 0; i < shown; ++i) text += L"\r\n    " + kept[i];
    if (kept.size() > shown) text += L"\r\n    и ещё файлов: " + std::to_wstring(kept.size() - shown);
    return text;
}

std::wstring QuestionText(const std::wstring& installDir)
{
    return L"Удалить комплекс \"Торвейн-Vozire\"?\r\n\r\n"
           L"Папка комплекса: " + installDir + L"\r\n\r\n"
           L"Будут удалены: программы и библиотеки комплекса, файлы сервера базы данных, резервные копии, "
           L"программа обновления, программа установки драйвера интерфейсного блока, ярлык на рабочем столе "
           L"и сведения о комплексе в списке установленных программ.\r\n\r\n"
           L"Будут сохранены: база данных (папка DTAfb), настройки (папка Settings), журналы, записи обследований "
           L"и все файлы, созданные не программой установки, а также установленные шрифты.";
}

// The removal's steps after the question, as the installation engine has its steps: what fails
// is reported to the side and its answer followed; what could not be removed is collected for the
// last box.
class TRemoval {
public:
    TRemoval(const std::wstring& installDir, TInstallUI& ui, TProgressLog& log, TUninstallResult& result)
        : FDir(installDir), FUI(ui), FLog(log), FResult(result), FProgress(ui)
    {
    }
    TProgressReport& Progress() { return FProgress; }

    // Opens every file and link to delete; false when the run ends here (nothing was deleted).
    bool ClaimAll(const TRemovalPlan& plan, std::vector<TClaim>& claims);
    // Deletes what was claimed; false when the answer to a failure was to stop.
    bool DeleteFiles(std::vector<TClaim>& claims);
    void DeleteFolders(const TRemovalPlan& plan);
    // The entry (only where it names this folder: another installation keeps its own); false
    // when the answer to a failure was to stop.
    bool DeleteEntry();
    // The list of installed files (what an installation ended while writing it may have left too).
    void DeleteRecord(bool recorded);
    // What stays; the install folder goes when nothing does (and the uninstaller is elsewhere).
    void ListKept(const std::wstring& selfName);

    // What could not be removed, each with its reason.
    std::vector<std::wstring> Failed;

private:
    // Reports a failure to remove item, where the run goes on after it; true: try again.
    bool RetryAfter(const std::wstring& text, const std::wstring& item, DWORD code, bool& stop);
    const std::wstring& FDir;
    TInstallUI& FUI;
    TProgressLog& FLog;
    TUninstallResult& FResult;
    TProgressReport FProgress;
};

bool TRemoval::RetryAfter(const std::wstring& text, const std::wstring& item, DWORD code, bool& stop)
{
    TRunError error;
    error.Text = text;
    error.Item = item;
    error.Code = code;
    error.CanIgnore = true;
    error.CanRetry = true;
    error.Recommended = TErrorAnswer::Ignore;
    const TErrorAnswer answer = ReportError(FUI, error);
    if (answer == TErrorAnswer::Retry) return true;
    stop = answer == TErrorAnswer::Stop;
    return false;
}

bool TRemoval::ClaimAll(const TRemovalPlan& plan, std::vector<TClaim>& claims)
{
    std::vector<std::wstring> paths;
    for (const std::wstring& name : plan.Files) paths.push_back(FDir + name);
    for (const std::wstring& path : plan.Links) paths.push_back(path);
    FProgress.Plan(paths.size());
    for (;;) {
        const int line = FLog.Add(L"Проверка файлов перед удалением....");
        claims.clear();
        claims.reserve(paths.size());
        std::wstring held;
        DWORD code = ERROR_SUCCESS;
        for (const std::wstring& path : paths) {
            claims.emplace_back();
            if ((code = Claim(path, claims.back())) != ERROR_SUCCESS) {
                held = path;
                break;
            }
            FProgress.Chunk(0, path);
        }
        if (held.empty() && FProgress.GoOn()) {
            FLog.Append(line, kLogDone);
            return true;
        }
        claims.clear();   // every handle closed: nothing was deleted
        FLog.Append(line, kLogFailed);
        if (held.empty()) {
            // Stopped (the window was closed) before the first deletion.
            FResult.ExitCode = ucDeclined;
            FResult.Message = L"Удаление прекращено: окно программы закрыто. Ничего не удалено.";
            return false;
        }
        TRunError error;
        error.Kind = TErrorKind::FilesHeld;
        error.Text = L"Файл " + held + L" используется другой программой и не может быть удалён (" +
                     SystemErrorText(code) + L").";
        error.Item = held;
        error.Code = code;
        error.CanRetry = true;
        if (ReportError(FUI, error) != TErrorAnswer::Retry) {
            FResult.ExitCode = ucHeld;
            FResult.Message = error.Text + L" Удаление прекращено. Ничего не удалено.";
            return false;
        }
    }
}

bool TRemoval::DeleteFiles(std::vector<TClaim>& claims)
{
    FLog.Add(L"Удаление файлов и ярлыков комплекса (" + std::to_wstring(claims.size()) + L")");
    bool stop = false;
    for (TClaim& claim : claims) {
        if (stop) break;
        FProgress.Chunk(0, claim.Path);
        if (claim.File) {
            bool deleted = DeleteClaimed(claim);
            while (!deleted) {
                const DWORD code = ::GetLastError();
                FLog.Add(L"Файл " + claim.Path + L" не удалён");
                if (!RetryAfter(L"Не удалось удалить файл " + claim.Path + L" (" + SystemErrorText(code) + L").",
                                claim.Path, code, stop)) {
                    Failed.push_back(WithReason(claim.Path, code));
                    break;
                }
                deleted = DeleteByName(claim.Path);
            }
            if (deleted) FLog.Add(L"Удалён файл " + claim.Path);
        }
        FProgress.Chunk(1, claim.Path);
    }
    claims.clear();   // what is left unclaimed (a stop) is not deleted
    return !stop;
}

void TRemoval::DeleteFolders(const TRemovalPlan& plan)
{
    // Deepest first; a folder that still holds something (a kept file) stays without a word.
    for (const std::wstring& name : plan.Folders)
        if (::RemoveDirectoryW((FDir + name).c_str())) FLog.Add(L"Удалена папка " + FDir + name);
}

bool TRemoval::DeleteEntry()
{
    const std::wstring registered = RegisteredInstallDir();
    if (!registered.empty() && !SameName(registered, FDir)) return true;
    bool stop = false;
    for (;;) {
        if (UnregisterInstallation()) {
            if (!registered.empty()) FLog.Add(L"Удалены сведения о комплексе из списка установленных программ");
            return true;
        }
        FLog.Add(L"Сведения о комплексе в списке установленных программ не удалены");
        const std::wstring what = L"сведения о комплексе в списке установленных программ";
        if (!RetryAfter(L"Не удалось удалить " + what + L".", std::wstring(kUninstallKey), 0, stop)) {
            Failed.push_back(what);
            return !stop;
        }
    }
}

void TRemoval::DeleteRecord(bool recorded)
{
    ::DeleteFileW((FDir + kInstallRecordName + L".tmp").c_str());
    ::DeleteFileW((FDir + kUninstallerName + L".tmp").c_str());
    if (!recorded) return;
    const std::wstring path = FDir + kInstallRecordName;
    bool stop = false;
    for (;;) {
        if (::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            FLog.Add(L"Удалён список установленных файлов " + path);
            return;
        }
        const DWORD code = ::GetLastError();
        FLog.Add(L"Список установленных файлов " + path + L" не удалён");
        if (!RetryAfter(L"Не удалось удалить список установленных файлов " + path + L" (" + SystemErrorText(code) + L").",
                        path, code, stop)) {
            Failed.push_back(WithReason(path, code));
            return;
        }
    }
}

void TRemoval::ListKept(const std::wstring& selfName)
{
    for (const std::wstring& name : FilesLeft(FDir))
        if (!SameName(name, selfName)) FResult.Kept.push_back(name);
    for (const std::wstring& name : FResult.Kept) FLog.Add(L"Сохранён файл " + FDir + name);
    if (FResult.Kept.empty() && selfName.empty() && ::RemoveDirectoryW(FDir.c_str())) FLog.Add(L"Удалена папка " + FDir);
    FResult.FolderRemoved = FResult.Kept.empty();
}

}  // namespace

TUninstallResult RunUninstallation(const std::wstring& installDir, const std::wstring& self, TInstallUI& ui,
                                   TProgressLog& log)
{
    TUninstallResult result;
    TRemoval removal(installDir, ui, log, result);
    TProgressReport& progress = removal.Progress();
    log.Add(L"Удаление комплекса из папки " + installDir);

    // What the installation recorded, the question, and every file opened for deletion.
    TInstallStage stage = TInstallStage::CheckFiles;
    progress.Stage(stage, false);
    TInstallRecord record;
    std::wstring error;
    const bool recorded = ReadInstallRecord(installDir, record, error);
    if (!recorded && !error.empty()) {
        TRunError damaged;
        damaged.Text = error + L".";
        damaged.Item = installDir + kInstallRecordName;
        ReportError(ui, damaged);
        result.ExitCode = ucRecordDamaged;
        result.Message = L"Удаление невозможно. " + error + L". Ничего не удалено.";
        return result;
    }
    const std::wstring selfName = RelativeTo(installDir, self);
    const TRemovalPlan plan = PlanRemoval(record, selfName);
    if (!ui.OnQuestion(TRunQuestion::Uninstall, QuestionText(installDir))) {
        result.ExitCode = ucDeclined;
        result.Message = L"Удаление отменено. Ничего не удалено.";
        return result;
    }
    if (!recorded)
        log.Add(L"Список установленных файлов " + installDir + kInstallRecordName + L" не найден: файлы не удаляются");
    std::vector<TClaim> claims;
    if (!removal.ClaimAll(plan, claims)) return result;

    // From the first deletion on, the removal goes to its end: stopping half-way would leave the
    // complex half removed (a rerun completes it, but nobody should need one).
    {
        TCriticalStretch critical(progress, stage);
        auto enter = [&](TInstallStage next) {
            stage = next;
            progress.Stage(next, true);
        };
        enter(TInstallStage::DeleteFiles);
        bool goOn = removal.DeleteFiles(claims);
        progress.GoOn();
        enter(TInstallStage::DeleteFolders);
        removal.DeleteFolders(plan);
        // The list of installed files and the entry stay while anything recorded is left, so that
        // the removal can be run again.
        if (goOn && removal.Failed.empty()) {
            enter(TInstallStage::DeleteEntry);
            goOn = removal.DeleteEntry();
            if (goOn) {
                enter(TInstallStage::DeleteRecord);
                removal.DeleteRecord(recorded);
            }
            removal.ListKept(selfName);
        }
    }
    if (!removal.Failed.empty()) {
        result.ExitCode = ucNotRemoved;
        result.Message = L"Комплекс удалён не полностью. Не удалось удалить:";
        for (const std::wstring& item : removal.Failed) result.Message += L"\r\n    " + item;
        result.Message += L"\r\n\r\nУдаление можно запустить ещё раз: оно удалит то, что осталось.";
        return result;
    }
    progress.Stage(TInstallStage::End, false);
    result.Message = L"Комплекс \"Торвейн-Vozire\" удалён.";
    if (!result.Kept.empty()) result.Message += L"\r\n\r\n" + KeptText(installDir, result.Kept);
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
    const std::wstring self = ProgramPath();
    if (!self.empty()) ::MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

std::vector<std::wstring> RegisterCompletedRun(const std::wstring& installDir, const std::wstring& sourceDir,
                                               int runtimeSet, const std::wstring& linkPath,
                                               const std::wstring& release)
{
    std::vector<std::wstring> lines;
    // The uninstaller: this very program, copied through a temporary name.
    const std::wstring self = ProgramPath();
    const std::wstring uninstaller = installDir + kUninstallerName;
    if (!self.empty() && !SameName(self, uninstaller)) {
        const std::wstring temporary = uninstaller + L".tmp";
        bool copied = ::CopyFileW(self.c_str(), temporary.c_str(), FALSE) != 0;
        if (copied) {
            UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            copied = file && ::FlushFileBuffers(file.Get());
        }
        DWORD code = copied ? CommitTemporaryFile(temporary, uninstaller) : ::GetLastError();
        if (copied && code != ERROR_SUCCESS) copied = false;
        if (!copied) {
            lines.push_back(L"Предупреждение: программа удаления " + uninstaller + L" не записана (" +
                            SystemErrorText(code) + L")");
            ::DeleteFileW(temporary.c_str());
        }
    }
    // The record, with what an earlier installation into this folder recorded.
    TInstallRecord record = RecordOfRun(installDir, sourceDir, runtimeSet, linkPath);
    TInstallRecord earlier;
    std::wstring error;
    if (ReadInstallRecord(installDir, earlier, error)) {
        MergeInstallRecord(earlier, record);
        record = earlier;
    }
    if (WriteInstallRecord(installDir, record, error))
        lines.push_back(L"Список установленных файлов: " + installDir + kInstallRecordName + L" (файлов: " +
                        std::to_wstring(record.Files.size()) + L")");
    else
        lines.push_back(L"Предупреждение: список установленных файлов не сохранён (" + error + L")");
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
        lines.push_back(L"Предупреждение: установка не зарегистрирована в списке установленных программ (" + error + L")");
    }
    return lines;
}
