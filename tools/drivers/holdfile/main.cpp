// holdfile: stands in for a running program of the complex that keeps one of its files open.
//
// Usage:  holdfile.exe [--share-read] FILE [SECONDS] [READY]
//
// Opens the existing FILE for reading and writing without sharing (share mode 0), so that no other
// program can open it while this one runs, and keeps it open until it is ended or SECONDS have
// passed (default 600). Once the file is held it creates the file READY (when given; a path
// outside the folder under test), so that a script knows when to go on. With --share-read the file
// is opened for reading only and others may read it too (share mode FILE_SHARE_READ): it can be
// read and started, but nobody can write, replace, rename or delete it while it is held (a user's
// program keeping a file planted in the install folder against replacement). Exit codes: 0 the time
// passed, 2 the file could not be opened (the reason on standard error), 1 a usage error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

int wmain(int argc, wchar_t** argv)
{
    bool shareRead = false;
    if (argc >= 2 && std::wcscmp(argv[1], L"--share-read") == 0) {
        shareRead = true;
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 4) {
        std::fputws(L"usage: holdfile [--share-read] FILE [SECONDS] [READY]\n", stderr);
        return 1;
    }
    unsigned long seconds = 600;
    if (argc >= 3) {
        wchar_t* end = nullptr;
        seconds = std::wcstoul(argv[2], &end, 10);
        if (!end || *end != 0 || !std::iswdigit(argv[2][0])) {
            std::fputws(L"holdfile: SECONDS must be a whole number\n", stderr);
            return 1;
        }
    }
    HANDLE file = ::CreateFileW(argv[1], shareRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                shareRead ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fwprintf(stderr, L"holdfile: cannot open %ls (error %lu)\n", argv[1], ::GetLastError());
        return 2;
    }
    if (argc >= 4) {
        HANDLE ready = ::CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
    }
    std::fwprintf(stdout, L"holdfile: holding %ls for %lu s\n", argv[1], seconds);
    std::fflush(stdout);
    ::Sleep(seconds > 4000000UL ? 4000000000UL : DWORD(seconds * 1000UL));
    ::CloseHandle(file);
    return 0;
}
