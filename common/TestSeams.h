#pragma once
// What the tests put in place of the system for the shared units: the program's folder, the event
// log and the request to restart Windows.
#include <windows.h>

#include <functional>
#include <string>

// Points ProgramFolder elsewhere; an empty text goes back to the real folder.
void SetProgramFolder(const std::wstring& folder);

// While set, the diagnostic log's event-log entries go to this function instead of the event log.
using TEventWriter = std::function<void(const std::wstring&)>;
void SetEventWriter(TEventWriter writer);

// While set, IsSmallFonts asks it instead of the screen.
void SetSmallFontsProbe(std::function<bool()> probe);

// While set, ShutdownWindows calls it in place of ExitWindowsEx (flags, reason).
using TExitWindowsHook = std::function<BOOL(UINT flags, DWORD reason)>;
void SetExitWindowsHook(TExitWindowsHook hook);
