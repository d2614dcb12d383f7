/*
 * Provides the temporary folders and file helpers shared by the installation tests. TempFolder
 * builds a unique folder under the temporary path, clearing any leftover of the same name first,
 * and removes the whole tree through RemoveTree when destroyed. MakeFolders and WriteBytes create
 * missing parents recursively, while ReadBytes and Exists report a missing file as empty or false
 * instead of failing. CurrentFolderGuard saves the process's current folder on construction and
 * restores it on destruction.
 */
#include "InstallTestFiles.h"

#include <gtest/gtest.h>

namespace installtest {

TempFolder::TempFolder(const std::wstring& name)
{
    // The process id and this counter keep same-named folders apart, e.g. the second TempFolder of
    // process 4120 gets "h2 blocks 4120_2\".
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    DWORD length = ::GetTempPathW(MAX_PATH, temp);
    FPath = std::wstring(temp, length) + L"h2 " + name + L" " + std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter) + L"\\";
    // The trailing backslash is dropped because RemoveTree and MakeFolders take a folder without
    // it.
    RemoveTree(FPath.substr(0, FPath.size() - 1));
    MakeFolders(FPath.substr(0, FPath.size() - 1));
}

TempFolder::~TempFolder() { RemoveTree(FPath.substr(0, FPath.size() - 1)); }

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}

void MakeFolders(const std::wstring& folder)
{
    // Recursion stops at the first existing ancestor, so for "C:\a\b" with "C:\a" present only "b"
    // is created.
    if (folder.empty() || Exists(folder)) return;
    size_t slash = folder.find_last_of(L'\\');
    if (slash != std::wstring::npos) MakeFolders(folder.substr(0, slash));
    ::CreateDirectoryW(folder.c_str(), nullptr);
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT_NE in a void helper returns from WriteBytes only; the calling test goes on with the
    // failure recorded.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string ReadBytes(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing or unopenable file reads the same as an empty one.
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

std::wstring Utf16(const std::string& utf8)
{
    // The first call only measures; empty input gives size 0 and an empty result.
    int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), size);
    return out;
}

std::string Utf8(const std::wstring& text)
{
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring ProgramFolder()
{
    wchar_t self[MAX_PATH * 2];
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    std::wstring path(self, length);
    // The +1 keeps the trailing backslash in the returned folder.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring ProbeProgram() { return ProgramFolder() + L"launchprobe.exe"; }

CurrentFolderGuard::CurrentFolderGuard()
{
    wchar_t folder[MAX_PATH * 2];
    DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 2, folder);
    FSaved.assign(folder, length);
}

CurrentFolderGuard::~CurrentFolderGuard() { ::SetCurrentDirectoryW(FSaved.c_str()); }

}  // namespace installtest
