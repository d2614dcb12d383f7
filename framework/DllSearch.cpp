#include "framework/DllSearch.h"

namespace {

// The flags and functions are taken at run time: Windows Vista and 7 without the update that
// brought them lack SetDefaultDllDirectories, and the headers of the oldest system declared
// here do not have them.
constexpr DWORD kSearchSystem32 = 0x00000800;            // LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD kSafeSearchMode = 0x00000001;            // BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE
constexpr DWORD kSearchModePermanent = 0x00008000;       // BASE_SEARCH_PATH_PERMANENT

using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
using TSetDllDirectoryW = BOOL(WINAPI*)(LPCWSTR);
using TSetSearchPathMode = BOOL(WINAPI*)(DWORD);

bool gRestricted = false;

template <typename T>
T Kernel32Function(const char* name)
{
    // kernel32 is in every process before its first instruction runs: no load, no search.
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(kernel, name))) : nullptr;
}

}  // namespace

void RestrictDllSearch()
{
    if (auto setDefault = Kernel32Function<TSetDefaultDllDirectories>("SetDefaultDllDirectories"))
        gRestricted = setDefault(kSearchSystem32) != FALSE;
    // Also where the restriction took: the current folder is out of the search of whatever
    // asks for the standard search order explicitly.
    if (auto setDllDirectory = Kernel32Function<TSetDllDirectoryW>("SetDllDirectoryW")) setDllDirectory(L"");
    // SearchPathW (used by the system to find programs and files by bare name) looks at the
    // current folder after the system folders.
    if (auto setMode = Kernel32Function<TSetSearchPathMode>("SetSearchPathMode"))
        setMode(kSafeSearchMode | kSearchModePermanent);
}

bool DllSearchRestricted()
{
    return gRestricted;
}

std::wstring SystemFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
    std::wstring folder;
    if (n > 0 && n <= MAX_PATH) {
        folder.assign(buffer, n);
    } else if (n > MAX_PATH) {
        folder.resize(n);
        n = ::GetSystemDirectoryW(folder.data(), n);
        folder.resize(n);
    }
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

HMODULE LoadSystemLibrary(const wchar_t* fileName)
{
    const std::wstring folder = SystemFolder();
    if (folder.empty()) return nullptr;
    const std::wstring path = folder + fileName;
    // By its full path the DLL itself cannot come from elsewhere; the flag makes the DLLs it
    // imports come from the system folder too (the altered search order starts in the DLL's own
    // folder, the system folder, where the flag is unknown).
    return ::LoadLibraryExW(path.c_str(), nullptr, gRestricted ? kSearchSystem32 : LOAD_WITH_ALTERED_SEARCH_PATH);
}
