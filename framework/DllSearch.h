#pragma once
// Where the installer's DLLs may come from: the system folder only. The installer runs as
// administrator from folders others can write (a copied medium, a download folder, a share),
// so a DLL left there under a system DLL's name must never be loaded.
#include <windows.h>

#include <string>

// Restricts the search of every later DLL load of the process to the system folder
// (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_SYSTEM32). Where the system lacks that
// function, removes the current folder from the search (SetDllDirectoryW(L"")) and makes
// SearchPathW look at the current folder last; LoadSystemLibrary then names the full path.
// Called first thing in wWinMain, before anything can load a DLL.
void RestrictDllSearch();

// True when the system took the restriction to the system folder (false before
// RestrictDllSearch, or on a system without SetDefaultDllDirectories).
bool DllSearchRestricted();

// The system folder ("C:\Windows\system32\", for a 32-bit program on a 64-bit system the
// folder the system redirects it to), with its trailing backslash.
std::wstring SystemFolder();

// Loads the DLL of the system folder of this file name (no path), by its full path; the DLLs
// it needs come from the system folder too. nullptr when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* fileName);
