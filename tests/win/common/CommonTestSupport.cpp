/*
 * Implements the shared-unit test helpers. Each scratch folder is named from the process id and a
 * process-wide counter, emptied before use and removed with everything in it when the object is
 * destroyed. The raw file helpers read and write whole files without any text processing.
 * AnsiLines splits such a file on CR LF, and Ansi converts wide text, so tests can compare what
 * was written in the ANSI code page.
 */
#include "CommonTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The folder must end with "\". Attributes are reset first so read-only entries can be deleted
// too, subfolders are emptied by recursion, and every failure is ignored, so a half-removed tree
// just stays behind.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = folder + name;
            ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full + L"\\");
            else ::DeleteFileW(full.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace

TScratchFolder::TScratchFolder()
{
    // Atomic so that folders made on different threads still get distinct numbers; the process id
    // keeps test processes running side by side apart.
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    FPath = std::wstring(temp) + L"common_tests_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter) + L"\\";
    // A folder left by an earlier process that had the same id and counter is cleared before the
    // new one is made.
    RemoveTree(FPath);
    ::CreateDirectoryW(FPath.c_str(), nullptr);
}

TScratchFolder::~TScratchFolder()
{
    RemoveTree(FPath);
}

std::string ReadBytes(const std::wstring& path)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    // A missing or unopenable file reads as an empty string, the same as an empty file.
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    ::CloseHandle(h);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // In a void helper an ASSERT only returns from this function; the test goes on after the
    // failure is recorded.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    ::CloseHandle(h);
}

bool FileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Ansi(const std::wstring& text)
{
    if (text.empty()) return {};
    // The first call only measures the converted length, and the second fills the buffer of that
    // size.
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::vector<std::string> AnsiLines(const std::wstring& path)
{
    std::string bytes = ReadBytes(path);
    std::vector<std::string> lines;
    size_t start = 0;
    // Bytes after the last CR LF are not returned as a line; they leave start short of the end and
    // fail the check below.
    for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
    return lines;
}
