#include <gtest/gtest.h>

#include "framework/DurableFile.h"
#include "InstallTestFiles.h"
#include "framework/portable/Error.h"
#include "install/copy/FileOps.h"
#include "install/copy/TreeCopy.h"
#include "install/TestSeams.h"

#include <algorithm>

#include <windows.h>
#include <psapi.h>

using namespace installtest;

namespace {

// 2023-05-01 10:20:<second>.5 UTC as a file time.
FILETIME UtcTime(WORD second)
{
    SYSTEMTIME st{};
    st.wYear = 2023; st.wMonth = 5; st.wDay = 1; st.wHour = 10; st.wMinute = 20; st.wSecond = second;
    st.wMilliseconds = 500;
    FILETIME ft{};
    ::SystemTimeToFileTime(&st, &ft);
    return ft;
}

void SetWriteTime(const std::wstring& path, const FILETIME& time)
{
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
}

SYSTEMTIME WriteTimeUtc(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    SYSTEMTIME st{};
    ::FileTimeToSystemTime(&data.ftLastWriteTime, &st);
    return st;
}

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 7) & 0xFF);
    return bytes;
}

}  // namespace

TEST(FileOps, CopyFileWithDateCopiesBytesAndTheTimeCutToAnEvenSecond)
{
    struct Case {
        const char* name;
        size_t size;
        std::string existingDestination;
        WORD second;
        WORD expectedSecond;
    };
    const Case cases[] = {
        {"empty file", 0, "", 30, 30},
        {"odd second gives a copy one second older", 5, "", 31, 30},
        {"an existing longer file keeps nothing of its own", 3, std::string(100000, 'x'), 10, 10},
        {"larger than the copy buffer and not a multiple of it", 3 * 1024 * 1024 + 17, "", 59, 58},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring source = folder.Path() + L"source.bin";
        const std::wstring destination = folder.Path() + L"copy.bin";
        ::SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(destination.c_str());
        if (!c.existingDestination.empty()) WriteBytes(destination, c.existingDestination);
        const std::string content = Pattern(c.size);
        WriteBytes(source, content);
        SetWriteTime(source, UtcTime(c.second));
        ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY);

        EXPECT_TRUE(CopyFileWithDate(source, destination));
        EXPECT_TRUE(ReadBytes(destination) == content);
        SYSTEMTIME copied = WriteTimeUtc(destination);
        EXPECT_EQ(copied.wMinute, 20);
        EXPECT_EQ(copied.wSecond, c.expectedSecond);
        EXPECT_EQ(copied.wMilliseconds, 0);
        // The copy has the attributes of a new file, not the source's.
        EXPECT_EQ(Attributes(destination) & FILE_ATTRIBUTE_READONLY, 0u);
        ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(FileOps, CopyFileWithDateRaisesOpenAndCreateErrorsWithThePathAndReason)
{
    TempFolder folder;
    const std::wstring missing = folder.Path() + L"missing.dll";
    const std::wstring destination = folder.Path() + L"copy.dll";
    try {
        CopyFileWithDate(missing, destination);
        ADD_FAILURE() << "no error for a missing source";
    } catch (const EFOpenError& e) {
        const std::wstring start = L"Cannot open file \"" + missing + L"\". ";
        EXPECT_EQ(e.Message().substr(0, start.size()), start);
        EXPECT_GT(e.Message().size(), start.size()) << "the system's reason follows";
        EXPECT_NE(e.Message().back(), L'.');
    }
    EXPECT_FALSE(Exists(destination));

    const std::wstring source = folder.Path() + L"source.dll";
    WriteBytes(source, "data");
    const std::wstring unreachable = folder.Path() + L"no such folder\\copy.dll";
    try {
        CopyFileWithDate(source, unreachable);
        ADD_FAILURE() << "no error for a destination that cannot be created";
    } catch (const EFCreateError& e) {
        const std::wstring start = L"Cannot create file \"" + unreachable + L"\". ";
        EXPECT_EQ(e.Message().substr(0, start.size()), start);
        EXPECT_GT(e.Message().size(), start.size());
    }
    // The source was closed again: it can be opened without sharing.
    HANDLE again = ::CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    ::CloseHandle(again);
}

TEST(FileOps, CopyFileWithDateReportsAFailedTransferAsFalse)
{
    TempFolder folder;
    const std::wstring source = folder.Path() + L"Tekmo.Dll";
    WriteBytes(source, "library");
    SetTransferFaultForTests([&](const std::wstring& path) { return path == source; });
    bool copied = CopyFileWithDate(source, folder.Path() + L"copy.Dll");
    SetTransferFaultForTests(nullptr);
    EXPECT_FALSE(copied);
    EXPECT_TRUE(Exists(folder.Path() + L"copy.Dll")) << "the partly written destination stays";
}

TEST(FileOps, CopyFolderTreeCopiesFilesHiddenFilesAndVisibleSubfolders)
{
    TempFolder folder;
    const std::wstring src = folder.Path() + L"src";
    WriteBytes(src + L"\\a.txt", "new a");
    WriteBytes(src + L"\\hidden.txt", "h");
    ::SetFileAttributesW((src + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteBytes(src + L"\\ReleaseInfo", "ro");
    ::SetFileAttributesW((src + L"\\ReleaseInfo").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteBytes(src + L"\\sub\\deeper\\x.txt", "x");
    WriteBytes(src + L"\\Скрытая\\y.txt", "y");
    ::SetFileAttributesW((src + L"\\Скрытая").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);

    const std::wstring dst = folder.Path() + L"new\\parents\\dst";
    WriteBytes(dst + L"\\a.txt", "old a, longer than the new one");
    WriteBytes(dst + L"\\extra.txt", "extra");

    CopyFolderTree(src, dst);

    EXPECT_EQ(ReadBytes(dst + L"\\a.txt"), "new a");
    EXPECT_EQ(ReadBytes(dst + L"\\extra.txt"), "extra");
    EXPECT_EQ(ReadBytes(dst + L"\\hidden.txt"), "h");
    EXPECT_EQ(ReadBytes(dst + L"\\ReleaseInfo"), "ro");
    EXPECT_NE(Attributes(dst + L"\\ReleaseInfo") & FILE_ATTRIBUTE_READONLY, 0u) << "attributes are kept";
    EXPECT_EQ(ReadBytes(dst + L"\\sub\\deeper\\x.txt"), "x");
    EXPECT_FALSE(Exists(dst + L"\\Скрытая\\y.txt"));

    const std::wstring fromNothing = folder.Path() + L"a\\b\\c";
    CopyFolderTree(folder.Path() + L"missing", fromNothing);
    EXPECT_NE(Attributes(fromNothing) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((fromNothing + L"\\*").c_str(), &data);
    int entries = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do { ++entries; } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    EXPECT_EQ(entries, 2) << "only \".\" and \"..\"";
}

// A second copy of a tree from a CD replaces the read-only files the first one left (the system's
// copy alone refuses them); a file that cannot be copied at all (a folder of its name in the way,
// a file held without sharing) is named with the system's reason, on the small path and on the
// worker's path alike, and the copy goes on with the next file.
TEST(FileOps, CopyFolderTreeReplacesReadOnlyFilesAndNamesTheFilesItCannotCopy)
{
    TempFolder folder;
    const std::wstring src = folder.Path() + L"src";
    const std::wstring dst = folder.Path() + L"dst";
    WriteBytes(src + L"\\ro.txt", "new ro");
    WriteBytes(src + L"\\blocked.txt", "new blocked");
    WriteBytes(src + L"\\held.bin", Pattern(600 * 1024));
    WriteBytes(src + L"\\z.txt", "z");
    WriteBytes(dst + L"\\ro.txt", "old ro");
    ::SetFileAttributesW((dst + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(::CreateDirectoryW((dst + L"\\blocked.txt").c_str(), nullptr));
    WriteBytes(dst + L"\\held.bin", "old held");
    HANDLE held = ::CreateFileW((dst + L"\\held.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    for (bool withProgress : {false, true}) {
        SCOPED_TRACE(withProgress ? "with progress (the large file on a worker)" : "without progress");
        std::vector<std::wstring> named;
        TCopyHooks hooks;
        if (withProgress) hooks.Chunk = [](unsigned long long) { return true; };
        hooks.NotCopied = [&named](const std::wstring& destination, unsigned long code) {
            EXPECT_NE(code, 0u);
            named.push_back(destination);
        };
        EXPECT_TRUE(CopyFolderTree(src, dst, hooks));
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::wstring>{dst + L"\\blocked.txt", dst + L"\\held.bin"}));
        EXPECT_EQ(ReadBytes(dst + L"\\ro.txt"), "new ro");
        EXPECT_EQ(ReadBytes(dst + L"\\z.txt"), "z");
        ::SetFileAttributesW((dst + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    }
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(dst + L"\\held.bin"), "old held");
}

TEST(FileOps, SetReadOnlyAttributeChangesOnlyThatBit)
{
    TempFolder folder;
    const std::wstring file = folder.Path() + L"Updater.exe.cfg";
    WriteBytes(file, "cfg");
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetReadOnlyAttribute(file, true);
    EXPECT_EQ(Attributes(file) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    SetReadOnlyAttribute(file, false);
    EXPECT_EQ(Attributes(file) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_NO_THROW(SetReadOnlyAttribute(folder.Path() + L"missing", false));
    EXPECT_FALSE(Exists(folder.Path() + L"missing"));
}

TEST(FileOps, ShellCopyFolderCopiesTheWholeTree)
{
    TempFolder folder;
    const std::wstring src = folder.Path() + L"FTDIDriverInstall\\";
    WriteBytes(src + L"FTDIDriverInstall.exe", "exe");
    WriteBytes(src + L"amd64\\ftdibus.sys", "sys");
    const std::wstring dst = folder.Path() + L"Холтер 2\\FTDIDriverInstall\\";
    MakeFolders(folder.Path() + L"Холтер 2");

    EXPECT_TRUE(ShellCopyFolder(src, dst));
    EXPECT_EQ(ReadBytes(dst + L"FTDIDriverInstall.exe"), "exe");
    EXPECT_EQ(ReadBytes(dst + L"amd64\\ftdibus.sys"), "sys");
}

// Long copies report every chunk, so that the window can answer in between, and stop when asked:
// a stopped copy leaves no partial file behind.
TEST(FileOps, LongCopiesReportTheirChunksAndStopWhenAsked)
{
    TempFolder root{L"chunks"};
    const std::string big(3 * 1024 * 1024 + 17, 'x');
    WriteBytes(root.Path() + L"src\\big.bin", big);
    WriteBytes(root.Path() + L"src\\sub\\small.txt", "small");

    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree copy" : "file copy");
        unsigned long long bytes = 0;
        int calls = 0;
        TCopyHooks hooks;
        hooks.Chunk = [&](unsigned long long chunk) {
            bytes += chunk;
            ++calls;
            return true;
        };
        const std::wstring out = root.Path() + (tree ? L"tree" : L"file");
        if (tree) {
            EXPECT_TRUE(CopyFolderTree(root.Path() + L"src", out, hooks));
            EXPECT_EQ(ReadBytes(out + L"\\sub\\small.txt"), "small");
            EXPECT_EQ(bytes, big.size() + 5);
            EXPECT_EQ(FolderTreeSize(root.Path() + L"src"), big.size() + 5);
        } else {
            MakeFolders(out);
            EXPECT_TRUE(CopyFileWithDate(root.Path() + L"src\\big.bin", out + L"\\big.bin", hooks));
            EXPECT_EQ(bytes, big.size());
        }
        // Both report at least the whole file; a copy that ends within one report interval is
        // reported once.
        EXPECT_GE(calls, 1);
        EXPECT_EQ(ReadBytes(out + L"\\big.bin"), big);

        // From a slow medium the caller is let in while the copy runs, every few tens of ms.
        bytes = 0;
        calls = 0;
        SetSlowCopyForTests(20);
        const std::wstring slow = root.Path() + (tree ? L"tree-slow" : L"file-slow");
        if (tree) {
            EXPECT_TRUE(CopyFolderTree(root.Path() + L"src", slow, hooks));
        } else {
            MakeFolders(slow);
            EXPECT_TRUE(CopyFileWithDate(root.Path() + L"src\\big.bin", slow + L"\\big.bin", hooks));
        }
        SetSlowCopyForTests(0);
        EXPECT_EQ(bytes, tree ? big.size() + 5 : big.size());
        EXPECT_GE(calls, tree ? 3 : 5);
        EXPECT_EQ(ReadBytes(slow + L"\\big.bin"), big);

        // Stopped after the first chunk: false, and no partial file.
        const std::wstring stopped = root.Path() + (tree ? L"tree-stopped" : L"file-stopped");
        hooks.Chunk = [](unsigned long long) { return false; };
        if (tree) {
            // The tree's workers may have finished the small file before the first report; what
            // a stop leaves is whole (below and in ParallelCopyTest).
            EXPECT_FALSE(CopyFolderTree(root.Path() + L"src", stopped, hooks));
            if (Exists(stopped + L"\\sub\\small.txt")) {
                EXPECT_EQ(ReadBytes(stopped + L"\\sub\\small.txt"), "small");
            }
        } else {
            MakeFolders(stopped);
            EXPECT_FALSE(CopyFileWithDate(root.Path() + L"src\\big.bin", stopped + L"\\big.bin", hooks));
        }
        // Never a partial file: the stream copy removes it; the system's copy removes it when it
        // honours the cancel, or has finished it.
        if (tree && Exists(stopped + L"\\big.bin"))
            EXPECT_EQ(ReadBytes(stopped + L"\\big.bin"), big);
        else
            EXPECT_FALSE(Exists(stopped + L"\\big.bin"));
    }
}

// No copy holds a whole file in memory: after copying a file far larger than the copy's buffer on
// every copy path, the process's peak working set stays far below what holding the file would
// have made it. The copies run in a process of their own (this test program, started for this
// test alone), so that no earlier test's peak hides what they take.
TEST(FileOps, CopiesHoldNoWholeFileInMemory)
{
    using TInfo = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
    const auto info = reinterpret_cast<TInfo>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
    if (!info) GTEST_SKIP() << "the system tells no working set";
    wchar_t child[4] = {};
    if (!::GetEnvironmentVariableW(L"FILEOPS_MEMORY_CHILD", child, 4)) {
        wchar_t self[MAX_PATH] = {};
        ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=FileOps.CopiesHoldNoWholeFileInMemory";
        ::SetEnvironmentVariableW(L"FILEOPS_MEMORY_CHILD", L"1");
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        const BOOL started =
            ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
        ::SetEnvironmentVariableW(L"FILEOPS_MEMORY_CHILD", nullptr);
        ASSERT_TRUE(started) << ::GetLastError();
        EXPECT_EQ(::WaitForSingleObject(process.hProcess, 300000), WAIT_OBJECT_0);
        DWORD code = 1;
        ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        EXPECT_EQ(code, 0u) << "the copies' own process failed (its output is above)";
        return;
    }
    auto counters = [&] {
        PROCESS_MEMORY_COUNTERS c{};
        c.cb = sizeof(c);
        info(::GetCurrentProcess(), &c, sizeof(c));
        return c;
    };
    constexpr size_t kMiB = 1024 * 1024;
    constexpr size_t kFile = 128 * kMiB;
    TempFolder root{L"memory"};
    {
        // Written in pieces, so that the test itself holds no large block either.
        MakeFolders(root.Path() + L"src");
        HANDLE file = ::CreateFileW((root.Path() + L"src\\big.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string piece(kMiB, 'm');
        for (size_t i = 0; i < kFile / kMiB; ++i) {
            DWORD written = 0;
            ::WriteFile(file, piece.data(), DWORD(piece.size()), &written, nullptr);
        }
        ::CloseHandle(file);
    }
    const PROCESS_MEMORY_COUNTERS before = counters();
    ASSERT_LT(before.PeakWorkingSetSize, before.WorkingSetSize + 40 * kMiB) << "a peak before the copies";
    const size_t bound = before.WorkingSetSize + 40 * kMiB;
    TCopyHooks hooks;
    hooks.Chunk = [](unsigned long long) { return true; };
    const std::wstring src = root.Path() + L"src\\big.bin";
    MakeFolders(root.Path() + L"out");
    EXPECT_TRUE(CopyFileWithDate(src, root.Path() + L"out\\plain.bin"));
    EXPECT_TRUE(CopyFileWithDate(src, root.Path() + L"out\\hooked.bin", hooks));
    EXPECT_TRUE(CopyFileThroughTemporary(src, root.Path() + L"out\\temporary.bin", hooks));
    EXPECT_TRUE(CopyFolderTree(root.Path() + L"src", root.Path() + L"tree", hooks));
    const PROCESS_MEMORY_COUNTERS after = counters();
    EXPECT_LE(after.PeakWorkingSetSize, bound)
        << "the peak working set rose to " << (after.PeakWorkingSetSize - before.WorkingSetSize) / kMiB
        << " MiB above the working set before the copies (a copy of " << kFile / kMiB << " MiB)";
    EXPECT_EQ(FileSizeOf(root.Path() + L"out\\temporary.bin"), kFile);
    EXPECT_EQ(FileSizeOf(root.Path() + L"tree\\big.bin"), kFile);
}

// A copy through a temporary name takes the destination's name only when its flush and rename are
// finished; where the rename fails, the temporary file goes and the failure names the destination.
TEST(FileOps, ATemporaryCopyTakesItsNameWhenFinished)
{
    TempFolder root{L"pending"};
    const std::string data(3 * 1024 * 1024 + 5, 'p');
    WriteBytes(root.Path() + L"src.bin", data);
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a folder in the destination's place" : "free destination");
        const std::wstring destination = root.Path() + (blocked ? L"blocked.bin" : L"free.bin");
        if (blocked) MakeFolders(destination);
        std::wstring failure;
        TCopyHooks hooks;
        hooks.Failure = &failure;
        hooks.Chunk = [](unsigned long long) { return true; };
        std::unique_ptr<TPendingRename> pending = StartCopyThroughTemporary(root.Path() + L"src.bin", destination, hooks);
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->Finish(hooks), !blocked);
        EXPECT_FALSE(Exists(DurablePartName(destination)));
        if (blocked) {
            EXPECT_NE(failure.find(L"Cannot create file \"" + destination + L"\""), std::wstring::npos) << Utf8(failure);
            EXPECT_TRUE(FolderExists(destination));
        } else {
            EXPECT_TRUE(failure.empty());
            EXPECT_EQ(ReadBytes(destination), data);
        }
    }
}

// A hook that throws inside a tree copy leaves through the caller with the copy's worker joined:
// the error arrives where it was raised and the program goes on (an unjoined worker would end
// the process).
TEST(FileOps, AHookThatThrowsInATreeCopyLeavesWithTheWorkerJoined)
{
    TempFolder root{L"throwing"};
    WriteBytes(root.Path() + L"src\\big.bin", std::string(2 * 1024 * 1024, 'y'));
    SetSlowCopyForTests(20);   // the copy is still running when the hook is first called
    TCopyHooks hooks;
    hooks.Chunk = [](unsigned long long) -> bool { throw EError(L"hook failed"); };
    try {
        CopyFolderTree(root.Path() + L"src", root.Path() + L"dst", hooks);
        ADD_FAILURE() << "the hook's error did not arrive";
    } catch (const EError& error) {
        EXPECT_EQ(error.Message(), L"hook failed");
    }
    SetSlowCopyForTests(0);
}
