// The tree copy's pool of workers: the readers, the writers and the settlers.
#include "install/copy/CopyPool.h"

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/SysError.h"
#include "framework/portable/Error.h"
#include "framework/portable/PathParts.h"
#include "install/copy/FileOps.h"

#include <algorithm>

namespace {

// The size of one read and one write: 64 KiB to 1 MiB made no difference in a plain loop, and each
// chunk handed from a reader to a writer may cost a thread's wake-up, so the larger.
constexpr DWORD kChunk = 1024 * 1024;
// A reader that writes its own chunks reads less at a time: the chunk is still in the processor's
// cache when it is written.
constexpr DWORD kOwnChunk = 256 * 1024;
// The threads that end the files (flush, rename): two, so that one file's flush does not hold up
// the next file's end, and a disk that commits several flushes at once gets them together.
constexpr unsigned kSettlers = 2;
// A file's data is flushed on the way every this many bytes written, by a settler.
constexpr unsigned long long kFlushStep = 32ull << 20;
// The test seam's slow medium counts its delay per this many bytes read.
constexpr unsigned long long kSlowChunk = 256 * 1024;
// A second reader starts only once the first has read this much at least this fast: faster than
// any optical drive reads (a 52x CD about 7.8 MB/s, a 24x DVD about 33 MB/s), so a slow medium
// that the system does not call optical is still read one file at a time.
constexpr unsigned long long kRateProbeBytes = 2 * 1024 * 1024;
constexpr double kFastSourceBytesPerSecond = 40e6;

bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return !tail.empty() && text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::wstring ParentOf(const std::wstring& path)
{
    return ParentPart(path);
}

}  // namespace

TCopyPool::TCopyPool(const std::vector<TParallelEntry>& entries, const TParallelPlan& plan, unsigned slowMs,
                     std::wstring fault)
    : FEntries(entries), FReaders(std::max(1u, plan.Readers)), FWriters(plan.Writers), FSlowMs(slowMs),
      FChunk(plan.Writers == 0 ? kOwnChunk : kChunk), FFault(std::move(fault))
{
}

void TCopyPool::Start()
{
    // Each reader fills one buffer while each writer empties another, and one more waits
    // filled, so that a writer finds the next chunk ready.
    const unsigned buffers = FReaders + FWriters + 1;
    for (unsigned i = 0; i < buffers; ++i) {
        FStorage.push_back(std::make_unique_for_overwrite<char[]>(FChunk));
        FFree.push_back(FStorage.back().get());
    }
    FFinished.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!FFinished) throw EError(L"Cannot start the copy. " + SystemErrorText(::GetLastError()));
    FReadersLeft = FReaders;
    FProducersLeft = FReaders + FWriters;
    FThreadsLeft = FReaders + FWriters + kSettlers;
    for (unsigned i = 0; i < FReaders; ++i)
        FThreads.emplace_back([this, first = i == 0] { Guarded([this, first] { ReadFiles(first); }, TRole::Reader, first); });
    for (unsigned i = 0; i < FWriters; ++i)
        FThreads.emplace_back([this] { Guarded([this] { WriteChunks(); }, TRole::Writer, false); });
    for (unsigned i = 0; i < kSettlers; ++i)
        FThreads.emplace_back([this] { Guarded([this] { SettleFiles(); }, TRole::Settler, false); });
}

void TCopyPool::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FCancel = true;
    }
    FFreed.notify_all();
    FFilledOne.notify_all();
    FFastKnown.notify_all();
    FSettleOne.notify_all();
}

void TCopyPool::StopAndJoin()
{
    Cancel();
    for (std::thread& thread : FThreads)
        if (thread.joinable()) thread.join();
    FThreads.clear();
}

void TCopyPool::RaiseWorkerError()
{
    if (FError) std::rethrow_exception(FError);
}

std::vector<TParallelFailure> TCopyPool::Failures() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FFailures;
}

template <typename Body>
void TCopyPool::Guarded(Body body, TRole role, bool firstReader)
{
    try {
        body();
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (!FError) FError = std::current_exception();
            FCancel = true;
        }
        FFreed.notify_all();
        FFilledOne.notify_all();
    }
    if (role != TRole::Settler) {
        std::lock_guard<std::mutex> lock(FMutex);
        if (role == TRole::Reader) --FReadersLeft;
        if (firstReader) FFirstDone = true;
        --FProducersLeft;
    }
    FFilledOne.notify_all();
    FFastKnown.notify_all();
    FSettleOne.notify_all();
    if (--FThreadsLeft == 0) ::SetEvent(FFinished.Get());
}

