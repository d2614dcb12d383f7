#pragma once
// The record of what an installation put into the install folder, and what the uninstaller
// removes or keeps of it (platform-free).
//
// The record is a small UTF-8 text file beside the uninstaller, in a folder only administrators
// (or, for an installation of one user, that user) can write; installations made before issue 25
// kept it in the install folder. One entry a line (CRLF):
//
//   HOLTER-INSTALL-RECORD 1
//   I C:\Holter\                the install folder the record belongs to (full path; older
//                              records have none)
//   F regtype.dta              a file, relative to the install folder
//   D backup\rel_010523        a folder the installation made, relative to the install folder
//   L C:\Users\...\x.lnk       a shell link outside the install folder (full path)
//
// Relative names never leave the install folder: no "..", no drive, no leading "\\", no stream
// (":"), no "/" and no control character; a link is a full local path ending in ".lnk".
#include <string>
#include <string_view>
#include <vector>

#include "framework/portable/FileNames.h"

struct TInstallRecord {
    std::wstring InstallDir;             // the install folder (ending with "\\"), empty in older records
    std::vector<std::wstring> Files;     // relative names of files the installation created
    std::vector<std::wstring> Folders;   // relative names of folders the installation made
    std::vector<std::wstring> Links;     // full paths of the links it wrote
};

// The file's name beside the uninstaller.
inline constexpr const wchar_t* kInstallRecordName = L"Uninstall.lst";
// The uninstaller's name.
inline constexpr const wchar_t* kUninstallerName = L"Uninstall.exe";

// The record as the bytes of its file.
std::string FormatInstallRecord(const TInstallRecord& record);

// Reads the bytes of a record file; false with a reason (Russian) for a damaged record, and then
// `record` is left empty: a damaged record removes nothing.
bool ParseInstallRecord(std::string_view bytes, TInstallRecord& record, std::wstring& error);

// A relative name that stays inside the install folder (see above).
bool IsSafeRelativeName(std::wstring_view name);
// A full local path of a link: "X:\\...\\name.lnk" with no ".." and no stream.
bool IsSafeLinkPath(std::wstring_view path);
// A full local or network folder ending with "\\" ("X:\\...\\" or "\\\\server\\share\\..."), not
// a drive root, with no ".." and no stream.
bool IsSafeInstallDir(std::wstring_view path);

// The folder `path` (a full path) lies in, with its trailing backslash, when it lies directly in
// one of `folders` (each ending with "\\"; compared as SameName does): the matching folder,
// otherwise empty.
std::wstring_view DirectlyInOneOf(std::wstring_view path, const std::vector<std::wstring>& folders);

// True when `path` lies inside `folder` (ending with "\\"), at any depth; compared as SameName.
bool IsInsideFolder(std::wstring_view path, std::wstring_view folder);

// Adds every entry of `more` not yet in `record` (the install folder is the record's own, or
// `more`'s where the record has none; names compared without regard to letter case, as the file
// system compares them: SameName).
void MergeInstallRecord(TInstallRecord& record, const TInstallRecord& more);

// True for the names the uninstaller keeps even though the installation created them: the
// database folder "DTAfb" and everything in it, the "Settings" folder and everything in it, every
// database file (".fdb", ".gdb") and log (".log") anywhere, and the brand's settings file
// "btooth.ini".
bool IsKeptName(std::wstring_view relative);

// What an uninstallation does with a record.
struct TRemovalPlan {
    std::vector<std::wstring> Files;     // relative files to delete, in the record's order
    std::vector<std::wstring> Folders;   // relative folders to remove when empty, deepest first
    std::vector<std::wstring> Links;     // links to delete
};
// Every recorded file and link except the kept names and `except` (the running uninstaller's
// own relative name, deleted separately); every recorded folder that is not kept and not a parent
// of a kept name, deepest first. Names are compared without regard to letter case.
TRemovalPlan PlanRemoval(const TInstallRecord& record, std::wstring_view except);
