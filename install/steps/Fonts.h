#pragma once
// Installs the fonts of the distribution that Windows lacks: copies each missing file into the
// Windows fonts folder, registers it in the system's font list and tells the running programs.
#include <string>

#include "install/run/InstallContext.h"

// The font files of the medium's "fonts\\" folder, in the order they are installed. The names
// are also the registry data, so their case is kept.
inline constexpr const wchar_t* kFontFiles[] = {
    L"ARIAL.TTF", L"ARIALN.TTF", L"COUR.TTF", L"MICROSS.TTF", L"TAHOMA.TTF", L"TIMES.TTF", L"verdana.TTF",
};

// The system's font list under HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* kFontsRegistryKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// Installs the seven fonts from SourceDir + "fonts\\" into GetWindowsDir() + "fonts\\" (or into
// the given target folder). An error of one font (source missing, target not writable, registry
// key not writable) is raised and skips the rest; the installation run swallows it. The fonts
// installed are announced together once, after the last one (also when an error ends the step).
void InstallFonts(const TInstallContext& ctx);
void InstallFonts(const TInstallContext& ctx, const std::wstring& targetDir);

// Installs one font file: nothing when targetDir + fileName exists (or, where fonts of one user
// exist, the user's fonts folder has it); otherwise copies it from sourceDir, writes the registry
// value "<name> (TrueType)" = fileName, announces the font with WM_FONTCHANGE and adds the log
// line "Шрифт <name> уcтановлен". Where the target folder or the machine's font list cannot be
// written and fonts of one user exist, the font goes into UserFontsDir() with the value under
// HKEY_CURRENT_USER holding its full path. Both folders end with "\\".
void InstallFont(const TInstallContext& ctx, const std::wstring& fileName, const std::wstring& sourceDir,
                 const std::wstring& targetDir);

// True where Windows installs fonts for one user (Windows 10 version 1809, build 17763, and later).
bool PerUserFontsSupported();
// The current user's fonts folder, "%LOCALAPPDATA%\\Microsoft\\Windows\\Fonts\\"; empty when unknown.
std::wstring UserFontsDir();

// The Windows folder with a trailing backslash; empty when the system call fails.
std::wstring GetWindowsDir();

// The description name of a font file as the system lists it (the full font name of the file's
// own name table); empty when the file cannot be read or holds no name.
std::wstring GetFontNameFromFile(const std::wstring& path);

// The bytes of the fonts that InstallFonts would copy into targetDir.
unsigned long long FontBytesToInstall(const TInstallContext& ctx, const std::wstring& targetDir);
