/*
 * Writes shell links and finds the folders they go in. ShortcutFolder turns a location code into a
 * folder, taking the current user's registry value first and the shell's known folder where that
 * is empty. CreateShortcut gets a shell link object, sets its target, arguments and description,
 * and saves it into that folder under the name LinkFileName and LinkFilePath build. DesktopFolders
 * gathers every folder whose links show on the desktop. COM must already be initialised on the
 * calling thread.
 */
#include "install/steps/Shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <algorithm>
#include <vector>

#include "framework/KnownFolder.h"
#include "framework/Handles.h"
#include "framework/Registry.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"

namespace {

const wchar_t kShellFoldersKey[] = L"Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kMapGroupsKey[] = L"Software\\MicroSoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups";

// The registry value is expanded, so "%USERPROFILE%\Desktop" becomes a full path; only an empty or
// missing value falls back to the known folder.
std::wstring ShellFolder(const wchar_t* key, const wchar_t* value, REFKNOWNFOLDERID id)
{
    std::wstring folder = RegistryString(HKEY_CURRENT_USER, key, value, {.Expand = true});
    if (!folder.empty()) return folder;
    // The known folder, without its last backslash as the registry's values have none.
    folder = KnownFolderPath(id);
    if (!folder.empty()) folder.pop_back();
    return folder;
}

// The system's message text, trimmed of control characters, becomes the exception's text; where
// the system has none, the code is shown as eight hex digits, e.g. 0x1 gives "OLE error 00000001".
[[noreturn]] void RaiseOleError(HRESULT hr)
{
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? TrimControl(std::wstring(buffer, length)) : std::wstring();
    ::LocalFree(buffer);
    if (text.empty()) {
        wchar_t code[16];
        swprintf(code, 16, L"%08X", unsigned(hr));
        text = FormatText(L"OLE error %s", {code});
    }
    throw EOleError(text);
}

} // namespace

// Quick Launch is read from the MapGroups key, the others from Shell Folders; code 4 returns the
// subfolder as given, unchecked.
std::wstring ShortcutFolder(std::uint8_t location, const std::wstring& subfolder)
{
    switch (location) {
    case llDesktop: return ShellFolder(kShellFoldersKey, L"Desktop", FOLDERID_Desktop);
    case llQuickLaunch: return ShellFolder(kMapGroupsKey, L"Quick Launch", FOLDERID_QuickLaunch);
    case llSendTo: return ShellFolder(kShellFoldersKey, L"SendTo", FOLDERID_SendTo);
    case llStartMenu: return ShellFolder(kShellFoldersKey, L"Start Menu", FOLDERID_StartMenu);
    case llNamedFolder: return subfolder;
    default: return {};
    }
}

std::vector<std::wstring> DesktopFolders()
{
    std::wstring user = ShortcutFolder(llDesktop, {});
    if (!user.empty() && user.back() != L'\\') user += L'\\';
    std::wstring common = RegistryString(HKEY_LOCAL_MACHINE, kShellFoldersKey, L"Common Desktop", {.MaxLength = MAX_PATH + 1});
    if (!common.empty() && common.back() != L'\\') common += L'\\';
    std::vector<std::wstring> folders = {user, KnownFolderPath(FOLDERID_Desktop), KnownFolderPath(FOLDERID_PublicDesktop),
                                         common};
    // Only empty entries are dropped; the same folder can appear twice, e.g. the user's registry
    // value and its known folder.
    folders.erase(std::remove(folders.begin(), folders.end(), std::wstring()), folders.end());
    return folders;
}

void CreateShortcut(const std::wstring& target, std::uint8_t location, const std::wstring& subfolder,
                    const std::wstring& workingFolder, const std::wstring& arguments,
                    const std::wstring& description, const std::wstring& linkName, std::wstring& linkPath)
{
    ComPtr<IUnknown> object;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
    // Every failure up to here raises before any file is written.
    if (FAILED(hr)) RaiseOleError(hr);
    ComPtr<IShellLinkW> link;
    hr = object->QueryInterface(IID_IShellLinkW, link.PutVoid());
    if (FAILED(hr)) RaiseOleError(hr);
    ComPtr<IPersistFile> file;
    hr = object->QueryInterface(IID_IPersistFile, file.PutVoid());
    if (FAILED(hr)) RaiseOleError(hr);

    // The results of the link's own calls are not examined: a link that cannot be written
    // leaves no file and no message.
    link->SetPath(target.c_str());
    link->SetArguments(arguments.c_str());
    link->SetDescription(description.c_str());

    std::wstring fileName = LinkFileName(target, linkName);
    std::wstring folder = ShortcutFolder(location, subfolder);
    // Returning here leaves linkPath as the caller passed it.
    if (folder.empty()) return;

    std::wstring path = LinkFilePath(folder, location, subfolder, fileName);
    std::wstring startIn = workingFolder.empty() ? FolderOfPath(target) : workingFolder;
    link->SetWorkingDirectory(startIn.c_str());
    // The save's result is not looked at, so linkPath names the path even when nothing was saved.
    file->Save(path.c_str(), FALSE);
    linkPath = path;
}
