#include "install/steps/Launch.h"

#include "framework/DllSearch.h"
#include "framework/Handles.h"
#include "framework/AnchoredTree.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "framework/portable/Error.h"
#include "framework/portable/FileNames.h"
#include "install/copy/FileOps.h"
#include "install/record/InstallRecord.h"
#include "install/record/Registration.h"
#include "install/portable/InstallRecord.h"
#include "framework/portable/PathParts.h"
#include "framework/WorkerWait.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kCreationFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS;   // 48

struct StartedProcess {
    UniqueHandle Process;
    UniqueHandle Thread;
};

// Starts a process from a writable copy of the command line; false when it cannot be started.
bool Start(const std::wstring& commandLine, size_t bufferSize, unsigned short showMode,
           const wchar_t* currentFolder, StartedProcess& started, const wchar_t* application = nullptr,
           std::vector<wchar_t>* environment = nullptr)
{
    std::vector<wchar_t> buffer(bufferSize, L'\0');
    commandLine.copy(buffer.data(), bufferSize - 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showMode;
    PROCESS_INFORMATION info{};
    const DWORD flags = kCreationFlags | (environment ? CREATE_UNICODE_ENVIRONMENT : 0);
    if (!::CreateProcessW(application, buffer.data(), nullptr, nullptr, FALSE, flags,
                          environment ? environment->data() : nullptr, currentFolder, &startup, &info))
        return false;
    started.Process.Reset(info.hProcess);
    started.Thread.Reset(info.hThread);
    return true;
}

// Runs start() (a process creation, which takes about 100 ms under Wine) on a worker thread while
// the pump is called every kWaitSliceMs, so that the window answers meanwhile; at once where there
// is no pump. What start() raises arrives here; the worker is joined on every way out.
template <typename Start>
bool StartPumped(const TWaitPump& pump, Start start)
{
    bool started = false;
    if (!RunWhileAnswering([&] { started = start(); }, pump, kWaitSliceMs)) return start();
    return started;
}

// A path ending in ".cmd" or ".bat" (any letter case): a script of the command processor.
bool IsCommandScript(const std::wstring& path) { return EndsWithName(path, L".cmd") || EndsWithName(path, L".bat"); }

// The installer's own environment with NoDefaultCurrentDirectoryInExePath=1, for the command
// processor of a script: it then looks for the commands the script names without a path only along
// PATH, not first in its current folder (the script's, in the install folder users may change).
std::vector<wchar_t> ScriptEnvironment()
{
    std::vector<std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += ::wcslen(entry) + 1) {
            const std::wstring text = entry;
            const size_t equals = text.find(L'=', 1);
            if (!SameName(text.substr(0, equals), kNoCurrentFolderSearch)) entries.push_back(text);
        }
        ::FreeEnvironmentStringsW(block);
    }
    entries.push_back(std::wstring(kNoCurrentFolderSearch) + L"=1");
    // The system keeps an environment block in the order of the names, letter case aside.
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareNames(std::wstring_view(a).substr(0, a.find(L'=', 1)), std::wstring_view(b).substr(0, b.find(L'=', 1))) < 0;
    });
    std::vector<wchar_t> block;
    for (const std::wstring& entry : entries) block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    block.push_back(L'\0');
    return block;
}

void RefuseLongLine(const std::wstring& commandLine, size_t bufferSize, const std::wstring& named)
{
    if (commandLine.size() >= bufferSize)
        throw EError(L"Слишком длинная командная строка (более " + std::to_wstring(bufferSize - 1) +
                     L" символов) для запуска: " + named);
}

// Waits for the process; with a pump, the pump is called every kWaitSliceMs meanwhile. With a
// limit, past it the wait stops and EProgramTimeout names the program (which keeps running: its
// handle is only closed).
void WaitForEnd(HANDLE process, const TWaitPump& pump, unsigned long limitSeconds, const std::wstring& program)
{
    const ULONGLONG start = ::GetTickCount64();
    const ULONGLONG limit = ULONGLONG(limitSeconds) * 1000;
    for (;;) {
        DWORD slice = pump ? kWaitSliceMs : INFINITE;
        if (limitSeconds) {
            const ULONGLONG spent = ::GetTickCount64() - start;
            if (spent >= limit) throw EProgramTimeout(program, limitSeconds);
            if (slice == INFINITE || limit - spent < slice) slice = DWORD(limit - spent);
        }
        const DWORD woke = ::WaitForSingleObject(process, slice);
        if (woke != WAIT_TIMEOUT) return;
        if (pump) pump();
    }
}

}  // namespace

