// What a started program of the medium runs from: its installed copy held against change, and the
// driver installer's own folder under Program Files.
#include "install/steps/Launch.h"

#include "framework/Handles.h"
#include "framework/AnchoredTree.h"
#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"
#include "install/copy/FileOps.h"
#include "install/record/InstallRecord.h"
#include "install/record/Registration.h"

#include <cstring>
#include <vector>

namespace {

std::wstring RelativeName(const std::wstring& folder, const std::wstring& path)
{
    return IsInsideFolder(path, folder) ? path.substr(folder.size()) : std::wstring();
}

bool EndsWithAny(const std::wstring& name, std::initializer_list<const wchar_t*> endings)
{
    for (const wchar_t* ending : endings) {
        const size_t length = ::wcslen(ending);
        if (name.size() > length && SameName(name.substr(name.size() - length), ending)) return true;
    }
    return false;
}

// Files that run as code when a program of the folder, or the command processor with the folder as
// its current folder, names them without a path; and what steers how a program of the folder is
// loaded: its manifest and configuration, a ".local" redirection (a file or a folder), and the
// driver package's files, which the driver installer hands to the system.
bool IsCodeFile(const std::wstring& name)
{
    return EndsWithAny(name, {L".exe", L".com", L".bat", L".cmd", L".dll", L".ps1", L".vbs", L".vbe", L".js", L".jse",
                              L".wsf", L".wsh", L".msc", L".cpl", L".scr", L".pif", L".hta", L".manifest", L".config",
                              L".local", L".inf", L".sys", L".cat"});
}

// Opens the file with read sharing only (nobody can write, replace, rename or delete it while the
// handle is open) and checks that it is no link; with `compare`, also that it holds the medium's
// bytes, otherwise that it has the medium's size.
std::wstring HoldFile(const std::wstring& medium, const std::wstring& installed, bool compare,
                      std::vector<UniqueHandle>& held)
{
    // In the install folder through its held folders (framework/AnchoredTree.h); the checks follow.
    UniqueHandle copy(FsCreateFile(installed, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!copy) return installed + L": " + SystemErrorText(::GetLastError());
    if (const std::wstring why = LinkedReason(copy.Get(), installed, true); !why.empty()) return installed + L": " + why;
    if (!medium.empty()) {
        UniqueHandle original(::CreateFileW(medium.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!original) return medium + L": " + SystemErrorText(::GetLastError());
        LARGE_INTEGER a{}, b{};
        bool same = ::GetFileSizeEx(copy.Get(), &a) && ::GetFileSizeEx(original.Get(), &b) && a.QuadPart == b.QuadPart;
        std::vector<char> x(compare ? 1 << 16 : 0), y(compare ? 1 << 16 : 0);
        while (same && compare) {
            DWORD gotX = 0, gotY = 0;
            if (!::ReadFile(copy.Get(), x.data(), DWORD(x.size()), &gotX, nullptr) ||
                !::ReadFile(original.Get(), y.data(), DWORD(y.size()), &gotY, nullptr) || gotX != gotY ||
                ::memcmp(x.data(), y.data(), gotX) != 0) {
                same = false;
                break;
            }
            if (gotX == 0) break;
        }
        if (!same) return installed + L": копия не совпадает с файлом носителя (она не записана этой установкой)";
        if (compare) {
            LARGE_INTEGER start{};
            ::SetFilePointerEx(copy.Get(), start, nullptr, FILE_BEGIN);
        }
    }
    held.push_back(std::move(copy));
    return {};
}

// Holds `folder` (ending with "\\"), the copy of mediumFolder, and everything in it (see
// HoldProgramTree); the folders themselves are held without delete sharing, so that none of them
// can be renamed or replaced meanwhile.
std::wstring HoldTree(const std::wstring& mediumFolder, const std::wstring& folder, TTreeHold rule,
                      std::vector<UniqueHandle>& held)
{
    UniqueHandle self(FsCreateFile(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!self) return folder + L": " + SystemErrorText(::GetLastError());
    if (const std::wstring why = LinkedReason(self.Get(), folder.substr(0, folder.size() - 1), false); !why.empty())
        return folder + L": " + why;
    held.push_back(std::move(self));
    const bool onMedium = !mediumFolder.empty() && FolderExists(mediumFolder.substr(0, mediumFolder.size() - 1));
    std::vector<WIN32_FIND_DATAW> entries;
    if (!FsListFolder(folder, [&entries](const WIN32_FIND_DATAW& entry) { entries.push_back(entry); }))
        return folder + L": " + SystemErrorText(::GetLastError());
    for (const WIN32_FIND_DATAW& found : entries) {
        const std::wstring name = found.cFileName;
        const std::wstring path = folder + name;
        const std::wstring medium = onMedium ? mediumFolder + name : std::wstring();
        const bool folderEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return path + L": " + L"это ссылка (точка повторной обработки)";
        const bool mediumHas = !medium.empty() && (folderEntry ? FolderExists(medium) : FileExists(medium));
        if (folderEntry) {
            if (!mediumHas && (rule == TTreeHold::ExactlyTheMediums || EndsWithAny(name, {L".local"})))
                return path + L": в папке лежит папка, которой нет на носителе";
            if (std::wstring why = HoldTree(mediumHas ? medium + L"\\" : std::wstring(), path + L"\\", rule, held);
                !why.empty())
                return why;
            continue;
        }
        const bool code = IsCodeFile(name);
        if (!mediumHas && (rule == TTreeHold::ExactlyTheMediums || code))
            return path + (code ? L": в папке лежит программа, которой нет на носителе"
                                : L": в папке лежит файл, которого нет на носителе");
        // What the medium lacks and is no code is the script's own (its record, its log of an
        // earlier run): left to it, it may write it again.
        if (!mediumHas) continue;
        if (std::wstring why = HoldFile(mediumHas ? medium : std::wstring(), path,
                                        rule == TTreeHold::MediumsCode && code, held);
            !why.empty())
            return why;
    }
    return {};
}

}  // namespace

std::wstring HoldProgramTree(const std::wstring& mediumFolder, const std::wstring& folder, TTreeHold rule,
                             std::vector<UniqueHandle>& held)
{
    held.clear();
    std::wstring refusal = HoldTree(mediumFolder, folder, rule, held);
    if (!refusal.empty()) held.clear();
    return refusal;
}

std::wstring HoldProgramFolder(const std::wstring& mediumFolder, const std::wstring& installedFolder,
                               const std::wstring& program, const std::wstring& installDir,
                               std::vector<UniqueHandle>& held)
{
    held.clear();
    const std::wstring relative = RelativeName(installDir, installedFolder + program);
    std::wstring why;
    if (relative.empty()) return installedFolder + program + L": вне папки установки";
    if (const std::wstring linked = FindLinkBelow(installDir, {relative}, why); !linked.empty())
        return linked + L": " + why;
    if (!FileExists(mediumFolder + program)) return L"на носителе нет " + mediumFolder + program;
    return HoldProgramTree(mediumFolder, installedFolder, TTreeHold::MediumsCode, held);
}

std::wstring DriverRunFolder()
{
    const std::wstring complex =
        UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine : TRegistrationRoot::User);
    return complex.empty() ? std::wstring() : complex + kDriverRunFolderName + L"\\";
}

namespace {

// Removes the folder tree `folder` (without "\\") through handles: links go as links.
bool RemoveTreeNoLink(const std::wstring& folder, std::wstring& why)
{
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError() == ERROR_FILE_NOT_FOUND ||
                                                      ::GetLastError() == ERROR_PATH_NOT_FOUND;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
        while (find) {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L".." && !RemoveTreeNoLink(folder + L"\\" + name, why)) return false;
            if (!::FindNextFileW(find.Get(), &found)) break;
        }
    }
    return DeleteNoLink(folder, L"", why);
}

// Copies the tree `source` (ending with "\\") into the new folder `destination` (ending with "\\").
std::wstring CopyNewTree(const std::wstring& source, const std::wstring& destination)
{
    if (!::CreateDirectoryW(destination.c_str(), nullptr))
        return destination + L": " + SystemErrorText(::GetLastError());
    WIN32_FIND_DATAW found;
    FindHandle find(::FindFirstFileW((source + L"*").c_str(), &found));
    if (!find) return source + L": " + SystemErrorText(::GetLastError());
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (std::wstring why = CopyNewTree(source + name + L"\\", destination + name + L"\\"); !why.empty())
                return why;
        } else if (!::CopyFileW((source + name).c_str(), (destination + name).c_str(), TRUE)) {
            return destination + name + L": " + SystemErrorText(::GetLastError());
        }
    } while (::FindNextFileW(find.Get(), &found));
    return {};
}

}  // namespace

