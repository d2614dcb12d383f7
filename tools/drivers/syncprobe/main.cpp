// syncprobe: shows what the system makes of the flushes a durable write relies on.
//
// Usage:  syncprobe.exe FOLDER
//
// In FOLDER (an existing folder): writes "flushed.new" and flushes it (FlushFileBuffers), renames
// it to "flushed.dat" (MoveFileExW, replace existing, write through), opens the folder itself
// (backup semantics, read and write access, then read access only) and flushes that handle, and
// last writes "unflushed.dat" without any flush. Prints one line per step: the step's name and
// "ok" or "error N" (the system's error code). Exit codes: 0 every step ran (whatever it
// answered), 1 a usage error, 2 a file could not be written.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Report(const char* step, BOOL ok)
{
    if (ok) std::printf("%s ok\n", step);
    else std::printf("%s error %lu\n", step, static_cast<unsigned long>(::GetLastError()));
    std::fflush(stdout);
}

bool WriteText(const std::wstring& path, const char* text, bool flush)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, text, DWORD(std::strlen(text)), &written, nullptr);
    if (ok && flush) Report("file-flush", ::FlushFileBuffers(file));
    ::CloseHandle(file);
    return ok;
}

void FlushFolder(const std::wstring& folder, DWORD access, const char* openStep, const char* flushStep)
{
    HANDLE handle = ::CreateFileW(folder.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    Report(openStep, handle != INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE) return;
    Report(flushStep, ::FlushFileBuffers(handle));
    ::CloseHandle(handle);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputws(L"usage: syncprobe FOLDER\n", stderr);
        return 1;
    }
    const std::wstring folder = argv[1];
    const std::wstring flushed = folder + L"\\flushed.dat";
    const std::wstring temporary = folder + L"\\flushed.new";
    if (!WriteText(temporary, "flushed record\r\n", true)) return 2;
    Report("rename", ::MoveFileExW(temporary.c_str(), flushed.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    FlushFolder(folder, GENERIC_READ | GENERIC_WRITE, "folder-open-rw", "folder-flush-rw");
    FlushFolder(folder, GENERIC_READ, "folder-open-r", "folder-flush-r");
    if (!WriteText(folder + L"\\unflushed.dat", "unflushed record\r\n", false)) return 2;
    std::printf("done\n");
    return 0;
}