EProgramTimeout::EProgramTimeout(const std::wstring& program, unsigned long seconds)
    : EError(L"программа " + program + L" не завершилась за " + std::to_wstring(seconds) +
             L" с (/PROGRAMTIMEOUT): установка больше её не ждёт; программа не остановлена"),
      FProgram(program)
{
}

int RunProgram(const std::wstring& commandLine, unsigned short showMode, bool wait, const TWaitPump& pump,
               const std::wstring& currentFolder, unsigned long limitSeconds)
{
    RefuseLongLine(commandLine, kRunProgramBuffer, commandLine);
    StartedProcess started;
    const wchar_t* folder = currentFolder.empty() ? nullptr : currentFolder.c_str();
    if (!StartPumped(wait ? pump : TWaitPump{},
                     [&] { return Start(commandLine, kRunProgramBuffer, showMode, folder, started); }))
        return -1;
    if (!wait) return 0;
    WaitForEnd(started.Process.Get(), pump, limitSeconds, commandLine);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(started.Process.Get(), &exitCode);
    return static_cast<int>(exitCode);
}

unsigned long RunCommandAndWait(const std::wstring& commandPath, const std::wstring& parameters,
                                unsigned short showMode, const TWaitPump& pump, unsigned long limitSeconds)
{
    // The path is quoted so that folders with blanks work; the blank before the parameters stays
    // even when they are empty.
    const std::wstring commandLine = L"\"" + commandPath + L"\" " + parameters;
    RefuseLongLine(commandLine, kRunCommandBuffer, commandPath);
    const std::wstring folder = ParentPart(commandPath);
    StartedProcess started;
    bool startedOk = false;
    if (IsCommandScript(commandPath)) {
        // As when the system starts a script itself: a missing script, or one whose path or
        // folder is too long for a program's name or current folder (MAX_PATH), is a process
        // that cannot be created (the processor would start and only then find nothing to run).
        const DWORD attributes = FsGetAttributes(commandPath);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            commandPath.size() >= MAX_PATH || folder.size() + 1 >= MAX_PATH)
            throw EError(L"не смог создать процесс: " + commandPath);
        // A script runs in the command processor. Left to the system, the processor is looked
        // for by name, where the current folder (the script's own) may come first; here it is
        // the system folder's, named in full, given the line the system itself would give it.
        const std::wstring processor = SystemFolder() + L"cmd.exe";
        const std::wstring line = L"\"" + processor + L"\" /c \"" + commandLine + L"\"";
        std::vector<wchar_t> environment = ScriptEnvironment();
        startedOk = StartPumped(pump, [&] {
            return Start(line, line.size() + 1, showMode, folder.empty() ? nullptr : folder.c_str(), started,
                         processor.c_str(), &environment);
        });
    } else {
        startedOk = StartPumped(pump, [&] {
            return Start(commandLine, kRunCommandBuffer, showMode, folder.empty() ? nullptr : folder.c_str(), started);
        });
    }
    if (!startedOk) throw EError(L"не смог создать процесс: " + commandPath);
    WaitForEnd(started.Process.Get(), pump, limitSeconds, commandPath);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(started.Process.Get(), &exitCode);
    return exitCode;
}

namespace {

// While a program runs, the run reports its progress unchanged; a stop answered meanwhile takes
// effect once the program has ended (nothing of the medium is left running unseen).
TWaitPump PumpOf(const TInstallContext& ctx)
{
    if (!ctx.Progress) return {};
    return [&ctx] { ctx.Progress->Waiting(); };
}

// Tells the run's side that a program of the medium runs, for as long as it runs.
class TProgramRun {
public:
    TProgramRun(const TInstallContext& ctx, const std::wstring& path) : FUI(ctx.UI), FPath(path)
    {
        if (FUI) FUI->OnProgram(FPath, true);
    }
    TProgramRun(const TProgramRun&) = delete;
    TProgramRun& operator=(const TProgramRun&) = delete;
    ~TProgramRun() { if (FUI) FUI->OnProgram(FPath, false); }

private:
    TRunUI* FUI;
    std::wstring FPath;
};

}  // namespace

