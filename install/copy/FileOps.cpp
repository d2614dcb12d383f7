#include "install/copy/FileOps.h"
#include "install/TestSeams.h"

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"
#include "install/run/InstallContext.h"
#include "install/copy/ParallelCopy.h"
#include "framework/WorkerWait.h"

#include <shellapi.h>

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

bool HasAttribute(const std::wstring& path, DWORD attribute, bool wanted)
{
    DWORD attributes = FsGetAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & attribute) != 0) == wanted;
}

bool IsDotName(const wchar_t* name)
{
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

// The entries of a folder. A request for files returns every non-folder entry, hidden and
// system ones included; a request for folders returns folders and plain files but no hidden or
// system entry.
enum class Entries { Files, Folders };

template <typename Visit>
void Enumerate(const std::wstring& folder, Entries wanted, Visit visit)
{
    const DWORD excluded =
        wanted == Entries::Files ? DWORD(FILE_ATTRIBUTE_DIRECTORY) : DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    FsListFolder(folder, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & excluded) == 0) visit(data);
    });
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

}  // namespace

void SetTransferFaultForTests(TTransferFault fault) { TransferFault() = std::move(fault); }

namespace {
std::atomic<unsigned> g_slowCopyMs{0};
}

void SetSlowCopyForTests(unsigned msPerChunk) { g_slowCopyMs = msPerChunk; }

unsigned SlowCopyDelayForTests() { return g_slowCopyMs; }

void ForceFolders(const std::wstring& path)
{
    if (path.empty() || FolderExists(path)) return;
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 0) {
        std::wstring parent = path.substr(0, slash);
        if (!parent.empty() && parent.back() != L':') ForceFolders(parent);
    }
    FsCreateDirectory(path);
}

bool FolderExists(const std::wstring& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY, true); }

bool FileExists(const std::wstring& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY, false); }

void EnsureFolder(const std::wstring& path)
{
    if (!FolderExists(path)) FsCreateDirectory(path);
}

bool MakeFolderAsking(TRunUI* ui, const std::wstring& folder, const std::wstring& errorText)
{
    while (!FsCreateDirectory(folder)) {
        TRunError error;
        error.Text = errorText;
        error.Item = folder;
        error.Code = ::GetLastError();
        error.CanRetry = true;
        if (!ui || ReportError(*ui, error) != TErrorAnswer::Retry) return false;
    }
    return true;
}

bool CopyFileWithDate(const std::wstring& source, const std::wstring& destination)
{
    return CopyFileWithDate(source, destination, TCopyHooks{});
}

namespace {

// How a data transfer ended; on a failure, which side failed and the system's reason.
struct TTransferEnd {
    enum { Done, ReadFailed, WriteFailed, Stopped } What = Done;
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
    const unsigned long long total = static_cast<unsigned long long>(size.QuadPart);
    TTransferEnd end;
    if (total > 0) {
        // Sized to the file when it is smaller than the buffer, and not cleared: most files of
        // the run are small, and clearing a fresh large block for each of them cost more than
        // copying them. The buffer is all the copy holds, whatever the file's size.
        const DWORD capacity = total < kCopyBufferSize ? DWORD(total) : kCopyBufferSize;
        std::unique_ptr<char[]> buffer;
        try {
            buffer = std::make_unique_for_overwrite<char[]>(capacity);
        } catch (const std::bad_alloc&) {
            if (hooks.Failure) *hooks.Failure = L"Out of memory";
            if (hooks.FailureCode) *hooks.FailureCode = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        if (hooks.InPlace) {
            end = Transfer(in.Get(), out.Get(), total, buffer.get(), capacity, nullptr, hooks.Chunk ? &hooks.Chunk : nullptr);
            if (end.What == TTransferEnd::Stopped) return stopped();
        } else if (!hooks.Chunk || CopiedInPlace(total)) {
            end = Transfer(in.Get(), out.Get(), total, buffer.get(), capacity, nullptr);
            if (end.What == TTransferEnd::Done && hooks.Chunk && !hooks.Chunk(total)) return stopped();
        } else {
            TBackgroundCopy copy;
            const bool goOn = RunReported(
                copy, [&] { end = Transfer(in.Get(), out.Get(), total, buffer.get(), capacity, &copy); }, hooks, 0);
            if (!goOn) return stopped();
        }
    } else if (hooks.Chunk && !hooks.Chunk(0)) {
        return stopped();
    }
    if (end.What == TTransferEnd::ReadFailed) return failed(L"Cannot read file \"%s\". %s", source, end.Code);
    if (end.What == TTransferEnd::WriteFailed) return failed(L"Cannot write file \"%s\". %s", shown, end.Code);
    // The modification time goes through the packed DOS form in local time; a failure here
    // leaves the copy with the time of its writing.
    FILETIME written{}, local{}, packedLocal{}, result{};
    WORD dosDate = 0, dosTime = 0;
    if (::GetFileTime(in.Get(), nullptr, nullptr, &written) && ::FileTimeToLocalFileTime(&written, &local) &&
        ::FileTimeToDosDateTime(&local, &dosDate, &dosTime) && ::DosDateTimeToFileTime(dosDate, dosTime, &packedLocal) &&
        ::LocalFileTimeToFileTime(&packedLocal, &result))
        ::SetFileTime(out.Get(), nullptr, nullptr, &result);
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
        } else if (FsChangesJournalled()) {
            // The run's journal makes the names durable at its point of no return.
            state->Code = FsMoveFile(state->Temporary, state->Destination, MOVEFILE_REPLACE_EXISTING)
                              ? DWORD(ERROR_SUCCESS)
                              : ::GetLastError();
        } else {
            state->Code = CommitTemporaryFile(state->Temporary, state->Destination);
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

std::unique_ptr<TPendingRename> StartCopyThroughTemporary(const std::wstring& source, const std::wstring& destination,
                                                          const TCopyHooks& hooks)
{
    // The copy's own name, which nobody can guess; what an interrupted copy of this run left
    // under it goes first (a link put there is removed, never written through).
    const std::wstring temporary = DurablePartName(destination);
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
    if (!copied) {
        FsDeleteFile(temporary);
        return nullptr;
    }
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

namespace {

// Lists what a tree copy does, in the order it does it: at each level the folder itself, its
// files, then its subfolders (hidden and system ones not entered).
void ListTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks,
              std::vector<TParallelEntry>& entries)
{
    entries.push_back({L"", destination, L"", 0});
    Enumerate(source, Entries::Files, [&](const WIN32_FIND_DATAW& data) {
        if (IsDotName(data.cFileName)) return;
        if (hooks.Skip && hooks.Skip(source + L"\\" + data.cFileName)) return;
        const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entries.push_back({source + L"\\" + data.cFileName, destination + L"\\" + data.cFileName, data.cFileName, size});
    });
    Enumerate(source, Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotName(data.cFileName)) return;
        ListTree(source + L"\\" + data.cFileName, destination + L"\\" + data.cFileName, hooks, entries);
    });
}

}  // namespace

std::vector<TParallelEntry> ListFolderTree(const std::wstring& source, const std::wstring& destination,
                                           const TCopyHooks& hooks)
{
    std::vector<TParallelEntry> entries;
    ListTree(source, destination, hooks, entries);
    return entries;
}

namespace {

bool CopyTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    // The destination exists whatever follows, also when the source is missing.
    ForceFolders(destination);
    const std::vector<TParallelEntry> entries = ListFolderTree(source, destination, hooks);
    std::vector<TParallelFailure> failures;
    const bool goOn = CopyInParallel(entries, ParallelPlanFor(source), hooks, &failures);
    if (hooks.NotCopied)
        for (const TParallelFailure& failure : failures) hooks.NotCopied(failure.Destination, failure.Code);
    return goOn;
}

}  // namespace

