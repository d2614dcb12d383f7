/*
 * Before an update changes anything, works out which existing installed files a run would replace
 * and tests each one by opening it with no sharing. The paths it finds can then go to the Restart
 * Manager, which names the programs holding them. Separately, it lists running processes whose
 * program file lies in the install folder. It joins both lists into text for a question and can
 * post WM_CLOSE to those processes' visible windows. The functions share no state, so the caller
 * chooses the order.
 */
#include "install/guard/HeldFiles.h"

#include "framework/AnchoredTree.h"

#include <windows.h>

#include <restartmanager.h>
#include <tlhelp32.h>

#include "framework/DllSearch.h"
#include "framework/Handles.h"
#include "framework/ProgramPath.h"
#include "framework/SysError.h"
#include "framework/portable/FileNames.h"
#include "install/steps/DatabaseDeploy.h"
#include "install/copy/FileOps.h"
#include "install/record/Registration.h"
#include "install/portable/InstallRecord.h"

namespace {

// Every file of a tree as the tree copy copies it (hidden and system subfolders not entered), as
// names relative to the tree.
void FilesOfTree(const std::wstring& root, std::vector<std::wstring>& names)
{
    WalkFolderTree(
        root, [&names](const TWalkEntry& entry) { names.push_back(entry.Name); },
        [](const TWalkEntry& entry) {
            // This filter only decides whether a subfolder is entered: one with either attribute
            // set is skipped with all it holds. Names are appended, so entries already in the
            // caller's vector stay.
            return (entry.Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
        });
}

// Opens the file as a replacement needs it, with no sharing; the system's error, or 0.
DWORD TryClaim(const std::wstring& path, DWORD access)
{
    // Share mode 0 makes the open fail while any other handle is open. The reparse flag opens a
    // link itself rather than its target, and the handle closes on return, so the claim is never
    // kept.
    UniqueHandle file(FsCreateFile(path, access, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
    return file ? 0 : ::GetLastError();
}

}  // namespace

std::vector<std::wstring> FilesToReplace(const std::wstring& installDir, const std::wstring& sourceDir, int runtimeSet,
                                         bool installDriver)
{
    std::vector<std::wstring> relative;
    for (const std::wstring& name : DeployedFileNames(runtimeSet))
        if (name.rfind(L"DTAfb\\", 0) != 0) relative.push_back(name);
    struct Tree { const wchar_t* Source; const wchar_t* Destination; };
    // The Updater tree lands at the install root: its file "x.exe" becomes installDir + "x.exe",
    // while backup\a.dll stays backup\a.dll.
    std::vector<Tree> trees = {{L"backup\\", L"backup\\"}, {L"Updater\\", L""}};
    if (installDriver) trees.push_back({L"FTDIDriverInstall\\", L"FTDIDriverInstall\\"});
    for (const Tree& tree : trees) {
        std::vector<std::wstring> names;
        // The tree suffixes are appended directly, so sourceDir must end with a backslash.
        FilesOfTree(sourceDir + tree.Source, names);
        for (const std::wstring& name : names) relative.push_back(tree.Destination + name);
    }
    // The uninstaller and the list of installed files: where an earlier version kept them (the
    // install folder) and in their folder of the complex's own, which the run writes anew.
    relative.push_back(kUninstallerName);
    relative.push_back(kInstallRecordName);
    std::vector<std::wstring> paths;
    for (const std::wstring& name : relative) paths.push_back(installDir + name);
    const std::wstring own =
        UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine : TRegistrationRoot::User);
    if (!own.empty()) {
        paths.push_back(own + kUninstallerName);
        paths.push_back(own + kInstallRecordName);
    }

    const std::wstring self = ProgramPath();
    std::vector<std::wstring> files;
    for (const std::wstring& path : paths) {
        // Files that do not exist cannot be held, and the running program's own file is left out.
        if (!FileExists(path) || SameName(path, self)) continue;
        bool listed = false;
        // Duplicates are dropped by SameName, keeping the first spelling. If the own folder were
        // the install folder, its uninstaller path would appear twice and be listed once.
        for (const std::wstring& other : files) listed = listed || SameName(other, path);
        if (!listed) files.push_back(path);
    }
    return files;
}

std::vector<THeldFile> HeldFilesOf(const std::vector<std::wstring>& files)
{
    std::vector<THeldFile> held;
    for (const std::wstring& path : files) {
        // Writing and deletion, as the copy replaces a file and as the uninstaller removes it; a
        // running program's file refuses writing even where it may be renamed.
        DWORD code = TryClaim(path, FILE_WRITE_DATA | DELETE | FILE_READ_ATTRIBUTES);
        // Access denied gets a second try only for a read-only file, and then asks for deletion
        // alone.
        if (code == ERROR_ACCESS_DENIED) {
            // A read-only file refuses writing whoever holds it: the copy makes it writable
            // first, so only its deletion counts here.
            const DWORD attributes = FsGetAttributes(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                code = TryClaim(path, DELETE | FILE_READ_ATTRIBUTES);
        }
        // Success or a missing file or path is not held. Any other code, such as a sharing
        // violation, is recorded with its system text.
        if (code == 0 || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) continue;
        held.push_back({path, SystemErrorText(code), code});
    }
    return held;
}

std::vector<std::wstring> ProgramsHoldingFiles(const std::vector<std::wstring>& files)
{
    std::vector<std::wstring> programs;
    // An empty list returns before the library is loaded.
    if (files.empty()) return programs;
    // The Restart Manager, from the system folder only, by its full path.
    HMODULE library = LoadSystemLibrary(L"rstrtmgr.dll");
    if (!library) return programs;
    using TStart = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using TRegister = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using TGetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
    using TEnd = DWORD(WINAPI*)(DWORD);
    auto start = reinterpret_cast<TStart>(::GetProcAddress(library, "RmStartSession"));
    auto add = reinterpret_cast<TRegister>(::GetProcAddress(library, "RmRegisterResources"));
    auto list = reinterpret_cast<TGetList>(::GetProcAddress(library, "RmGetList"));
    auto end = reinterpret_cast<TEnd>(::GetProcAddress(library, "RmEndSession"));
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    // The key buffer holds CCH_RM_SESSION_KEY characters plus the terminator. If any function is
    // missing or the session fails, the list stays empty.
    if (start && add && list && end && start(&session, 0, key) == ERROR_SUCCESS) {
        std::vector<LPCWSTR> names;
        for (const std::wstring& file : files) names.push_back(file.c_str());
        // The pointers refer to the strings of `files`, which outlive the session.
        if (add(session, UINT(names.size()), names.data(), 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
            // Up to four calls starting with room for 8. On ERROR_MORE_DATA with needed 11, the
            // buffer grows to 15, leaving spare room for processes that appear in between. If a
            // fourth call still wants more, the list stays empty.
            std::vector<RM_PROCESS_INFO> found(8);
            for (int attempt = 0; attempt < 4; ++attempt) {
                UINT needed = 0, count = UINT(found.size());
                DWORD reasons = 0;
                const DWORD status = list(session, &needed, &count, found.data(), &reasons);
                if (status == ERROR_MORE_DATA) {
                    found.resize(needed + 4);
                    continue;
                }
                // count is bounded by the buffer size as well as by what the call reported.
                if (status == ERROR_SUCCESS)
                    for (UINT i = 0; i < count && i < found.size(); ++i)
                        programs.push_back(std::wstring(found[i].strAppName) + L" (процесс " +
                                           std::to_wstring(found[i].Process.dwProcessId) + L")");
                break;
            }
        }
        // The session ends whenever it was started, whatever registration or listing returned.
        end(session);
    }
    ::FreeLibrary(library);
    return programs;
}

std::vector<TComplexProgram> ComplexProgramsRunning(const std::wstring& installDir)
{
    std::vector<TComplexProgram> programs;
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return programs;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        // Skips this process and process id 0.
        if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
        UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        // Processes that cannot be opened for limited query are skipped without a word.
        if (!process) continue;
        wchar_t path[MAX_PATH * 2] = {};
        DWORD length = MAX_PATH * 2;
        // length goes in as the buffer's size in characters and comes back as the characters
        // written, without the terminator.
        if (!::QueryFullProcessImageNameW(process.Get(), 0, path, &length)) continue;
        const std::wstring image(path, length);
        if (IsInsideFolder(image, installDir)) programs.push_back({entry.th32ProcessID, image});
    }
    return programs;
}

std::wstring HoldersText(const std::vector<std::wstring>& holders, const std::vector<TComplexProgram>& programs)
{
    std::wstring text;
    if (!holders.empty()) {
        // Each part begins with a line break so the text can follow a message directly.
        text += L"\r\nИх используют:";
        for (const std::wstring& holder : holders) text += L"\r\n    " + holder;
    }
    if (!programs.empty()) {
        text += L"\r\nЗапущены программы комплекса:";
        for (const TComplexProgram& program : programs)
            text += L"\r\n    " + program.Path + L" (процесс " + std::to_wstring(program.ProcessId) + L")";
    }
    return text;
}

namespace {

// Carries the programs to the window callback and counts the windows that were posted WM_CLOSE.
struct TCloseRequest {
    const std::vector<TComplexProgram>* Programs;
    int Asked = 0;
};

BOOL CALLBACK AskWindowToClose(HWND window, LPARAM data)
{
    auto* request = reinterpret_cast<TCloseRequest*>(data);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    // Invisible windows are passed over, and TRUE keeps the enumeration going.
    if (!::IsWindowVisible(window)) return TRUE;
    for (const TComplexProgram& program : *request->Programs) {
        if (program.ProcessId != pid) continue;
        // Counts windows, not programs: a program with two visible windows adds two. PostMessage
        // does not wait for the window to close.
        if (::PostMessageW(window, WM_CLOSE, 0, 0)) ++request->Asked;
        break;
    }
    return TRUE;
}

}  // namespace

int AskProgramsToClose(const std::vector<TComplexProgram>& programs)
{
    TCloseRequest request{&programs};
    // EnumWindows visits top-level windows only. An empty list skips it and returns 0.
    if (!programs.empty()) ::EnumWindows(AskWindowToClose, reinterpret_cast<LPARAM>(&request));
    return request.Asked;
}
