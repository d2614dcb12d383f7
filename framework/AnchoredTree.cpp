/*
 * Keeps an install folder and every folder above it open by handle, and performs file operations
 * inside it through the native NT calls, relative to those handles, so that a name renamed or
 * replaced by a link after the start cannot redirect them. Open walks down from the volume root,
 * opening each component relative to the one above and checking that it is a plain folder on the
 * same volume with the expected final path. HeldFolder then opens and caches subfolders the same
 * way under a recursive lock, and looks at a cached folder's name again at most once per
 * kRecheckMs. Entries opened below a held folder are checked by CheckOpened or by their identity,
 * and every failed check is recorded as a refusal, which sticky mode turns into a stop for later
 * calls. The Fs* functions at the end route paths that Contains places inside the anchored tree
 * through it, asking the change listener first, and pass every other path to the Win32 calls by
 * name.
 */
#include "framework/AnchoredTree.h"

#include "framework/Handles.h"
#include "framework/FinalPath.h"
#include "framework/SysError.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// The native file functions of the system, which open, rename and list relative to a folder's
// handle. ntdll is in every process from its start: nothing is loaded by name here.
using TNtStatus = LONG;

// Mirrors the native counted string: both lengths are in bytes, not characters, and the buffer
// needs no terminating null, so OpenRelative can pass a string's data directly.
struct TUnicodeString {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};

// Mirrors the native object attributes. A non-null RootDirectory makes ObjectName relative to that
// open folder, which is how the opens here avoid resolving a full path.
struct TObjectAttributes {
    ULONG Length;
    HANDLE RootDirectory;
    TUnicodeString* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};

struct TIoStatus {
    union {
        TNtStatus Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};

// FileName is a variable-length tail: Rename allocates the header plus the name and writes the
// name past the single declared character.
struct TRenameInformation {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

struct TDispositionInformation {
    BOOLEAN DeleteFile;
};

// One entry of a native folder listing. The entries are packed into the caller's buffer and
// chained by NextEntryOffset, and a zero offset marks the last one. FileNameLength is in bytes.
struct TDirectoryInformation {
    ULONG NextEntryOffset;
    ULONG FileIndex;
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    LARGE_INTEGER EndOfFile;
    LARGE_INTEGER AllocationSize;
    ULONG FileAttributes;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

using TNtCreateFile = TNtStatus(NTAPI*)(PHANDLE, ACCESS_MASK, TObjectAttributes*, TIoStatus*, PLARGE_INTEGER, ULONG,
                                        ULONG, ULONG, ULONG, PVOID, ULONG);
using TNtSetInformationFile = TNtStatus(NTAPI*)(HANDLE, TIoStatus*, PVOID, ULONG, ULONG);
using TNtQueryInformationFile = TNtStatus(NTAPI*)(HANDLE, TIoStatus*, PVOID, ULONG, ULONG);
using TNtQueryDirectoryFile = TNtStatus(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, TIoStatus*, PVOID, ULONG, ULONG, BOOLEAN,
                                                TUnicodeString*, BOOLEAN);
using TRtlNtStatusToDosError = ULONG(NTAPI*)(TNtStatus);

// Names are matched without regard to case, as Win32 opens match them.
constexpr ULONG kObjCaseInsensitive = 0x40;
// Dispositions.
constexpr ULONG kFileOpen = 1, kFileCreate = 2;
// Options.
constexpr ULONG kDirectoryFile = 0x1, kWriteThrough = 0x2, kSequentialOnly = 0x4, kSynchronousIo = 0x20,
                kNonDirectoryFile = 0x40, kDeleteOnClose = 0x1000, kOpenForBackup = 0x4000,
                kOpenReparsePoint = 0x200000;
// Information classes.
constexpr ULONG kFileDirectoryInformation = 1, kFileBasicInformation = 4, kFileStandardInformation = 5,
                kFileInternalInformation = 6, kFileRenameInformation = 10, kFileDispositionInformation = 13;
// Statuses.
constexpr TNtStatus kNoSuchFile = TNtStatus(0xC000000F), kNameNotFound = TNtStatus(0xC0000034),
                    kPathNotFound = TNtStatus(0xC000003A), kNameCollision = TNtStatus(0xC0000035),
                    kNoMoreFiles = TNtStatus(0x80000006);

// The entry points taken from ntdll; a lookup that fails leaves its pointer null.
struct TNative {
    TNtCreateFile CreateFile = nullptr;
    TNtSetInformationFile SetInformationFile = nullptr;
    TNtQueryInformationFile QueryInformationFile = nullptr;
    TNtQueryDirectoryFile QueryDirectoryFile = nullptr;
    TRtlNtStatusToDosError StatusToDosError = nullptr;
};

const TNative& Native()
{
    // A function-local static: C++ initializes it exactly once, even when several threads call in
    // at the same time, and every caller then shares the same table.
    static const TNative native = [] {
        TNative n;
        if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
            n.CreateFile = reinterpret_cast<TNtCreateFile>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtCreateFile")));
            n.SetInformationFile = reinterpret_cast<TNtSetInformationFile>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtSetInformationFile")));
            n.QueryInformationFile = reinterpret_cast<TNtQueryInformationFile>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryInformationFile")));
            n.QueryDirectoryFile = reinterpret_cast<TNtQueryDirectoryFile>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryDirectoryFile")));
            n.StatusToDosError = reinterpret_cast<TRtlNtStatusToDosError>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
        return n;
    }();
    return native;
}

// An NTSTATUS is read as signed. Success and informational codes are non-negative, while warnings
// such as kNoMoreFiles (0x80000006) are negative and so count as failures here; this is why List
// tests for them before calling IsSuccess.
bool IsSuccess(TNtStatus status) { return status >= 0; }

bool IsNotFound(TNtStatus status)
{
    // These three codes mean the name is absent, and callers treat them as plain absence instead
    // of recording a refusal.
    return status == kNoSuchFile || status == kNameNotFound || status == kPathNotFound;
}

// Sets the last error for a failed native call and returns false.
bool Fail(TNtStatus status)
{
    const TNative& n = Native();
    ::SetLastError(n.StatusToDosError ? n.StatusToDosError(status) : ERROR_GEN_FAILURE);
    return false;
}

// Opens `name` (one component, or a relative path of several) relative to the folder `parent`,
// never following a reparse point where the system can tell. The status comes back; the handle
// is null on a failure.
TNtStatus OpenRelative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                       ULONG options, ULONG attributes, HANDLE& out, PSECURITY_DESCRIPTOR descriptor = nullptr)
{
    out = nullptr;
    const TNative& n = Native();
    if (!n.CreateFile) return TNtStatus(0xC0000002);   // not implemented
    // A copy, because the counted string needs a writable buffer while `name` is const.
    std::wstring copy = name;
    // Example: the name "logs" is 4 wide characters, so both lengths are 8 bytes.
    TUnicodeString text{USHORT(copy.size() * sizeof(wchar_t)), USHORT(copy.size() * sizeof(wchar_t)), copy.data()};
    TObjectAttributes object{sizeof(TObjectAttributes), parent, &text, kObjCaseInsensitive, descriptor, nullptr};
    TIoStatus io{};
    HANDLE handle = nullptr;
    // SYNCHRONIZE together with the synchronous-I/O option gives a handle that ordinary ReadFile
    // and WriteFile calls can use. The reparse-point option opens a final link as itself rather
    // than its target, so CheckOpened sees the reparse attribute. Both options are added whatever
    // the caller passes.
    const TNtStatus status = n.CreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                                          disposition, options | kOpenReparsePoint | kSynchronousIo, nullptr, 0);
    // The handle is published only on success, so a failed call always leaves `out` null.
    if (IsSuccess(status)) out = handle;
    return status;
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A held folder: listed, written to, flushed; nobody may rename or remove it meanwhile.
constexpr ACCESS_MASK kHeldFolderAccess =
    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;
// No FILE_SHARE_DELETE: while this handle is open, nobody else can open the folder for deletion or
// renaming. This is why LetGo must release the handle before the tree deletes such a folder
// itself.
constexpr ULONG kHeldFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A file's identity (its index on its volume) and what the checks look at. Asked of the file
// system alone: the volume's serial number, which the system's by-handle information adds, is a
// question to the mount manager under Wine (a round trip to another process) and is asked only
// where a folder is first opened (VolumeOf).
struct TIdentity {
    unsigned long long Index = 0;
    DWORD Attributes = 0;
    DWORD Links = 0;
    // Only the index is compared, so the same file with changed attributes or a changed link count
    // is still the same identity.
    bool operator==(const TIdentity& o) const { return Index == o.Index; }
};

struct TBasicInformation {
    LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime;
    ULONG FileAttributes;
};

struct TStandardInformation {
    LARGE_INTEGER AllocationSize, EndOfFile;
    ULONG NumberOfLinks;
    BOOLEAN DeletePending, Directory;
};

// Runs three queries in turn: the file index, then the basic information for the attributes, then
// the standard information for the link count. The first failure stops the chain, sets the last
// error through Fail and leaves `id` untouched.
bool IdentityOf(HANDLE handle, TIdentity& id)
{
    const TNative& n = Native();
    if (!n.QueryInformationFile) return false;
    TIoStatus io{};
    LARGE_INTEGER index{};
    TBasicInformation basic{};
    TStandardInformation standard{};
    TNtStatus status = n.QueryInformationFile(handle, &io, &index, sizeof index, kFileInternalInformation);
    if (IsSuccess(status)) status = n.QueryInformationFile(handle, &io, &basic, sizeof basic, kFileBasicInformation);
    if (IsSuccess(status)) status = n.QueryInformationFile(handle, &io, &standard, sizeof standard, kFileStandardInformation);
    if (!IsSuccess(status)) return Fail(status);
    id.Index = static_cast<unsigned long long>(index.QuadPart);
    id.Attributes = basic.FileAttributes;
    id.Links = standard.NumberOfLinks;
    return true;
}

// The serial number of the file's volume; 0 when the system cannot tell.
DWORD VolumeOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) ? info.dwVolumeSerialNumber : 0;
}

