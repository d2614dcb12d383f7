// One file copied: the stream copy with its date (a large file on a worker while the caller
// reports), and the copy through a temporary name that takes the destination's name only once its
// data is on the disk. The declarations are in install/copy/FileOps.h.
#include "install/copy/FileCopy.h"
#include "install/TestSeams.h"

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/SysError.h"
#include "framework/WorkerWait.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

TTransferFault& TransferFault()
{
    static TTransferFault fault;
    return fault;
}

// The stream copy's buffer: all a copy holds of a file, whatever its size. The copy of a large
// file runs on a worker thread, so a chunk's read may take long (a CD reads 1 MiB in about 150
// ms) without the window waiting for it; per chunk the worker does nothing but count.
constexpr DWORD kCopyBufferSize = 1024 * 1024;
// Files up to this size are copied on the calling thread (a CD reads them in under 40 ms).
constexpr unsigned long long kInPlaceCopyMax = 256 * 1024;
// While a worker copies, the calling thread hands its progress to the hooks this often. The run
// shows it at most every 30 ms; a slice as long as that would miss every other showing, since
// the time of the last one has mostly not quite passed when the slice ends.
constexpr DWORD kReportSliceMs = 10;
// The test seam's slow medium: its delay is counted per this many bytes read.
constexpr unsigned long long kSlowChunk = 256 * 1024;

std::atomic<unsigned> g_slowCopyMs{0};

}  // namespace

void SetTransferFaultForTests(TTransferFault fault) { TransferFault() = std::move(fault); }

void SetSlowCopyForTests(unsigned msPerChunk) { g_slowCopyMs = msPerChunk; }

unsigned SlowCopyDelayForTests() { return g_slowCopyMs; }

bool CopyFileWithDate(const std::wstring& source, const std::wstring& destination)
{
    return CopyFileWithDate(source, destination, TCopyHooks{});
}

