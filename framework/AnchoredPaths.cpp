// The run's file functions (Fs*): paths inside the anchored tree go through its handles, others to
// the system by name; the anchor of the process and the listener of the tree's changes.
#include "framework/AnchoredTreeNative.h"

#include <atomic>

using namespace anchored;

namespace {

// Route compares paths against this tree; while it is null every Fs* call goes straight to the
// system by name. It is read and swapped atomically, so a reader sees either the old pointer or
// the new one whole.
std::atomic<TAnchoredTree*> g_anchored{nullptr};

}  // namespace

// Installs `tree` and remembers whichever tree was current, which the destructor puts back, so an
// inner scope restores the outer scope's tree. A null `tree` turns routing off while the scope
// lives.
TAnchorScope::TAnchorScope(TAnchoredTree* tree) : FPrevious(g_anchored.exchange(tree)) {}

TAnchorScope::~TAnchorScope() { g_anchored = FPrevious; }

TAnchoredTree* AnchoredTree() { return g_anchored; }

TTreeRefusal AnchoredRefusal()
{
    TAnchoredTree* tree = g_anchored;
    return tree ? tree->Refusal() : TTreeRefusal{};
}

namespace {

// The anchored tree when `path` lies in it, with the relative name.
TAnchoredTree* Route(const std::wstring& path, std::wstring& relative)
{
    // The anchor is read once, so the Contains test and the returned pointer always refer to the
    // same tree even if a scope swaps the anchor meanwhile.
    TAnchoredTree* tree = g_anchored;
    return tree && tree->Contains(path, &relative) ? tree : nullptr;
}

std::atomic<TTreeChanges*> g_changes{nullptr};

// Asks the listener of the tree's changes, where there is one, before a change is made.
TChangeAnswer Before(TAnchoredTree& tree, TTreeChange change, const std::wstring& relative)
{
    TTreeChanges* changes = g_changes;
    return changes ? changes->Before(tree, change, relative) : TChangeAnswer::GoOn;
}

// What an open asks to change: a write of the data as it is (kept by the listener as a copy) or
// a file made or emptied.
bool OpensForWriting(DWORD access)
{
    return (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

}  // namespace

HANDLE FsCreateFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(path, relative)) {
        // The backup-semantics flag marks a folder open, and such opens are never reported as
        // writes, whatever access they ask for.
        const bool folder = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
        const bool writes = !folder && (OpensForWriting(access) || disposition == CREATE_ALWAYS ||
                                        disposition == CREATE_NEW || disposition == TRUNCATE_EXISTING);
        if (writes) {
            // Worked choice: CREATE_NEW is MakeFile; OPEN_EXISTING or OPEN_ALWAYS with write
            // access is WriteInPlace, because the existing data stays; CREATE_ALWAYS and
            // TRUNCATE_EXISTING are WriteFile, because the data is replaced.
            const bool keepsData = disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS;
            const TTreeChange change = disposition == CREATE_NEW ? TTreeChange::MakeFile
                                       : keepsData               ? TTreeChange::WriteInPlace
                                                                 : TTreeChange::WriteFile;
            if (Before(*tree, change, relative) == TChangeAnswer::Refuse)
                return INVALID_HANDLE_VALUE;
        } else if (!folder && (flags & FILE_FLAG_DELETE_ON_CLOSE)) {
            // An open that does not write but deletes on close is announced as a deletion; a
            // writing open has already been announced as a write, so it is not asked twice.
            if (Before(*tree, TTreeChange::DeleteFile, relative) == TChangeAnswer::Refuse) return INVALID_HANDLE_VALUE;
        }
        // Reached only when the listener did not refuse; the tree then opens the file through its
        // held folders.
        return tree->OpenFile(relative, access, share, disposition, flags);
    }
    return ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool FsCreateDirectory(const std::wstring& path)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(path, relative)) {
        if (Before(*tree, TTreeChange::MakeFolder, relative) == TChangeAnswer::Refuse) return false;
        return tree->CreateFolder(relative);
    }
    return ::CreateDirectoryW(path.c_str(), nullptr) != 0;
}

DWORD FsGetAttributes(const std::wstring& path)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(path, relative)) return tree->Attributes(relative);
    return ::GetFileAttributesW(path.c_str());
}

