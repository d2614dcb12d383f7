// The native file calls of the anchored tree: an open relative to a held folder, a file's identity,
// the names the tree takes.
#include "framework/AnchoredTreeNative.h"

#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"

namespace anchored {

const TNative& Native()
{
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

bool IsNotFound(TNtStatus status)
{
    return status == kNoSuchFile || status == kNameNotFound || status == kPathNotFound;
}

bool Fail(TNtStatus status)
{
    const TNative& n = Native();
    ::SetLastError(n.StatusToDosError ? n.StatusToDosError(status) : ERROR_GEN_FAILURE);
    return false;
}

TNtStatus OpenRelative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                       ULONG options, ULONG attributes, HANDLE& out, PSECURITY_DESCRIPTOR descriptor)
{
    out = nullptr;
    const TNative& n = Native();
    if (!n.CreateFile) return TNtStatus(0xC0000002);   // not implemented
    std::wstring copy = name;
    TUnicodeString text{USHORT(copy.size() * sizeof(wchar_t)), USHORT(copy.size() * sizeof(wchar_t)), copy.data()};
    TObjectAttributes object{sizeof(TObjectAttributes), parent, &text, kObjCaseInsensitive, descriptor, nullptr};
    TIoStatus io{};
    HANDLE handle = nullptr;
    const TNtStatus status = n.CreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                                          disposition, options | kOpenReparsePoint | kSynchronousIo, nullptr, 0);
    if (IsSuccess(status)) out = handle;
    return status;
}

struct TBasicInformation {
    LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime;
    ULONG FileAttributes;
};

struct TStandardInformation {
    LARGE_INTEGER AllocationSize, EndOfFile;
    ULONG NumberOfLinks;
    BOOLEAN DeletePending, Directory;
};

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

DWORD VolumeOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) ? info.dwVolumeSerialNumber : 0;
}

std::wstring Lower(const std::wstring& text)
{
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

bool PlainComponent(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(L":/*?\"<>|") == std::wstring::npos;
}

std::vector<std::wstring> Components(const std::wstring& relative)
{
    std::vector<std::wstring> parts;
    size_t from = 0;
    while (from <= relative.size() && !relative.empty()) {
        const size_t slash = relative.find(L'\\', from);
        parts.push_back(relative.substr(from, slash == std::wstring::npos ? std::wstring::npos : slash - from));
        if (slash == std::wstring::npos) break;
        from = slash + 1;
    }
    return parts;
}

}  // namespace anchored
