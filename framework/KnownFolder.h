#pragma once
// The shell's known folders of the current user or the machine.
#include <windows.h>
#include <shlobj.h>

#include <string>

// The known folder's path ending with "\\" (shell32, which the program imports: no library is
// loaded by name); empty when the shell does not know it.
std::wstring KnownFolderPath(REFKNOWNFOLDERID id);