namespace {

// How a data transfer ended; on a failure, which side failed and the system's reason.
struct TTransferEnd {
    enum { Done, ReadFailed, WriteFailed, Stopped, NoMemory } What = Done;
    DWORD Code = 0;
};

// A copy made on a worker thread while the calling thread reports its progress: the worker
// counts the bytes moved, the caller asks for a stop.
struct TBackgroundCopy {
    std::atomic<unsigned long long> Transferred{0};
    std::atomic<bool> Cancel{false};
};

// What a slow medium would add to a read of this many bytes (the test seam).
void SlowDown(unsigned long long bytes)
{
    if (const unsigned ms = g_slowCopyMs) ::Sleep(DWORD(ms * ((bytes + kSlowChunk - 1) / kSlowChunk)));
}

// Moves the data in chunks of the buffer's size; stops between two chunks when asked.
TTransferEnd Transfer(HANDLE in, HANDLE out, unsigned long long left, char* buffer, DWORD capacity,
                      TBackgroundCopy* copy, const std::function<bool(unsigned long long)>* eachChunk = nullptr)
{
    while (left > 0) {
        if (copy && copy->Cancel) return {TTransferEnd::Stopped, 0};
        const DWORD want = left < capacity ? DWORD(left) : capacity;
        DWORD got = 0;
        if (!::ReadFile(in, buffer, want, &got, nullptr)) return {TTransferEnd::ReadFailed, ::GetLastError()};
        if (got != want) return {TTransferEnd::ReadFailed, ERROR_HANDLE_EOF};
        SlowDown(got);
        DWORD written = 0;
        if (!::WriteFile(out, buffer, got, &written, nullptr)) return {TTransferEnd::WriteFailed, ::GetLastError()};
        if (written != got) return {TTransferEnd::WriteFailed, ERROR_DISK_FULL};
        left -= got;
        if (copy) copy->Transferred += got;
        if (eachChunk && !(*eachChunk)(got)) return {TTransferEnd::Stopped, 0};
    }
    return {};
}

// Runs work on a worker thread; meanwhile the calling thread reports the bytes moved through
// hooks.Chunk every kReportSliceMs (and at once when the work ends), so that its window
// answers however long a read takes. A false answer cancels the copy; the worker is joined on
// every way out, also when a hook throws. The last report brings the count up to `atEnd` (the
// whole file for a copy whose progress was not counted). False when the hooks asked to stop.
template <typename Work>
bool RunReported(TBackgroundCopy& copy, Work work, const TCopyHooks& hooks, unsigned long long atEnd)
{
    unsigned long long reported = 0;
    bool stopped = false;
    auto report = [&](unsigned long long now) {
        const unsigned long long chunk = now > reported ? now - reported : 0;
        reported += chunk;
        if (!stopped && !hooks.Chunk(chunk)) {
            stopped = true;
            copy.Cancel = true;
        }
    };
    if (!RunWhileAnswering(work, [&] { report(copy.Transferred); }, kReportSliceMs, [&] { copy.Cancel = true; }))
        throw EError(L"Cannot start the copy. " + SystemErrorText(::GetLastError()));
    if (!stopped) report(atEnd > copy.Transferred ? atEnd : copy.Transferred.load());
    return !stopped;
}

// Whether a file this small is copied on the calling thread: at a CD's speed it is read in a few
// tens of milliseconds, less than a thread costs to start and join. A test's slow medium sends
// every copy through the worker.
bool CopiedInPlace(unsigned long long size) { return size <= kInPlaceCopyMax && g_slowCopyMs == 0; }

// Moves a file's data as the hooks ask: on the calling thread (a small file, or a caller that is a
// worker itself), or on a worker while the calling thread reports.
TTransferEnd MoveData(HANDLE in, HANDLE out, unsigned long long total, const TCopyHooks& hooks)
{
    if (total == 0) return {(hooks.Chunk && !hooks.Chunk(0)) ? TTransferEnd::Stopped : TTransferEnd::Done, 0};
    // Sized to the file when it is smaller than the buffer, and not cleared: most files of the run
    // are small, and clearing a fresh large block for each of them cost more than copying them.
    // The buffer is all the copy holds, whatever the file's size.
    const DWORD capacity = total < kCopyBufferSize ? DWORD(total) : kCopyBufferSize;
    std::unique_ptr<char[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<char[]>(capacity);
    } catch (const std::bad_alloc&) {
        return {TTransferEnd::NoMemory, ERROR_NOT_ENOUGH_MEMORY};
    }
    if (hooks.InPlace)
        return Transfer(in, out, total, buffer.get(), capacity, nullptr, hooks.Chunk ? &hooks.Chunk : nullptr);
    if (!hooks.Chunk || CopiedInPlace(total)) {
        const TTransferEnd end = Transfer(in, out, total, buffer.get(), capacity, nullptr);
        if (end.What == TTransferEnd::Done && hooks.Chunk && !hooks.Chunk(total)) return {TTransferEnd::Stopped, 0};
        return end;
    }
    TBackgroundCopy copy;
    TTransferEnd end;
    if (!RunReported(copy, [&] { end = Transfer(in, out, total, buffer.get(), capacity, &copy); }, hooks, 0))
        return {TTransferEnd::Stopped, 0};
    return end;
}

// The copy's last-write time is the source's, through the packed DOS form in local time; a failure
// here leaves the copy with the time of its writing.
void GiveDosWriteTime(HANDLE in, HANDLE out)
{
    FILETIME written{}, local{}, packedLocal{}, result{};
    WORD dosDate = 0, dosTime = 0;
    if (::GetFileTime(in, nullptr, nullptr, &written) && ::FileTimeToLocalFileTime(&written, &local) &&
        ::FileTimeToDosDateTime(&local, &dosDate, &dosTime) && ::DosDateTimeToFileTime(dosDate, dosTime, &packedLocal) &&
        ::LocalFileTimeToFileTime(&packedLocal, &result))
        ::SetFileTime(out, nullptr, nullptr, &result);
}

}  // namespace

