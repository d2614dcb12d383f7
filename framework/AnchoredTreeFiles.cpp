// The anchored tree's operations on names below its root: open, make, attributes, delete, rename,
// list, flush.
#include "framework/AnchoredTreeNative.h"

#include "framework/SysError.h"

#include <cstring>
#include <vector>

using namespace anchored;

namespace {

// The native options of an open with the system's flags; a deletion at the close needs the right
// to delete (added to `access`).
ULONG NativeOptions(DWORD flags, DWORD& access)
{
    ULONG options = kOpenForBackup;
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS)) options |= kNonDirectoryFile;
    if (flags & FILE_FLAG_SEQUENTIAL_SCAN) options |= kSequentialOnly;
    if (flags & FILE_FLAG_WRITE_THROUGH) options |= kWriteThrough;
    if (flags & FILE_FLAG_DELETE_ON_CLOSE) {
        options |= kDeleteOnClose;
        access |= DELETE;
    }
    return options;
}

// The opened file emptied and, made anew (CREATE_ALWAYS), given the attributes asked for, as the
// system's create does; closed on a failure.
HANDLE Emptied(HANDLE handle, DWORD disposition, ULONG attributes)
{
    FILE_END_OF_FILE_INFO end{};
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) ||
        (disposition == CREATE_ALWAYS && !::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic))) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(handle);
        ::SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// OPEN_ALWAYS and CREATE_ALWAYS. Never truncated through a link: the existing file is opened and
