// Starting the medium's programs and scripts: the process made on a worker while the window
// answers, and the wait for its end.
#include "install/steps/Launch.h"

#include "framework/DllSearch.h"
#include "framework/Handles.h"
#include "framework/AnchoredTree.h"
#include "framework/WorkerWait.h"
#include "framework/portable/Error.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"

#include <algorithm>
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
