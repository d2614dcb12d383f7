/*
 * Finds what a removal works on, using the registration module's folders and entry. FindRecord
 * looks beside the uninstaller under the machine root, then the user root, and only then in the
 * install folder itself. UninstallFolderFor decides which install folder an uninstaller serves,
 * falling back to the registered one. ProductLinkFileName and ProductLinkRefusal decide together
 * whether a recorded desktop link may go: the refusal checks place, then name, then target, and
 * starts COM only once the cheap checks pass.
 */
#include "install/record/RemovalTargets.h"

#include <windows.h>
#include <shlobj.h>

#include "framework/Handles.h"
#include "framework/KnownFolder.h"
#include "framework/LinkGuard.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"
#include "install/copy/FileOps.h"
#include "install/record/InstallRecord.h"
#include "install/record/Registration.h"
#include "install/steps/Shortcut.h"

bool FindRecord(const std::wstring& installDir, TInstallRecord& record, std::wstring& folder, std::wstring& error)
{
    // Machine before user, so the machine record wins when both name installDir; a record naming
    // another folder is skipped, not reported.
    for (TRegistrationRoot root : {TRegistrationRoot::Machine, TRegistrationRoot::User}) {
        const std::wstring place = UninstallerFolder(root);
        if (place.empty() || !FileExists(place + kInstallRecordName)) continue;
        TInstallRecord found;
        std::wstring why;
        const bool read = ReadInstallRecord(place, found, why);
        if (read && SameName(found.InstallDir, installDir)) {
            record = found;
            folder = place;
            error.clear();
            return true;
        }
        // A damaged record beside the uninstaller of this registered installation.
        if (!read && !why.empty() && SameName(RegisteredInstallDir(), installDir)) {
            folder = place;
            error = why;
            return false;
        }
    }
    folder = installDir;
    if (!ReadInstallRecord(installDir, record, error)) return false;
    // An empty InstallDir is accepted as an earlier version's record; one naming another folder is
    // cleared so the caller gets no foreign list.
    if (!record.InstallDir.empty() && !SameName(record.InstallDir, installDir)) {
        error = L"список установленных файлов " + installDir + kInstallRecordName + L" относится к другой папке " +
                record.InstallDir;
        record = {};
        return false;
    }
    return true;
}

std::wstring ProductLinkFileName()
{
    const wchar_t* text = nullptr;
    // A buffer length of zero yields a read-only pointer into the resource, not null-terminated,
    // hence the explicit length.
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), 1, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text ? std::wstring(text, size_t(length)) + L".lnk" : std::wstring();
}

std::wstring ProductLinkRefusal(const std::wstring& linkPath, const std::wstring& installDir,
                                const std::wstring& linkFileName)
{
    // In the current user's or the common desktop (as the shell names them, and as the registry's
    // "Shell Folders" values the run's link folder comes from name them).
    const std::vector<std::wstring> desktops = DesktopFolders();
    if (DirectlyInOneOf(linkPath, desktops).empty()) return L"ярлык лежит не на рабочем столе";
    if (linkFileName.empty() || !SameName(NamePart(linkPath), linkFileName))
        return L"это не ярлык, созданный программой установки (другое имя)";
    // Pointing into the install folder, as the shell reads the link.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring target;
    {
        ComPtr<IShellLinkW> link;
        ComPtr<IPersistFile> file;
        wchar_t path[MAX_PATH + 1] = {};
        if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) &&
            SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
    }
    if (SUCCEEDED(init)) ::CoUninitialize();
    if (target.empty() || !IsInsideFolder(target, installDir))
        return L"ярлык указывает не в папку установки" + (target.empty() ? std::wstring() : L" (" + target + L")");
    return {};
}

std::wstring UninstallFolderFor(bool dirGiven, const std::wstring& dir, const std::wstring& self)
{
    if (dirGiven) return dir;
    const std::wstring folder = FolderPart(self);
    // A path with no folder part leaves only the registry to ask.
    if (folder.empty()) return RegisteredInstallDir();
    // A record beside the uninstaller names its install folder (however the folder was reached).
    TInstallRecord record;
    std::wstring error;
    if (ReadInstallRecord(folder, record, error) && !record.InstallDir.empty()) return record.InstallDir;
    for (TRegistrationRoot root : {TRegistrationRoot::Machine, TRegistrationRoot::User})
        if (SameName(folder, UninstallerFolder(root))) return RegisteredInstallDir();
    // An uninstaller of an earlier version in the install folder itself.
    if (FileExists(folder + kInstallRecordName) || SameName(self.substr(folder.size()), kUninstallerName)) return folder;
    return RegisteredInstallDir();
}

