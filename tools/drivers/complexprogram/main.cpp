// complexprogram: stands in for a running program of the complex with a window that keeps one of
// its files open, and that closes when asked through its window, as the complex's programs do.
//
// Usage:  complexprogram.exe FILE [READY]
//
// Opens the existing FILE for reading and writing without sharing (share mode 0) and shows a
// window titled "Программа комплекса (заглушка)". The file stays held until the window is closed
// (WM_CLOSE: the close box, or a program asking it to close); then the file is released and the
// program ends with exit code 0. Once the file is held it creates the file READY (when given), so
// that a script knows when to go on. Exit codes: 0 closed through its window, 2 the file could
// not be opened, 1 a usage error.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

HANDLE g_file = INVALID_HANDLE_VALUE;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    switch (message) {
    case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (g_file != INVALID_HANDLE_VALUE) ::CloseHandle(g_file);
        g_file = INVALID_HANDLE_VALUE;
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputws(L"usage: complexprogram FILE [READY]\n", stderr);
        return 1;
    }
    g_file = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (g_file == INVALID_HANDLE_VALUE) {
        std::fwprintf(stderr, L"complexprogram: cannot open %ls (error %lu)\n", argv[1], ::GetLastError());
        return 2;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"ComplexProgramStandIn";
    ::RegisterClassW(&windowClass);
    HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"Программа комплекса (заглушка)",
                                    WS_OVERLAPPEDWINDOW, 40, 40, 360, 160, nullptr, nullptr, windowClass.hInstance,
                                    nullptr);
    if (!window) return 2;
    ::ShowWindow(window, SW_SHOWNORMAL);
    if (argc >= 3) {
        HANDLE ready = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
    }
    std::fwprintf(stdout, L"complexprogram: holding %ls until the window is closed\n", argv[1]);
    std::fflush(stdout);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    std::fwprintf(stdout, L"complexprogram: closed through its window, file released\n");
    std::fflush(stdout);
    return 0;
}