void TCopyPool::ReadFiles(bool first)
{
    if (!first) {
        // The other readers wait until the first has found the medium fast.
        std::unique_lock<std::mutex> lock(FMutex);
        FFastKnown.wait(lock, [this] { return FFast || FCancel || FFirstDone; });
        if (!FFast) return;
    }
    for (;;) {
        const size_t index = FNext++;
        if (index >= FEntries.size() || Cancelled()) return;
        const TParallelEntry& entry = FEntries[index];
        if (entry.Source.empty()) {
            ForceFolders(entry.Destination);
            continue;
        }
        FStarted = (long long)(index);
        ReadOne(entry);
    }
}

bool TCopyPool::Cancelled()
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FCancel;
}

void TCopyPool::NoteFailure(const std::wstring& source, const std::wstring& destination, DWORD code)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FFailures.push_back({source, destination, code == ERROR_SUCCESS ? DWORD(ERROR_GEN_FAILURE) : code});
}

// The copy is written under its own name, flushed, and only then renamed over the destination: a
// file of the tree is the old one or the new one, whole, whenever the run is ended (a kill, a
// power cut), never a part of the new one. What an interrupted copy of this run left under the
// name goes first (a link there is removed, never written through).
DWORD TCopyPool::CreateTemporary(TOpenFile& file)
{
    file.Temporary = DurablePartName(file.Destination);
    auto create = [&file] {
        file.Out.Reset(FsCreateFile(file.Temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
        return file.Out ? DWORD(ERROR_SUCCESS) : ::GetLastError();
    };
    DWORD created = create();
    if (created == ERROR_FILE_EXISTS && FsDeleteFile(file.Temporary)) created = create();
    return created;
}

void TCopyPool::ReadChunks(const std::shared_ptr<TOpenFile>& file, unsigned long long left)
{
    unsigned long long offset = 0;
    while (left > 0 && !file->Failed) {
        char* buffer = TakeBuffer();
        if (!buffer) break;   // cancelled
        const DWORD want = left < FChunk ? DWORD(left) : FChunk;
        DWORD got = 0;
        const double readStart = SteadySeconds();
        const BOOL read = ::ReadFile(file->In.Get(), buffer, want, &got, nullptr);
        const DWORD readError = read ? DWORD(ERROR_HANDLE_EOF) : ::GetLastError();
        // The test seam's slow medium is the medium's own time.
        if (read && FSlowMs) ::Sleep(DWORD(FSlowMs * ((got + kSlowChunk - 1) / kSlowChunk)));
        if (read) NoteRead(got, SteadySeconds() - readStart);
        if (!read || got != want) {
            file->Fail(readError);
            GiveBack(buffer);
            break;
        }
        ++file->Owed;
        if (FWriters == 0) {
            // No writers: the reader writes its chunk itself, while it is still in the cache.
            TChunkWork work{file, buffer, got, offset};
            WriteChunk(work);
        } else {
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FFilled.push_back({file, buffer, got, offset});
            }
            FFilledOne.notify_one();
        }
        offset += got;
        left -= got;
    }
}

void TCopyPool::ReadOne(const TParallelEntry& entry)
{
    if (EndsWith(entry.Source, FFault)) throw std::bad_alloc();
    auto file = std::make_shared<TOpenFile>();
    file->Source = entry.Source;
    file->Destination = entry.Destination;
    file->In.Reset(FsCreateFile(entry.Source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file->In) return NoteFailure(entry.Source, entry.Destination, ::GetLastError());
    const unsigned open = ++FOpen;
    for (unsigned most = FMostOpen; open > most && !FMostOpen.compare_exchange_weak(most, open);) {
    }
    struct TClosed {
        std::atomic<unsigned>& Open;
        ~TClosed() { --Open; }
    } closed{FOpen};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file->In.Get(), &info))
        return NoteFailure(entry.Source, entry.Destination, ::GetLastError());
    file->Created = info.ftCreationTime;
    file->Accessed = info.ftLastAccessTime;
    file->Written = info.ftLastWriteTime;
    unsigned long long left = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    ForceFolders(ParentOf(entry.Destination));
    const DWORD attributes = info.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_COMPRESSED |
                                                            FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_REPARSE_POINT |
                                                            FILE_ATTRIBUTE_SPARSE_FILE);
    file->Attributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (const DWORD created = CreateTemporary(*file); created != ERROR_SUCCESS) {
        file->In.Reset();
        return NoteFailure(entry.Source, entry.Destination, created);
    }
    ReadChunks(file, left);
    file->In.Reset();
    Settle(file);
}

