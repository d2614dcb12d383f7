#pragma once
#include "framework/SysError.h"
// File and folder operations of the installation run. They work on full paths, keep no state,
// and report failures silently, through a Boolean result or by raising EError, as each says.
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

// Copies one file and gives the copy the source's last-write time (through the packed DOS form
// in local time, so cut to an even second). Raises EFOpenError "Cannot open file \"%s\". %s" when
// the source cannot be opened (nothing is created) and EFCreateError "Cannot create file \"%s\". %s"
// when the destination cannot be created. Returns false when the data transfer fails (the partly
// written destination stays), true otherwise. The copy gets the attributes of a new file.
bool CopyFileWithDate(const std::wstring& source, const std::wstring& destination);

// What a long copy reports to its caller.
struct TCopyHooks {
    // Called on the calling thread with the bytes moved since its last call: while a large file
    // is copied (on a worker thread) every 10 ms however many chunks pass, and once when a file
    // is done. False stops the copy (the partial file is removed and the result is false).
    std::function<bool(unsigned long long bytes)> Chunk;
    // Receives, when the data transfer fails, "Cannot read file ..." or "Cannot write file ..."
    // with the file and the system's reason.
    std::wstring* Failure = nullptr;
    // Receive with it the file that failed (source or destination) and the system's error code.
    std::wstring* FailedPath = nullptr;
    unsigned long* FailureCode = nullptr;
    // The destination's name in those texts, when it differs from the path written.
    std::wstring ShownName;
    // A tree copy names each file here before it copies it.
    std::function<void(const std::wstring& name)> File;
    // A tree copy leaves out the files (by their source path) for which this answers true.
    std::function<bool(const std::wstring& source)> Skip;
    // A tree copy names here, on the calling thread, each file it could not copy: the destination
    // path and the system's error code. The copy goes on with the next file (a stop is no failure).
    std::function<void(const std::wstring& destination, unsigned long error)> NotCopied;
    // A copy's data goes to the disk before the copy counts as done: a flush that fails fails the
    // copy ("Cannot write file ...").
    bool FlushData = false;
    // The copy runs on the calling thread whatever the file's size (the caller is a worker
    // itself), and Chunk hears of every chunk as it is written.
    bool InPlace = false;
};
bool CopyFileWithDate(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks);

// CopyFileWithDate to destination + ".part", its data flushed to the disk and only then renamed
// to the destination, when the whole transfer succeeded; a failed or stopped copy removes the temporary file, so the destination is
// never left half-written under its own name. Errors name the destination.
bool CopyFileThroughTemporary(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks);

// The end of a copy through a temporary name, going on while the caller does other work: the data
// of the temporary file flushed to the disk, then the file renamed to the destination, on a thread
// of its own. The rename never comes before the flush has succeeded.
class TPendingRename {
public:
    TPendingRename(const std::wstring& temporary, const std::wstring& destination);
    // Waits for the end without handing anyone the turn, where Finish was not called.
    ~TPendingRename();
    TPendingRename(const TPendingRename&) = delete;
    TPendingRename& operator=(const TPendingRename&) = delete;
    // Waits for the flush and the rename, calling hooks.Chunk(0) every 10 ms meanwhile (its answer
    // changes nothing: the copy is complete); true when the destination holds the copy. On a
    // failure the temporary file is removed and *hooks.Failure gets "Cannot create file ..." with
    // the destination and the system's reason.
    bool Finish(const TCopyHooks& hooks);

private:
    struct TState;
    std::unique_ptr<TState> F;
};
// CopyFileThroughTemporary with its flush and rename left to the returned object, which the caller
// finishes when it needs the destination. Null when the copy failed or was stopped (the temporary
// file removed, the failure in *hooks.Failure, as there).
std::unique_ptr<TPendingRename> StartCopyThroughTemporary(const std::wstring& source, const std::wstring& destination,
                                                          const TCopyHooks& hooks);

// Copies a folder tree; both paths without a trailing "\\". The destination and its missing
// parents are created; files come before subfolders at each level; hidden and system files are
// copied, hidden and system subfolders are not entered; files keep their attributes and times;
// existing files are replaced (a read-only one too: its attribute is cleared first), extra
// destination files stay. A file that cannot be copied is skipped; hooks.NotCopied names it. The
// files are copied on several workers at once (install/copy/ParallelCopy.h), from an optical drive or a
// slow medium one at a time.
void CopyFolderTree(const std::wstring& source, const std::wstring& destination);
// The same with the system's copy reporting each chunk; false when the hooks stopped it.
bool CopyFolderTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks);
// The bytes of every file the tree copy would copy (hidden folders left out), and of one file.
unsigned long long FolderTreeSize(const std::wstring& folder);
unsigned long long FileSizeOf(const std::wstring& path);
// The size of every file the tree copy would copy, one call each.
void ForEachTreeFileSize(const std::wstring& folder, const std::function<void(unsigned long long)>& size);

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
