#include "install/Launch.h"

#include "framework/DllSearch.h"
#include "framework/Handles.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "framework/portable/Error.h"
#include "framework/portable/FileNames.h"
#include "install/FileOps.h"
#include "install/InstallRecord.h"
#include "install/portable/InstallRecord.h"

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
           const wchar_t* currentFolder, StartedProcess& started, const wchar_t* application = nullptr)
{
    std::vector<wchar_t> buffer(bufferSize, L'\0');
    commandLine.copy(buffer.data(), bufferSize - 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showMode;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(application, buffer.data(), nullptr, nullptr, FALSE, kCreationFlags, nullptr,
                          currentFolder, &startup, &info))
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
    UniqueHandle finished(pump ? ::CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr);
    if (!finished) return start();
    bool started = false;
    std::exception_ptr error;
    std::thread worker;
    try {
        worker = std::thread([&, event = finished.Get()] {
            try {
                started = start();
            } catch (...) {
                error = std::current_exception();
            }
            ::SetEvent(event);
        });
    } catch (const std::system_error&) {
        return start();
    }
    struct TJoin {
        std::thread& Worker;
        ~TJoin()
        {
            if (Worker.joinable()) Worker.join();
        }
    } join{worker};
    while (::WaitForSingleObject(finished.Get(), kWaitSliceMs) == WAIT_TIMEOUT) pump();
    worker.join();
    if (error) std::rethrow_exception(error);
    return started;
}

// A path ending in ".cmd" or ".bat" (any letter case): a script of the command processor.
bool IsCommandScript(const std::wstring& path) { return EndsWithName(path, L".cmd") || EndsWithName(path, L".bat"); }

void RefuseLongLine(const std::wstring& commandLine, size_t bufferSize, const std::wstring& named)
{
    if (commandLine.size() >= bufferSize)
        throw EError(L"Слишком длинная командная строка (более " + std::to_wstring(bufferSize - 1) +
                     L" символов) для запуска: " + named);
}

// Waits for the process; with a pump, the pump is called every kWaitSliceMs meanwhile.
void WaitForEnd(HANDLE process, const TWaitPump& pump)
{
    if (!pump) {
        ::WaitForSingleObject(process, INFINITE);
        return;
    }
    for (;;) {
        const DWORD woke = ::WaitForSingleObject(process, kWaitSliceMs);
        if (woke != WAIT_TIMEOUT) return;
        pump();
    }
}

}  // namespace

int RunProgram(const std::wstring& commandLine, unsigned short showMode, bool wait, const TWaitPump& pump)
{
    RefuseLongLine(commandLine, kRunProgramBuffer, commandLine);
    StartedProcess started;
    if (!StartPumped(wait ? pump : TWaitPump{},
                     [&] { return Start(commandLine, kRunProgramBuffer, showMode, nullptr, started); }))
        return -1;
    if (!wait) return 0;
    WaitForEnd(started.Process.Get(), pump);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(started.Process.Get(), &exitCode);
    return static_cast<int>(exitCode);
}

