#pragma once
// File and folder operations of the installation run. They work on full paths, keep no state,
// and report failures silently, through a Boolean result or by raising EError, as each says.
// One file's copy is install/copy/FileCopy.h's, a tree's install/copy/TreeCopy.h's.
#include "framework/SysError.h"
#include "install/copy/FileCopy.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Creates the folder when it is not an existing folder (one level: the parent must exist).
// The result of the creation is not looked at.
void EnsureFolder(const std::wstring& path);

class TRunUI;
// Makes the folder (one level). Where that fails, the run's side gets the error (the text, the
// folder, the system's code) with a retry allowed (a network or removable drive may be back),
// and the folder is tried again while the answer is to retry; false once it is not (or where
// there is no side to ask).
bool MakeFolderAsking(TRunUI* ui, const std::wstring& folder, const std::wstring& errorText);

// Creates the folder (a path without trailing "\\") together with every missing parent.
// Failures are silent.
void ForceFolders(const std::wstring& path);

// The bytes of every file the tree copy would copy (hidden folders left out), and of one file.
unsigned long long FolderTreeSize(const std::wstring& folder);
unsigned long long FileSizeOf(const std::wstring& path);
// The size of every file the tree copy would copy, one call each.
void ForEachTreeFileSize(const std::wstring& folder, const std::function<void(unsigned long long)>& size);

// Calls visit with the name and size of every file of the folder (which ends with "\\"), hidden
// and system ones included. Failures are silent.
void ForEachFile(const std::wstring& folder, const std::function<void(const std::wstring& name, unsigned long long size)>& visit);

// An entry a folder walk finds.
struct TWalkEntry {
    std::wstring Name;                 // relative to the walk's root; a folder's without "\\"
    unsigned long Attributes = 0;      // FILE_ATTRIBUTE_...
    unsigned long long LastWrite = 0;  // the last-write time (a FILETIME as one number)
    bool IsFolder() const { return (Attributes & 0x10) != 0; }   // FILE_ATTRIBUTE_DIRECTORY
};
// Walks the folder tree below root (which ends with "\\"), each level in the order the system
// lists it: file(entry) for every file, folder(entry) for every subfolder, which is entered (at
// once, before the rest of its level) when folder answers true. Failures are silent.
void WalkFolderTree(const std::wstring& root, const std::function<void(const TWalkEntry& entry)>& file,
                    const std::function<bool(const TWalkEntry& entry)>& folder);

// Calls visit with the name of every subfolder of the folder (which ends with "\\") except "." and
// ".."; hidden and system entries are skipped. Failures are silent.
void ForEachSubfolder(const std::wstring& folder, const std::function<void(const std::wstring& name)>& visit);

// Sets or clears the read-only attribute, leaving the other attributes as they are.
// Does nothing when the path does not exist.
void SetReadOnlyAttribute(const std::wstring& path, bool readOnly);

// Copies a folder with the shell's file operation, which shows its own progress window and
// questions. One trailing "\\" is removed from each path. The whole tree is copied; when the
// destination folder exists already, the shell puts the source folder inside it. Returns true
// when the shell reports success.
bool ShellCopyFolder(const std::wstring& source, const std::wstring& destination);

// True when the path is an existing folder / an existing file (not a folder).
bool FolderExists(const std::wstring& path);
bool FileExists(const std::wstring& path);