// checked first, and only then emptied; where it is absent it is made new (a file made meanwhile
// is opened as an existing one).
template <typename OpenExisting, typename CreateNew>
HANDLE OpenOrCreate(DWORD disposition, ULONG attributes, OpenExisting openExisting, CreateNew createNew)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        HANDLE handle = openExisting();
        if (handle != INVALID_HANDLE_VALUE) {
            if (disposition == OPEN_ALWAYS) {
                ::SetLastError(ERROR_ALREADY_EXISTS);
                return handle;
            }
            handle = Emptied(handle, disposition, attributes);
            if (handle != INVALID_HANDLE_VALUE) ::SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
        handle = createNew();
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// A new file is made by a create that fails where any name is (a link too): nothing to check.
HANDLE TAnchoredTree::CreateNewFile(const std::wstring& relative, DWORD access, DWORD share, ULONG options,
                                    ULONG attributes)
{
    HANDLE parent = HeldFolder(ParentOf(relative), false, nullptr);
    if (!parent) return INVALID_HANDLE_VALUE;
    HANDLE handle = nullptr;
    const TNtStatus status = OpenRelative(parent, LeafOf(relative), access | FILE_READ_ATTRIBUTES, share, kFileCreate,
                                          options, attributes, handle);
    if (!IsSuccess(status)) {
        Fail(status);
        if (status == kNameCollision) ::SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    ::SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE TAnchoredTree::OpenFile(const std::wstring& relative, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    const ULONG options = NativeOptions(flags, access);
    const ULONG attributes = (flags & 0xFFFF) ? (flags & 0xFFFF) : FILE_ATTRIBUTE_NORMAL;
    // Data written through a name with other hard links would change the other names' file too;
    // a deletion only takes this name away.
    const bool writing = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    if (relative.empty() || !PlainComponent(LeafOf(relative))) {
        if (!relative.empty()) SetRefusal(relative, L"недопустимое имя");
        ::SetLastError(relative.empty() ? ERROR_ACCESS_DENIED : ERROR_CANT_ACCESS_FILE);
        return INVALID_HANDLE_VALUE;
    }
    const bool leafMayBeLink = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    // A held folder opened for its deletion: the tree lets go of it first (its own handle has no
    // delete sharing).
    if ((access & DELETE) && (flags & FILE_FLAG_BACKUP_SEMANTICS)) LetGo(Lower(relative));
    if (disposition == CREATE_ALWAYS) access |= FILE_WRITE_ATTRIBUTES;
    auto createNew = [&] { return CreateNewFile(relative, access, share, options, attributes); };
    auto openExisting = [&]() -> HANDLE {
        HANDLE handle = OpenChecked(relative, access, share, kFileOpen, options, false, writing, leafMayBeLink);
        return handle ? handle : INVALID_HANDLE_VALUE;
    };
    switch (disposition) {
    case CREATE_NEW: return createNew();
    case OPEN_EXISTING: return openExisting();
    case TRUNCATE_EXISTING: {
        HANDLE handle = openExisting();
        return handle == INVALID_HANDLE_VALUE ? handle : Emptied(handle, disposition, attributes);
    }
    case OPEN_ALWAYS:
    case CREATE_ALWAYS: return OpenOrCreate(disposition, attributes, openExisting, createNew);
    default: ::SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
}

bool TAnchoredTree::CreateFolder(const std::wstring& relative, PSECURITY_DESCRIPTOR descriptor)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const PSECURITY_DESCRIPTOR saved = FNewFolders;
    FNewFolders = descriptor;
    const bool made = CreateFolder(relative);
    const DWORD code = ::GetLastError();
    FNewFolders = saved;
    ::SetLastError(code);
    return made;
}

bool TAnchoredTree::CreateFolder(const std::wstring& relative)
{
    if (relative.empty()) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    bool created = false;
    if (!HeldFolder(relative, true, &created)) return false;
    if (!created) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    return true;
}

DWORD TAnchoredTree::Attributes(const std::wstring& relative)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return AttributesEx(relative, data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool TAnchoredTree::AttributesEx(const std::wstring& relative, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    HANDLE handle = nullptr;
    if (relative.empty()) {
        handle = HeldFolder(L"", false, nullptr);
        if (!handle) return false;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info)) return false;
        data = {info.dwFileAttributes, info.ftCreationTime, info.ftLastAccessTime, info.ftLastWriteTime,
                info.nFileSizeHigh, info.nFileSizeLow};
        return true;
    }
    // A held folder answers through its handle.
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        if (FHeld.count(Lower(relative))) handle = HeldFolder(relative, false, nullptr);
    }
    UniqueHandle owner;
    if (!handle) {
        if (FSticky && Refusal().Refused()) {
            ::SetLastError(ERROR_CANT_ACCESS_FILE);
            return false;
        }
        handle = OpenChecked(relative, FILE_READ_ATTRIBUTES, kShareAll, kFileOpen, kOpenForBackup, false, false);
        if (!handle) {
            // Only "not found" counts as absent.
            const DWORD code = ::GetLastError();
            if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_CANT_ACCESS_FILE)
                SetRefusal(relative, L"не открывается: " + SystemErrorText(code));
            ::SetLastError(code);
            return false;
        }
        owner.Reset(handle);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return false;
    data = {info.dwFileAttributes, info.ftCreationTime, info.ftLastAccessTime, info.ftLastWriteTime, info.nFileSizeHigh,
            info.nFileSizeLow};
    return true;
}

bool TAnchoredTree::SetAttributes(const std::wstring& relative, DWORD attributes)
{
    HANDLE handle = OpenChecked(relative, FILE_WRITE_ATTRIBUTES, kShareAll, kFileOpen, kOpenForBackup, false, true);
    if (!handle) return false;
    UniqueHandle owner(handle);
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

bool TAnchoredTree::Delete(const std::wstring& relative, bool folder)
{
    // The handle is closed after the lock is let go: the system frees a large file's room at the
    // close, which takes long, and the tree's other users need not wait for it.
    UniqueHandle owner;
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (FSticky && FRefusal.Refused()) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    HANDLE parent = nullptr;
    const THeld* parentHeld = nullptr;
    std::wstring name = LeafOf(relative);
    if (relative.empty()) {
        // The root itself, relative to the folder above it.
        if (!HeldFolder(L"", false, nullptr)) return false;
        parentHeld = FHeld[L""]->Parent;
        parent = parentHeld->Handle.Get();
        name = FHeld[L""]->Name;
    } else {
        parent = HeldFolder(ParentOf(relative), false, nullptr);
        if (!parent) return false;
        parentHeld = FHeld[Lower(ParentOf(relative))].get();
    }
    // The held handles of the folder and of everything below it go first: a folder is deleted
    // through a handle of its own, which a held one (without delete sharing) refuses.
    if (folder) LetGo(Lower(relative));
    HANDLE handle = nullptr;
    const TNtStatus status = OpenRelative(parent, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                                          kFileOpen, kOpenForBackup | (folder ? kDirectoryFile : kNonDirectoryFile), 0,
                                          handle);
    if (!IsSuccess(status)) {
        Fail(status);
        if (IsNotFound(status)) ::SetLastError(folder ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return false;
    }
    owner.Reset(handle);
    if (!CheckOpened(handle, *parentHeld, relative.empty() ? name : relative, folder, false, false)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    TDispositionInformation disposition{TRUE};
    TIoStatus io{};
    const TNtStatus deleted =
        Native().SetInformationFile(handle, &io, &disposition, sizeof disposition, kFileDispositionInformation);
    if (!IsSuccess(deleted)) return Fail(deleted);
    return true;
}

bool TAnchoredTree::Rename(const std::wstring& from, const std::wstring& to, bool replace)
{
    HANDLE handle = OpenChecked(from, DELETE, kShareAll, kFileOpen, kOpenForBackup, false, false);
    if (!handle) return false;
    UniqueHandle owner(handle);
    const std::wstring name = LeafOf(to);
    if (!PlainComponent(name)) {
        SetRefusal(to, L"недопустимое имя");
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    HANDLE folder = HeldFolder(ParentOf(to), false, nullptr);
    if (!folder) return false;
    std::vector<unsigned char> buffer(sizeof(TRenameInformation) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<TRenameInformation*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = folder;
    info->FileNameLength = ULONG(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
    TIoStatus io{};
    const TNtStatus status =
        Native().SetInformationFile(handle, &io, info, ULONG(buffer.size()), kFileRenameInformation);
    if (!IsSuccess(status)) {
        Fail(status);
        if (status == kNameCollision) ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    return true;
}

bool TAnchoredTree::List(const std::wstring& relativeFolder, const std::function<void(const WIN32_FIND_DATAW&)>& visit)
{
    HANDLE listing = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        if (!HeldFolder(relativeFolder, false, nullptr)) return false;
        THeld* held = FHeld[Lower(relativeFolder)].get();
        // A handle of its own for the listing (a held handle's position belongs to nobody), opened
        // where the name leads and checked to be the held folder.
        const TNtStatus status = OpenRelative(held->Parent->Handle.Get(), held->Name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                              kShareAll, kFileOpen, kDirectoryFile | kOpenForBackup, 0, listing);
        if (!IsSuccess(status)) return Fail(status);
        TIdentity id;
        if (!IdentityOf(listing, id) || !(id == held->Id)) {
            ::CloseHandle(listing);
            SetRefusal(relativeFolder, L"на месте папки теперь ссылка или другая папка");
            ::SetLastError(ERROR_CANT_ACCESS_FILE);
            return false;
        }
    }
    UniqueHandle owner(listing);
    std::vector<unsigned char> buffer(64 * 1024);
    bool first = true;
    for (;;) {
        TIoStatus io{};
        const TNtStatus status = Native().QueryDirectoryFile(listing, nullptr, nullptr, nullptr, &io, buffer.data(),
                                                             ULONG(buffer.size()), kFileDirectoryInformation, FALSE,
                                                             nullptr, first ? TRUE : FALSE);
        first = false;
        if (status == kNoMoreFiles || status == kNoSuchFile) return true;
        if (!IsSuccess(status)) return Fail(status);
        size_t offset = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const TDirectoryInformation*>(buffer.data() + offset);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                WIN32_FIND_DATAW data{};
                data.dwFileAttributes = entry->FileAttributes;
                data.ftCreationTime = {entry->CreationTime.LowPart, DWORD(entry->CreationTime.HighPart)};
                data.ftLastAccessTime = {entry->LastAccessTime.LowPart, DWORD(entry->LastAccessTime.HighPart)};
                data.ftLastWriteTime = {entry->LastWriteTime.LowPart, DWORD(entry->LastWriteTime.HighPart)};
                data.nFileSizeHigh = DWORD(entry->EndOfFile.HighPart);
                data.nFileSizeLow = entry->EndOfFile.LowPart;
                const size_t length = name.size() < MAX_PATH - 1 ? name.size() : MAX_PATH - 1;
                std::memcpy(data.cFileName, name.data(), length * sizeof(wchar_t));
                visit(data);
            }
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
}

bool TAnchoredTree::FlushFolder(const std::wstring& relativeFolder)
{
    HANDLE folder = HeldFolder(relativeFolder, false, nullptr);
    return folder && ::FlushFileBuffers(folder);
}
