#include "install/FileOps.h"

#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"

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

// A read or write error inside the data transfer; it makes the copy's result false.
struct TransferFailed {};
// The caller asked the copy to stop between two chunks.
struct TransferStopped {};

// The stream copy's buffer. Larger buffers copy large files no faster (measured under Wine);
// a block of this size still comes from the heap rather than from fresh pages of its own.
constexpr DWORD kCopyBufferSize = 256 * 1024;

bool HasAttribute(const std::wstring& path, DWORD attribute, bool wanted)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & attribute) != 0) == wanted;
}

bool IsDotName(const wchar_t* name)
{
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

// Find-first/find-next over a pattern. A request for files returns every non-folder entry,
// hidden and system ones included; a request for folders returns folders and plain files but no
// hidden or system entry.
enum class Entries { Files, Folders };

template <typename Visit>
void Enumerate(const std::wstring& pattern, Entries wanted, Visit visit)
{
    WIN32_FIND_DATAW data;
    // Only what Windows Vista has: the basic information level and the large-fetch flag came
    // with Windows 7, and Vista refuses every enumeration that asks for them.
    FindHandle find(::FindFirstFileW(pattern.c_str(), &data));
    if (!find) return;
    do {
        DWORD excluded = wanted == Entries::Files
                             ? DWORD(FILE_ATTRIBUTE_DIRECTORY)
                             : DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if ((data.dwFileAttributes & excluded) == 0) visit(data);
    } while (::FindNextFileW(find.Get(), &data));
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

void ForceFolders(const std::wstring& path)
{
    if (path.empty() || FolderExists(path)) return;
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 0) {
        std::wstring parent = path.substr(0, slash);
        if (!parent.empty() && parent.back() != L':') ForceFolders(parent);
    }
    ::CreateDirectoryW(path.c_str(), nullptr);
}

bool FolderExists(const std::wstring& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY, true); }

bool FileExists(const std::wstring& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY, false); }

void EnsureFolder(const std::wstring& path)
{
    if (!FolderExists(path)) ::CreateDirectoryW(path.c_str(), nullptr);
}

bool CopyFileWithDate(const std::wstring& source, const std::wstring& destination)
{
    return CopyFileWithDate(source, destination, TCopyHooks{});
}

bool CopyFileWithDate(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    UniqueHandle in(::CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) {
        DWORD code = ::GetLastError();
        throw EFOpenError(FormatText(L"Cannot open file \"%s\". %s", {source, SystemErrorText(code)}));
    }
    UniqueHandle out(::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!out) {
        DWORD code = ::GetLastError();
        throw EFCreateError(FormatText(L"Cannot create file \"%s\". %s", {destination, SystemErrorText(code)}));
    }
    // Tells the caller what failed: the file and the system's reason.
    auto failed = [&](const wchar_t* pattern, const std::wstring& path, DWORD code) {
        if (hooks.Failure) *hooks.Failure = FormatText(pattern, {path, SystemErrorText(code)});
        return TransferFailed{};
    };
    try {
        if (TransferFault() && TransferFault()(source))
            throw failed(L"Cannot read file \"%s\". %s", source, ERROR_READ_FAULT);
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(in.Get(), &size)) throw failed(L"Cannot read file \"%s\". %s", source, ::GetLastError());
        unsigned long long left = static_cast<unsigned long long>(size.QuadPart);
        if (left > 0) {
            // Sized to the file when it is smaller than the buffer, and not cleared: most files
            // of the run are small, and clearing a fresh large block for each of them cost more
            // than copying them.
            const DWORD capacity = left < kCopyBufferSize ? DWORD(left) : kCopyBufferSize;
            auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
            while (left > 0) {
                DWORD want = left < capacity ? DWORD(left) : capacity;
                DWORD got = 0;
                if (!::ReadFile(in.Get(), buffer.get(), want, &got, nullptr))
                    throw failed(L"Cannot read file \"%s\". %s", source, ::GetLastError());
                if (got != want) throw failed(L"Cannot read file \"%s\". %s", source, ERROR_HANDLE_EOF);
                DWORD written = 0;
                if (!::WriteFile(out.Get(), buffer.get(), got, &written, nullptr))
                    throw failed(L"Cannot write file \"%s\". %s", hooks.ShownName.empty() ? destination : hooks.ShownName,
                                 ::GetLastError());
                if (written != got)
                    throw failed(L"Cannot write file \"%s\". %s", hooks.ShownName.empty() ? destination : hooks.ShownName,
                                 ERROR_DISK_FULL);
                left -= got;
                if (g_slowCopyMs) ::Sleep(g_slowCopyMs);
                // Between chunks the window answers; a stop request ends the copy.
                if (hooks.Chunk && !hooks.Chunk(got)) {
                    if (hooks.Failure) *hooks.Failure = L"";
                    throw TransferStopped{};
                }
            }
        }
        // The modification time goes through the packed DOS form in local time; a failure here
        // leaves the copy with the time of its writing.
        FILETIME written{}, local{}, packedLocal{}, result{};
        WORD dosDate = 0, dosTime = 0;
        if (::GetFileTime(in.Get(), nullptr, nullptr, &written) && ::FileTimeToLocalFileTime(&written, &local) &&
            ::FileTimeToDosDateTime(&local, &dosDate, &dosTime) &&
            ::DosDateTimeToFileTime(dosDate, dosTime, &packedLocal) &&
            ::LocalFileTimeToFileTime(&packedLocal, &result))
            ::SetFileTime(out.Get(), nullptr, nullptr, &result);
    } catch (const TransferFailed&) {
        return false;
    } catch (const TransferStopped&) {
        // An interrupted copy leaves no partial file behind.
        out.Reset();
        ::DeleteFileW(destination.c_str());
        return false;
    } catch (const std::bad_alloc&) {
        if (hooks.Failure) *hooks.Failure = L"Out of memory";
        return false;
    }
    return true;
}

