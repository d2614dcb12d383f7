// Opening the anchored tree from its volume's root, holding its folders, and the checks of what a
// name leads to.
#include "framework/AnchoredTreeNative.h"

#include "framework/FinalPath.h"
#include "framework/SysError.h"
#include "framework/portable/FileNames.h"

#include <algorithm>

using namespace anchored;

TAnchoredTree::~TAnchoredTree()
{
    // Children before their parents.
    FHeld.clear();
    while (!FAbove.empty()) FAbove.pop_back();
}

std::wstring TAnchoredTree::FullOf(const std::wstring& relative) const
{
    if (relative.empty()) return FRoot.size() > 3 ? FRoot.substr(0, FRoot.size() - 1) : FRoot;
    return FRoot + relative;
}

void TAnchoredTree::SetRefusal(const std::wstring& relative, const std::wstring& why)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const TTreeRefusal refusal{FullOf(relative), why};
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
    FSticky = sticky;
}

void TAnchoredTree::LetGo(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    for (auto it = FHeld.begin(); it != FHeld.end();) {
        const std::wstring& name = it->first;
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
    return it == FHeld.end() ? nullptr : it->second->Handle.Get();
}

bool TAnchoredTree::Contains(const std::wstring& path, std::wstring* relative) const
{
    // The root without its backslash is in the tree too.
    const std::wstring& root = FRoot;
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

namespace {

// The volume's root of `path` (without trailing backslashes), "C:\" or "\\server\share\", and the
// folders below it; false where it names no folder a tree can hold (a drive's root is no install
// folder).
bool SplitRootPath(const std::wstring& path, std::wstring& volume, std::vector<std::wstring>& parts)
{
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
        volume = path.substr(0, 3);
    } else if (path.compare(0, 2, L"\\\\") == 0) {
        const size_t server = path.find(L'\\', 2);
        const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        if (share == std::wstring::npos) return false;
        volume = path.substr(0, share + 1);
    } else {
        return false;
    }
    parts = Components(path.size() > volume.size() ? path.substr(volume.size()) : L"");
    if (parts.empty()) return false;
    return std::all_of(parts.begin(), parts.end(), [](const std::wstring& part) { return PlainComponent(part); });
}

}  // namespace

// What an opening of the tree asks for and answers.
struct TAnchoredTree::TOpening {
    bool Create;
    bool* Created;
    PSECURITY_DESCRIPTOR NewFolders;
    unsigned long& Code;
    TTreeRefusal& Refusal;
};

std::unique_ptr<TAnchoredTree> TAnchoredTree::Open(const std::wstring& root, bool create, unsigned long& code,
                                                   TTreeRefusal& refusal, bool* created, PSECURITY_DESCRIPTOR newFolders)
{
    code = ERROR_SUCCESS;
    refusal = {};
    if (created) *created = false;
    std::wstring path = root;
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    std::wstring volume;
    std::vector<std::wstring> parts;
    if (!SplitRootPath(path, volume, parts)) {
        code = ERROR_BAD_PATHNAME;
        return nullptr;
    }
    std::unique_ptr<TAnchoredTree> tree(new TAnchoredTree);
    tree->FRoot = path + L"\\";
    tree->FNewFolders = newFolders;
    // The volume's root, by name: nothing above it can be a link.
    auto top = std::make_unique<THeld>();
    top->Handle.Reset(::CreateFileW(volume.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                    kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!top->Handle) {
        code = ::GetLastError();
        return nullptr;
    }
    top->Name = volume;
    IdentityOf(top->Handle.Get(), top->Id);
    top->Volume = VolumeOf(top->Handle.Get());
    top->Final = FinalPathOf(top->Handle.Get());
    THeld* parent = top.get();
    tree->FAbove.push_back(std::move(top));
    TOpening opening{create, created, newFolders, code, refusal};
    std::wstring shown = volume;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        shown += (shown.back() == L'\\' ? L"" : L"\\") + parts[i];
        std::unique_ptr<THeld> held = OpenOnTheWay(*parent, parts[i], shown, last, opening);
        if (!held) return nullptr;
        THeld* next = held.get();
        if (last) tree->FHeld[L""] = std::move(held);
        else tree->FAbove.push_back(std::move(held));
        parent = next;
    }
    return tree;
}

namespace {

// Opens a folder on the way to the tree's root relative to its parent; the root itself (`last`)
// with the rights to hold and change it, made where it is missing and the opening asks for it.
TNtStatus OpenFolderOnTheWay(HANDLE parent, const std::wstring& name, bool last, bool create,
                             PSECURITY_DESCRIPTOR newFolders, HANDLE& handle, bool& isNew)
{
    const ACCESS_MASK access =
        last ? kHeldFolderAccess | WRITE_DAC | WRITE_OWNER | DELETE : FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
    const ULONG share = last ? kHeldFolderShare : kShareAll;
    TNtStatus status = OpenRelative(parent, name, access, share, kFileOpen, kDirectoryFile | kOpenForBackup, 0, handle);
    if (!IsSuccess(status) && last)   // without the rights to change the folder's owner
        status = OpenRelative(parent, name, kHeldFolderAccess | DELETE, share, kFileOpen,
                              kDirectoryFile | kOpenForBackup, 0, handle);
    isNew = false;
    if (IsNotFound(status) && last && create) {
        status = OpenRelative(parent, name, kHeldFolderAccess | WRITE_DAC | WRITE_OWNER | DELETE, share, kFileCreate,
                              kDirectoryFile | kOpenForBackup, FILE_ATTRIBUTE_NORMAL, handle, newFolders);
        isNew = IsSuccess(status);
    }
    return status;
}

}  // namespace

std::unique_ptr<TAnchoredTree::THeld> TAnchoredTree::OpenOnTheWay(THeld& parent, const std::wstring& name,
                                                                  const std::wstring& shown, bool last,
                                                                  TOpening& opening)
{
    auto held = std::make_unique<THeld>();
    held->Name = name;
    held->Parent = &parent;
    HANDLE handle = nullptr;
    bool isNew = false;
    const TNtStatus status =
        OpenFolderOnTheWay(parent.Handle.Get(), name, last, opening.Create, opening.NewFolders, handle, isNew);
    if (isNew && opening.Created) *opening.Created = true;
    if (!IsSuccess(status)) {
        Fail(status);
        opening.Code = ::GetLastError();
        // Absent, or a file in the way: the folder cannot be made (the caller asks again). A
        // folder on the way that exists but cannot be opened hides what lies below it: refused.
        const bool cannotMake = IsNotFound(status) || opening.Code == ERROR_DIRECTORY || status == kNameCollision;
        if (!cannotMake) opening.Refusal = {shown, L"папка не открывается: " + SystemErrorText(opening.Code)};
        if (IsNotFound(status) && !last) opening.Code = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    held->Handle.Reset(handle);
    if (!IdentityOf(handle, held->Id)) {
        opening.Code = ::GetLastError();
        opening.Refusal = {shown, L"его свойства не читаются"};
        return nullptr;
    }
    std::wstring why;
    if (held->Id.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) why = kLinkText;
    else if (!(held->Id.Attributes & FILE_ATTRIBUTE_DIRECTORY)) why = L"это не папка";
    else if ((held->Volume = VolumeOf(handle)) != parent.Volume) why = L"это другой том (точка подключения)";
    const std::wstring final = FinalPathOf(handle);
    held->Final = final;
    if (why.empty() && !isNew) {
        const std::wstring& parentFinal = parent.Final;
        const std::wstring expected =
            parentFinal.empty() ? std::wstring()
                                : (parentFinal.back() == L'\\' ? parentFinal : parentFinal + L"\\") + name;
        // Where the system cannot tell a final path (Wine, past MAX_PATH), the attributes and
        // the identity are what is checked.
        if (!final.empty() && !expected.empty() && !SamePlace(final, expected))
            why = L"путь ведёт через ссылку в " + (final.empty() ? std::wstring(L"неизвестное место") : final);
    }
    if (!why.empty()) {
        opening.Code = ERROR_CANT_ACCESS_FILE;
        opening.Refusal = {shown, why};
        return nullptr;
    }
    return held;
}

bool TAnchoredTree::Validate(const std::wstring& key)
{
    // The held folder `key` must still be what its name leads to: the install folder's name
    // opened again relative to the folder above it, and the folder's whole relative name opened
    // again relative to the install folder, each the same file as the one held. A folder on the
    // way swapped for a link leads elsewhere, and so does the name.
    auto same = [this](HANDLE from, const std::wstring& name, const THeld& held) {
        HANDLE probe = nullptr;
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
    if (root == FHeld.end() || leaf == FHeld.end()) return false;
    if (!same(root->second->Parent->Handle.Get(), root->second->Name, *root->second)) return false;
    return key.empty() || same(root->second->Handle.Get(), leaf->second->Relative, *leaf->second);
}

HANDLE TAnchoredTree::HeldFolder(const std::wstring& relative, bool create, bool* created)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (created) *created = false;
    if (FSticky && FRefusal.Refused()) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    const std::wstring key = Lower(relative);
    if (auto it = FHeld.find(key); it != FHeld.end()) return Rechecked(key, *it->second);
    return HoldNewFolder(relative, key, create, created);
}

HANDLE TAnchoredTree::Rechecked(const std::wstring& key, THeld& held)
{
    // Whatever happens to the names, the operations go through the held handle, into the folder
    // itself: the look at its name is what finds a swap, so that the run can end. It is made again
    // once kRecheckMs have passed since the last one (a copy of many small files would otherwise
    // pay two opens per file).
    const ULONGLONG now = ::GetTickCount64();
    if (now - held.CheckedAt >= kRecheckMs) {
        if (!Validate(key)) {
            ::SetLastError(ERROR_CANT_ACCESS_FILE);
            return nullptr;
        }
        held.CheckedAt = now;
    }
    return held.Handle.Get();
}

namespace {

// Opens the folder `name` of the held folder `parent` to be held in its turn; made where it is
// missing and `create` asks for it (`isNew` says so).
TNtStatus OpenFolderToHold(HANDLE parent, const std::wstring& name, bool create, PSECURITY_DESCRIPTOR newFolders,
                           HANDLE& handle, bool& isNew)
{
    TNtStatus status = OpenRelative(parent, name, kHeldFolderAccess, kHeldFolderShare, kFileOpen,
                                    kDirectoryFile | kOpenForBackup, 0, handle);
    isNew = false;
    if (IsNotFound(status) && create) {
        status = OpenRelative(parent, name, kHeldFolderAccess, kHeldFolderShare, kFileCreate,
                              kDirectoryFile | kOpenForBackup, FILE_ATTRIBUTE_NORMAL, handle, newFolders);
        isNew = IsSuccess(status);
        if (status == kNameCollision)   // made meanwhile: opened as any other
            status = OpenRelative(parent, name, kHeldFolderAccess, kHeldFolderShare, kFileOpen,
                                  kDirectoryFile | kOpenForBackup, 0, handle);
    }
    return status;
}

}  // namespace

HANDLE TAnchoredTree::HoldNewFolder(const std::wstring& relative, const std::wstring& key, bool create, bool* created)
{
    const std::wstring parentName = ParentOf(relative);
    const std::wstring name = LeafOf(relative);
    if (!PlainComponent(name)) {
        SetRefusal(relative, L"недопустимое имя");
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    HANDLE parentHandle = HeldFolder(parentName, false, nullptr);
    if (!parentHandle) return nullptr;
    const THeld* parent = FHeld[Lower(parentName)].get();
    HANDLE handle = nullptr;
    bool isNew = false;
    const TNtStatus status = OpenFolderToHold(parentHandle, name, create, FNewFolders, handle, isNew);
    if (!IsSuccess(status)) {
        Fail(status);
        const DWORD code = ::GetLastError();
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
    if (!CheckOpened(handle, *parent, relative, true, false, isNew, false, &held->Final) ||
        !IdentityOf(handle, held->Id)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    if (created) *created = isNew;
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
    std::wstring why;
    const bool isFolder = (id.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (id.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) why = kLinkText;
    else if (wantFolder && !isFolder) why = L"это не папка";
    // A mount point is a folder: only a folder can lead to another volume.
    else if (isFolder && VolumeOf(handle) != parent.Volume) why = L"это другой том (точка подключения)";
    else if (writing && !isFolder && id.Links > 1)
        why = L"у файла есть другие жёсткие ссылки (" + std::to_wstring(id.Links) + L")";
    else if (!isNew || finalPath) {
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
        held = FHeld[Lower(ParentOf(relative))].get();
    }
    HANDLE handle = nullptr;
    const TNtStatus status = OpenRelative(parent, name, access | FILE_READ_ATTRIBUTES, share, disposition,
                                          options | (wantFolder ? kDirectoryFile : 0), 0, handle);
    if (!IsSuccess(status)) {
        Fail(status);
        if (IsNotFound(status)) ::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    UniqueHandle owner(handle);
    if (!CheckOpened(handle, *held, relative, wantFolder, writing, false, leafMayBeLink)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return nullptr;
    }
    return owner.Release();
}
