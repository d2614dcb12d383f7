// A stand-in for the programs the installer starts (driver installer, tests' scripts). It records
// how it was started into a text file and ends with a chosen exit code, after an optional pause.
//   launchprobe [--out FILE] [--sleep MILLISECONDS] [--exit CODE]
// Without --out it writes "probe.txt" next to itself. Lines (UTF-8):
//   commandline=<its command line>
//   folder=<its current folder>
//   show=<wShowWindow> flags=<dwFlags of its start-up description>
//   priority=<its priority class> console=<its console window, 0 when it has none>
#include <windows.h>

#include <cwchar>
#include <string>

static std::string Utf8(const std::wstring& text)
{
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

int wmain(int argc, wchar_t** argv)
{
    std::wstring out;
    DWORD sleep = 0;
    int exitCode = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::wcscmp(argv[i], L"--out") == 0) out = argv[i + 1];
        else if (std::wcscmp(argv[i], L"--sleep") == 0) sleep = DWORD(std::wcstoul(argv[i + 1], nullptr, 10));
        else if (std::wcscmp(argv[i], L"--exit") == 0) exitCode = int(std::wcstol(argv[i + 1], nullptr, 10));
    }
    if (out.empty()) {
        wchar_t self[MAX_PATH * 4];
        DWORD length = ::GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
        out.assign(self, length);
        out = out.substr(0, out.find_last_of(L'\\') + 1) + L"probe.txt";
    }
    if (sleep) ::Sleep(sleep);

    wchar_t folder[MAX_PATH * 4];
    DWORD folderLength = ::GetCurrentDirectoryW(DWORD(std::size(folder)), folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    std::string text = "commandline=" + Utf8(::GetCommandLineW()) + "\r\nfolder=" +
                       Utf8(std::wstring(folder, folderLength)) + "\r\nshow=" +
                       std::to_string(startup.wShowWindow) + " flags=" + std::to_string(startup.dwFlags) + "\r\n" +
                       "priority=" + std::to_string(::GetPriorityClass(::GetCurrentProcess())) + " console=" +
                       std::to_string(reinterpret_cast<unsigned long long>(::GetConsoleWindow())) + "\r\n";
    HANDLE file = ::CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    return exitCode;
}