void TCopyPool::NoteRead(DWORD bytes, double seconds)
{
    if (FReaders < 2) return;
    std::unique_lock<std::mutex> lock(FMutex);
    if (FFast) return;
    FProbeBytes += bytes;
    FProbeSeconds += seconds;
    if (FProbeBytes < kRateProbeBytes || double(FProbeBytes) < kFastSourceBytesPerSecond * FProbeSeconds) return;
    FFast = true;
    lock.unlock();
    FFastKnown.notify_all();
}

char* TCopyPool::TakeBuffer()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FFreed.wait(lock, [this] { return FCancel || !FFree.empty(); });
    if (FCancel) return nullptr;
    char* buffer = FFree.back();
    FFree.pop_back();
    return buffer;
}

void TCopyPool::GiveBack(char* buffer)
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FFree.push_back(buffer);
    }
    FFreed.notify_one();
}

void TCopyPool::WriteChunks()
{
    for (;;) {
        TChunkWork work;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FFilledOne.wait(lock, [this] { return !FFilled.empty() || FReadersLeft == 0; });
            if (FFilled.empty()) return;
            work = std::move(FFilled.front());
            FFilled.pop_front();
        }
        WriteChunk(work);
    }
}

void TCopyPool::WriteChunk(TChunkWork& work)
{
    TOpenFile& file = *work.File;
    if (!file.Failed && !Cancelled()) {
        OVERLAPPED at{};
        at.Offset = DWORD(work.Offset);
        at.OffsetHigh = DWORD(work.Offset >> 32);
        DWORD written = 0;
        if (!::WriteFile(file.Out.Get(), work.Buffer, work.Length, &written, &at))
            file.Fail(::GetLastError());
        else if (written != work.Length)
            file.Fail(ERROR_DISK_FULL);
        else
            FWritten += written;
        // A large file's data goes to the disk while the rest is copied: its end's flush then
        // waits only for the last part.
        const unsigned long long end = work.Offset + work.Length;
        if (!file.Failed && end / kFlushStep > work.Offset / kFlushStep) {
            ++file.Owed;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FSettling.push_back({work.File, true});
            }
            FSettleOne.notify_one();
        }
    }
    GiveBack(work.Buffer);
    Settle(work.File);
}

void TCopyPool::Settle(const std::shared_ptr<TOpenFile>& file)
{
    if (--file->Owed != 0) return;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSettling.push_back({file, false});
    }
    FSettleOne.notify_one();
}

void TCopyPool::SettleFiles()
{
    for (;;) {
        TSettleWork work;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FSettleOne.wait(lock, [this] { return !FSettling.empty() || FProducersLeft == 0; });
            if (FSettling.empty()) return;
            work = std::move(FSettling.front());
            FSettling.pop_front();
        }
        if (!work.FlushOnly) {
            EndFile(work.File);
            continue;
        }
        if (!work.File->Failed && !Cancelled()) ::FlushFileBuffers(work.File->Out.Get());
        Settle(work.File);
    }
}

void TCopyPool::EndFile(const std::shared_ptr<TOpenFile>& file)
{
    bool complete = !file->Failed && !Cancelled();
    if (complete) {
        ::SetFileTime(file->Out.Get(), &file->Created, &file->Accessed, &file->Written);
        if (!::FlushFileBuffers(file->Out.Get())) file->Fail(::GetLastError());
    }
    file->Out.Reset();
    complete = complete && !file->Failed;
    if (complete) {
        bool moved = FsMoveFile(file->Temporary, file->Destination, MOVEFILE_REPLACE_EXISTING);
        if (!moved && ::GetLastError() == ERROR_ACCESS_DENIED) {
            // A read-only file of an earlier installation (from a CD) is made writable and replaced.
            const DWORD existing = FsGetAttributes(file->Destination);
            if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) &&
                !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
                FsSetAttributes(file->Destination, existing & ~DWORD(FILE_ATTRIBUTE_READONLY));
                moved = FsMoveFile(file->Temporary, file->Destination, MOVEFILE_REPLACE_EXISTING);
            }
        }
        if (moved) {
            // The copy gets the source's attributes (as the system's copy does).
            if (file->Attributes != FILE_ATTRIBUTE_NORMAL) FsSetAttributes(file->Destination, file->Attributes);
            return;
        }
        file->Fail(::GetLastError());
    }
    FsDeleteFile(file->Temporary);
    if (file->Failed) NoteFailure(file->Source, file->Destination, file->Code);
}

double SteadySeconds()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return double(now.QuadPart) / frequency;
}
