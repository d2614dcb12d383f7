/*
 * Implements the display-scale check and the Windows restart, each with a replaceable hook.
 * IsSmallFonts asks the probe set by SetSmallFontsProbe, or else the screen's LOGPIXELSX.
 * ShutdownWindows enables the shutdown privilege before calling the hook or ExitWindowsEx.
 * ChangeFontSizeTo120 tries the syssetup.dll export first and falls back to writing the user's
 * registry values.
 */
#include "common/ScaleCheck.h"
#include "common/TestSeams.h"

#include "framework/DllSearch.h"
#include "framework/Handles.h"

namespace {

// At 96 pixels per inch IsSmallFontsAt gives true; at the requested 120 it gives false.
constexpr int kLargeFontsThreshold = 100;
constexpr DWORD kLargeFontsPixels = 120;

// A function-local static is built on first use, so the hook exists whenever it is first set or
// read.
TExitWindowsHook& ExitWindowsHook()
{
    static TExitWindowsHook hook;
    return hook;
}

using TSetupChangeFontSize = DWORD(WINAPI*)(HWND owner, LPCWSTR pixelsPerInch);

// Fails only when the key cannot be opened or LogPixels cannot be written; the result of writing
// Win8DpiScaling is ignored.
bool WriteUserLogPixels()
{
    RegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_SET_VALUE, key.Put()) != ERROR_SUCCESS)
        return false;
    const DWORD pixels = kLargeFontsPixels, scaling = 1;
    if (::RegSetValueExW(key.Get(), L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pixels),
                         sizeof(pixels)) != ERROR_SUCCESS)
        return false;
    ::RegSetValueExW(key.Get(), L"Win8DpiScaling", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&scaling),
                     sizeof(scaling));
    return true;
}

} // namespace

bool IsSmallFontsAt(int logPixels) { return logPixels < kLargeFontsThreshold; }

std::function<bool()>& SmallFontsProbe()
{
    static std::function<bool()> probe;
    return probe;
}

void SetSmallFontsProbe(std::function<bool()> probe) { SmallFontsProbe() = std::move(probe); }

bool IsSmallFonts()
{
    if (SmallFontsProbe()) return SmallFontsProbe()();
    WindowDC screen(nullptr);
    return IsSmallFontsAt(::GetDeviceCaps(screen.Get(), LOGPIXELSX));
}

void SetExitWindowsHook(TExitWindowsHook hook) { ExitWindowsHook() = std::move(hook); }

bool ShutdownWindows(UINT flags)
{
    HANDLE token = nullptr;
    // The shutdown is still requested when opening the token or enabling the privilege fails,
    // since neither result stops the call below.
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        UniqueHandle owner(token);
        TOKEN_PRIVILEGES privileges{};
        if (::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            TOKEN_PRIVILEGES previous{};
            DWORD previousSize = sizeof(previous);
            ::AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(previous), &previous, &previousSize);
        }
    }
    const TExitWindowsHook& hook = ExitWindowsHook();
    // The hook receives the flags and a reason of 0, the same arguments ExitWindowsEx gets.
    return (hook ? hook(flags, 0) : ::ExitWindowsEx(flags, 0)) != FALSE;
}

bool ChangeFontSizeTo120()
{
    UniqueModule library(LoadSystemLibrary(L"syssetup.dll"));
    if (library) {
        auto change = reinterpret_cast<TSetupChangeFontSize>(::GetProcAddress(library.Get(), "SetupChangeFontSize"));
        if (change) {
            // The library stays loaded when the call reports failure, as the system's own
            // callers do.
            if (change(nullptr, L"120") == 0) library.Release();
            // True is returned whatever the export reports, so the registry fallback runs only
            // when the library or the export is missing.
            return true;
        }
    }
    return WriteUserLogPixels();
}
