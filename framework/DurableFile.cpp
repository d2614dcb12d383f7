#include "framework/DurableFile.h"

#include "framework/Handles.h"
#include "framework/LinkGuard.h"

#include <cwctype>
#include <vector>

namespace {

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    // The root of a drive keeps its backslash ("C:\").
    if (slash == 2 && path[1] == L':') return path.substr(0, 3);
    return path.substr(0, slash);
}

constexpr const wchar_t* kMarker = L".~HolterSetup-";

std::wstring OwnName(const std::wstring& path, const wchar_t* ending)
{
    return path + kMarker + std::to_wstring(::GetCurrentProcessId()) + ending;
}

std::wstring NameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring DurableTemporaryName(const std::wstring& path) { return OwnName(path, L".new"); }

std::wstring DurableBackupName(const std::wstring& path) { return OwnName(path, L".old"); }

bool IsDurableLeftoverName(const std::wstring& path, const std::wstring& candidate, bool backup)
{
    const std::wstring prefix = NameOf(path) + kMarker;
    const std::wstring name = NameOf(candidate);
    const std::wstring ending = backup ? L".old" : L".new";
    if (name.size() <= prefix.size() + ending.size()) return false;
    if (::CompareStringOrdinal(name.c_str(), int(prefix.size()), prefix.c_str(), int(prefix.size()), TRUE) != CSTR_EQUAL)
        return false;
    if (name.compare(name.size() - ending.size(), ending.size(), ending) != 0) return false;
    for (size_t i = prefix.size(); i < name.size() - ending.size(); ++i)
        if (!std::iswdigit(name[i])) return false;
    return true;
}

HANDLE CreateDurableTemporary(const std::wstring& temporary)
{
    ::DeleteFileW(temporary.c_str());
    std::wstring why;
    return CreateFileNoLink(temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, why);
}

namespace {

// This program's temporaries and backups of `path` in its folder: full paths with their last
// write times.
struct TLeftover {
    std::wstring Path;
    FILETIME Written{};
    bool Backup = false;
};

std::vector<TLeftover> LeftoversOf(const std::wstring& path)
{
    std::vector<TLeftover> found;
    const std::wstring folder = path.substr(0, path.size() - NameOf(path).size());
    WIN32_FIND_DATAW data;
    const std::wstring pattern = path + kMarker + L"*";
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring full = folder + data.cFileName;
        const bool backup = IsDurableLeftoverName(path, full, true);
        if (backup || IsDurableLeftoverName(path, full, false)) found.push_back({full, data.ftLastWriteTime, backup});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return found;
}

}  // namespace

DWORD ReplaceWithTemporaryFile(const std::wstring& temporary, const std::wstring& path)
{
    const std::wstring backup = DurableBackupName(path);
    ::DeleteFileW(backup.c_str());
    if (!::ReplaceFileW(path.c_str(), temporary.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr)) {
        const DWORD code = ::GetLastError();
        RestoreInterruptedReplace(path);
        return code;
    }
    MakeNameDurable(path);
    ::DeleteFileW(backup.c_str());
    return ERROR_SUCCESS;
}

void RestoreInterruptedReplace(const std::wstring& path)
{
    std::vector<TLeftover> leftovers = LeftoversOf(path);
    if (leftovers.empty()) return;
    const std::wstring own = DurableTemporaryName(path);
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The newest backup is the file as it was before the interrupted replace.
        const TLeftover* newest = nullptr;
        for (const TLeftover& one : leftovers)
            if (one.Backup && (!newest || ::CompareFileTime(&one.Written, &newest->Written) > 0)) newest = &one;
        if (newest && ::MoveFileExW(newest->Path.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) MakeNameDurable(path);
    }
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // Removed by name: a link of that name goes, never what it points to.
    for (const TLeftover& one : leftovers)
        if (one.Backup || !SamePlace(one.Path, own)) ::DeleteFileW(one.Path.c_str());
}

void RemoveDurableLeftovers(const std::wstring& path)
{
    for (const TLeftover& one : LeftoversOf(path)) ::DeleteFileW(one.Path.c_str());
}

bool FlushFileToDisk(const std::wstring& path)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    if (::FlushFileBuffers(file.Get())) return true;
    // The reason survives the handle's closing.
    const DWORD code = ::GetLastError();
    file.Reset();
    ::SetLastError(code);
    return false;
}

bool FlushFolderEntries(const std::wstring& folder)
{
    // A folder opens only with the backup-semantics flag; flushing it needs write access.
    UniqueHandle handle(::CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle && ::FlushFileBuffers(handle.Get());
}

DWORD CommitTemporaryFile(const std::wstring& temporary, const std::wstring& path)
{
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ::GetLastError();
    MakeNameDurable(path);
    return ERROR_SUCCESS;
}

void MakeNameDurable(const std::wstring& path)
{
    // The rename is in the file system's cache until its entry reaches the disk. Both flushes
    // are best effort: the data itself is already on the disk.
    FlushFolderEntries(FolderOf(path));
    FlushFileToDisk(path);
}

DWORD WriteFileWhole(const std::wstring& path, const void* data, size_t size)
{
    const std::wstring temporary = DurableTemporaryName(path);
    DWORD code = ERROR_SUCCESS;
    {
        UniqueHandle file(CreateDurableTemporary(temporary));
        if (!file) return ::GetLastError();
        const char* bytes = static_cast<const char*>(data);
        while (size > 0 && code == ERROR_SUCCESS) {
            const DWORD want = size > 0x10000000 ? DWORD(0x10000000) : DWORD(size);
            DWORD written = 0;
            if (!::WriteFile(file.Get(), bytes, want, &written, nullptr)) code = ::GetLastError();
            else if (written != want) code = ERROR_DISK_FULL;
            bytes += written;
            size -= written;
        }
        if (code == ERROR_SUCCESS && !::FlushFileBuffers(file.Get())) code = ::GetLastError();
    }
    if (code == ERROR_SUCCESS) code = CommitTemporaryFile(temporary, path);
    if (code != ERROR_SUCCESS) ::DeleteFileW(temporary.c_str());
    return code;
}