namespace {

std::wstring RelativeName(const std::wstring& folder, const std::wstring& path)
{
    return IsInsideFolder(path, folder) ? path.substr(folder.size()) : std::wstring();
}

bool EndsWithAny(const std::wstring& name, std::initializer_list<const wchar_t*> endings)
{
    for (const wchar_t* ending : endings) {
        const size_t length = ::wcslen(ending);
        if (name.size() > length && SameName(name.substr(name.size() - length), ending)) return true;
    }
    return false;
}

// Files that run as code when a program of the folder, or the command processor with the folder as
// its current folder, names them without a path; and what steers how a program of the folder is
// loaded: its manifest and configuration, a ".local" redirection (a file or a folder), and the
// driver package's files, which the driver installer hands to the system.
bool IsCodeFile(const std::wstring& name)
{
    return EndsWithAny(name, {L".exe", L".com", L".bat", L".cmd", L".dll", L".ps1", L".vbs", L".vbe", L".js", L".jse",
                              L".wsf", L".wsh", L".msc", L".cpl", L".scr", L".pif", L".hta", L".manifest", L".config",
                              L".local", L".inf", L".sys", L".cat"});
}

// Opens the file with read sharing only (nobody can write, replace, rename or delete it while the
// handle is open) and checks that it is no link; with `compare`, also that it holds the medium's
// bytes, otherwise that it has the medium's size.
std::wstring HoldFile(const std::wstring& medium, const std::wstring& installed, bool compare,
                      std::vector<UniqueHandle>& held)
{
    // In the install folder through its held folders (framework/AnchoredTree.h); the checks follow.
    UniqueHandle copy(FsCreateFile(installed, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!copy) return installed + L": " + SystemErrorText(::GetLastError());
    if (const std::wstring why = LinkedReason(copy.Get(), installed, true); !why.empty()) return installed + L": " + why;
    if (!medium.empty()) {
        UniqueHandle original(::CreateFileW(medium.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!original) return medium + L": " + SystemErrorText(::GetLastError());
        LARGE_INTEGER a{}, b{};
        bool same = ::GetFileSizeEx(copy.Get(), &a) && ::GetFileSizeEx(original.Get(), &b) && a.QuadPart == b.QuadPart;
        std::vector<char> x(compare ? 1 << 16 : 0), y(compare ? 1 << 16 : 0);
        while (same && compare) {
            DWORD gotX = 0, gotY = 0;
            if (!::ReadFile(copy.Get(), x.data(), DWORD(x.size()), &gotX, nullptr) ||
                !::ReadFile(original.Get(), y.data(), DWORD(y.size()), &gotY, nullptr) || gotX != gotY ||
                ::memcmp(x.data(), y.data(), gotX) != 0) {
                same = false;
                break;
            }
            if (gotX == 0) break;
        }
        if (!same) return installed + L": копия не совпадает с файлом носителя (она не записана этой установкой)";
        if (compare) {
            LARGE_INTEGER start{};
            ::SetFilePointerEx(copy.Get(), start, nullptr, FILE_BEGIN);
        }
    }
    held.push_back(std::move(copy));
    return {};
}

// Holds `folder` (ending with "\\"), the copy of mediumFolder, and everything in it (see
// HoldProgramTree); the folders themselves are held without delete sharing, so that none of them
// can be renamed or replaced meanwhile.
std::wstring HoldTree(const std::wstring& mediumFolder, const std::wstring& folder, TTreeHold rule,
                      std::vector<UniqueHandle>& held)
{
    UniqueHandle self(FsCreateFile(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!self) return folder + L": " + SystemErrorText(::GetLastError());
    if (const std::wstring why = LinkedReason(self.Get(), folder.substr(0, folder.size() - 1), false); !why.empty())
        return folder + L": " + why;
    held.push_back(std::move(self));
    const bool onMedium = !mediumFolder.empty() && FolderExists(mediumFolder.substr(0, mediumFolder.size() - 1));
    std::vector<WIN32_FIND_DATAW> entries;
    if (!FsListFolder(folder, [&entries](const WIN32_FIND_DATAW& entry) { entries.push_back(entry); }))
        return folder + L": " + SystemErrorText(::GetLastError());
    for (const WIN32_FIND_DATAW& found : entries) {
        const std::wstring name = found.cFileName;
        const std::wstring path = folder + name;
        const std::wstring medium = onMedium ? mediumFolder + name : std::wstring();
        const bool folderEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return path + L": " + L"это ссылка (точка повторной обработки)";
        const bool mediumHas = !medium.empty() && (folderEntry ? FolderExists(medium) : FileExists(medium));
        if (folderEntry) {
            if (!mediumHas && (rule == TTreeHold::ExactlyTheMediums || EndsWithAny(name, {L".local"})))
                return path + L": в папке лежит папка, которой нет на носителе";
            if (std::wstring why = HoldTree(mediumHas ? medium + L"\\" : std::wstring(), path + L"\\", rule, held);
                !why.empty())
                return why;
            continue;
        }
        const bool code = IsCodeFile(name);
        if (!mediumHas && (rule == TTreeHold::ExactlyTheMediums || code))
            return path + (code ? L": в папке лежит программа, которой нет на носителе"
                                : L": в папке лежит файл, которого нет на носителе");
        // What the medium lacks and is no code is the script's own (its record, its log of an
        // earlier run): left to it, it may write it again.
        if (!mediumHas) continue;
        if (std::wstring why = HoldFile(mediumHas ? medium : std::wstring(), path,
                                        rule == TTreeHold::MediumsCode && code, held);
            !why.empty())
            return why;
    }
    return {};
}

}  // namespace

std::wstring HoldProgramTree(const std::wstring& mediumFolder, const std::wstring& folder, TTreeHold rule,
                             std::vector<UniqueHandle>& held)
{
    held.clear();
    std::wstring refusal = HoldTree(mediumFolder, folder, rule, held);
    if (!refusal.empty()) held.clear();
    return refusal;
}

std::wstring HoldProgramFolder(const std::wstring& mediumFolder, const std::wstring& installedFolder,
                               const std::wstring& program, const std::wstring& installDir,
                               std::vector<UniqueHandle>& held)
{
    held.clear();
    const std::wstring relative = RelativeName(installDir, installedFolder + program);
    std::wstring why;
    if (relative.empty()) return installedFolder + program + L": вне папки установки";
    if (const std::wstring linked = FindLinkBelow(installDir, {relative}, why); !linked.empty())
        return linked + L": " + why;
    if (!FileExists(mediumFolder + program)) return L"на носителе нет " + mediumFolder + program;
    return HoldProgramTree(mediumFolder, installedFolder, TTreeHold::MediumsCode, held);
}

std::wstring DriverRunFolder()
{
    const std::wstring complex =
        UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine : TRegistrationRoot::User);
    return complex.empty() ? std::wstring() : complex + kDriverRunFolderName + L"\\";
}

namespace {

// Removes the folder tree `folder` (without "\\") through handles: links go as links.
bool RemoveTreeNoLink(const std::wstring& folder, std::wstring& why)
{
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError() == ERROR_FILE_NOT_FOUND ||
                                                      ::GetLastError() == ERROR_PATH_NOT_FOUND;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
        while (find) {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L".." && !RemoveTreeNoLink(folder + L"\\" + name, why)) return false;
            if (!::FindNextFileW(find.Get(), &found)) break;
        }
    }
    return DeleteNoLink(folder, L"", why);
}

// Copies the tree `source` (ending with "\\") into the new folder `destination` (ending with "\\").
std::wstring CopyNewTree(const std::wstring& source, const std::wstring& destination)
{
    if (!::CreateDirectoryW(destination.c_str(), nullptr))
        return destination + L": " + SystemErrorText(::GetLastError());
    WIN32_FIND_DATAW found;
    FindHandle find(::FindFirstFileW((source + L"*").c_str(), &found));
    if (!find) return source + L": " + SystemErrorText(::GetLastError());
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (std::wstring why = CopyNewTree(source + name + L"\\", destination + name + L"\\"); !why.empty())
                return why;
        } else if (!::CopyFileW((source + name).c_str(), (destination + name).c_str(), TRUE)) {
            return destination + name + L": " + SystemErrorText(::GetLastError());
        }
    } while (::FindNextFileW(find.Get(), &found));
    return {};
}

}  // namespace

