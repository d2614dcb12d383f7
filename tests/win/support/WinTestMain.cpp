// Entry point of the Windows test programs: GoogleTest with wide-character arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Each test program works on a desktop of its own, named after the program: the programs run side
// by side under one display, and a window of one must not take the activation (and with it the
// keyboard focus) from a window of another while a test presses keys or reads the focus. The
// desktop has the size of the shared one. Under Wine only: on Windows the programs run on the
// user's desktop, one at a time.
void UseOwnDesktop()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version")) return;
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    const std::wstring size = std::to_wstring(::GetSystemMetrics(SM_CXSCREEN)) + L"x" +
                              std::to_wstring(::GetSystemMetrics(SM_CYSCREEN));
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", name.c_str(), REG_SZ, size.c_str(),
                      DWORD((size.size() + 1) * sizeof(wchar_t)));
    HDESK desktop = ::CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop) ::SetThreadDesktop(desktop);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    UseOwnDesktop();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
