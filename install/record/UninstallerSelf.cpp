// The uninstaller's own file: it cannot be deleted while it runs, so a copy deletes it once it has
// ended.
#include "install/record/Uninstall.h"

#include <windows.h>

#include "framework/LinkGuard.h"
#include "framework/ProgramPath.h"
#include "framework/Random.h"
#include "framework/portable/PathParts.h"
#include "install/copy/FileOps.h"
#include "install/portable/InstallRecord.h"
#include "install/record/Registration.h"
#include "install/steps/Launch.h"

bool DeleteUninstallerAfterExit(const std::wstring& folder, const std::wstring& self)
{
    // The copy lies where only this account (or administrators) can write: the folder of the
    // complex's own for the rights this program has, made where it is missing (never a link).
    const std::wstring place = UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine
                                                                         : TRegistrationRoot::User);
    if (place.empty()) return false;
    if (!::CreateDirectoryW(place.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (IsReparsePoint(place)) return false;
    std::wstring copy;
    for (int attempt = 0; attempt < 3 && copy.empty(); ++attempt) {
        const std::wstring random = RandomHex(16);
        if (random.empty()) return false;
        const std::wstring candidate = place + kUninstallerCopyPrefix + random + L".exe";
        // Fails when a file of that name exists: an existing file is never reused.
        if (::CopyFileW(self.c_str(), candidate.c_str(), TRUE)) copy = candidate;
        else if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (copy.empty()) return false;
    std::wstring target = folder;
    if (target.size() > 3 && target.back() == L'\\') target.pop_back();
    std::wstring commandLine = L"\"" + copy + L"\" /UNINSTALL /CLEANUP \"/DIR=" + target + L"\"";
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(copy.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          place.c_str(), &startup, &info)) {
        ::DeleteFileW(copy.c_str());
        return false;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

void FinishUninstallerDeletion(const std::wstring& folder, unsigned timeoutMs)
{
    const std::wstring uninstaller = folder + kUninstallerName;
    const ULONGLONG until = ::GetTickCount64() + timeoutMs;
    // The record's absence says the uninstallation completed; with a record the uninstaller stays
    // (it is what removes the rest).
    if (!FileExists(folder + kInstallRecordName)) {
        while (!::DeleteFileW(uninstaller.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
               ::GetTickCount64() < until)
            ::Sleep(100);
        // The driver installer's copy the installation ran (install/steps/Launch.h) goes with it.
        std::wstring why;
        RemoveDriverRunFolder(folder, why);
        ::RemoveDirectoryW(folder.c_str());
    }
    const std::wstring self = ProgramPath();
    if (!self.empty()) {
        // The copy, then its folder (removed at the restart when it is empty by then).
        ::MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        const std::wstring own = FolderPart(self);
        if (own.size() > 3) ::MoveFileExW(own.substr(0, own.size() - 1).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}
