#pragma once
// The file system of a folder that users may change, worked on only through held, checked handles.
//
// The install folder (by default under a drive's root) may be changed by every user of the PC,
// and the installer and the uninstaller run with administrator rights. A check of a path by name
// followed by a write by name leaves a moment in which a user swaps a folder for a link (a
// junction, a symbolic link, a mount point) and steers the write elsewhere. So the folder is
// opened once, from its volume's root down, each folder relative to its checked parent handle,
// and held for the whole run without delete sharing (nobody can rename or remove it meanwhile);
// every folder below is opened relative to its held parent and checked (a folder, not a reparse
// point, on the same volume, where its name says); every file is created, opened, renamed and
// deleted through handles from there. A name already held is checked again at each use: the name
// must still lead to the held folder. A link found at any moment refuses the operation and every
// later one of the tree (the refusal is kept, with the place and the reason): nothing is written,
// created or deleted through it. Only "not found" counts as absent; any other error while
// looking refuses too.
//
// While a tree is anchored (TAnchorScope), the Fs* functions below route every path inside it
// through its handles; paths elsewhere (the medium, the system's folders, Program Files) go to the
// system by name, as they always did. Under Wine a Unix symbolic link stands in for a junction:
// opened relative to its folder it leads to another folder, which the checks tell by the final
// path and by the file's identity.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Why the tree refused to go on: the place and the reason.
struct TTreeRefusal {
    std::wstring Path;
    std::wstring Why;
    bool Refused() const { return !Path.empty(); }
};

class TAnchoredTree {
public:
    // Opens the folder `root` (a full path, "C:\\..." or "\\\\server\\share\\..."): the volume's
    // root by name, then each folder on the way relative to its checked parent, all held. With
    // `create`, a missing last folder is created (owner Administrators where the system lets the
    // run give it; `created` says so). Null when it cannot be opened: `code` is the system's error,
    // and `refusal` is set when the reason is a link or a check that failed (not a mere error).
    // `newFolders`, where given, is the security descriptor of every folder the tree creates (the
    // last one here too); it must outlive the tree.
    static std::unique_ptr<TAnchoredTree> Open(const std::wstring& root, bool create, unsigned long& code,
                                               TTreeRefusal& refusal, bool* created = nullptr,
                                               PSECURITY_DESCRIPTOR newFolders = nullptr);
    ~TAnchoredTree();
    TAnchoredTree(const TAnchoredTree&) = delete;
    TAnchoredTree& operator=(const TAnchoredTree&) = delete;

    // The folder's path as given, ending with "\\".
    const std::wstring& Root() const { return FRoot; }
    // The held handle of the folder itself.
    HANDLE RootHandle() const;
    // True when `path` lies in the tree (the root itself included); `relative` gets the part below
    // the root without leading or trailing backslashes (empty for the root).
    bool Contains(const std::wstring& path, std::wstring* relative = nullptr) const;

    // The first refusal of the tree; empty while there is none.
    TTreeRefusal Refusal() const;
    // The latest refusal (the same as the first where the tree is sticky).
    TTreeRefusal LastRefusal() const;
    // Sticky (the default, for an installation): after the first refusal every operation of the
    // tree fails. Not sticky (a removal): only the operations that meet the link fail, and what
    // lies elsewhere goes on.
    void SetSticky(bool sticky);

    // The operations, on names relative to the root; each sets the last error on failure. An open
    // with FILE_FLAG_OPEN_REPARSE_POINT asked for opens a link in the last place as the link itself
    // and leaves it to the caller to tell (the folders on the way are checked all the same); an
    // open for deletion of a held folder lets go of it (and of what is held below it) first.
    HANDLE OpenFile(const std::wstring& relative, DWORD access, DWORD share, DWORD disposition, DWORD flags);
    bool CreateFolder(const std::wstring& relative);
    // A folder made with the security descriptor given (its owner and access list), not the
    // tree's; false where it exists already.
    bool CreateFolder(const std::wstring& relative, PSECURITY_DESCRIPTOR descriptor);
    DWORD Attributes(const std::wstring& relative);
    bool AttributesEx(const std::wstring& relative, WIN32_FILE_ATTRIBUTE_DATA& data);
    bool SetAttributes(const std::wstring& relative, DWORD attributes);
    bool Delete(const std::wstring& relative, bool folder);
    bool Rename(const std::wstring& from, const std::wstring& to, bool replace);
    bool List(const std::wstring& relativeFolder, const std::function<void(const WIN32_FIND_DATAW&)>& visit);
    bool FlushFolder(const std::wstring& relativeFolder);
    // The held handle of a folder of the tree (opened and checked when not yet held); null with
    // the last error set when it cannot be.
    HANDLE Folder(const std::wstring& relativeFolder);

private:
    struct THeld;
    struct TOpening;
    TAnchoredTree() = default;
    static std::unique_ptr<THeld> OpenOnTheWay(THeld& parent, const std::wstring& name, const std::wstring& shown,
                                               bool last, TOpening& opening);
    HANDLE HeldFolder(const std::wstring& relative, bool create, bool* created);
    HANDLE Rechecked(const std::wstring& key, THeld& held);
    HANDLE HoldNewFolder(const std::wstring& relative, const std::wstring& key, bool create, bool* created);
    HANDLE CreateNewFile(const std::wstring& relative, DWORD access, DWORD share, ULONG options, ULONG attributes);
    bool Validate(const std::wstring& key);
    HANDLE OpenChecked(const std::wstring& relative, DWORD access, DWORD share, DWORD disposition, DWORD options,
                       bool wantFolder, bool writing, bool leafMayBeLink = false);
    bool CheckOpened(HANDLE handle, const THeld& parent, const std::wstring& relative, bool wantFolder, bool writing,
                     bool isNew, bool leafMayBeLink = false, std::wstring* finalPath = nullptr);
    void LetGo(const std::wstring& key);
    void SetRefusal(const std::wstring& relative, const std::wstring& why);
    std::wstring FullOf(const std::wstring& relative) const;