bool CopyFileWithDate(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    UniqueHandle in(FsCreateFile(source, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!in) {
        DWORD code = ::GetLastError();
        throw EFOpenError(FormatText(L"Cannot open file \"%s\". %s", {source, SystemErrorText(code)}));
    }
    UniqueHandle out(FsCreateFile(destination, GENERIC_WRITE, 0, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!out) {
        DWORD code = ::GetLastError();
        throw EFCreateError(FormatText(L"Cannot create file \"%s\". %s", {destination, SystemErrorText(code)}));
    }
    const std::wstring& shown = hooks.ShownName.empty() ? destination : hooks.ShownName;
    // Tells the caller what failed: the file and the system's reason.
    auto failed = [&](const wchar_t* pattern, const std::wstring& path, DWORD code) {
        if (hooks.Failure) *hooks.Failure = FormatText(pattern, {path, SystemErrorText(code)});
        if (hooks.FailedPath) *hooks.FailedPath = path;
        if (hooks.FailureCode) *hooks.FailureCode = code;
        return false;
    };
    auto stopped = [&] {
        // An interrupted copy leaves no partial file behind.
        if (hooks.Failure) *hooks.Failure = L"";
        out.Reset();
        FsDeleteFile(destination);
        return false;
    };
    if (TransferFault() && TransferFault()(source)) return failed(L"Cannot read file \"%s\". %s", source, ERROR_READ_FAULT);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(in.Get(), &size)) return failed(L"Cannot read file \"%s\". %s", source, ::GetLastError());
    const TTransferEnd end = MoveData(in.Get(), out.Get(), static_cast<unsigned long long>(size.QuadPart), hooks);
    if (end.What == TTransferEnd::Stopped) return stopped();
    if (end.What == TTransferEnd::NoMemory) {
        if (hooks.Failure) *hooks.Failure = L"Out of memory";
        if (hooks.FailureCode) *hooks.FailureCode = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    if (end.What == TTransferEnd::ReadFailed) return failed(L"Cannot read file \"%s\". %s", source, end.Code);
    if (end.What == TTransferEnd::WriteFailed) return failed(L"Cannot write file \"%s\". %s", shown, end.Code);
    GiveDosWriteTime(in.Get(), out.Get());
    if (hooks.FlushData && !::FlushFileBuffers(out.Get()))
        return failed(L"Cannot write file \"%s\". %s", shown, ::GetLastError());
    return true;
}

struct TPendingRename::TState {
    std::wstring Temporary, Destination;
    UniqueHandle Done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread Worker;
    DWORD Code = ERROR_SUCCESS;   // what failed, where something did
    bool FlushFailed = false;     // the data could not be written to the disk (else: the rename failed)
};

TPendingRename::TPendingRename(const std::wstring& temporary, const std::wstring& destination)
    : F(std::make_unique<TState>())
{
    F->Temporary = temporary;
    F->Destination = destination;
    if (!F->Done) throw EError(L"Cannot start the copy. " + SystemErrorText(::GetLastError()));
    TState* state = F.get();
    F->Worker = std::thread([state] {
        // The data to the disk first, then the name, made durable too (the folder's entries).
        if (!FlushFileToDisk(state->Temporary)) {
            state->Code = ::GetLastError();
            state->FlushFailed = true;
        } else {
            state->Code = PutTemporaryInPlace(state->Temporary, state->Destination);
        }
        ::SetEvent(state->Done.Get());
    });
}

TPendingRename::~TPendingRename()
{
    if (!F || !F->Worker.joinable()) return;
    F->Worker.join();
    if (F->Code != ERROR_SUCCESS) FsDeleteFile(F->Temporary);
}

bool TPendingRename::Finish(const TCopyHooks& hooks)
{
    while (::WaitForSingleObject(F->Done.Get(), kReportSliceMs) == WAIT_TIMEOUT)
        if (hooks.Chunk) hooks.Chunk(0);
    F->Worker.join();
    if (F->Code == ERROR_SUCCESS) return true;
    if (hooks.Failure)
        *hooks.Failure = FormatText(F->FlushFailed ? L"Cannot write file \"%s\". %s" : L"Cannot create file \"%s\". %s",
                                    {F->Destination, SystemErrorText(F->Code)});
    if (hooks.FailedPath) *hooks.FailedPath = F->Destination;
    if (hooks.FailureCode) *hooks.FailureCode = F->Code;
    FsDeleteFile(F->Temporary);
    return false;
}

bool CopyToTemporary(const std::wstring& source, const std::wstring& destination, const std::wstring& temporary,
                     const TCopyHooks& hooks)
{
    FsDeleteFile(temporary);
    TCopyHooks named = hooks;
    if (named.ShownName.empty()) named.ShownName = destination;
    bool copied = false;
    try {
        copied = CopyFileWithDate(source, temporary, named);
    } catch (const EFCreateError& error) {
        // Named after the file the user knows, not the temporary one.
        std::wstring message = error.Message();
        const size_t at = message.find(temporary);
        if (at != std::wstring::npos) message.replace(at, temporary.size(), destination);
        throw EFCreateError(message);
    }
    if (!copied) FsDeleteFile(temporary);
    return copied;
}

unsigned long PutTemporaryInPlace(const std::wstring& temporary, const std::wstring& destination)
{
    if (!FsChangesJournalled()) return CommitTemporaryFile(temporary, destination);
    return FsMoveFile(temporary, destination, MOVEFILE_REPLACE_EXISTING) ? DWORD(ERROR_SUCCESS) : ::GetLastError();
}

std::unique_ptr<TPendingRename> StartCopyThroughTemporary(const std::wstring& source, const std::wstring& destination,
                                                          const TCopyHooks& hooks)
{
    // The copy's own name, which nobody can guess.
    const std::wstring temporary = DurablePartName(destination);
    if (!CopyToTemporary(source, destination, temporary, hooks)) return nullptr;
    try {
        return std::make_unique<TPendingRename>(temporary, destination);
    } catch (...) {
        FsDeleteFile(temporary);
        throw;
    }
}

bool CopyFileThroughTemporary(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    // The data is on the disk before the name says the file is complete.
    std::unique_ptr<TPendingRename> pending = StartCopyThroughTemporary(source, destination, hooks);
    return pending && pending->Finish(hooks);
}
