#include "framework/DurableFile.h"

#include "framework/Handles.h"

namespace {

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    // The root of a drive keeps its backslash ("C:\").
    if (slash == 2 && path[1] == L':') return path.substr(0, 3);
    return path.substr(0, slash);
}

}  // namespace

std::wstring DurableTemporaryName(const std::wstring& path) { return path + L".new"; }

std::wstring DurableBackupName(const std::wstring& path) { return path + L".old"; }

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
    const std::wstring backup = DurableBackupName(path);
    if (::GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        ::DeleteFileW(backup.c_str());
        return;
    }
    if (::MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) MakeNameDurable(path);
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
        UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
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