    std::wstring FRoot;       // as given, ending with "\\"
    // The held folders by their relative name (lower case), "" the root; the chain above the
    // root too, under names beginning with "<".
    std::map<std::wstring, std::unique_ptr<THeld>> FHeld;
    std::vector<std::unique_ptr<THeld>> FAbove;
    mutable std::recursive_mutex FLock;
    TTreeRefusal FRefusal;
    TTreeRefusal FLastRefusal;
    bool FSticky = true;
    PSECURITY_DESCRIPTOR FNewFolders = nullptr;
};

// Anchors the tree for the process while it lives: the Fs* functions route paths inside it
// through its handles. One tree at a time; a scope restores the one before it.
class TAnchorScope {
public:
    explicit TAnchorScope(TAnchoredTree* tree);
    ~TAnchorScope();
    TAnchorScope(const TAnchorScope&) = delete;
    TAnchorScope& operator=(const TAnchorScope&) = delete;

private:
    TAnchoredTree* FPrevious;
};

// The anchored tree, or null.
TAnchoredTree* AnchoredTree();
// The anchored tree's refusal (empty when there is no tree or no refusal).
TTreeRefusal AnchoredRefusal();

// The file functions of the run: CreateFileW, CreateDirectoryW, GetFileAttributesW,
// GetFileAttributesExW, SetFileAttributesW, DeleteFileW, RemoveDirectoryW, MoveFileExW and a
// folder listing, with their arguments and results, routed through the anchored tree for paths
// inside it.
HANDLE FsCreateFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
bool FsCreateDirectory(const std::wstring& path);
DWORD FsGetAttributes(const std::wstring& path);
bool FsGetAttributesEx(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data);
bool FsSetAttributes(const std::wstring& path, DWORD attributes);
bool FsDeleteFile(const std::wstring& path);
bool FsRemoveDirectory(const std::wstring& path);
// MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH are honoured; both names in one tree, or
// both outside it.
bool FsMoveFile(const std::wstring& from, const std::wstring& to, DWORD flags);
// Every entry of the folder (a path with or without its trailing backslash) but "." and "..";
// false with the last error when it cannot be listed.
bool FsListFolder(const std::wstring& folder, const std::function<void(const WIN32_FIND_DATAW&)>& visit);
// Flushes the folder's entries to the disk where the system allows it.
bool FsFlushFolder(const std::wstring& folder);

// What the run keeps to undo its changes (install/guard/UndoJournal.h) hears of each change the Fs*
// functions are about to make in the anchored tree, before it is made, on the thread that makes
// it. Its answer decides: go on with the change; the change is done already (a deletion it made
// by keeping the file); or refuse it (the last error set): nothing is changed.
enum class TTreeChange {
    MakeFolder,      // a folder is to be made
    RemoveFolder,    // an (empty) folder is to be removed
    MakeFile,        // a file is to be made new (where a file of its name is, nothing is made)
    WriteFile,       // a file is to be made, emptied or replaced by a new one of its name
    WriteInPlace,    // an existing file is to be opened for writing, its data kept
    RenameFrom,      // a file is to be renamed away from this name
    RenameTo,        // a file is to take this name (replacing what is there)
    DeleteFile,      // a file is to be deleted
    SetAttributes,   // a file's attributes are to change
};
enum class TChangeAnswer { GoOn, Done, Refuse };
class TTreeChanges {
public:
    virtual ~TTreeChanges() = default;
    // `relative` as the tree names it (below its root, no leading or trailing backslash).
    virtual TChangeAnswer Before(TAnchoredTree& tree, TTreeChange change, const std::wstring& relative) = 0;
    // Before a batch of files is written (made, or replaced by new ones of their names): what a
    // listener records of them it may record at once. Each write is still told to Before.
    virtual void BeforeWrites(TAnchoredTree& tree, const std::vector<std::wstring>& relatives) = 0;
    // Before a folder of the tree has its entries flushed: what the listener moved meanwhile is
    // made durable first.
    virtual void BeforeFlush(TAnchoredTree& tree) = 0;
};
// Sets the listener of the anchored tree's changes (null: none) for as long as the run wants it.
void SetTreeChanges(TTreeChanges* changes);
// True while a listener records the anchored tree's changes: the names a copy gives are then made
// durable by it, all at once, where it needs them to be (install/guard/UndoJournal.h).
bool FsChangesJournalled();
// Tells the listener of the files (full paths) a copy is about to write; paths outside the
// anchored tree are left out.
void FsBeforeWrites(const std::vector<std::wstring>& paths);