unsigned long RunCommandAndWait(const std::wstring& commandPath, const std::wstring& parameters,
                                unsigned short showMode, const TWaitPump& pump)
{
    // The path is quoted so that folders with blanks work; the blank before the parameters stays
    // even when they are empty.
    const std::wstring commandLine = L"\"" + commandPath + L"\" " + parameters;
    RefuseLongLine(commandLine, kRunCommandBuffer, commandPath);
    size_t slash = commandPath.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : commandPath.substr(0, slash);
    StartedProcess started;
    bool startedOk = false;
    if (IsCommandScript(commandPath)) {
        // As when the system starts a script itself: a missing script, or one whose path or
        // folder is too long for a program's name or current folder (MAX_PATH), is a process
        // that cannot be created (the processor would start and only then find nothing to run).
        const DWORD attributes = ::GetFileAttributesW(commandPath.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            commandPath.size() >= MAX_PATH || folder.size() + 1 >= MAX_PATH)
            throw EError(L"не смог создать процесс: " + commandPath);
        // A script runs in the command processor. Left to the system, the processor is looked
        // for by name, where the current folder (the script's own) may come first; here it is
        // the system folder's, named in full, given the line the system itself would give it.
        const std::wstring processor = SystemFolder() + L"cmd.exe";
        const std::wstring line = L"\"" + processor + L"\" /c \"" + commandLine + L"\"";
        startedOk = StartPumped(pump, [&] {
            return Start(line, line.size() + 1, showMode, folder.empty() ? nullptr : folder.c_str(), started,
                         processor.c_str());
        });
    } else {
        startedOk = StartPumped(pump, [&] {
            return Start(commandLine, kRunCommandBuffer, showMode, folder.empty() ? nullptr : folder.c_str(), started);
        });
    }
    if (!startedOk) throw EError(L"не смог создать процесс: " + commandPath);
    WaitForEnd(started.Process.Get(), pump);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(started.Process.Get(), &exitCode);
    return exitCode;
}

