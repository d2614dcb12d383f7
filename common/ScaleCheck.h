#pragma once
// The display-scale check and the restart of Windows, shared procedures of the complex: the
// complex's screens are laid out for 120 logical pixels per inch ("large fonts").
#include <windows.h>

#include <functional>

// Restart after the font-size change: programs that do not answer are closed, the others are
// asked first so that they may save their work.
inline constexpr UINT kRestartFlags = EWX_REBOOT | EWX_FORCEIFHUNG;

// The logical resolution at which the complex asks for large fonts: below 100 pixels per inch.
bool IsSmallFontsAt(int logPixels);

// True when the screen's horizontal logical resolution is below 100 pixels per inch.
bool IsSmallFonts();

// Enables the shutdown privilege and asks Windows to log off, shut down or restart as the
// ExitWindowsEx flags say; true when the system accepted the request.
bool ShutdownWindows(UINT flags);

// Asks Windows for 120 logical pixels per inch: through "SetupChangeFontSize" of "syssetup.dll"
// where the system has it; otherwise by writing LogPixels = 120 (and Win8DpiScaling = 1, which
// Windows 8.1 and later need to use it) under HKEY_CURRENT_USER "Control Panel\\Desktop", which
// takes effect at the next logon. A missing facility changes nothing and raises nothing.
// True when the request was handed to one of the two.
bool ChangeFontSizeTo120();