bool RemoveDriverRunFolder(const std::wstring& complexFolder, std::wstring& why)
{
    if (complexFolder.empty()) return true;
    return RemoveTreeNoLink(complexFolder + kDriverRunFolderName, why);
}

std::wstring PrepareDriverRunFolder(const std::wstring& mediumFolder, const std::wstring& place,
                                    std::vector<UniqueHandle>& held)
{
    held.clear();
    if (place.empty()) return L"неизвестна папка комплекса в Program Files";
    if (!FileExists(mediumFolder + kDriverProgramName)) return L"на носителе нет " + mediumFolder + kDriverProgramName;
    // The folder of the complex's own (where the uninstaller lives), made where it is missing, and
    // never a link; the driver installer's folder in it made new for this run.
    const std::wstring trimmed = place.substr(0, place.size() - 1);
    const std::wstring complex = ParentPart(trimmed);
    if (!::CreateDirectoryW(complex.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return complex + L": " + SystemErrorText(::GetLastError());
    if (IsReparsePoint(complex)) return LinkRefusalText(complex, L"это ссылка (точка повторной обработки)");
    std::wstring why;
    if (!RemoveDriverRunFolder(complex + L"\\", why)) return place + L": прежняя копия не удалена: " + why;
    if (std::wstring failed = CopyNewTree(mediumFolder, place); !failed.empty()) return failed;
    return HoldProgramTree(mediumFolder, place, TTreeHold::ExactlyTheMediums, held);
}

namespace {

void Note(const TInstallContext& ctx, const std::wstring& text)
{
    if (ctx.UI) ctx.UI->OnNote(text);
}

}  // namespace

// From here on what the run did cannot be undone: a program of the medium is started.
static void PassPointOfNoReturn(const TInstallContext& ctx)
{
    if (ctx.PointOfNoReturn && !ctx.PointOfNoReturn())
        throw EError(L"журнал установки не записан: программа не запущена");
}

bool RunDriverStep(const TInstallContext& ctx)
{
    // The folder goes by the run's own tree copy: its progress is reported as the other copies',
    // nothing is shown by the system, and the run's side goes on answering meanwhile.
    const std::wstring source = ctx.SourceDir + kDriverRunFolderName;
    std::wstring why;
    const std::wstring linked = FindLinkBelow(ctx.InstallDir, RunDestinations(ctx.SourceDir, ctx.RuntimeSet), why);
    if (!linked.empty()) {
        // A link that appeared since the run's check: nothing is copied through it, nothing started.
        LogLine(ctx, L"Началась установка драйверов устройства...");
        Note(ctx, L"Программа установки драйвера не запущена: " + LinkRefusalText(linked, why));
        LogLine(ctx, L"Установка драйверов устройства завершена");
        return true;
    }
    if (FolderExists(source)) {
        TCopyHooks hooks;
        std::wstring file;
        if (ctx.Progress) {
            hooks.File = [&file](const std::wstring& name) { file = name; };
            hooks.Chunk = [&ctx, &file](unsigned long long bytes) { return ctx.Progress->Copied(bytes, file); };
        }
        if (!CopyFolderTree(source, ctx.InstallDir + kDriverRunFolderName, hooks)) return false;
    }
    LogLine(ctx, L"Началась установка драйверов устройства...");
    // The copy in the install folder is the complex's; what runs is another copy of the medium's
    // folder, made by this run in the complex's folder under Program Files (which only
    // administrators can change), every file and folder of it held with read sharing only until
    // the program has ended, and started with that folder as its current folder. Where that cannot
    // be made, the driver installer is not started, the run's log says why, and the run goes on,
    // as with a driver installer that cannot be started (the step is optional).
    const std::wstring place = DriverRunFolder();
    std::vector<UniqueHandle> held;
    const std::wstring refusal = PrepareDriverRunFolder(source + L"\\", place, held);
    const std::wstring program = place + kDriverProgramName;
    const std::wstring commandLine = L"\"" + program + L"\"";
    if (!refusal.empty()) {
        Note(ctx, L"Программа установки драйвера не запущена: " + program + L": " + refusal);
    } else if (commandLine.size() < kRunProgramBuffer) {
        // A command line that does not fit is a driver installer that cannot be started too.
        PassPointOfNoReturn(ctx);
        TProgramRun running(ctx, program);
        RunProgram(commandLine, SW_HIDE, true, PumpOf(ctx), place, ctx.ProgramLimitSeconds);
    }
    LogLine(ctx, L"Установка драйверов устройства завершена");
    return true;
}

void RunBackupScript(const TInstallContext& ctx, const std::wstring& subfolder)
{
    // Only the copy this run has just written from the medium, held against change until the
    // script has ended (install/steps/Launch.h); otherwise it is not started and the run ends as with a
    // script that cannot be started, the reason in the run's log.
    ::SetCurrentDirectoryW((subfolder + L"\\").c_str());
    const std::wstring name = NamePart(subfolder);
    std::vector<UniqueHandle> held;
    const std::wstring refusal = HoldProgramFolder(ctx.SourceDir + L"backup\\" + name + L"\\", subfolder + L"\\",
                                                   L"Install.cmd", ctx.InstallDir, held);
    if (!refusal.empty()) {
        Note(ctx, L"Сценарий резервной копии не запущен: " + subfolder + L"\\Install.cmd: " + refusal);
        throw EError(L"не смог создать процесс: " + subfolder + L"\\Install.cmd");
    }
    PassPointOfNoReturn(ctx);
    {
        TProgramRun running(ctx, subfolder + L"\\Install.cmd");
        RunCommandAndWait(subfolder + L"\\Install.cmd", L"", SW_HIDE, PumpOf(ctx), ctx.ProgramLimitSeconds);
    }
    ::SetCurrentDirectoryW(ctx.InstallDir.c_str());
}