// The key of a held folder: its relative name folded as the file system compares names.
std::wstring Lower(const std::wstring& text)
{
    // Used for every FHeld key, so "Logs" and "logs" find the same held folder.
    return FoldedName(text);
}

std::wstring ParentOf(const std::wstring& relative)
{
    return ParentPart(relative);
}

std::wstring LeafOf(const std::wstring& relative)
{
    return NamePart(relative);
}

// A component the tree takes: no empty name, no "." or "..", no stream or second separator.
bool PlainComponent(const std::wstring& name)
{
    // Example: "a.txt" and "..." pass, while "", ".", "..", "a:b" (a stream name) and "a/b" fail.
    // A backslash is not tested here, because callers pass a single component.
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(L":/*?\"<>|") == std::wstring::npos;
}

std::vector<std::wstring> Components(const std::wstring& relative)
{
    std::vector<std::wstring> parts;
    size_t from = 0;
    // Splits the name on backslashes: "x\y" gives "x" and "y", an empty string gives no parts, and
    // a doubled backslash yields an empty part, which Open then rejects through PlainComponent.
    while (from <= relative.size() && !relative.empty()) {
        const size_t slash = relative.find(L'\\', from);
        parts.push_back(relative.substr(from, slash == std::wstring::npos ? std::wstring::npos : slash - from));
        if (slash == std::wstring::npos) break;
        from = slash + 1;
    }
    return parts;
}

// The reason recorded whenever a reparse point is found where a plain file or folder was expected.
constexpr const wchar_t* kLinkText = L"это ссылка (точка повторной обработки)";

// How long a held folder's name is taken to lead to it after a look (see HeldFolder).
constexpr ULONGLONG kRecheckMs = 50;

// The tree that the Fs* functions route through; TAnchorScope swaps it atomically.
std::atomic<TAnchoredTree*> g_anchored{nullptr};

}  // namespace

// One open folder of the tree. Parent points into FAbove or FHeld, whose unique pointers own every
// entry.
struct TAnchoredTree::THeld {
    UniqueHandle Handle;
    std::wstring Name;        // the component, as the run spells it
    std::wstring Relative;    // below the root ("" for the root)
    THeld* Parent = nullptr;  // null for the volume's root
    // The identity at open time; Validate and List compare fresh opens against it.
    TIdentity Id;
    // For a subfolder this is copied from its parent, after CheckOpened has confirmed that the
    // handle lies on the parent's volume.
    DWORD Volume = 0;
    std::wstring Final;       // its final path when it was opened
    ULONGLONG CheckedAt = 0;  // when its name last led to it (GetTickCount64)
};

