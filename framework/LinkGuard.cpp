/*
 * Checks paths for links before the program writes to or deletes through them. Each check has two
 * routes. Inside the anchored tree it goes through FsCreateFile and FsGetAttributes, and reads the
 * tree's Refusal() afterwards. Elsewhere it opens the name and compares the handle's final path
 * with ExpectedFinalPath, which is the folder's final path followed by the name. FindLinkBelow
 * walks each relative name one part at a time from the root. CreateFileNoLink opens or creates
 * without following a link and removes a refused new file; DeleteNoLink checks the place before
 * marking it deleted through its own handle.
 */
#include "framework/LinkGuard.h"

#include "framework/AnchoredTree.h"
#include "framework/Handles.h"
#include "framework/SysError.h"
#include "framework/portable/PathParts.h"

namespace {

// Two calls: the first, with no buffer, returns the length needed including the terminating null;
// the second fills the buffer and returns the length without it. On any failure the path is
// returned as given, so later steps still have a name to work on.
std::wstring FullPath(const std::wstring& path)
{
    const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return path;
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    // A result of need or more means the buffer was too small for the second answer, so the given
    // path is kept.
    if (got == 0 || got >= need) return path;
    full.resize(got);
    return full;
}

// Same two-call pattern as FullPath. The look-up fails for a name that does not exist, which then
// keeps its short (8.3) parts as written.
std::wstring LongPath(const std::wstring& path)
{
    const DWORD need = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (need == 0) return path;
    std::wstring longer(need, L'\0');
    const DWORD got = ::GetLongPathNameW(path.c_str(), longer.data(), need);
    if (got == 0 || got >= need) return path;
    longer.resize(got);
    return longer;
}

// An empty folder gives an empty result, never a rooted name, so an unknown folder final path
// stays unknown. For example, Join(L"C:\\A", L"b") gives C:\\A\\b, and Join(L"C:\\", L"b") gives
// C:\\b.
std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty()) return {};
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

}  // namespace