bool CopyFileThroughTemporary(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    const std::wstring temporary = destination + L".part";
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
    // The copy reaches the disk before it takes the real name: a power cut after the rename never
    // leaves the name on data that was still in the cache.
    if (copied && !FlushFileToDisk(temporary)) {
        if (hooks.Failure)
            *hooks.Failure = FormatText(L"Cannot write file \"%s\". %s", {destination, SystemErrorText(::GetLastError())});
        copied = false;
    }
    if (copied) {
        const DWORD code = CommitTemporaryFile(temporary, destination);
        if (code != ERROR_SUCCESS) {
            if (hooks.Failure)
                *hooks.Failure = FormatText(L"Cannot create file \"%s\". %s", {destination, SystemErrorText(code)});
            copied = false;
        }
    }
    if (!copied) ::DeleteFileW(temporary.c_str());
    return copied;
}

namespace {

// One file of a tree copy, made by the system's copy on a thread of its own, so that the calling
// thread goes on answering its window meanwhile. The system's copy keeps the source's
// attributes and times and replaces an existing file. Its progress routine (which not every
// implementation calls) reports the bytes moved so far, and cancels the copy when asked.
struct TreeFileCopy {
    std::atomic<unsigned long long> Transferred{0};
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Finished{false};
};

DWORD CALLBACK TreeCopyProgress(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                                DWORD, HANDLE, HANDLE, LPVOID data)
{
    auto* copy = static_cast<TreeFileCopy*>(data);
    copy->Transferred = static_cast<unsigned long long>(transferred.QuadPart);
    return copy->Cancel ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

// Copies one file of a tree; false when the hooks asked to stop.
bool CopyTreeFile(const std::wstring& source, const std::wstring& destination, unsigned long long size,
                  const TCopyHooks& hooks)
{
    if (!hooks.Chunk) {
        ::CopyFileExW(source.c_str(), destination.c_str(), nullptr, nullptr, nullptr, 0);
        return true;
    }
    TreeFileCopy copy;
    std::thread worker([&copy, &source, &destination] {
        if (g_slowCopyMs) ::Sleep(g_slowCopyMs * 8);
        ::CopyFileExW(source.c_str(), destination.c_str(), TreeCopyProgress, &copy, nullptr, 0);
        copy.Finished = true;
    });
    // The worker is joined on every way out: where the hook throws, the copy is cancelled first.
    struct TJoin {
        TreeFileCopy& Copy;
        std::thread& Worker;
        ~TJoin()
        {
            if (!Worker.joinable()) return;
            Copy.Cancel = true;
            Worker.join();
        }
    } join{copy, worker};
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
    while (!copy.Finished) {
        // A short wait for the copy, then the caller answers its window.
        for (int i = 0; i < 3 && !copy.Finished; ++i) ::Sleep(10);
        if (!copy.Finished) report(copy.Transferred);
    }
    worker.join();
    // Where the progress routine was not called, the whole file counts at its end.
    if (!stopped) report(size);
    return !stopped;
}

bool CopyTree(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks)
{
    ForceFolders(destination);
    const std::wstring pattern = source + L"\\*.*";
    bool stopped = false;
    Enumerate(pattern, Entries::Files, [&](const WIN32_FIND_DATAW& data) {
        if (stopped || IsDotName(data.cFileName)) return;
        if (hooks.Skip && hooks.Skip(source + L"\\" + data.cFileName)) return;
        const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (hooks.File) hooks.File(data.cFileName);
        stopped = !CopyTreeFile(source + L"\\" + data.cFileName, destination + L"\\" + data.cFileName, size, hooks);
    });
    if (stopped) return false;
    Enumerate(pattern, Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        if (stopped || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotName(data.cFileName)) return;
        stopped = !CopyTree(source + L"\\" + data.cFileName, destination + L"\\" + data.cFileName, hooks);
    });
    return !stopped;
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

unsigned long long FolderTreeSize(const std::wstring& folder)
{
    unsigned long long total = 0;
    const std::wstring pattern = folder + L"\\*.*";
    Enumerate(pattern, Entries::Files, [&](const WIN32_FIND_DATAW& data) {
        if (!IsDotName(data.cFileName))
            total += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    });
    Enumerate(pattern, Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsDotName(data.cFileName))
            total += FolderTreeSize(folder + L"\\" + data.cFileName);
    });
    return total;
}

unsigned long long FileSizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void ForEachSubfolder(const std::wstring& folder, const std::function<void(const std::wstring& name)>& visit)
{
    Enumerate(folder + L"*", Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotName(data.cFileName)) return;
        visit(data.cFileName);
    });
}

void SetReadOnlyAttribute(const std::wstring& path, bool readOnly)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    ::SetFileAttributesW(path.c_str(), attributes);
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
