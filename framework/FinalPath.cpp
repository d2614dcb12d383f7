/*
 * Turns an open handle into a plain final path and compares two paths by name as the file system
 * does, ignoring a trailing backslash.
 */
#include "framework/FinalPath.h"

#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"

std::wstring FinalPathOf(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = ::GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (got == 0) return {};
        if (got < path.size()) {
            path.resize(got);
            break;
        }
        // A result not below the buffer's size means the path did not fit, so the loop retries
        // with a bigger buffer.
        path.resize(size_t(got) + 1);
    }
    // The system's "\\?\UNC\server\..." form becomes "\\server\...", and "\\?\C:\..." becomes
    // "C:\...".
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) path = L"\\\\" + path.substr(8);
    else if (path.compare(0, 4, L"\\\\?\\") == 0) path = path.substr(4);
    return WithoutTrailingBackslash(path);
}

bool SamePlace(const std::wstring& a, const std::wstring& b)
{
    const std::wstring x = WithoutTrailingBackslash(a), y = WithoutTrailingBackslash(b);
    // An empty path, as a failed FinalPathOf gives, never matches, not even another empty one.
    return !x.empty() && SameName(x, y);
}
