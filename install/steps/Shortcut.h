#pragma once
// Unit Shortcut: writes a shell link (.lnk) to a program into one of the current user's shell
// folders or into a named folder.
#include <cstdint>
#include <string>
#include <vector>

#include "install/portable/LinkName.h"

// Writes a link to the target. location: 0 desktop, 1 Quick Launch, 2 Send To, 3 Start Menu
// (with those, a non-empty subfolder is an existing folder inside the location), 4 the folder
// named by subfolder; any other code writes nothing. An empty working folder gives the target's
// folder; an empty link name gives the target's file name; the name's extension becomes ".lnk".
// An existing link of that name is replaced. linkPath receives the link's full path, also when
// the link could not be saved; it is left untouched when no folder was found.
// The calling thread has initialised COM. Raises EOleError only when the shell link object or
// its interfaces cannot be obtained; every other failure is silent.
void CreateShortcut(const std::wstring& target, std::uint8_t location, const std::wstring& subfolder,
                    const std::wstring& workingFolder, const std::wstring& arguments,
                    const std::wstring& description, const std::wstring& linkName, std::wstring& linkPath);

// The folder of a location code (0 to 3: the current user's shell folder, read from the
// registry's "Shell Folders"/"MapGroups" values under HKEY_CURRENT_USER and, where the value is
// missing, from the shell's known folders; 4: the subfolder argument); empty when there is none.
std::wstring ShortcutFolder(std::uint8_t location, const std::wstring& subfolder);

// Every folder whose links show on the desktop, each ending with "\": the user's desktop as links
// are put there (ShortcutFolder), the user's and the common desktop's known folders, and the
// common desktop that the machine's "Shell Folders" value names.
std::vector<std::wstring> DesktopFolders();
