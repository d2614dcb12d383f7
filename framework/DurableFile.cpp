#include "framework/DurableFile.h"

#include "framework/AnchoredTree.h"
#include "framework/Handles.h"
#include "framework/LinkGuard.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/SipHash.h"

#include <aclapi.h>
#include <ntsecapi.h>

#include <cwchar>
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

// The process's secret for its temporary names: 128 random bits, drawn once. Each name's token is
// a keyed hash of the file's path (framework/portable/SipHash.h): the same file gets the same name
// within the run, and a user of the PC who sees one name can work out neither the secret nor the
// name of the next file.
struct TNameKey {
    unsigned long long Low = 0, High = 0;
};

const TNameKey& NameKey()
{
    static const TNameKey key = [] {
        TNameKey k;
        // The system's random generator (advapi32, as the uninstaller's copy names use it).
        if (!RtlGenRandom(&k, sizeof k) || (k.Low == 0 && k.High == 0)) {
            // No generator: the clock's finest count and the addresses of this run, never the
            // process id alone.
            LARGE_INTEGER now{};
            ::QueryPerformanceCounter(&now);
            k.Low = static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^
                    reinterpret_cast<unsigned long long>(&k);
            k.High = ::GetTickCount64() ^ (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32);
        }
        return k;
    }();
    return key;
}

std::wstring OwnToken(const std::wstring& path)
{
    // Folded as the file system compares names: the same file, however spelt, has one name.
    const std::wstring folded = FoldedName(path);
    unsigned long long bits =
        SipHash24(NameKey().Low, NameKey().High, folded.data(), folded.size() * sizeof(wchar_t));
    wchar_t text[17];
    for (int i = 15; i >= 0; --i, bits >>= 4) text[i] = L"0123456789abcdef"[bits & 15];
    text[16] = 0;
    return text;
}

std::wstring OwnName(const std::wstring& path, const wchar_t* ending)
{
    return path + kMarker + OwnToken(path + ending) + ending;
}

// A token of this program's names: 16 lower-case hexadecimal digits, or the decimal process id
// that earlier releases used.
bool IsOwnToken(const std::wstring& token)
{
    if (token.empty()) return false;
    bool decimal = true, hex = token.size() == 16;
    for (wchar_t c : token) {
        decimal = decimal && c >= L'0' && c <= L'9';
        hex = hex && ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'));
    }
    return decimal || hex;
}

std::wstring NameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring DurableTemporaryName(const std::wstring& path) { return OwnName(path, L".new"); }

std::wstring DurableBackupName(const std::wstring& path) { return OwnName(path, L".old"); }

std::wstring DurablePartName(const std::wstring& path) { return OwnName(path, L".part"); }

bool IsDurableLeftoverName(const std::wstring& path, const std::wstring& candidate, bool backup)
{
    const std::wstring prefix = NameOf(path) + kMarker;
    const std::wstring name = NameOf(candidate);
    const std::wstring ending = backup ? L".old" : L".new";
    if (name.size() <= prefix.size() + ending.size()) return false;
    if (!SameName(std::wstring_view(name).substr(0, prefix.size()), prefix)) return false;
    if (name.compare(name.size() - ending.size(), ending.size(), ending) != 0) return false;
    return IsOwnToken(name.substr(prefix.size(), name.size() - ending.size() - prefix.size()));
}

bool HasDurableMarker(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return path.find(kMarker, slash == std::wstring::npos ? 0 : slash + 1) != std::wstring::npos;
}

