// Folders and trees of the installation run: folders made, trees walked, listed, measured and
// copied (on workers: install/copy/ParallelCopy.h), attributes and the shell's folder copy.
#include "install/copy/FileOps.h"

#include "framework/AnchoredTree.h"
#include "install/run/InstallContext.h"

#include <shellapi.h>

#include <memory>

namespace {

// The result is false when the attributes cannot be read, so a missing path makes both
// FolderExists and FileExists false; otherwise it is true only when the bit's presence matches
// wanted.
bool HasAttribute(const std::wstring& path, DWORD attribute, bool wanted)
{
    DWORD attributes = FsGetAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & attribute) != 0) == wanted;
}

// Only the exact names "." and ".." match; names such as ".cfg" or "..x" are kept as ordinary
// entries.
bool IsDotName(const wchar_t* name)
{
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

// The entries of a folder. A request for files returns every non-folder entry, hidden and
// system ones included; a request for folders returns folders and plain files but no hidden or
// system entry.
enum class Entries { Files, Folders };

template <typename Visit>
void Enumerate(const std::wstring& folder, Entries wanted, Visit visit)
{
    // A files request drops only folders. A folders request drops hidden and system entries but
    // lets plain files through, so its callers must test the folder bit themselves.
    const DWORD excluded =
        wanted == Entries::Files ? DWORD(FILE_ATTRIBUTE_DIRECTORY) : DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    FsListFolder(folder, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & excluded) == 0) visit(data);
    });
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    // Only one trailing backslash is removed, so "C:\" becomes "C:".
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

}  // namespace

// The recursion climbs to the first existing ancestor, and the folders are then created on the way
// back down. For "C:\A\B", the parent "C:\A" is forced first, and its own parent "C:" ends with
// ':' so it is not recursed into.
void ForceFolders(const std::wstring& path)
{
    if (path.empty() || FolderExists(path)) return;
    size_t slash = path.find_last_of(L'\\');
    // The slash > 0 test keeps a path such as "\A" from recursing into an empty parent.
    if (slash != std::wstring::npos && slash > 0) {
        std::wstring parent = path.substr(0, slash);
        if (!parent.empty() && parent.back() != L':') ForceFolders(parent);
    }
    FsCreateDirectory(path);
}

bool FolderExists(const std::wstring& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY, true); }

bool FileExists(const std::wstring& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY, false); }

void EnsureFolder(const std::wstring& path)
{
    if (!FolderExists(path)) FsCreateDirectory(path);
}

bool MakeFolderAsking(TRunUI* ui, const std::wstring& folder, const std::wstring& errorText)
{
    while (!FsCreateDirectory(folder)) {
        TRunError error;
        error.Text = errorText;
        error.Item = folder;
        // The system code is read right after the failed creation, before the report's own calls
        // can replace it.
        error.Code = ::GetLastError();
        error.CanRetry = true;
        if (!ui || ReportError(*ui, error) != TErrorAnswer::Retry) return false;
    }
    return true;
}

void ForEachFile(const std::wstring& folder, const std::function<void(const std::wstring& name, unsigned long long size)>& visit)
{
    Enumerate(folder, Entries::Files, [&](const WIN32_FIND_DATAW& data) {
        if (IsDotName(data.cFileName)) return;
        // The two 32-bit halves are joined into one size: a high part of 1 and a low part of 5
        // give 4294967301.
        visit(data.cFileName, (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    });
}

// Each level is listed twice. The first pass counts the files, hidden ones included, and the
// second descends into subfolders that are not hidden or system.
void ForEachTreeFileSize(const std::wstring& folder, const std::function<void(unsigned long long)>& size)
{
    Enumerate(folder, Entries::Files, [&](const WIN32_FIND_DATAW& data) {
        if (!IsDotName(data.cFileName))
            size((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    });
    Enumerate(folder, Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        // The folder bit is tested again because a folders request also yields plain files.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsDotName(data.cFileName))
            ForEachTreeFileSize(folder + L"\\" + data.cFileName, size);
    });
}

unsigned long long FolderTreeSize(const std::wstring& folder)
{
    unsigned long long total = 0;
    ForEachTreeFileSize(folder, [&total](unsigned long long size) { total += size; });
    return total;
}

unsigned long long FileSizeOf(const std::wstring& path)
{
    // The result is 0 both for a missing path and for a folder, so an empty file cannot be told
    // apart from either.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!FsGetAttributesEx(path, data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

namespace {

void WalkLevel(const std::wstring& root, const std::wstring& relative,
               const std::function<void(const TWalkEntry& entry)>& file,
               const std::function<bool(const TWalkEntry& entry)>& folder)
{
    // The whole level is gathered before any callback runs, so the listing is complete before file
    // or folder is called or a deeper level is walked. Unlike the Entries helpers, this walk keeps
    // hidden and system entries.
    std::vector<WIN32_FIND_DATAW> level;
    FsListFolder(root + relative, [&](const WIN32_FIND_DATAW& data) { level.push_back(data); });
    for (const WIN32_FIND_DATAW& data : level) {
        if (IsDotName(data.cFileName)) continue;
        TWalkEntry entry;
        // Names accumulate the relative path. A subfolder "sub" is walked with relative "sub\",
        // and its file "a.txt" is named "sub\a.txt".
        entry.Name = relative + data.cFileName;
        entry.Attributes = data.dwFileAttributes;
        entry.LastWrite = (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
        if (entry.IsFolder()) {
            if (folder(entry)) WalkLevel(root, entry.Name + L"\\", file, folder);
        } else {
            file(entry);
        }
    }
}

}  // namespace

void WalkFolderTree(const std::wstring& root, const std::function<void(const TWalkEntry& entry)>& file,
                    const std::function<bool(const TWalkEntry& entry)>& folder)
{
    WalkLevel(root, L"", file, folder);
}

void ForEachSubfolder(const std::wstring& folder, const std::function<void(const std::wstring& name)>& visit)
{
    Enumerate(folder, Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        // Plain files that come from the folders request are rejected here by the folder bit.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotName(data.cFileName)) return;
        visit(data.cFileName);
    });
}

void SetReadOnlyAttribute(const std::wstring& path, bool readOnly)
{
    DWORD attributes = FsGetAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Only the read-only bit changes; every other attribute is written back as it was read.
    attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    FsSetAttributes(path, attributes);
}

bool ShellCopyFolder(const std::wstring& source, const std::wstring& destination)
{
    // Both lists end with an extra null: each is a list of one item.
    std::wstring from = WithoutTrailingBackslash(source);
    // The pushed null and the terminator that c_str adds form the two nulls. Both strings must
    // outlive the SHFileOperationW call, because pFrom and pTo point into them.
    from.push_back(L'\0');
    std::wstring to = WithoutTrailingBackslash(destination);
    to.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_COPY;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    // No flag: the shell shows its own progress and questions. The files-only flag is left out:
    // without a wildcard it has no effect on Windows (the whole tree is copied), while Wine would
    // create an empty destination folder with it.
    operation.fFlags = 0;
    operation.lpszProgressTitle = nullptr;
    // SHFileOperationW returns 0 on success; any other value gives false.
    return ::SHFileOperationW(&operation) == 0;
}