// The vector is emptied from the back, so the chain above the install folder closes from the
// install folder's parent up to the volume root.
TAnchoredTree::~TAnchoredTree()
{
    // Children before their parents.
    FHeld.clear();
    while (!FAbove.empty()) FAbove.pop_back();
}

std::wstring TAnchoredTree::FullOf(const std::wstring& relative) const
{
    // FRoot ends with a backslash, which is dropped for the root itself unless the root is a bare
    // volume root. With FRoot "D:\App\", "" gives "D:\App" and "log\a.txt" gives
    // "D:\App\log\a.txt".
    if (relative.empty()) return FRoot.size() > 3 ? FRoot.substr(0, FRoot.size() - 1) : FRoot;
    return FRoot + relative;
}

void TAnchoredTree::SetRefusal(const std::wstring& relative, const std::wstring& why)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const TTreeRefusal refusal{FullOf(relative), why};
    // FRefusal keeps the first refusal of the run, so the cause that started a chain of failures
    // is the one reported; FLastRefusal follows the latest refusal.
    if (!FRefusal.Refused()) FRefusal = refusal;
    FLastRefusal = refusal;
}

TTreeRefusal TAnchoredTree::Refusal() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FRefusal;
}

TTreeRefusal TAnchoredTree::LastRefusal() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FLastRefusal;
}

void TAnchoredTree::SetSticky(bool sticky)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // While sticky is on, a recorded refusal makes HeldFolder, Delete and AttributesEx fail at
    // once with ERROR_CANT_ACCESS_FILE.
    FSticky = sticky;
}

void TAnchoredTree::LetGo(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    for (auto it = FHeld.begin(); it != FHeld.end();) {
        const std::wstring& name = it->first;
        // Example with the key "logs": "logs" and "logs\old" are dropped and "logs2" is kept. An
        // empty key drops every entry, the root included. Erasing an entry closes its handle.
        const bool below = key.empty() || name == key ||
                           (name.size() > key.size() && name.compare(0, key.size(), key) == 0 && name[key.size()] == L'\\');
        if (below) it = FHeld.erase(it);
        else ++it;
    }
}

HANDLE TAnchoredTree::RootHandle() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    auto it = FHeld.find(L"");
    // Null when the root was never held or has been let go.
    return it == FHeld.end() ? nullptr : it->second->Handle.Get();
}

bool TAnchoredTree::Contains(const std::wstring& path, std::wstring* relative) const
{
    // The root without its backslash is in the tree too.
    const std::wstring& root = FRoot;
    // Example with FRoot "D:\App\" (stem 6): "D:\App" gives "", "D:\App\logs\" gives "logs" once
    // its trailing backslash is trimmed, and "D:\Apple" fails because its seventh character is not
    // a backslash.
    const size_t stem = root.size() - 1;
    if (path.size() < stem) return false;
    if (!SameName(std::wstring_view(path).substr(0, stem), std::wstring_view(root).substr(0, stem))) return false;
    if (path.size() == stem) {
        if (relative) relative->clear();
        return true;
    }
    if (path[stem] != L'\\') return false;
    std::wstring rest = path.substr(stem + 1);
    while (!rest.empty() && rest.back() == L'\\') rest.pop_back();
    if (relative) *relative = rest;
    return true;
}

