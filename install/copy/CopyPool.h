#pragma once
// The tree copy's pool of workers (install/copy/ParallelCopy.h says what the copy does): readers
// that read the files chunk by chunk into shared buffers, writers that write the chunks where they
// belong, settlers that end the files; the calling thread only starts it, waits and reads its
// counts.
#include "framework/Handles.h"
#include "install/copy/CopyEntries.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A file being copied: its handles, what the destination gets at its end, and the chunks still
// owed to it (those read and not yet written, and one for its reader while it reads).
struct TOpenFile {
    std::wstring Source, Destination;
    std::wstring Temporary;   // the copy's own name until it is complete (DurablePartName)
    UniqueHandle In, Out;
    FILETIME Created{}, Accessed{}, Written{};
    std::atomic<int> Owed{1};
    std::atomic<bool> Failed{false};
    std::atomic<DWORD> Code{ERROR_SUCCESS};
    DWORD Attributes = FILE_ATTRIBUTE_NORMAL;   // the source's, which the copy gets
    void Fail(DWORD code)
    {
        DWORD none = ERROR_SUCCESS;
        Code.compare_exchange_strong(none, code == ERROR_SUCCESS ? ERROR_GEN_FAILURE : code);
        Failed = true;
    }
};

struct TChunkWork {
    std::shared_ptr<TOpenFile> File;
    char* Buffer = nullptr;
    DWORD Length = 0;
    unsigned long long Offset = 0;
};

// What a settler does to a file: its end, or a flush of what is written so far.
struct TSettleWork {
    std::shared_ptr<TOpenFile> File;
    bool FlushOnly = false;
};

class TCopyPool {
public:
    // `fault`: the test seam's source suffix at which a reader fails as an allocation would.
    TCopyPool(const std::vector<TParallelEntry>& entries, const TParallelPlan& plan, unsigned slowMs,
              std::wstring fault);
    TCopyPool(const TCopyPool&) = delete;
    TCopyPool& operator=(const TCopyPool&) = delete;
    ~TCopyPool() { StopAndJoin(); }

    // Allocates the buffers and starts the threads; throws where either fails (the threads
    // started so far are stopped and joined by the destructor).
    void Start();

    HANDLE Finished() const { return FFinished.Get(); }
    unsigned long long Written() const { return FWritten; }
    // The latest file a reader started, as an index into the entries (or -1).
    long long Started() const { return FStarted; }

    void Cancel();

    void StopAndJoin();

    // After the join: an error a worker raised is raised here.
    void RaiseWorkerError();

    std::vector<TParallelFailure> Failures() const;
    unsigned MostSourcesOpen() const { return FMostOpen; }
    unsigned Threads() const { return FReaders + FWriters; }

private:
    // A worker's body: an error it raises stops the whole copy and is kept for the caller.
    enum class TRole { Reader, Writer, Settler };
    template <typename Body>
    void Guarded(Body body, TRole role, bool firstReader);

    void ReadFiles(bool first);

    bool Cancelled();

    void NoteFailure(const std::wstring& source, const std::wstring& destination, DWORD code);

    // One file: opened, its destination created with the source's attributes (as the system's
    // copy does), then read chunk by chunk into free buffers that the writers take.
    void ReadOne(const TParallelEntry& entry);

    // Measures the medium's rate from the reads so far, until it is found fast.
    void NoteRead(DWORD bytes, double seconds);

    // A free buffer, waiting for one; null when the copy was cancelled.
    char* TakeBuffer();

    void GiveBack(char* buffer);

    // The parts of ReadOne: the copy's temporary file created (the system's error, or
    // ERROR_SUCCESS); the file read chunk by chunk into free buffers, handed to the writers.
    unsigned long CreateTemporary(TOpenFile& file);
    void ReadChunks(const std::shared_ptr<TOpenFile>& file, unsigned long long left);

    void WriteChunks();

    // A chunk written where it belongs in its file; its buffer given back.
    void WriteChunk(TChunkWork& work);

    // One chunk (or the reading) of the file is done; the last one hands the file to the settlers.
    void Settle(const std::shared_ptr<TOpenFile>& file);

    // The settlers end the files the readers and writers are done with, while those go on with
    // the next ones: a flush waits for the disk, the longer the larger the file.
    void SettleFiles();

    // A file's end: its times set, its data flushed, closed and renamed into place; or, where it
    // failed or the copy was cancelled, the partial copy removed.
    void EndFile(const std::shared_ptr<TOpenFile>& file);

    const std::vector<TParallelEntry>& FEntries;
    const unsigned FReaders, FWriters, FSlowMs;
    const unsigned long FChunk;
    std::wstring FFault;
    std::vector<std::unique_ptr<char[]>> FStorage;
    std::vector<std::thread> FThreads;
    UniqueHandle FFinished;

    mutable std::mutex FMutex;
    std::condition_variable FFreed;           // a buffer was given back, or the copy cancelled
    std::condition_variable FFilledOne;       // a chunk was filled, a reader ended, or the copy cancelled
    std::condition_variable FFastKnown;       // the medium was found fast, the first reader ended, or cancelled
    bool FFast = false;                       // guarded by FMutex
    bool FFirstDone = false;                  // guarded by FMutex
    unsigned long long FProbeBytes = 0;       // guarded by FMutex
    double FProbeSeconds = 0;                 // guarded by FMutex
    std::vector<char*> FFree;                 // guarded by FMutex
    std::deque<TChunkWork> FFilled;           // guarded by FMutex
    std::condition_variable FSettleOne;       // a file was handed to the settlers, a producer ended, or cancelled
    std::deque<TSettleWork> FSettling;        // guarded by FMutex
    unsigned FReadersLeft = 0;                // guarded by FMutex
    unsigned FProducersLeft = 0;              // readers and writers still at work, guarded by FMutex
    bool FCancel = false;                     // guarded by FMutex
    std::exception_ptr FError;                // guarded by FMutex
    std::vector<TParallelFailure> FFailures;  // guarded by FMutex

    std::atomic<size_t> FNext{0};
    std::atomic<long long> FStarted{-1};
    std::atomic<unsigned long long> FWritten{0};
    std::atomic<unsigned> FThreadsLeft{0};
    std::atomic<unsigned> FOpen{0};
    std::atomic<unsigned> FMostOpen{0};
};
