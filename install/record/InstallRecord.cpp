#include "install/record/InstallRecord.h"

#include "framework/AnchoredTree.h"

#include "framework/DurableFile.h"

#include <windows.h>

#include "framework/Handles.h"
#include "framework/SysError.h"
#include "install/steps/DatabaseDeploy.h"
#include "install/copy/FileOps.h"

namespace {

// The tree copy enters no hidden or system folder: neither does the record.
bool EnteredByTreeCopy(const TWalkEntry& folder)
{
    return (folder.Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

ULONGLONG AsNumber(const FILETIME& time) { return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// When this process started: files of the run's programs are written after it.
ULONGLONG ProcessStart()
{
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return ~0ULL;
    // A FAT volume keeps times in steps of 2 s.
    constexpr ULONGLONG kTwoSeconds = 2ULL * 10000000ULL;
    const ULONGLONG start = AsNumber(created);
    return start > kTwoSeconds ? start - kTwoSeconds : 0;
}

std::wstring RecordPath(const std::wstring& folder) { return folder + kInstallRecordName; }

// The trees of the medium and where the tree copies put them: "backup" and "FTDIDriverInstall"
// into folders of those names, the content of "Updater" into the install folder itself. The
// shell's copy of the driver folder that earlier versions used put the folder inside the
// installed one when that existed already (a second installation).
struct TTree {
    const wchar_t* Source;
    const wchar_t* Destination;
};
constexpr TTree kTrees[] = {{L"backup\\", L"backup\\"},
                            {L"FTDIDriverInstall\\", L"FTDIDriverInstall\\"},
                            {L"FTDIDriverInstall\\", L"FTDIDriverInstall\\FTDIDriverInstall\\"},
                            {L"Updater\\", L""}};

}  // namespace

std::vector<std::wstring> RunOwnDestinations(int runtimeSet)
{
    std::vector<std::wstring> names = {L"regtype.dta", L"btooth.ini",   L"Settings",  L"Settings\\holter.ini",
                                       L"Settings\\lastnum.dta", L"DTAfb", L"intl", L"udf",
                                       L"FTDIDriverInstall", L"ReleaseInfo", kUninstallerName, kInstallRecordName};
    for (const std::wstring& name : DeployedFileNames(runtimeSet)) names.push_back(name);
    return names;
}

std::vector<std::wstring> RunDestinations(const std::wstring& sourceDir, int runtimeSet)
{
    std::vector<std::wstring> names = RunOwnDestinations(runtimeSet);
    names.push_back(L"backup");
    for (const TTree& tree : kTrees) {
        const std::wstring target = tree.Destination;
        WalkFolderTree(sourceDir + tree.Source, [&](const TWalkEntry& file) { names.push_back(target + file.Name); },
                       [&](const TWalkEntry& folder) {
                           if (!EnteredByTreeCopy(folder)) return false;
                           names.push_back(target + folder.Name);
                           return true;
                       });
    }
    return names;
}

TInstallRecord RecordOfRun(const std::wstring& installDir, const std::wstring& sourceDir, int runtimeSet,
                           const std::wstring& linkPath)
{
    TInstallRecord record;
    record.InstallDir = installDir;
    auto addFile = [&](const std::wstring& name) {
        if (FileExists(installDir + name)) record.Files.push_back(name);
    };
    auto addFolder = [&](const std::wstring& name) {
        if (FolderExists(installDir + name)) record.Folders.push_back(name);
    };
    // The run's own small files and the folders the run makes.
    addFile(L"regtype.dta");
    addFile(L"btooth.ini");
    addFile(L"Settings\\holter.ini");
    addFile(L"Settings\\lastnum.dta");
    addFolder(L"Settings");
    addFolder(L"DTAfb");
    addFolder(L"intl");
    addFolder(L"udf");
    for (const std::wstring& name : DeployedFileNames(runtimeSet)) addFile(name);

    // The trees, as the tree copies put them (the nested driver folder of earlier versions' copies
    // is the installation's too).
    for (const TTree& tree : kTrees) {
        const std::wstring target = tree.Destination;
        if (!target.empty()) {
            if (!FolderExists(installDir + target)) continue;
            addFolder(target.substr(0, target.size() - 1));
        }
        WalkFolderTree(sourceDir + tree.Source, [&](const TWalkEntry& file) { addFile(target + file.Name); },
                       [&](const TWalkEntry& folder) {
                           if (!EnteredByTreeCopy(folder)) return false;
                           addFolder(target + folder.Name);
                           return true;
                       });
    }
    // What the run's programs (the newest backup's script, the driver installer) wrote into the
    // installed trees while the run went on.
    const ULONGLONG start = ProcessStart();
    for (const wchar_t* folder : {L"backup\\", L"FTDIDriverInstall\\"}) {
        WalkFolderTree(installDir + folder,
                       [&](const TWalkEntry& file) {
                           if (file.LastWrite >= start) addFile(folder + file.Name);
                       },
                       EnteredByTreeCopy);
    }
    if (!linkPath.empty() && FileExists(linkPath) && IsSafeLinkPath(linkPath)) record.Links.push_back(linkPath);
    // Each name once, in the order found.
    TInstallRecord unique;
    MergeInstallRecord(unique, record);
    return unique;
}

bool ReadInstallRecord(const std::wstring& folder, TInstallRecord& record, std::wstring& error)
{
    record = {};
    error.clear();
    const std::wstring path = RecordPath(folder);
    UniqueHandle file(FsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!file) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
        error = L"Не удалось прочитать список установленных файлов " + path + L" (" + SystemErrorText(code) + L")";
        return false;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > 16 * 1024 * 1024) {
        error = L"Не удалось прочитать список установленных файлов " + path + L" (файл больше 16 МБ)";
        return false;
    }
    std::string bytes(size_t(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!::ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) || read != bytes.size())) {
        error = L"Не удалось прочитать список установленных файлов " + path + L" (" + SystemErrorText(::GetLastError()) + L")";
        return false;
    }
    std::wstring why;
    if (!ParseInstallRecord(bytes, record, why)) {
        error = L"Список установленных файлов " + path + L" повреждён (" + why + L")";
        return false;
    }
    return true;
}

bool WriteInstallRecord(const std::wstring& folder, const TInstallRecord& record, std::wstring& error)
{
    const std::wstring path = RecordPath(folder);
    const std::wstring temporary = DurableTemporaryName(path);
    const std::string bytes = FormatInstallRecord(record);
    {
        UniqueHandle file(CreateDurableTemporary(temporary));
        if (!file) {
            error = L"Cannot create file \"" + temporary + L"\". " + SystemErrorText(::GetLastError());
            return false;
        }
        DWORD written = 0;
        if (!::WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size() ||
            !::FlushFileBuffers(file.Get())) {
            error = L"Cannot write file \"" + temporary + L"\". " + SystemErrorText(::GetLastError());
            file.Reset();
            FsDeleteFile(temporary);
            return false;
        }
    }
    // In its place by a rename, the name made durable: a power cut leaves the old record or the new.
    if (const DWORD code = CommitTemporaryFile(temporary, path); code != ERROR_SUCCESS) {
        error = L"Cannot create file \"" + path + L"\". " + SystemErrorText(code);
        FsDeleteFile(temporary);
        return false;
    }
    return true;
}

unsigned long long RecordedBytes(const std::wstring& installDir, const TInstallRecord& record)
{
    unsigned long long total = 0;
    for (const std::wstring& name : record.Files) total += FileSizeOf(installDir + name);
    return total;
}
