// Stand-in for the USB driver installer of the interface block on the sample distribution medium.
// It installs nothing: it appends one line to "FTDIDriverInstall.ran" beside its own executable
// (that is, in the folder it was copied to), naming its current folder and its command line, and
// exits with code 0. The end-to-end tests read that file to see that the installer launched it.
// Where "FTDIDriverInstall.hold" lies beside it, holding a number of milliseconds, it works that
// long first (a driver installation that takes its time), and writes "FTDIDriverInstall.ended"
// when it is done.
#include <windows.h>

#include <cstdlib>

#include <string>

namespace {

std::wstring OwnFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"";
        if (n < path.size()) { path.resize(n); break; }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring CurrentFolder()
{
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return L"";
    std::wstring dir(n, L'\0');
    n = GetCurrentDirectoryW(n, dir.data());
    dir.resize(n);
    return dir;
}

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

} // namespace

int wmain()
{
    std::wstring line = L"cwd=" + CurrentFolder() + L" cmdline=" + GetCommandLineW() + L"\r\n";
    std::string bytes = ToUtf8(line);
    std::wstring log = OwnFolder() + L"FTDIDriverInstall.ran";
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    HANDLE hold = CreateFileW((OwnFolder() + L"FTDIDriverInstall.hold").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hold != INVALID_HANDLE_VALUE) {
        char text[16] = {};
        DWORD got = 0;
        ReadFile(hold, text, sizeof text - 1, &got, nullptr);
        CloseHandle(hold);
        Sleep(static_cast<DWORD>(strtoul(text, nullptr, 10)));
        HANDLE ended = CreateFileW((OwnFolder() + L"FTDIDriverInstall.ended").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ended != INVALID_HANDLE_VALUE) CloseHandle(ended);
    }
    return 0;
}
