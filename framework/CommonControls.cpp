#include "framework/CommonControls.h"

#include "framework/DllSearch.h"
#include "framework/portable/FileNames.h"

#include <string>

namespace {

using TInit = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
using TSetSubclass = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
using TRemoveSubclass = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR);
using TDefSubclass = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

struct TCommonControls {
    HMODULE Module = nullptr;
    TInit Init = nullptr;
    TSetSubclass SetSubclass = nullptr;
    TRemoveSubclass RemoveSubclass = nullptr;
    TDefSubclass DefSubclass = nullptr;
};

template <typename T>
T Function(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// True when the module's file lies in the Windows folder (the system folder or the side-by-side
// store).
bool InWindowsFolder(HMODULE module)
{
    wchar_t path[MAX_PATH + 1];
    DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH + 1);
    wchar_t windows[MAX_PATH + 1];
    UINT w = ::GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH || w == 0 || w > MAX_PATH) return false;
    std::wstring folder(windows, w);
    if (folder.back() != L'\\') folder += L'\\';
    return n > folder.size() && SameName(std::wstring_view(path, folder.size()), folder);
}

TCommonControls Load()
{
    TCommonControls cc;
    // By name, so that the manifest's side-by-side version 6 is taken; with the search restricted
    // the name alone cannot reach the program's folder. Where the restriction is missing and the
    // name was not redirected, a library found outside the Windows folder is refused and the
    // system folder's is taken by its full path.
    cc.Module = ::LoadLibraryW(L"comctl32.dll");
    if (cc.Module && !InWindowsFolder(cc.Module)) {
        ::FreeLibrary(cc.Module);
        cc.Module = nullptr;
    }
    if (!cc.Module) cc.Module = LoadSystemLibrary(L"comctl32.dll");
    if (!cc.Module) return cc;
    cc.Init = Function<TInit>(cc.Module, "InitCommonControlsEx");
    // The subclass functions are exported by ordinal only by older versions of the library.
    cc.SetSubclass = Function<TSetSubclass>(cc.Module, "SetWindowSubclass");
    if (!cc.SetSubclass) cc.SetSubclass = Function<TSetSubclass>(cc.Module, MAKEINTRESOURCEA(410));
    cc.RemoveSubclass = Function<TRemoveSubclass>(cc.Module, "RemoveWindowSubclass");
    if (!cc.RemoveSubclass) cc.RemoveSubclass = Function<TRemoveSubclass>(cc.Module, MAKEINTRESOURCEA(412));
    cc.DefSubclass = Function<TDefSubclass>(cc.Module, "DefSubclassProc");
    if (!cc.DefSubclass) cc.DefSubclass = Function<TDefSubclass>(cc.Module, MAKEINTRESOURCEA(413));
    return cc;
}

const TCommonControls& Library()
{
    // Loaded once and kept for the life of the process, as an imported library would be.
    static const TCommonControls cc = Load();
    return cc;
}

}  // namespace

bool LoadCommonControls()
{
    return Library().Module != nullptr;
}

BOOL CcInitCommonControlsEx(const INITCOMMONCONTROLSEX* icc)
{
    return Library().Init ? Library().Init(icc) : FALSE;
}

BOOL CcSetWindowSubclass(HWND wnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data)
{
    return Library().SetSubclass ? Library().SetSubclass(wnd, proc, id, data) : FALSE;
}

BOOL CcRemoveWindowSubclass(HWND wnd, SUBCLASSPROC proc, UINT_PTR id)
{
    return Library().RemoveSubclass ? Library().RemoveSubclass(wnd, proc, id) : FALSE;
}

LRESULT CcDefSubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return Library().DefSubclass ? Library().DefSubclass(wnd, msg, wp, lp) : ::DefWindowProcW(wnd, msg, wp, lp);
}