void CopyFolderTree(const std::wstring& source, const std::wstring& destination)
{
    CopyTree(source, destination, TCopyHooks{});
}

bool CopyFolderTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    return CopyTree(source, destination, hooks);
}

void ForEachTreeFileSize(const std::wstring& folder, const std::function<void(unsigned long long)>& size)
{
    Enumerate(folder, Entries::Files, [&](const WIN32_FIND_DATAW& data) {
        if (!IsDotName(data.cFileName))
            size((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    });
    Enumerate(folder, Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsDotName(data.cFileName))
            ForEachTreeFileSize(folder + L"\\" + data.cFileName, size);
    });
}

unsigned long long FolderTreeSize(const std::wstring& folder)
{
    unsigned long long total = 0;
    ForEachTreeFileSize(folder, [&total](unsigned long long size) { total += size; });
    return total;
}

unsigned long long FileSizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!FsGetAttributesEx(path, data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

namespace {

void WalkLevel(const std::wstring& root, const std::wstring& relative,
               const std::function<void(const TWalkEntry& entry)>& file,
               const std::function<bool(const TWalkEntry& entry)>& folder)
{
    std::vector<WIN32_FIND_DATAW> level;
    FsListFolder(root + relative, [&](const WIN32_FIND_DATAW& data) { level.push_back(data); });
    for (const WIN32_FIND_DATAW& data : level) {
        if (IsDotName(data.cFileName)) continue;
        TWalkEntry entry;
        entry.Name = relative + data.cFileName;
        entry.Attributes = data.dwFileAttributes;
        entry.LastWrite = (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
        if (entry.IsFolder()) {
            if (folder(entry)) WalkLevel(root, entry.Name + L"\\", file, folder);
        } else {
            file(entry);
        }
    }
}

}  // namespace

void WalkFolderTree(const std::wstring& root, const std::function<void(const TWalkEntry& entry)>& file,
                    const std::function<bool(const TWalkEntry& entry)>& folder)
{
    WalkLevel(root, L"", file, folder);
}

void ForEachSubfolder(const std::wstring& folder, const std::function<void(const std::wstring& name)>& visit)
{
    Enumerate(folder, Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotName(data.cFileName)) return;
        visit(data.cFileName);
    });
}

void SetReadOnlyAttribute(const std::wstring& path, bool readOnly)
{
    DWORD attributes = FsGetAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    FsSetAttributes(path, attributes);
}

bool ShellCopyFolder(const std::wstring& source, const std::wstring& destination)
{
    // Both lists end with an extra null: each is a list of one item.
    std::wstring from = WithoutTrailingBackslash(source);
    from.push_back(L'\0');
    std::wstring to = WithoutTrailingBackslash(destination);
    to.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_COPY;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    // No flag: the shell shows its own progress and questions. The files-only flag is left out:
    // without a wildcard it has no effect on Windows (the whole tree is copied), while Wine would
    // create an empty destination folder with it.
    operation.fFlags = 0;
    operation.lpszProgressTitle = nullptr;
    return ::SHFileOperationW(&operation) == 0;
}
