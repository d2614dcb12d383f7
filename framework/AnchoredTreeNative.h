#pragma once
// The native file calls the anchored tree works through and the checks of what they open, shared
// by the units of framework/AnchoredTree.h (not for its users).
#include "framework/AnchoredTree.h"

#include "framework/Handles.h"

#include <string>
#include <vector>

namespace anchored {

// The native file functions of the system, which open, rename and list relative to a folder's
// handle. ntdll is in every process from its start: nothing is loaded by name here.
using TNtStatus = LONG;

struct TUnicodeString {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};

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

struct TRenameInformation {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

struct TDispositionInformation {
    BOOLEAN DeleteFile;
};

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

inline constexpr ULONG kObjCaseInsensitive = 0x40;
// Dispositions.
inline constexpr ULONG kFileOpen = 1, kFileCreate = 2;
// Options.
inline constexpr ULONG kDirectoryFile = 0x1, kWriteThrough = 0x2, kSequentialOnly = 0x4, kSynchronousIo = 0x20,
                       kNonDirectoryFile = 0x40, kDeleteOnClose = 0x1000, kOpenForBackup = 0x4000,
                       kOpenReparsePoint = 0x200000;
// Information classes.
inline constexpr ULONG kFileDirectoryInformation = 1, kFileBasicInformation = 4, kFileStandardInformation = 5,
                       kFileInternalInformation = 6, kFileRenameInformation = 10, kFileDispositionInformation = 13;
// Statuses.
inline constexpr TNtStatus kNoSuchFile = TNtStatus(0xC000000F), kNameNotFound = TNtStatus(0xC0000034),
                           kPathNotFound = TNtStatus(0xC000003A), kNameCollision = TNtStatus(0xC0000035),
                           kNoMoreFiles = TNtStatus(0x80000006);

struct TNative {
    TNtCreateFile CreateFile = nullptr;
    TNtSetInformationFile SetInformationFile = nullptr;
    TNtQueryInformationFile QueryInformationFile = nullptr;
    TNtQueryDirectoryFile QueryDirectoryFile = nullptr;
    TRtlNtStatusToDosError StatusToDosError = nullptr;
};

const TNative& Native();

inline bool IsSuccess(TNtStatus status) { return status >= 0; }

bool IsNotFound(TNtStatus status);

// Sets the last error for a failed native call and returns false.
bool Fail(TNtStatus status);

// Opens `name` (one component, or a relative path of several) relative to the folder `parent`,
// never following a reparse point where the system can tell. The status comes back; the handle
// is null on a failure.
TNtStatus OpenRelative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                       ULONG options, ULONG attributes, HANDLE& out, PSECURITY_DESCRIPTOR descriptor = nullptr);

inline constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A held folder: listed, written to, flushed; nobody may rename or remove it meanwhile.
inline constexpr ACCESS_MASK kHeldFolderAccess =
    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;
inline constexpr ULONG kHeldFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A file's identity (its index on its volume) and what the checks look at. Asked of the file
// system alone: the volume's serial number, which the system's by-handle information adds, is a
// question to the mount manager under Wine (a round trip to another process) and is asked only
// where a folder is first opened (VolumeOf).
struct TIdentity {
    unsigned long long Index = 0;
    DWORD Attributes = 0;
    DWORD Links = 0;
    bool operator==(const TIdentity& o) const { return Index == o.Index; }
};

bool IdentityOf(HANDLE handle, TIdentity& id);

// The serial number of the file's volume; 0 when the system cannot tell.
DWORD VolumeOf(HANDLE handle);

// The key of a held folder: its relative name folded as the file system compares names.
std::wstring Lower(const std::wstring& text);
std::wstring ParentOf(const std::wstring& relative);
std::wstring LeafOf(const std::wstring& relative);

// A component the tree takes: no empty name, no "." or "..", no stream or second separator.
bool PlainComponent(const std::wstring& name);
std::vector<std::wstring> Components(const std::wstring& relative);

inline constexpr const wchar_t* kLinkText = L"это ссылка (точка повторной обработки)";

// How long a held folder's name is taken to lead to it after a look (see HeldFolder).
inline constexpr ULONGLONG kRecheckMs = 50;

}  // namespace anchored

struct TAnchoredTree::THeld {
    UniqueHandle Handle;
    std::wstring Name;        // the component, as the run spells it
    std::wstring Relative;    // below the root ("" for the root)
    THeld* Parent = nullptr;  // null for the volume's root
    anchored::TIdentity Id;
    DWORD Volume = 0;
    std::wstring Final;       // its final path when it was opened
    ULONGLONG CheckedAt = 0;  // when its name last led to it (GetTickCount64)
};
