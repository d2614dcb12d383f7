// A stand-in planted under the name of a system DLL: when any process loads it, it appends its own
// full path (one UTF-8 line) to the file named by the environment variable MARKER_DLL_LOG. It
// exports nothing the real DLL has; a program that imports the real one fails to start instead.
#include <windows.h>

namespace {

void RecordLoad(HINSTANCE self)
{
    wchar_t logName[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"MARKER_DLL_LOG", logName, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    wchar_t path[MAX_PATH + 1];
    DWORD len = ::GetModuleFileNameW(self, path, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return;
    path[len++] = L'\n';
    char text[4 * (MAX_PATH + 1)];
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(len), text, sizeof(text), nullptr, nullptr);
    if (bytes <= 0) return;
    HANDLE file = ::CreateFileW(logName, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, text, static_cast<DWORD>(bytes), &written, nullptr);
    ::CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) RecordLoad(self);
    return TRUE;
}