bool RemoveDriverRunFolder(const std::wstring& complexFolder, std::wstring& why)
{
    if (complexFolder.empty()) return true;
    return RemoveTreeNoLink(complexFolder + kDriverRunFolderName, why);
}

std::wstring PrepareDriverRunFolder(const std::wstring& mediumFolder, const std::wstring& place,
                                    std::vector<UniqueHandle>& held)
{
    held.clear();
    if (place.empty()) return L"неизвестна папка комплекса в Program Files";
    if (!FileExists(mediumFolder + kDriverProgramName)) return L"на носителе нет " + mediumFolder + kDriverProgramName;
    // The folder of the complex's own (where the uninstaller lives), made where it is missing, and
    // never a link; the driver installer's folder in it made new for this run.
    const std::wstring trimmed = place.substr(0, place.size() - 1);
    const std::wstring complex = ParentPart(trimmed);
    if (!::CreateDirectoryW(complex.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return complex + L": " + SystemErrorText(::GetLastError());
    if (IsReparsePoint(complex)) return LinkRefusalText(complex, L"это ссылка (точка повторной обработки)");
    std::wstring why;
    if (!RemoveDriverRunFolder(complex + L"\\", why)) return place + L": прежняя копия не удалена: " + why;
    if (std::wstring failed = CopyNewTree(mediumFolder, place); !failed.empty()) return failed;
    return HoldProgramTree(mediumFolder, place, TTreeHold::ExactlyTheMediums, held);
}