bool FsGetAttributesEx(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(path, relative)) return tree->AttributesEx(relative, data);
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

bool FsSetAttributes(const std::wstring& path, DWORD attributes)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(path, relative)) {
        if (Before(*tree, TTreeChange::SetAttributes, relative) == TChangeAnswer::Refuse) return false;
        return tree->SetAttributes(relative, attributes);
    }
    return ::SetFileAttributesW(path.c_str(), attributes) != 0;
}

bool FsDeleteFile(const std::wstring& path)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(path, relative)) {
        switch (Before(*tree, TTreeChange::DeleteFile, relative)) {
        case TChangeAnswer::Refuse: return false;
        // Done means the listener has carried out the deletion itself, so the tree is left alone
        // and success is reported.
        case TChangeAnswer::Done: return true;
        case TChangeAnswer::GoOn: break;
        }
        return tree->Delete(relative, false);
    }
    return ::DeleteFileW(path.c_str()) != 0;
}

bool FsRemoveDirectory(const std::wstring& path)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(path, relative)) {
        if (Before(*tree, TTreeChange::RemoveFolder, relative) == TChangeAnswer::Refuse) return false;
        return tree->Delete(relative, true);
    }
    return ::RemoveDirectoryW(path.c_str()) != 0;
}

bool FsMoveFile(const std::wstring& from, const std::wstring& to, DWORD flags)
{
    std::wstring relativeFrom, relativeTo;
    TAnchoredTree* treeFrom = Route(from, relativeFrom);
    TAnchoredTree* treeTo = Route(to, relativeTo);
    if (treeFrom || treeTo) {
        // A rename cannot leave or enter the tree: both ends must route to the same tree, or the
        // call fails before anything is asked.
        if (treeFrom != treeTo) {
            ::SetLastError(ERROR_NOT_SAME_DEVICE);
            return false;
        }
        // Both ends are announced, the source first, and a refusal of either stops the rename
        // before anything moves. Of the flags, only MOVEFILE_REPLACE_EXISTING is carried over.
        if (Before(*treeFrom, TTreeChange::RenameFrom, relativeFrom) == TChangeAnswer::Refuse ||
            Before(*treeFrom, TTreeChange::RenameTo, relativeTo) == TChangeAnswer::Refuse)
            return false;
        return treeFrom->Rename(relativeFrom, relativeTo, (flags & MOVEFILE_REPLACE_EXISTING) != 0);
    }
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
}

bool FsListFolder(const std::wstring& folder, const std::function<void(const WIN32_FIND_DATAW&)>& visit)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(folder, relative)) return tree->List(relative, visit);
    std::wstring pattern = folder;
    // Example: "D:\data" and "D:\data\" both become the pattern "D:\data\*".
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    FindHandle find(::FindFirstFileW(pattern.c_str(), &data));
    // Only ERROR_FILE_NOT_FOUND counts as an empty listing and returns true; any other failure to
    // start the search returns false.
    if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") visit(data);
    } while (::FindNextFileW(find.Get(), &data));
    return true;
}

void SetTreeChanges(TTreeChanges* changes) { g_changes = changes; }

bool FsChangesJournalled() { return g_changes != nullptr; }

void FsBeforeWrites(const std::vector<std::wstring>& paths)
{
    TTreeChanges* changes = g_changes;
    // Nothing is announced without a listener or without paths. Paths outside the tree are
    // dropped, and the remaining relative names go to the listener in a single call, against the
    // last tree that matched.
    if (!changes || paths.empty()) return;
    TAnchoredTree* tree = nullptr;
    std::vector<std::wstring> relatives;
    for (const std::wstring& path : paths) {
        std::wstring relative;
        if (TAnchoredTree* in = Route(path, relative)) {
            tree = in;
            relatives.push_back(relative);
        }
    }
    if (tree) changes->BeforeWrites(*tree, relatives);
}

bool FsFlushFolder(const std::wstring& folder)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(folder, relative)) {
        // The listener hears of the flush before the folder's buffers are flushed through its held
        // handle.
        if (TTreeChanges* changes = g_changes) changes->BeforeFlush(*tree);
        return tree->FlushFolder(relative);
    }
    // A folder opens only with the backup-semantics flag; flushing it needs write access.
    UniqueHandle handle(::CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle && ::FlushFileBuffers(handle.Get());
}