namespace {

// While a program runs, the run reports its progress unchanged; a stop answered meanwhile takes
// effect once the program has ended (nothing of the medium is left running unseen).
TWaitPump PumpOf(const TInstallContext& ctx)
{
    if (!ctx.Waiting) return {};
    return [&ctx] { ctx.Waiting(); };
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

// Files that run as code when a program of the folder, or the command processor with the folder as
// its current folder, names them without a path.
bool IsCodeFile(const std::wstring& name)
{
    static const wchar_t* const kEndings[] = {L".exe", L".com", L".bat", L".cmd", L".dll", L".ps1", L".vbs", L".vbe",
                                              L".js",  L".jse", L".wsf", L".wsh", L".msc", L".cpl", L".scr", L".pif",
                                              L".hta"};
    for (const wchar_t* ending : kEndings) {
        const size_t length = ::wcslen(ending);
        if (name.size() > length && SameName(name.substr(name.size() - length), ending)) return true;
    }
    return false;
}

// Opens the installed copy with read sharing only (nobody can write, replace, rename or delete it
// while the handle is open), and checks that it is no link and holds the medium's bytes.
std::wstring HoldFile(const std::wstring& medium, const std::wstring& installed, std::vector<UniqueHandle>& held)
{
    UniqueHandle copy(::CreateFileW(installed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!copy) return installed + L": " + SystemErrorText(::GetLastError());
    if (const std::wstring why = LinkedReason(copy.Get(), installed, true); !why.empty()) return installed + L": " + why;
    UniqueHandle original(::CreateFileW(medium.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!original) return medium + L": " + SystemErrorText(::GetLastError());
    LARGE_INTEGER a{}, b{};
    bool same = ::GetFileSizeEx(copy.Get(), &a) && ::GetFileSizeEx(original.Get(), &b) && a.QuadPart == b.QuadPart;
    std::vector<char> x(1 << 16), y(1 << 16);
    while (same) {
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
    held.push_back(std::move(copy));
    return {};
}

}  // namespace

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
    std::wstring refusal = HoldFile(mediumFolder + program, installedFolder + program, held);
    // Every other program or library beside it is the medium's too, and held alike: the program,
    // or the command processor in that folder, may start or load it by its name alone.
    WIN32_FIND_DATAW found;
    FindHandle find(::FindFirstFileW((installedFolder + L"*").c_str(), &found));
    while (refusal.empty() && find) {
        const std::wstring name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsCodeFile(name) && !SameName(name, program)) {
            if (!FileExists(mediumFolder + name))
                refusal = installedFolder + name + L": в папке лежит программа, которой нет на носителе";
            else
                refusal = HoldFile(mediumFolder + name, installedFolder + name, held);
        }
        if (!::FindNextFileW(find.Get(), &found)) break;
    }
    if (!refusal.empty()) held.clear();
    return refusal;
}

namespace {

void Note(const TInstallContext& ctx, const std::wstring& text)
{
    if (ctx.UI) ctx.UI->OnNote(text);
}

}  // namespace

bool RunDriverStep(const TInstallContext& ctx)
{
    // The folder goes by the run's own tree copy: its progress is reported as the other copies',
    // nothing is shown by the system, and the run's side goes on answering meanwhile.
    const std::wstring source = ctx.SourceDir + L"FTDIDriverInstall";
    std::wstring why;
    const std::wstring linked = FindLinkBelow(ctx.InstallDir, RunDestinations(ctx.SourceDir, ctx.RuntimeSet), why);
    if (!linked.empty()) {
        // A link that appeared since the run's check: nothing is copied through it, nothing started.
        ctx.Log->Add(L"Началась установка драйверов устройства...");
        Note(ctx, L"Программа установки драйвера не запущена: " + LinkRefusalText(linked, why));
        ctx.Log->Add(L"Установка драйверов устройства завершена");
        return true;
    }
    if (FolderExists(source)) {
        TCopyHooks hooks;
        std::wstring file;
        if (ctx.CopyProgress) {
            hooks.File = [&file](const std::wstring& name) { file = name; };
            hooks.Chunk = [&ctx, &file](unsigned long long bytes) { return ctx.CopyProgress(bytes, file); };
        }
        if (!CopyFolderTree(source, ctx.InstallDir + L"FTDIDriverInstall", hooks)) return false;
    }
    ctx.Log->Add(L"Началась установка драйверов устройства...");
    const std::wstring program = ctx.InstallDir + L"FTDIDriverInstall\\FTDIDriverInstall.exe";
    const std::wstring commandLine = L"\"" + program + L"\"";
    // Only the copy this run has just written, the medium's byte for byte and held against change
    // until the program has ended; otherwise (the copy could not be written: a file someone holds
    // there, or put there) the driver installer is not started, the run's log says why, and the run
    // goes on, as with a driver installer that cannot be started (the step is optional).
    std::vector<UniqueHandle> held;
    const std::wstring refusal = HoldProgramFolder(source + L"\\", ctx.InstallDir + L"FTDIDriverInstall\\",
                                                   L"FTDIDriverInstall.exe", ctx.InstallDir, held);
    if (!refusal.empty()) {
        Note(ctx, L"Программа установки драйвера не запущена: " + program + L": " + refusal);
    } else if (commandLine.size() < kRunProgramBuffer) {
        // A command line that does not fit is a driver installer that cannot be started too.
        TProgramRun running(ctx, program);
        RunProgram(commandLine, SW_HIDE, true, PumpOf(ctx));
    }
    ctx.Log->Add(L"Установка драйверов устройства завершена");
    return true;
}

void RunBackupScript(const TInstallContext& ctx, const std::wstring& subfolder)
{
    // Only the copy this run has just written from the medium, held against change until the
    // script has ended (install/Launch.h); otherwise it is not started and the run ends as with a
    // script that cannot be started, the reason in the run's log.
    ::SetCurrentDirectoryW((subfolder + L"\\").c_str());
    const std::wstring name = subfolder.substr(subfolder.find_last_of(L'\\') + 1);
    std::vector<UniqueHandle> held;
    const std::wstring refusal = HoldProgramFolder(ctx.SourceDir + L"backup\\" + name + L"\\", subfolder + L"\\",
                                                   L"Install.cmd", ctx.InstallDir, held);
    if (!refusal.empty()) {
        Note(ctx, L"Сценарий резервной копии не запущен: " + subfolder + L"\\Install.cmd: " + refusal);
        throw EError(L"не смог создать процесс: " + subfolder + L"\\Install.cmd");
    }
    {
        TProgramRun running(ctx, subfolder + L"\\Install.cmd");
        RunCommandAndWait(subfolder + L"\\Install.cmd", L"", SW_HIDE, PumpOf(ctx));
    }
    ::SetCurrentDirectoryW(ctx.InstallDir.c_str());
}