std::unique_ptr<TAnchoredTree> TAnchoredTree::Open(const std::wstring& root, bool create, unsigned long& code,
                                                   TTreeRefusal& refusal, bool* created, PSECURITY_DESCRIPTOR newFolders)
{
    code = ERROR_SUCCESS;
    refusal = {};
    if (created) *created = false;
    std::wstring path = root;
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    // The volume's root: "C:\" or "\\server\share\".
    std::wstring volume;
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
        volume = path.substr(0, 3);
    } else if (path.compare(0, 2, L"\\\\") == 0) {
        // Example: "\\srv\share\app" finds the server's end at 5 and the share's end at 11, which
        // gives the volume "\\srv\share\". "\\srv\share" on its own has no second separator and is
        // refused.
        const size_t server = path.find(L'\\', 2);
        const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        if (share == std::wstring::npos) {
            code = ERROR_BAD_PATHNAME;
            return nullptr;
        }
        volume = path.substr(0, share + 1);
    } else {
        code = ERROR_BAD_PATHNAME;
        return nullptr;
    }
    // Example: "C:\Prog\App" gives the parts "Prog" and "App"; the last part is the install
    // folder, and the others lead to it.
    const std::vector<std::wstring> parts = Components(path.size() > volume.size() ? path.substr(volume.size()) : L"");
    if (parts.empty()) {
        code = ERROR_BAD_PATHNAME;   // a drive's root is no install folder
        return nullptr;
    }
    for (const std::wstring& part : parts)
        if (!PlainComponent(part)) {
            code = ERROR_BAD_PATHNAME;
            return nullptr;
        }
    std::unique_ptr<TAnchoredTree> tree(new TAnchoredTree);
    // FRoot always ends in exactly one backslash, which Contains and FullOf rely on.
    tree->FRoot = path + L"\\";
    tree->FNewFolders = newFolders;
    // The volume's root, by name: nothing above it can be a link.
    auto top = std::make_unique<THeld>();
    // Only the volume root is opened by name; every later component is opened relative to the
    // handle above it.
    top->Handle.Reset(::CreateFileW(volume.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                    kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!top->Handle) {
        code = ::GetLastError();
        return nullptr;
    }
    top->Name = volume;
    IdentityOf(top->Handle.Get(), top->Id);
    top->Volume = VolumeOf(top->Handle.Get());
    // The final paths form a chain: each component's expected path is its parent's final path plus
    // its own name.
    top->Final = FinalPathOf(top->Handle.Get());
    std::wstring parentFinal = top->Final;
    THeld* parent = top.get();
    tree->FAbove.push_back(std::move(top));
    std::wstring shown = volume;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // The path shown in a refusal grows by one part per step: "C:\Prog", then "C:\Prog\App".
        shown += (shown.back() == L'\\' ? L"" : L"\\") + parts[i];
        auto held = std::make_unique<THeld>();
        held->Name = parts[i];
        held->Parent = parent;
        HANDLE handle = nullptr;
        const ACCESS_MASK access =
            last ? kHeldFolderAccess | WRITE_DAC | WRITE_OWNER | DELETE : FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
        // The folders on the way share everything; only the install folder withholds delete
        // sharing.
        const ULONG share = last ? kHeldFolderShare : kShareAll;
        TNtStatus status =
            OpenRelative(parent->Handle.Get(), parts[i], access, share, kFileOpen, kDirectoryFile | kOpenForBackup, 0, handle);
        if (!IsSuccess(status) && last)   // without the rights to change the folder's owner
            status = OpenRelative(parent->Handle.Get(), parts[i], kHeldFolderAccess | DELETE, share, kFileOpen,
                                  kDirectoryFile | kOpenForBackup, 0, handle);
        bool isNew = false;
        // Only the install folder itself may be made, and only when `create` is set; a missing
        // folder above it ends with ERROR_PATH_NOT_FOUND below.
        if (IsNotFound(status) && last && create) {
            status = OpenRelative(parent->Handle.Get(), parts[i], kHeldFolderAccess | WRITE_DAC | WRITE_OWNER | DELETE,
                                  share, kFileCreate, kDirectoryFile | kOpenForBackup, FILE_ATTRIBUTE_NORMAL, handle,
                                  newFolders);
            isNew = IsSuccess(status);
            if (isNew && created) *created = true;
        }
        if (!IsSuccess(status)) {
            Fail(status);
            code = ::GetLastError();
            // Absent, or a file in the way: the folder cannot be made (the caller asks again). A
            // folder on the way that exists but cannot be opened hides what lies below it: refused.
            const bool cannotMake = IsNotFound(status) || code == ERROR_DIRECTORY || status == kNameCollision;
            // A refusal is recorded only when the folder exists but cannot be opened. An absent
            // name, a file in its place or a name collision leaves `refusal` empty and reports
            // only the code.
            if (!cannotMake) refusal = {shown, L"папка не открывается: " + SystemErrorText(code)};
            if (IsNotFound(status) && !last) code = ERROR_PATH_NOT_FOUND;
            return nullptr;
        }
        held->Handle.Reset(handle);
        if (!IdentityOf(handle, held->Id)) {
            code = ::GetLastError();
            refusal = {shown, L"его свойства не читаются"};
            return nullptr;
        }
        std::wstring why;
        // The checks run in order: a link, then not a folder, then another volume. The volume is
        // read only when the first two checks pass, and it is stored in the entry by the same
        // expression.
        if (held->Id.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) why = kLinkText;
        else if (!(held->Id.Attributes & FILE_ATTRIBUTE_DIRECTORY)) why = L"это не папка";
        else if ((held->Volume = VolumeOf(handle)) != parent->Volume) why = L"это другой том (точка подключения)";
        const std::wstring final = FinalPathOf(handle);
        held->Final = final;
        // A folder just made was created by a call that fails on any existing name, so its final
        // path is not compared.
        if (why.empty() && !isNew) {
            const std::wstring expected =
                parentFinal.empty() ? std::wstring() : (parentFinal.back() == L'\\' ? parentFinal : parentFinal + L"\\") + parts[i];
            // Where the system cannot tell a final path (Wine, past MAX_PATH), the attributes and
            // the identity are what is checked.
            if (!final.empty() && !expected.empty() && !SamePlace(final, expected))
                why = L"путь ведёт через ссылку в " + (final.empty() ? std::wstring(L"неизвестное место") : final);
        }
        if (!why.empty()) {
            code = ERROR_CANT_ACCESS_FILE;
            refusal = {shown, why};
            return nullptr;
        }
        // Each level is compared against the level just checked, not against the name as given.
        parentFinal = final;
        THeld* next = held.get();
        // The install folder is the only entry held under the empty key; the folders above it go
        // to FAbove, volume root first.
        if (last) tree->FHeld[L""] = std::move(held);
        else tree->FAbove.push_back(std::move(held));
        parent = next;
    }
    return tree;
}

