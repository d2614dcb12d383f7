#pragma once
// The common controls library, loaded at run time instead of imported. An imported DLL is loaded
// before the program's first instruction, with the program's folder searched first for whatever
// it loads in turn; loaded here, after RestrictDllSearch, it and everything it loads come from the
// system. The manifest makes the name "comctl32.dll" the version 6 library of the system's
// side-by-side store.
#include <windows.h>
#include <commctrl.h>

// Loads the library once (later calls return the same answer); false when it cannot be loaded.
bool LoadCommonControls();

BOOL CcInitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);
BOOL CcSetWindowSubclass(HWND wnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL CcRemoveWindowSubclass(HWND wnd, SUBCLASSPROC proc, UINT_PTR id);
LRESULT CcDefSubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