HANDLE CreateDurableTemporary(const std::wstring& temporary)
{
    FsDeleteFile(temporary);
    if (AnchoredTree() && AnchoredTree()->Contains(temporary))
        return FsCreateFile(temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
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
    FsListFolder(folder, [&](const WIN32_FIND_DATAW& data) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
        const std::wstring full = folder + data.cFileName;
        const bool backup = IsDurableLeftoverName(path, full, true);
        if (backup || IsDurableLeftoverName(path, full, false)) found.push_back({full, data.ftLastWriteTime, backup});
    });
    return found;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool Anchored(const std::wstring& path) { return AnchoredTree() && AnchoredTree()->Contains(path); }

// The system's replace, which keeps the old file's identity (attributes, creation time, access
// list) for the new one. In the anchored tree the same through handles: the identity copied to
// the new file, the old one renamed aside, the new one renamed into its place.
bool ReplaceKeepingIdentity(const std::wstring& path, const std::wstring& temporary, const std::wstring& backup)
{
    if (!Anchored(path))
        return ::ReplaceFileW(path.c_str(), temporary.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                              nullptr) != 0;
    FILE_BASIC_INFO basic{};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL acl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    {
        UniqueHandle old(FsCreateFile(path, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, 0));
        if (!old) return false;
        if (!::GetFileInformationByHandleEx(old.Get(), FileBasicInfo, &basic, sizeof basic)) return false;
        DWORD revision = 0;
        if (::GetSecurityInfo(old.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
            descriptor = nullptr;
        else
            ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    }
    {
        UniqueHandle fresh(FsCreateFile(temporary, FILE_WRITE_ATTRIBUTES | WRITE_DAC, kShareAll, OPEN_EXISTING, 0));
        if (fresh) {
            FILE_BASIC_INFO identity{};
            identity.CreationTime = basic.CreationTime;
            identity.FileAttributes = basic.FileAttributes ? basic.FileAttributes : FILE_ATTRIBUTE_NORMAL;
            ::SetFileInformationByHandle(fresh.Get(), FileBasicInfo, &identity, sizeof identity);
            if (descriptor && acl)
                ::SetSecurityInfo(fresh.Get(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                   ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                   : UNPROTECTED_DACL_SECURITY_INFORMATION),
                                  nullptr, nullptr, acl, nullptr);
        }
    }
    if (descriptor) ::LocalFree(descriptor);
    if (!FsMoveFile(path, backup, 0)) return false;
    if (!FsMoveFile(temporary, path, 0)) {
        const DWORD code = ::GetLastError();
        FsMoveFile(backup, path, 0);
        ::SetLastError(code);
        return false;
    }
    return true;
}

}  // namespace

DWORD ReplaceWithTemporaryFile(const std::wstring& temporary, const std::wstring& path)
{
    const std::wstring backup = DurableBackupName(path);
    FsDeleteFile(backup);
    if (!ReplaceKeepingIdentity(path, temporary, backup)) {
        const DWORD code = ::GetLastError();
        RestoreInterruptedReplace(path);
        return code;
    }
    MakeNameDurable(path);
    FsDeleteFile(backup);
    return ERROR_SUCCESS;
}

void RestoreInterruptedReplace(const std::wstring& path)
{
    std::vector<TLeftover> leftovers = LeftoversOf(path);
    if (leftovers.empty()) return;
    const std::wstring own = DurableTemporaryName(path);
    if (FsGetAttributes(path) == INVALID_FILE_ATTRIBUTES) {
        // The newest backup is the file as it was before the interrupted replace.
        const TLeftover* newest = nullptr;
        for (const TLeftover& one : leftovers)
            if (one.Backup && (!newest || ::CompareFileTime(&one.Written, &newest->Written) > 0)) newest = &one;
        if (newest && FsMoveFile(newest->Path, path, MOVEFILE_WRITE_THROUGH)) MakeNameDurable(path);
    }
    if (FsGetAttributes(path) == INVALID_FILE_ATTRIBUTES) return;
    // Removed as names: a link of that name goes, never what it points to.
    for (const TLeftover& one : leftovers)
        if (one.Backup || !SamePlace(one.Path, own)) FsDeleteFile(one.Path);
}

void RemoveDurableLeftovers(const std::wstring& path)
{
    for (const TLeftover& one : LeftoversOf(path)) FsDeleteFile(one.Path);
}

void SweepDurableLeftovers(const std::wstring& folder)
{
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    // The names of the files that have leftovers of this program beside them.
    std::vector<std::wstring> owners, parts;
    FsListFolder(base, [&](const WIN32_FIND_DATAW& data) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
        const std::wstring name = data.cFileName;
        const size_t at = name.rfind(kMarker);
        if (at == std::wstring::npos || at == 0) return;
        const std::wstring owner = base + name.substr(0, at);
        if (IsDurableLeftoverName(owner, base + name, true) || IsDurableLeftoverName(owner, base + name, false)) {
            bool known = false;
            for (const std::wstring& one : owners) known = known || SamePlace(one, owner);
            if (!known) owners.push_back(owner);
        } else if (name.size() > 5 && name.compare(name.size() - 5, 5, L".part") == 0) {
            // A copy's temporary: "<name>.~HolterSetup-<token>.part".
            const size_t from = at + wcslen(kMarker);
            if (name.size() > from + 5 && IsOwnToken(name.substr(from, name.size() - 5 - from)))
                parts.push_back(base + name);
        }
    });
    for (const std::wstring& owner : owners) {
        RestoreInterruptedReplace(owner);
        // What is left beside an existing file or without one is no longer anybody's.
        for (const TLeftover& one : LeftoversOf(owner))
            if (!one.Backup || FsGetAttributes(owner) != INVALID_FILE_ATTRIBUTES) FsDeleteFile(one.Path);
    }
    for (const std::wstring& part : parts) FsDeleteFile(part);
}

bool FlushFileToDisk(const std::wstring& path)
{
    UniqueHandle file(FsCreateFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!file) return false;
    if (::FlushFileBuffers(file.Get())) return true;
    // The reason survives the handle's closing.
    const DWORD code = ::GetLastError();
    file.Reset();
    ::SetLastError(code);
    return false;
}

bool FlushFolderEntries(const std::wstring& folder) { return FsFlushFolder(folder); }

DWORD CommitTemporaryFile(const std::wstring& temporary, const std::wstring& path)
{
    if (!FsMoveFile(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return ::GetLastError();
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
    if (code != ERROR_SUCCESS) FsDeleteFile(temporary);
    return code;
}
