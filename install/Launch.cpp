#include "install/Launch.h"

#include "framework/Handles.h"
#include "framework/portable/Error.h"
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
           const wchar_t* currentFolder, StartedProcess& started)
{
    std::vector<wchar_t> buffer(bufferSize, L'\0');
    commandLine.copy(buffer.data(), bufferSize - 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showMode;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, kCreationFlags, nullptr,
                          currentFolder, &startup, &info))
        return false;
    started.Process.Reset(info.hProcess);
    started.Thread.Reset(info.hThread);
    return true;
}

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
    if (!Start(commandLine, kRunCommandBuffer, showMode, folder.empty() ? nullptr : folder.c_str(), started))
        throw EError(L"не смог создать процесс: " + commandPath);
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
