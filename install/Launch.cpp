#include "install/Launch.h"

#include "framework/DllSearch.h"
#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "framework/portable/FileNames.h"
#include "install/FileOps.h"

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
    if (!Start(commandLine, kRunProgramBuffer, showMode, nullptr, started)) return -1;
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
        startedOk = Start(line, line.size() + 1, showMode, folder.empty() ? nullptr : folder.c_str(), started,
                          processor.c_str());
    } else {
        startedOk = Start(commandLine, kRunCommandBuffer, showMode, folder.empty() ? nullptr : folder.c_str(), started);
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
    TInstallUI* FUI;
    std::wstring FPath;
};

}  // namespace

bool RunDriverStep(const TInstallContext& ctx)
{
    // The folder goes by the run's own tree copy: its progress is reported as the other copies',
    // nothing is shown by the system, and the run's side goes on answering meanwhile.
    const std::wstring source = ctx.SourceDir + L"FTDIDriverInstall";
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
    // A command line that does not fit is a driver installer that cannot be started: the step is
    // optional, so the run goes on.
    if (commandLine.size() < kRunProgramBuffer) {
        TProgramRun running(ctx, program);
        RunProgram(commandLine, SW_HIDE, true, PumpOf(ctx));
    }
    ctx.Log->Add(L"Установка драйверов устройства завершена");
    return true;
}

void RunBackupScript(const TInstallContext& ctx, const std::wstring& subfolder)
{
    ::SetCurrentDirectoryW((subfolder + L"\\").c_str());
    {
        TProgramRun running(ctx, subfolder + L"\\Install.cmd");
        RunCommandAndWait(subfolder + L"\\Install.cmd", L"", SW_HIDE, PumpOf(ctx));
    }
    ::SetCurrentDirectoryW(ctx.InstallDir.c_str());
}