std::wstring FinalPathOfName(const std::wstring& path)
{
    // The anchored tree's own folder answers through its held handle.
    std::wstring relative;
    // A relative part that is empty means path is the tree's root itself; it is answered through
    // the root handle the tree already holds, not reopened by name.
    if (TAnchoredTree* tree = AnchoredTree(); tree && tree->Contains(path, &relative) && relative.empty()) {
        HANDLE root = tree->Folder(L"");
        return root ? FinalPathOf(root) : std::wstring();
    }
    // Opened for attributes only, with full sharing, so it does not clash with whoever else has
    // the file open. Backup semantics let a folder be opened as well as a file.
    UniqueHandle handle(FsCreateFile(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    return handle ? FinalPathOf(handle.Get()) : std::wstring();
}

bool IsReparsePoint(const std::wstring& path)
{
    // Inside the tree the attribute value is not used: the look is made for its effect on the
    // tree, and the answer is whether the tree now refuses.
    if (TAnchoredTree* tree = AnchoredTree(); tree && tree->Contains(path)) {
        // Through the held handles: a link there refuses the tree.
        FsGetAttributes(WithoutTrailingBackslash(path));
        return tree->Refusal().Refused();
    }
    // A name whose attributes cannot be read, such as a missing one, counts as no reparse point.
    // The trailing backslash is removed so the name itself is looked at.
    const DWORD attributes = ::GetFileAttributesW(WithoutTrailingBackslash(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Only the folder is resolved through the system; the last name is appended as written, so a link
// at the last step is never followed. For example, for Prog\\app.exe whose folder's final path is
// F, the result is F\\app.exe.
std::wstring ExpectedFinalPath(const std::wstring& path)
{
    // In the anchored tree the names are the run's own: no look-up of long names by name.
    const bool anchored = AnchoredTree() && AnchoredTree()->Contains(path);
    // Outside the tree the name is made absolute and its short parts are made long, so that it
    // compares with a final path, which the system gives with long names.
    const std::wstring full = WithoutTrailingBackslash(anchored ? path : LongPath(FullPath(path)));
    const std::wstring folder = FolderPart(full), name = NamePart(full);
    // When the path does not split into a folder and a name, that path's own final path is the
    // expectation.
    if (folder.empty() || name.empty()) return FinalPathOfName(full);
    const std::wstring folderFinal = FinalPathOfName(folder);
    // A folder that cannot be opened makes the expectation empty; LinkedReason and DeleteNoLink
    // then refuse.
    return folderFinal.empty() ? std::wstring() : Join(folderFinal, name);
}

std::wstring LinkedReason(HANDLE handle, const std::wstring& path, bool singleLink)
{
    BY_HANDLE_FILE_INFORMATION info{};
    // The checks run in this order, and the first one that matches gives the reason: properties
    // that cannot be read, a reparse point, extra hard links, and then the final-path comparison.
    if (!::GetFileInformationByHandle(handle, &info)) return L"его свойства не читаются";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return L"это ссылка (точка повторной обработки)";
    // Hard links are counted only for files, and only when the caller asks for a single link.
    if (singleLink && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1)
        return L"у файла есть другие жёсткие ссылки (" + std::to_wstring(info.nNumberOfLinks) + L")";
    const std::wstring final = FinalPathOf(handle);
    const std::wstring expected = ExpectedFinalPath(path);
    // An unknown final path or an unknown expected path counts as a link, so doubt refuses.
    if (final.empty() || expected.empty() || !SamePlace(final, expected))
        return L"путь ведёт через ссылку в " + (final.empty() ? std::wstring(L"неизвестное место") : final);
    return {};
}

namespace {

// The tree's refusal as the place FindLinkBelow answers (empty where there is none).
std::wstring RefusedPlace(const TAnchoredTree& tree, std::wstring& why)
{
    const TTreeRefusal refusal = tree.Refusal();
    if (!refusal.Refused()) return {};
    // why is set only when the tree refuses; FindLinkBelow has already cleared it.
    why = refusal.Why;
    return refusal.Path;
}

// FindLinkBelow in the anchored tree, which looks through its held handles: every existing folder
// and file on the way is opened relative to its checked parent, and the first refusal tells.
std::wstring FindLinkInTree(const TAnchoredTree& tree, const std::wstring& root,
                            const std::vector<std::wstring>& relativeNames, std::wstring& why)
{
    // For each name, each prefix up to the next backslash is looked at through the tree. For
    // a\\b\\c.txt these are a, then a\\b, then a\\b\\c.txt. The first prefix that does not exist
    // ends that name, since nothing below it exists.
    for (const std::wstring& relative : relativeNames) {
        size_t from = 0;
        for (;;) {
            const size_t slash = relative.find(L'\\', from);
            // With no backslash left, substr(0, npos) takes the whole relative name.
            const std::wstring part = WithoutTrailingBackslash(relative.substr(0, slash));
            if (!part.empty() && FsGetAttributes(Join(WithoutTrailingBackslash(root), part)) == INVALID_FILE_ATTRIBUTES)
                break;
            if (slash == std::wstring::npos) break;
            from = slash + 1;
        }
        // The refusal is checked after each name, so the place returned is the first one refused.
        if (std::wstring place = RefusedPlace(tree, why); !place.empty()) return place;
    }
    // Also answers when the list of names is empty, from the tree's state alone.
    return RefusedPlace(tree, why);
}

// What a look at one name on the way found.
enum class TPartLook { Absent, Plain, Linked };

// Looks by name at `full`, the folder or file `part` below a root whose final path is rootFinal:
// absent, plain, or linked (a reparse point, a final path elsewhere, other hard links; `why` says).
TPartLook LookAtPart(const std::wstring& full, const std::wstring& part, const std::wstring& rootFinal,
                     std::wstring& why)
{
    // Attributes are read first, so a reparse point is reported without being opened, and a
    // missing name is reported as absent.
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return TPartLook::Absent;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        why = L"это ссылка (точка повторной обработки)";
        return TPartLook::Linked;
    }
    // Opened by name with full sharing and attributes access only, just to read its final path and
    // link count.
    UniqueHandle handle(::CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A part that exists but cannot be opened counts as plain.
    if (!handle) return TPartLook::Plain;
    const std::wstring final = FinalPathOf(handle.Get());
    // The expected place is the root's final path followed by the relative part. For example, with
    // rootFinal R and part a\\b, R\\a\\b is expected.
    if (!final.empty() && !SamePlace(final, Join(rootFinal, part))) {
        why = L"путь ведёт через ссылку в " + final;
        return TPartLook::Linked;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The hard-link count is read only for files.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && ::GetFileInformationByHandle(handle.Get(), &info) &&
        info.nNumberOfLinks > 1) {
        why = L"у файла есть другие жёсткие ссылки (" + std::to_wstring(info.nNumberOfLinks) + L")";
        return TPartLook::Linked;
    }
    return TPartLook::Plain;
}

}  // namespace

std::wstring FindLinkBelow(const std::wstring& root, const std::vector<std::wstring>& relativeNames, std::wstring& why)
{
    why.clear();
    // Inside the anchored tree, the whole search is handed to FindLinkInTree and its held handles.
    if (TAnchoredTree* tree = AnchoredTree(); tree && tree->Contains(root))
        return FindLinkInTree(*tree, root, relativeNames, why);
    const std::wstring top = WithoutTrailingBackslash(root);
    // The root itself is checked before anything below it.
    if (IsReparsePoint(top)) {
        why = L"это ссылка (точка повторной обработки)";
        return top;
    }
    const std::wstring rootFinal = FinalPathOfName(top);
    // When the root cannot be opened there is no final path to compare against, and no place is
    // reported.
    if (rootFinal.empty()) return {};
    // Prefixes shared by several names are looked at once: for a\\x and a\\y, the part a is
    // checked for the first name only. The lookup compares names with SamePlace.
    std::vector<std::wstring> checked;
    auto seen = [&checked](const std::wstring& name) {
        for (const std::wstring& one : checked)
            if (SamePlace(one, name)) return true;
        return false;
    };
    for (const std::wstring& relative : relativeNames) {
        size_t from = 0;
        for (;;) {
            const size_t slash = relative.find(L'\\', from);
            const std::wstring part = WithoutTrailingBackslash(relative.substr(0, slash));
            if (!part.empty() && !seen(part)) {
                const std::wstring full = Join(top, part);
                const TPartLook look = LookAtPart(full, part, rootFinal, why);
                if (look == TPartLook::Absent) break;   // nothing further down exists
                if (look == TPartLook::Linked) return full;
                checked.push_back(part);
            }
            if (slash == std::wstring::npos || slash + 1 >= relative.size()) break;
            from = slash + 1;
        }
    }
    return {};
}

std::wstring LinkRefusalText(const std::wstring& path, const std::wstring& why)
{
    // Composes the message shown for a refusal from the place and the reason.
    return L"Путь " + path + L" — не обычная папка или файл: " + why +
           L". Программа не пишет и не удаляет через ссылки (чужие файлы могли бы быть изменены). "
           L"Удалите ссылку или выберите другую папку.";
}

namespace {

// A file opened or made by CreateFileNoLink and found to be a link: closed (deleted first where
// this call made it), the last error ERROR_CANT_ACCESS_FILE.
HANDLE Refused(HANDLE handle, bool created)
{
    // The deletion mark is set through the handle this call created (opened with DELETE access),
    // so the name goes away when the handle closes. A file that was only opened is never marked.
    if (created) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition));
    }
    ::CloseHandle(handle);
    ::SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
}

// The opened file emptied; closed, with the system's error, where it cannot be.
HANDLE Emptied(HANDLE handle)
{
    LARGE_INTEGER zero{};
    // Truncation happens only after the link check, through the checked handle. On failure the
    // failing call's error is kept across CloseHandle.
    if (!::SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(handle);
        ::SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

HANDLE CreateFileNoLink(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                        std::wstring& why)
{
    why.clear();
    if (TAnchoredTree* tree = AnchoredTree(); tree && tree->Contains(path)) {
        // The held tree opens it relative to its checked folder, and checks it.
        HANDLE handle = FsCreateFile(path, access, share, disposition, flags);
        // The tree reports a link as ERROR_CANT_ACCESS_FILE, and its refusal reason is copied into
        // why.
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_CANT_ACCESS_FILE) why = tree->Refusal().Why;
        return handle;
    }
    // The disposition is split into an open of an existing name and a creation with CREATE_NEW.
    // CREATE_NEW only creates. OPEN_ALWAYS opens or creates. CREATE_ALWAYS does the same and then
    // truncates. OPEN_EXISTING only opens. TRUNCATE_EXISTING opens and then truncates.
    const bool mayOpen = disposition != CREATE_NEW;
    const bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // The link itself is opened rather than its target, so LinkedReason sees its reparse
    // attribute.
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    auto refuse = [&why](HANDLE handle, const std::wstring& reason, bool created) {
        why = reason;
        return Refused(handle, created);
    };
    // Retries when the name changes between the two calls. For example, with OPEN_ALWAYS, the open
    // finds nothing and then the create finds that the file now exists, so the next round opens
    // it. After three rounds it gives up with ERROR_SHARING_VIOLATION.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // An existing file is opened as it is (never created or truncated before it is checked),
        // and a new one only created where no name exists: a dangling link is never followed.
        if (mayOpen) {
            HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                const std::wstring reason = LinkedReason(handle, path, true);
                if (!reason.empty()) return refuse(handle, reason, false);
                return truncate ? Emptied(handle) : handle;
            }
            const DWORD code = ::GetLastError();
            // Any other open error, or a missing file when creating is not allowed, returns with
            // the open's last error.
            if (code != ERROR_FILE_NOT_FOUND || !mayCreate) return INVALID_HANDLE_VALUE;
        }
        // DELETE access is added so that Refused can mark a refused new file for deletion through
        // this handle.
        HANDLE handle = ::CreateFileW(path.c_str(), access | DELETE, share, nullptr, CREATE_NEW, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const std::wstring reason = LinkedReason(handle, path, true);
            if (!reason.empty()) return refuse(handle, reason, true);
            return handle;
        }
        const DWORD code = ::GetLastError();
        // Some other error, or an existing name when opening is not allowed, ends the call with
        // that error.
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || !mayOpen) {
            ::SetLastError(code);
            return INVALID_HANDLE_VALUE;
        }
    }
    ::SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
}

HANDLE OpenForDeletion(const std::wstring& path)
{
    // Share mode 0: nobody else can open the place until this handle is closed.
    // FILE_WRITE_ATTRIBUTES lets DeleteThroughHandle clear the read-only attribute.
    if (AnchoredTree() && AnchoredTree()->Contains(path))
        return FsCreateFile(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    return ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool DeleteThroughHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    FILE_BASIC_INFO basic{};
    // Read-only is cleared only on a plain name with a single link. The attributes belong to the
    // file, which other hard links share.
    if (known && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && info.nNumberOfLinks <= 1 &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
        ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) {
        basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
        // In FILE_BASIC_INFO a zero attribute value means leave unchanged, so
        // FILE_ATTRIBUTE_NORMAL is written when nothing remains.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    // The deletion mark is refused for a read-only file, hence the clearing first, and also for a
    // folder that is not empty.
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
}

bool DeleteNoLink(const std::wstring& path, const std::wstring& expectedFinal, std::wstring& why)
{
    why.clear();
    UniqueHandle handle(OpenForDeletion(path));
    if (!handle) {
        // The error is read before Reset, which could change the last error.
        const DWORD code = ::GetLastError();
        handle.Reset();
        // A file or folder that is not there counts as deleted.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        why = SystemErrorText(code);
        return false;
    }
    const std::wstring final = FinalPathOf(handle.Get());
    // A non-empty expectedFinal from the caller is used as given; otherwise the expectation is
    // worked out from the name.
    const std::wstring expected = expectedFinal.empty() ? ExpectedFinalPath(path) : expectedFinal;
    // Unknown final or expected paths refuse, and nothing is deleted.
    if (final.empty() || expected.empty() || !SamePlace(final, expected)) {
        why = L"путь ведёт через ссылку в " + (final.empty() ? std::wstring(L"неизвестное место") : final);
        return false;
    }
    // Marked through the same handle that was checked, so the deletion reaches that file, not
    // whatever the name means by then.
    if (!DeleteThroughHandle(handle.Get())) {
        why = SystemErrorText(::GetLastError());
        return false;
    }
    return true;
}
