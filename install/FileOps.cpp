#include "install/FileOps.h"

#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"

#include <shellapi.h>

#include <memory>

namespace {

TTransferFault& TransferFault()
{
    static TTransferFault fault;
    return fault;
}

// A read or write error inside the data transfer; it makes the copy's result false.
struct TransferFailed {};

// The stream copy's buffer. Larger buffers copy large files no faster (measured under Wine);
// a block of this size still comes from the heap rather than from fresh pages of its own.
constexpr DWORD kCopyBufferSize = 256 * 1024;

bool HasAttribute(const std::wstring& path, DWORD attribute, bool wanted)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & attribute) != 0) == wanted;
}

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
    FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH));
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

bool FolderExists(const std::wstring& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY, true); }

bool FileExists(const std::wstring& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY, false); }

void EnsureFolder(const std::wstring& path)
{
    if (!FolderExists(path)) ::CreateDirectoryW(path.c_str(), nullptr);
}

bool CopyFileWithDate(const std::wstring& source, const std::wstring& destination)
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
    try {
        if (TransferFault() && TransferFault()(source)) throw TransferFailed{};
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(in.Get(), &size)) throw TransferFailed{};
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
                if (!::ReadFile(in.Get(), buffer.get(), want, &got, nullptr) || got != want) throw TransferFailed{};
                DWORD written = 0;
                if (!::WriteFile(out.Get(), buffer.get(), got, &written, nullptr) || written != got)
                    throw TransferFailed{};
                left -= got;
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
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CopyFolderTree(const std::wstring& source, const std::wstring& destination)
{
    ForceFolders(destination);
    const std::wstring pattern = source + L"\\*.*";
    Enumerate(pattern, Entries::Files, [&](const WIN32_FIND_DATAW& data) {
        if (IsDotName(data.cFileName)) return;
        ::CopyFileW((source + L"\\" + data.cFileName).c_str(), (destination + L"\\" + data.cFileName).c_str(),
                    FALSE);
    });
    Enumerate(pattern, Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotName(data.cFileName)) return;
        CopyFolderTree(source + L"\\" + data.cFileName, destination + L"\\" + data.cFileName);
    });
}

void ListBackupFolders(const std::wstring& folder, std::vector<std::wstring>& list)
{
    Enumerate(folder + L"*", Entries::Folders, [&](const WIN32_FIND_DATAW& data) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotName(data.cFileName)) return;
        if (std::wstring(data.cFileName) == L"WithOutAnswer") return;
        list.push_back(folder + data.cFileName);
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
