/*
 * Implements the shell tests' helpers. TTempFolder claims a fresh numbered folder under the
 * temporary path and deletes it, with its content, when it goes; Sub adds one level below it.
 * TRegValueGuard takes a snapshot of one value on construction. When its key cannot be opened, it
 * instead creates the key path and records which levels were new. Its destructor writes the
 * snapshot back, or deletes the value and removes the keys it created. The remaining functions are
 * small read and write helpers that report failure by an empty result or false rather than by
 * throwing.
 */
#include "ShellTestSupport.h"

#include "framework/Handles.h"

namespace {

// Expects a folder path with a trailing backslash; it empties subfolders first, so each folder is
// empty by the time RemoveDirectoryW runs on it.
void DeleteTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    FindHandle find(::FindFirstFileW((folder + L"*").c_str(), &data));
    if (find) {
        do {
            std::wstring name = data.cFileName;
            // Every listing includes these two entries; following them would recurse into the
            // folder itself and its parent.
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(path + L"\\");
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find.Get(), &data));
    }
    // The search handle is closed before the folder it lists is removed.
    find.Reset();
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace

TTempFolder::TTempFolder()
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The start number mixes the tick count with the process id so that programs running side by
    // side start apart; any failed creation, such as an existing folder, moves on to the next
    // number.
    for (unsigned n = ::GetTickCount() ^ ::GetCurrentProcessId();; ++n) {
        std::wstring path = std::wstring(temp) + L"shelltest" + std::to_wstring(n);
        if (::CreateDirectoryW(path.c_str(), nullptr)) {
            // FPath keeps a trailing backslash, which Sub and DeleteTree rely on.
            FPath = path + L"\\";
            break;
        }
    }
}

TTempFolder::~TTempFolder() { DeleteTree(FPath); }

std::wstring TTempFolder::Sub(const std::wstring& name) const
{
    std::wstring path = FPath + name;
    ::CreateDirectoryW(path.c_str(), nullptr);
    // Returns the path without a trailing backslash; a failed creation, such as an existing folder
    // or a missing parent, is ignored.
    return path;
}

TRegValueGuard::TRegValueGuard(HKEY root, std::wstring subkey, std::wstring name)
    : FRoot(root), FSubkey(std::move(subkey)), FName(std::move(name))
{
    RegKey key;
    if (::RegOpenKeyExW(FRoot, FSubkey.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS) {
        DWORD bytes = 0;
        // The first query only asks for the size and the second fills FData; a zero-size value
        // leaves FData empty and passes a null buffer.
        if (::RegQueryValueExW(key.Get(), FName.c_str(), nullptr, &FType, nullptr, &bytes) == ERROR_SUCCESS) {
            FData.resize(bytes);
            FExisted = ::RegQueryValueExW(key.Get(), FName.c_str(), nullptr, &FType,
                                          FData.empty() ? nullptr : FData.data(), &bytes) == ERROR_SUCCESS;
        }
        // A key that already exists is never recorded as created, even when the value is missing;
        // FExisted then stays false, and the destructor deletes the value.
        return;
    }
    // Create the missing keys one level at a time, remembering which ones were new.
    std::wstring path;
    size_t start = 0;
    // For "A\\B" this opens or creates "A", then "A\\B", after which start becomes 4 and the loop
    // ends; only levels reported as REG_CREATED_NEW_KEY are recorded.
    while (start <= FSubkey.size()) {
        size_t end = FSubkey.find(L'\\', start);
        if (end == std::wstring::npos) end = FSubkey.size();
        path = FSubkey.substr(0, end);
        RegKey part;
        DWORD disposition = 0;
        if (::RegCreateKeyExW(FRoot, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, part.Put(),
                              &disposition) == ERROR_SUCCESS &&
            disposition == REG_CREATED_NEW_KEY)
            FCreatedKeys.push_back(path);
        start = end + 1;
    }
}

TRegValueGuard::~TRegValueGuard()
{
    RegKey key;
    if (::RegOpenKeyExW(FRoot, FSubkey.c_str(), 0, KEY_ALL_ACCESS, key.Put()) == ERROR_SUCCESS) {
        if (FExisted)
            ::RegSetValueExW(key.Get(), FName.c_str(), 0, FType, FData.empty() ? nullptr : FData.data(),
                             DWORD(FData.size()));
        else
            ::RegDeleteValueW(key.Get(), FName.c_str());
    }
    key.Reset();
    // Deletes the innermost key first, because RegDeleteKeyW cannot remove a key that still has
    // subkeys; the value's key handle is closed before this.
    for (auto it = FCreatedKeys.rbegin(); it != FCreatedKeys.rend(); ++it) ::RegDeleteKeyW(FRoot, it->c_str());
}

void TRegValueGuard::SetString(const std::wstring& value) const
{
    RegKey key;
    if (::RegOpenKeyExW(FRoot, FSubkey.c_str(), 0, KEY_ALL_ACCESS, key.Put()) == ERROR_SUCCESS)
        ::RegSetValueExW(key.Get(), FName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         DWORD((value.size() + 1) * sizeof(wchar_t)));
}

void TRegValueGuard::Delete() const
{
    RegKey key;
    if (::RegOpenKeyExW(FRoot, FSubkey.c_str(), 0, KEY_ALL_ACCESS, key.Put()) == ERROR_SUCCESS)
        ::RegDeleteValueW(key.Get(), FName.c_str());
}

bool PathExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    // The folder is given without a trailing backslash here, unlike in DeleteTree.
    if (!find) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (::FindNextFileW(find.Get(), &data));
    return names;
}

std::vector<BYTE> FileBytes(const std::wstring& path)
{
    std::vector<BYTE> bytes;
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!file) return bytes;
    BYTE buffer[65536];
    DWORD got = 0;
    // Reads in 64 KiB pieces until ReadFile fails or returns zero bytes at the end of the file.
    while (::ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file) ::WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

bool ReadRegString(HKEY root, const std::wstring& subkey, const std::wstring& name, std::wstring& value)
{
    wchar_t buffer[1024];
    DWORD bytes = sizeof(buffer);
    // A value longer than the 1024-character buffer, or one not of type REG_SZ, makes this return
    // false and leaves value unchanged.
    if (::RegGetValueW(root, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS)
        return false;
    value = buffer;
    return true;
}

bool ReadRegDword(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD& value)
{
    DWORD bytes = sizeof(value);
    return ::RegGetValueW(root, subkey.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &bytes) ==
           ERROR_SUCCESS;
}