bool TAnchoredTree::Validate(const std::wstring& key)
{
    // The held folder `key` must still be what its name leads to: the install folder's name
    // opened again relative to the folder above it, and the folder's whole relative name opened
    // again relative to the install folder, each the same file as the one held. A folder on the
    // way swapped for a link leads elsewhere, and so does the name.
    auto same = [this](HANDLE from, const std::wstring& name, const THeld& held) {
        HANDLE probe = nullptr;
        // The probe asks only to read attributes and shares everything, so it does not conflict
        // with the held handles.
        const TNtStatus status =
            OpenRelative(from, name, FILE_READ_ATTRIBUTES, kShareAll, kFileOpen, kOpenForBackup, 0, probe);
        UniqueHandle owner(probe);
        if (!IsSuccess(status)) {
            Fail(status);
            SetRefusal(held.Relative, IsNotFound(status) ? std::wstring(L"папка перемещена или удалена во время работы")
                                                         : L"папка не открывается: " + SystemErrorText(::GetLastError()));
            return false;
        }
        TIdentity now;
        // Fails when the identity cannot be read, when the file index differs, or when a reparse
        // point now stands at the name.
        if (!IdentityOf(probe, now) || !(now == held.Id) || (now.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            SetRefusal(held.Relative, (now.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                                          ? std::wstring(kLinkText)
                                          : L"на месте папки теперь ссылка или другая папка");
            return false;
        }
        return true;
    };
    auto root = FHeld.find(L"");
    auto leaf = FHeld.find(key);
    // No refusal is recorded when either folder is not held; the caller just sees false.
    if (root == FHeld.end() || leaf == FHeld.end()) return false;
    // The root is opened again by its own name, relative to the folder above it, which FAbove
    // holds.
    if (!same(root->second->Parent->Handle.Get(), root->second->Name, *root->second)) return false;
    // The root alone needs one look. For a subfolder, the whole relative name is also resolved
    // from the root in a single open.
    return key.empty() || same(root->second->Handle.Get(), leaf->second->Relative, *leaf->second);
}

HANDLE TAnchoredTree::HeldFolder(const std::wstring& relative, bool create, bool* created)
{
    // The lock is recursive because HeldFolder calls itself for the parent, and also reaches
    // SetRefusal (which locks again) through Validate and CheckOpened.
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (created) *created = false;
    if (FSticky && FRefusal.Refused()) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    const std::wstring key = Lower(relative);
    if (auto it = FHeld.find(key); it != FHeld.end()) {
        // Whatever happens to the names, the operations go through the held handle, into the
        // folder itself: the look at its name is what finds a swap, so that the run can end. It
        // is made again once kRecheckMs have passed since the last one (a copy of many small
        // files would otherwise pay two opens per file).
        const ULONGLONG now = ::GetTickCount64();
        // Example: a folder checked at tick 1000 is handed out without a look until tick 1050, and
        // the first use from then on looks again. A new entry starts with CheckedAt 0.
        if (now - it->second->CheckedAt >= kRecheckMs) {
            if (!Validate(key)) {
                ::SetLastError(ERROR_CANT_ACCESS_FILE);
                return nullptr;
            }
            // The time is updated only after a look passes, so a failing look is repeated on every
            // later call.
            it->second->CheckedAt = now;
        }
        return it->second->Handle.Get();
    }
    const std::wstring parentName = ParentOf(relative);
    const std::wstring name = LeafOf(relative);
    if (!PlainComponent(name)) {
        SetRefusal(relative, L"недопустимое имя");
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    // The recursion opens and checks each missing ancestor first, so a subfolder is always opened
    // relative to a held and validated parent. A failure there has already set the last error.
    HANDLE parentHandle = HeldFolder(parentName, false, nullptr);
    if (!parentHandle) return nullptr;
    // The entry exists, since the call above succeeded under this same lock.
    const THeld* parent = FHeld[Lower(parentName)].get();
    HANDLE handle = nullptr;
    TNtStatus status =
        OpenRelative(parentHandle, name, kHeldFolderAccess, kHeldFolderShare, kFileOpen, kDirectoryFile | kOpenForBackup,
                     0, handle);
    bool isNew = false;
    if (IsNotFound(status) && create) {
        status = OpenRelative(parentHandle, name, kHeldFolderAccess, kHeldFolderShare, kFileCreate,
                              kDirectoryFile | kOpenForBackup, FILE_ATTRIBUTE_NORMAL, handle, FNewFolders);
        // If another creator wins the race, the collision leads to a reopen as an existing folder,
        // and isNew stays false, so its final path is compared.
        isNew = IsSuccess(status);
        if (status == kNameCollision)   // made meanwhile: opened as any other
            status = OpenRelative(parentHandle, name, kHeldFolderAccess, kHeldFolderShare, kFileOpen,
                                  kDirectoryFile | kOpenForBackup, 0, handle);
    }
    if (!IsSuccess(status)) {
        Fail(status);
        const DWORD code = ::GetLastError();
        // An absent folder is reported as ERROR_PATH_NOT_FOUND without a refusal; any other
        // failure is recorded against `relative`.
        if (!IsNotFound(status)) SetRefusal(relative, L"папка не открывается: " + SystemErrorText(code));
        ::SetLastError(IsNotFound(status) ? DWORD(ERROR_PATH_NOT_FOUND) : code);
        return nullptr;
    }
    auto held = std::make_unique<THeld>();
    held->Handle.Reset(handle);
    held->Name = name;
    held->Relative = relative;
    held->Parent = const_cast<THeld*>(parent);
    held->Volume = parent->Volume;
    // The final path is always asked for, so even a folder just made stores one for its children's
    // expected paths. The identity is read only after the checks pass.
    if (!CheckOpened(handle, *parent, relative, true, false, isNew, false, &held->Final) ||
        !IdentityOf(handle, held->Id)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    if (created) *created = isNew;
    // The entry is cached only once every check has passed; when a check fails, the handle closes
    // together with `held`.
    FHeld[key] = std::move(held);
    return handle;
}

HANDLE TAnchoredTree::Folder(const std::wstring& relativeFolder) { return HeldFolder(relativeFolder, false, nullptr); }

bool TAnchoredTree::CheckOpened(HANDLE handle, const THeld& parent, const std::wstring& relative, bool wantFolder,
                                bool writing, bool isNew, bool leafMayBeLink, std::wstring* finalPath)
{
    if (leafMayBeLink) return true;   // the folders on the way are held and checked; the caller tells the rest
    TIdentity id;
    if (!IdentityOf(handle, id)) {
        SetRefusal(relative, L"его свойства не читаются");
        return false;
    }
    // The first failing check names the refusal: a reparse point, a file where a folder was
    // wanted, a folder on another volume, a file opened for writing with more than one link (a
    // link count of 2 puts "(2)" in the reason), and finally a final path elsewhere.
    std::wstring why;
    const bool isFolder = (id.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (id.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) why = kLinkText;
    else if (wantFolder && !isFolder) why = L"это не папка";
    // A mount point is a folder: only a folder can lead to another volume.
    else if (isFolder && VolumeOf(handle) != parent.Volume) why = L"это другой том (точка подключения)";
    else if (writing && !isFolder && id.Links > 1)
        why = L"у файла есть другие жёсткие ссылки (" + std::to_wstring(id.Links) + L")";
    else if (!isNew || finalPath) {
        // The final path is read when it will be compared (an existing entry) or when the caller
        // stores it (HeldFolder); a new file otherwise skips the extra query.
        const std::wstring final = FinalPathOf(handle);
        if (finalPath) *finalPath = final;
        const std::wstring& parentFinal = parent.Final;
        const std::wstring expected =
            parentFinal.empty() ? std::wstring()
                                : (parentFinal.back() == L'\\' ? parentFinal : parentFinal + L"\\") + LeafOf(relative);
        // Where the system cannot tell a final path (Wine, past MAX_PATH), the reparse attribute
        // above is the check (it is Windows' own for a link opened as itself).
        if (!isNew && !final.empty() && !expected.empty() && !SamePlace(final, expected))
            why = L"путь ведёт через ссылку в " + (final.empty() ? std::wstring(L"неизвестное место") : final);
    }
    if (why.empty()) return true;
    SetRefusal(relative, why);
    return false;
}

HANDLE TAnchoredTree::OpenChecked(const std::wstring& relative, DWORD access, DWORD share, DWORD disposition,
                                  DWORD options, bool wantFolder, bool writing, bool leafMayBeLink)
{
    if (relative.empty()) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::wstring name = LeafOf(relative);
    if (!PlainComponent(name)) {
        SetRefusal(relative, L"недопустимое имя");
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    HANDLE parent = HeldFolder(ParentOf(relative), false, nullptr);
    if (!parent) return nullptr;
    const THeld* held = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        // The parent's entry is read under the lock; it exists because HeldFolder has just
        // returned its handle.
        held = FHeld[Lower(ParentOf(relative))].get();
    }
    HANDLE handle = nullptr;
    // Attribute reading is always added, because CheckOpened must query the new handle whatever
    // access the caller asked for.
    const TNtStatus status = OpenRelative(parent, name, access | FILE_READ_ATTRIBUTES, share, disposition,
                                          options | (wantFolder ? kDirectoryFile : 0), 0, handle);
    if (!IsSuccess(status)) {
        Fail(status);
        // Absence is reported as ERROR_FILE_NOT_FOUND whichever of the three codes came back, and
        // OpenFile's create loop tests for exactly that code.
        if (IsNotFound(status)) ::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // The handle stays owned until the checks pass, so a refused handle is closed on return.
    UniqueHandle owner(handle);
    if (!CheckOpened(handle, *held, relative, wantFolder, writing, false, leafMayBeLink)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    return owner.Release();
}

HANDLE TAnchoredTree::OpenFile(const std::wstring& relative, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    // Win32 flags become native options. Without backup semantics the open refuses folders; the
    // sequential, write-through and delete-on-close hints carry over, and delete-on-close also
    // needs DELETE access.
    ULONG options = kOpenForBackup;
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS)) options |= kNonDirectoryFile;
    if (flags & FILE_FLAG_SEQUENTIAL_SCAN) options |= kSequentialOnly;
    if (flags & FILE_FLAG_WRITE_THROUGH) options |= kWriteThrough;
    if (flags & FILE_FLAG_DELETE_ON_CLOSE) {
        options |= kDeleteOnClose;
        access |= DELETE;
    }
    // The low 16 bits of the flags carry file attributes: FILE_ATTRIBUTE_HIDDEN with
    // FILE_FLAG_WRITE_THROUGH gives HIDDEN alone, and no attribute bits at all give NORMAL.
    const ULONG attributes = (flags & 0xFFFF) ? (flags & 0xFFFF) : FILE_ATTRIBUTE_NORMAL;
    // Data written through a name with other hard links would change the other names' file too;
    // a deletion only takes this name away.
    const bool writing = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    // An empty name (the root) or an unusable leaf fails before any open, and only the unusable
    // leaf is recorded as a refusal.
    if (relative.empty() || !PlainComponent(LeafOf(relative))) {
        if (!relative.empty()) SetRefusal(relative, L"недопустимое имя");
        ::SetLastError(relative.empty() ? ERROR_ACCESS_DENIED : ERROR_CANT_ACCESS_FILE);
        return INVALID_HANDLE_VALUE;
    }
    // A new file is made by a create that fails where any name is (a link too): nothing to check.
    auto createNew = [&]() -> HANDLE {
        HANDLE parent = HeldFolder(ParentOf(relative), false, nullptr);
        if (!parent) return INVALID_HANDLE_VALUE;
        HANDLE handle = nullptr;
        const TNtStatus status = OpenRelative(parent, LeafOf(relative), access | FILE_READ_ATTRIBUTES, share,
                                              kFileCreate, options, attributes, handle);
        if (!IsSuccess(status)) {
            Fail(status);
            // Any existing name, link or not, makes the create fail with a collision, which is
            // reported as ERROR_FILE_EXISTS for the retry loop below.
            if (status == kNameCollision) ::SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        ::SetLastError(ERROR_SUCCESS);
        return handle;
    };
    // When the caller asks to open a link as itself, the checks on the opened entry are skipped.
    const bool leafMayBeLink = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    // A held folder opened for its deletion: the tree lets go of it first (its own handle has no
    // delete sharing).
    if ((access & DELETE) && (flags & FILE_FLAG_BACKUP_SEMANTICS)) LetGo(Lower(relative));
    auto openExisting = [&]() -> HANDLE {
        // Opened with wantFolder false: a folder still opens here when backup semantics has left
        // out the non-directory option.
        HANDLE handle = OpenChecked(relative, access, share, kFileOpen, options, false, writing, leafMayBeLink);
        return handle ? handle : INVALID_HANDLE_VALUE;
    };
    // truncate needs this right to set the attributes. The lambdas capture `access` by reference,
    // so openExisting and createNew both see the added right.
    if (disposition == CREATE_ALWAYS) access |= FILE_WRITE_ATTRIBUTES;
    auto truncate = [&](HANDLE handle) {
        // A zeroed end-of-file record sets the size to 0, and the zero times in the basic record
        // leave the file's times as they were.
        FILE_END_OF_FILE_INFO end{};
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes;
        // As the system's create does, the file gets the attributes asked for.
        if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) ||
            (disposition == CREATE_ALWAYS && !::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic))) {
            const DWORD code = ::GetLastError();
            ::CloseHandle(handle);
            ::SetLastError(code);
            return INVALID_HANDLE_VALUE;
        }
        return handle;
    };
    switch (disposition) {
    case CREATE_NEW: return createNew();
    case OPEN_EXISTING: return openExisting();
    case TRUNCATE_EXISTING: {
        HANDLE handle = openExisting();
        return handle == INVALID_HANDLE_VALUE ? handle : truncate(handle);
    }
    case OPEN_ALWAYS:
    case CREATE_ALWAYS:
        // Never truncated through a link: the existing file is opened and checked first, and
        // only then emptied.
        for (int attempt = 0; attempt < 8; ++attempt) {
            HANDLE handle = openExisting();
            if (handle != INVALID_HANDLE_VALUE) {
                if (disposition == OPEN_ALWAYS) {
                    ::SetLastError(ERROR_ALREADY_EXISTS);
                    return handle;
                }
                handle = truncate(handle);
                if (handle != INVALID_HANDLE_VALUE) ::SetLastError(ERROR_ALREADY_EXISTS);
                return handle;
            }
            // Any failure other than absence, such as a refused check or a missing parent, ends
            // the attempts.
            if (::GetLastError() != ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
            handle = createNew();
            if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return handle;
        }
        return INVALID_HANDLE_VALUE;
    // Only the five Win32 dispositions are understood.
    default: ::SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
}

bool TAnchoredTree::CreateFolder(const std::wstring& relative, PSECURITY_DESCRIPTOR descriptor)
{
    // Under the recursive lock, the descriptor replaces FNewFolders for this one creation only,
    // and the error code from that creation survives the restore.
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
    // The root always exists, so asking to make it reports ERROR_ALREADY_EXISTS, as
    // CreateDirectoryW does for an existing folder.
    if (relative.empty()) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    bool created = false;
    if (!HeldFolder(relative, true, &created)) return false;
    // A folder that already existed is now held, but it is reported as not made.
    if (!created) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    return true;
}

DWORD TAnchoredTree::Attributes(const std::wstring& relative)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // INVALID_FILE_ATTRIBUTES stands for any failure, absence included.
    return AttributesEx(relative, data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool TAnchoredTree::AttributesEx(const std::wstring& relative, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    HANDLE handle = nullptr;
    if (relative.empty()) {
        // The root answers through its held handle, after HeldFolder has looked at its name.
        handle = HeldFolder(L"", false, nullptr);
        if (!handle) return false;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info)) return false;
        // The first six by-handle fields match the WIN32_FILE_ATTRIBUTE_DATA members in order: the
        // attributes, the three times, and the size's high and low parts.
        data = {info.dwFileAttributes, info.ftCreationTime, info.ftLastAccessTime, info.ftLastWriteTime,
                info.nFileSizeHigh, info.nFileSizeLow};
        return true;
    }
    // A held folder answers through its handle.
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        // Only folders that are already held take this route. Any other entry is opened just for
        // the query and then closed by `owner`.
        if (FHeld.count(Lower(relative))) handle = HeldFolder(relative, false, nullptr);
    }
    UniqueHandle owner;
    if (!handle) {
        // HeldFolder would check the sticky refusal itself, but this path does not go through it,
        // so the check is made here.
        if (FSticky && Refusal().Refused()) {
            ::SetLastError(ERROR_CANT_ACCESS_FILE);
            return false;
        }
        handle = OpenChecked(relative, FILE_READ_ATTRIBUTES, kShareAll, kFileOpen, kOpenForBackup, false, false);
        if (!handle) {
            // Only "not found" counts as absent.
            const DWORD code = ::GetLastError();
            // Absence does not count as a refusal, and ERROR_CANT_ACCESS_FILE is not recorded
            // again here.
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
    // Writing is declared so that a file with other hard links is refused, because its attributes
    // belong to every one of its names.
    HANDLE handle = OpenChecked(relative, FILE_WRITE_ATTRIBUTES, kShareAll, kFileOpen, kOpenForBackup, false, true);
    if (!handle) return false;
    UniqueHandle owner(handle);
    FILE_BASIC_INFO basic{};
    // A zero in the basic record would leave the attributes as they were, so an empty request
    // becomes NORMAL.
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
        // The root is deleted relative to the folder above it, which FAbove holds, under the name
        // the root was opened by.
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
    // The directory or non-directory option makes a file deletion fail on a folder, and a folder
    // deletion fail on a file.
    const TNtStatus status = OpenRelative(parent, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                                          kFileOpen, kOpenForBackup | (folder ? kDirectoryFile : kNonDirectoryFile), 0,
                                          handle);
    if (!IsSuccess(status)) {
        Fail(status);
        if (IsNotFound(status)) ::SetLastError(folder ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return false;
    }
    owner.Reset(handle);
    // For the root, the refusal is recorded under its own name, because its relative name is
    // empty.
    if (!CheckOpened(handle, *parentHeld, relative.empty() ? name : relative, folder, false, false)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    // Marks the entry for deletion. It disappears when the last handle to it closes, which is here
    // at the end of this method unless another holder remains.
    TDispositionInformation disposition{TRUE};
    TIoStatus io{};
    const TNtStatus deleted =
        Native().SetInformationFile(handle, &io, &disposition, sizeof disposition, kFileDispositionInformation);
    if (!IsSuccess(deleted)) return Fail(deleted);
    return true;
}

bool TAnchoredTree::Rename(const std::wstring& from, const std::wstring& to, bool replace)
{
    // The source is opened and checked like any existing entry, with only DELETE access, which a
    // rename needs.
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
    // The header already has room for one character, so the buffer has one spare: "b.txt" takes
    // the header plus 10 bytes.
    std::vector<unsigned char> buffer(sizeof(TRenameInformation) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<TRenameInformation*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    // The new name is resolved relative to the held target folder, never as a path.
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
        // The held folder is looked at first, so a swap that Validate finds stops the listing.
        if (!HeldFolder(relativeFolder, false, nullptr)) return false;
        THeld* held = FHeld[Lower(relativeFolder)].get();
        // A handle of its own for the listing (a held handle's position belongs to nobody), opened
        // where the name leads and checked to be the held folder.
        const TNtStatus status = OpenRelative(held->Parent->Handle.Get(), held->Name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                              kShareAll, kFileOpen, kDirectoryFile | kOpenForBackup, 0, listing);
        if (!IsSuccess(status)) return Fail(status);
        TIdentity id;
        // The listing handle is compared with the held identity, because a listing through a
        // swapped name would show another folder's entries.
        if (!IdentityOf(listing, id) || !(id == held->Id)) {
            ::CloseHandle(listing);
            SetRefusal(relativeFolder, L"на месте папки теперь ссылка или другая папка");
            ::SetLastError(ERROR_CANT_ACCESS_FILE);
            return false;
        }
    }
    // The lock has ended before the listing starts, so `visit` runs without holding it.
    UniqueHandle owner(listing);
    // One 64 KiB buffer is reused for every call, and the entries of each batch are walked before
    // the next call overwrites it.
    std::vector<unsigned char> buffer(64 * 1024);
    bool first = true;
    for (;;) {
        TIoStatus io{};
        const TNtStatus status = Native().QueryDirectoryFile(listing, nullptr, nullptr, nullptr, &io, buffer.data(),
                                                             ULONG(buffer.size()), kFileDirectoryInformation, FALSE,
                                                             nullptr, first ? TRUE : FALSE);
        first = false;
        // Both statuses end the listing as a success. They are tested before IsSuccess, which
        // would count them as failures.
        if (status == kNoMoreFiles || status == kNoSuchFile) return true;
        if (!IsSuccess(status)) return Fail(status);
        size_t offset = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const TDirectoryInformation*>(buffer.data() + offset);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                WIN32_FIND_DATAW data{};
                data.dwFileAttributes = entry->FileAttributes;
                // The halves of each LARGE_INTEGER map onto FILETIME's low and high words.
                data.ftCreationTime = {entry->CreationTime.LowPart, DWORD(entry->CreationTime.HighPart)};
                data.ftLastAccessTime = {entry->LastAccessTime.LowPart, DWORD(entry->LastAccessTime.HighPart)};
                data.ftLastWriteTime = {entry->LastWriteTime.LowPart, DWORD(entry->LastWriteTime.HighPart)};
                data.nFileSizeHigh = DWORD(entry->EndOfFile.HighPart);
                data.nFileSizeLow = entry->EndOfFile.LowPart;
                // Names are cut to MAX_PATH-1 characters, and the zeroed record supplies the
                // terminator.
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
    // Flushes through the held handle, after HeldFolder has looked at the folder's name.
    return folder && ::FlushFileBuffers(folder);
}

// Swaps in `tree` atomically and keeps the previous anchor, which the destructor puts back, so a
// nested scope restores its outer scope's tree.
TAnchorScope::TAnchorScope(TAnchoredTree* tree) : FPrevious(g_anchored.exchange(tree)) {}

TAnchorScope::~TAnchorScope() { g_anchored = FPrevious; }

TAnchoredTree* AnchoredTree() { return g_anchored; }

TTreeRefusal AnchoredRefusal()
{
    TAnchoredTree* tree = g_anchored;
    // With no tree anchored there is nothing to report, so an empty refusal comes back.
    return tree ? tree->Refusal() : TTreeRefusal{};
}

namespace {

// The anchored tree when `path` lies in it, with the relative name.
TAnchoredTree* Route(const std::wstring& path, std::wstring& relative)
{
    TAnchoredTree* tree = g_anchored;
    // One read of the anchor serves both the test and the result.
    return tree && tree->Contains(path, &relative) ? tree : nullptr;
}

// The listener told of changes inside the tree; it is null until SetTreeChanges installs one.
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
        const bool folder = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
        // Folder opens are never announced as writes. Any write access, or a disposition that
        // makes or empties a file, counts as a write.
        const bool writes = !folder && (OpensForWriting(access) || disposition == CREATE_ALWAYS ||
                                        disposition == CREATE_NEW || disposition == TRUNCATE_EXISTING);
        if (writes) {
            const bool keepsData = disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS;
            // CREATE_NEW is announced as MakeFile, the dispositions that keep existing data as
            // WriteInPlace, and CREATE_ALWAYS or TRUNCATE_EXISTING as WriteFile.
            const TTreeChange change = disposition == CREATE_NEW ? TTreeChange::MakeFile
                                       : keepsData               ? TTreeChange::WriteInPlace
                                                                 : TTreeChange::WriteFile;
            if (Before(*tree, change, relative) == TChangeAnswer::Refuse)
                return INVALID_HANDLE_VALUE;
        } else if (!folder && (flags & FILE_FLAG_DELETE_ON_CLOSE)) {
            if (Before(*tree, TTreeChange::DeleteFile, relative) == TChangeAnswer::Refuse) return INVALID_HANDLE_VALUE;
        }
        return tree->OpenFile(relative, access, share, disposition, flags);
    }
    // Paths outside the tree keep the plain Win32 behavior, with no security attributes and no
    // template.
    return ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool FsCreateDirectory(const std::wstring& path)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(path, relative)) {
        if (Before(*tree, TTreeChange::MakeFolder, relative) == TChangeAnswer::Refuse) return false;
        // The answer Done gets no special treatment here; only Refuse stops the creation.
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
        // Done: the listener has already removed the file, so success is returned without touching
        // the tree.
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
        // Deleting a folder first lets go of it, and of the held folders below it, inside Delete.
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
        // A rename may not leave or enter the tree: both ends must route to the same tree.
        if (treeFrom != treeTo) {
            ::SetLastError(ERROR_NOT_SAME_DEVICE);
            return false;
        }
        if (Before(*treeFrom, TTreeChange::RenameFrom, relativeFrom) == TChangeAnswer::Refuse ||
            Before(*treeFrom, TTreeChange::RenameTo, relativeTo) == TChangeAnswer::Refuse)
            return false;
        // The other MoveFileExW flags have no counterpart in the tree and are dropped.
        return treeFrom->Rename(relativeFrom, relativeTo, (flags & MOVEFILE_REPLACE_EXISTING) != 0);
    }
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
}

bool FsListFolder(const std::wstring& folder, const std::function<void(const WIN32_FIND_DATAW&)>& visit)
{
    std::wstring relative;
    if (TAnchoredTree* tree = Route(folder, relative)) return tree->List(relative, visit);
    std::wstring pattern = folder;
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    FindHandle find(::FindFirstFileW(pattern.c_str(), &data));
    // ERROR_FILE_NOT_FOUND means an empty listing, and true is returned.
    if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = data.cFileName;
        // The dot entries are skipped, as in the tree's own listing.
        if (name != L"." && name != L"..") visit(data);
    } while (::FindNextFileW(find.Get(), &data));
    return true;
}

void SetTreeChanges(TTreeChanges* changes) { g_changes = changes; }

// True whenever a listener is installed, whether or not any tree is anchored.
bool FsChangesJournalled() { return g_changes != nullptr; }

void FsBeforeWrites(const std::vector<std::wstring>& paths)
{
    TTreeChanges* changes = g_changes;
    // Paths outside the tree are skipped, and the ones inside are announced together against the
    // tree that routed them.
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
        if (TTreeChanges* changes = g_changes) changes->BeforeFlush(*tree);
        return tree->FlushFolder(relative);
    }
    // A folder opens only with the backup-semantics flag; flushing it needs write access.
    UniqueHandle handle(::CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle && ::FlushFileBuffers(handle.Get());
}
