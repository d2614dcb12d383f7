#pragma once
// One file copied: the stream copy with its date, and the copy through a temporary name that takes
// the destination's name only once its data is on the disk.
#include <functional>
#include <memory>
#include <string>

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

// The halves of CopyFileThroughTemporary. The copy to `temporary` (what an interrupted copy left
// under that name goes first: a link put there is removed, never written through); an error names
// the destination, not the temporary; a failed or stopped copy removes the temporary.
bool CopyToTemporary(const std::wstring& source, const std::wstring& destination, const std::wstring& temporary,
                     const TCopyHooks& hooks);
// The flushed temporary put in the destination's place: through the run's journal where one
// records the changes (it keeps the old file and makes the name durable at its point of no
// return), otherwise with the name made durable at once. ERROR_SUCCESS or the rename's error (the
// temporary is then left to the caller).
unsigned long PutTemporaryInPlace(const std::wstring& temporary, const std::wstring& destination);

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
