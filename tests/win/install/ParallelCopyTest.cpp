#include <gtest/gtest.h>

#include "InstallTestFiles.h"
#include "install/copy/FileOps.h"
#include "install/copy/TreeCopy.h"
#include "install/copy/ParallelCopy.h"
#include "install/TestSeams.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

using namespace installtest;

namespace {

constexpr size_t kChunk = 1024 * 1024;   // the workers' chunk

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 7 + seed * 17) & 0xFF);
    return bytes;
}

FILETIME WriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

void SetWriteTime(const std::wstring& path, unsigned seconds)
{
    SYSTEMTIME st{2021, 3, 0, 7, 9, 41, WORD(seconds % 60), 250};
    FILETIME time{};
    ::SystemTimeToFileTime(&st, &time);
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
}

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

unsigned ThreadsOfThisProcess()
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    unsigned count = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    ::CloseHandle(snapshot);
    return count;
}

// A source tree of files on both sides of the chunk's size, an empty file, read-only and hidden
// files, nested and empty folders; every file with its own write time (odd seconds: the tree copy
// keeps the time as it is).
struct TSourceTree {
    struct TFile {
        std::wstring Name;
        std::string Bytes;
        DWORD Attributes;
    };
    std::vector<TFile> Files;
    unsigned long long Bytes = 0;

    explicit TSourceTree(const std::wstring& root)
    {
        const size_t sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 3 * 1024 * 1024 + 17, 70000, 2 * kChunk};
        const wchar_t* names[] = {L"empty.dat", L"one.dat", L"below.dat", L"exact.dat",
                                  L"sub\\above.dat", L"sub\\deeper\\big.bin", L"Обновление\\cfg.ini", L"sub\\two.dat"};
        for (size_t i = 0; i < std::size(sizes); ++i) {
            DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
            if (i == 1) attributes = FILE_ATTRIBUTE_READONLY;
            if (i == 6) attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
            Files.push_back({names[i], Pattern(sizes[i], unsigned(i)), attributes});
            Bytes += sizes[i];
        }
        for (size_t i = 0; i < Files.size(); ++i) {
            const std::wstring path = root + L"\\" + Files[i].Name;
            WriteBytes(path, Files[i].Bytes);
            SetWriteTime(path, unsigned(2 * i + 1));
            ::SetFileAttributesW(path.c_str(), Files[i].Attributes);
        }
        MakeFolders(root + L"\\empty folder");
    }

    void ExpectCopiedTo(const std::wstring& source, const std::wstring& destination) const
    {
        for (const TFile& file : Files) {
            SCOPED_TRACE(Utf8(file.Name));
            const std::wstring copy = destination + L"\\" + file.Name;
            ASSERT_TRUE(Exists(copy));
            EXPECT_TRUE(ReadBytes(copy) == file.Bytes) << "the content";
            const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
            EXPECT_EQ(Attributes(copy) & kept, file.Attributes & kept) << "the attributes";
            EXPECT_TRUE(SameTime(WriteTime(copy), WriteTime(source + L"\\" + file.Name))) << "the write time";
        }
        EXPECT_NE(Attributes(destination + L"\\empty folder") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
};

}  // namespace

// Every file arrives whole, with its attributes and its write time, whether the copy reads from a
// disk (two readers) or from an optical drive (one), with progress or without; the progress adds
// up to the tree's size exactly, and each report names a file of the tree.
TEST(ParallelCopy, EveryFileArrivesWithItsContentAttributesAndTime)
{
    TempFolder root{L"parallel"};
    const std::wstring src = root.Path() + L"src";
    const TSourceTree tree(src);
    int n = 0;
    for (bool optical : {false, true}) {
        for (bool withProgress : {false, true}) {
            SCOPED_TRACE(std::string(optical ? "optical drive" : "disk") + (withProgress ? ", progress" : ""));
            SetOpticalSourceForTests(optical);
            const std::wstring dst = root.Path() + L"dst" + std::to_wstring(n++) + L"\\a\\b";
            unsigned long long bytes = 0;
            std::vector<std::wstring> named;
            TCopyHooks hooks;
            if (withProgress) {
                hooks.Chunk = [&](unsigned long long chunk) {
                    bytes += chunk;
                    return true;
                };
                hooks.File = [&](const std::wstring& name) { named.push_back(name); };
                EXPECT_TRUE(CopyFolderTree(src, dst, hooks));
                EXPECT_EQ(bytes, tree.Bytes);
                EXPECT_FALSE(named.empty());
                for (const std::wstring& name : named) {
                    bool known = false;
                    for (const auto& file : tree.Files)
                        known = known || (file.Name.size() >= name.size() &&
                                              file.Name.compare(file.Name.size() - name.size(), name.size(), name) == 0);
                    EXPECT_TRUE(known) << Utf8(name);
                }
            } else {
                CopyFolderTree(src, dst);
            }
            SetOpticalSourceForTests(false);
            tree.ExpectCopiedTo(src, dst);
            EXPECT_EQ(LastParallelCopyStatsForTests().Threads, optical ? 3u : 4u);
        }
    }
}

// From an optical drive the files are read one at a time (its head would otherwise jump between
// them), and so they are from any slow medium (here the test's slow medium, 25 MB/s, which the
// system calls a fixed disk); from a fast disk two files are read at once.
TEST(ParallelCopy, FromAnOpticalDriveOrASlowMediumOneFileIsReadAtATime)
{
    TempFolder root{L"optical"};
    for (int i = 0; i < 4; ++i) WriteBytes(root.Path() + L"src\\f" + std::to_wstring(i) + L".bin", Pattern(kChunk, i));
    for (int i = 0; i < 8; ++i) WriteBytes(root.Path() + L"big\\f" + std::to_wstring(i) + L".bin", Pattern(4 * kChunk, i));
    EXPECT_EQ(ParallelPlanFor(root.Path() + L"src").Readers, 2u) << "the test's folder is on a fixed disk";
    struct Case {
        const char* name;
        bool optical;
        unsigned slowMs;
        const wchar_t* source;
        int files;
        size_t size;
        unsigned mostOpen;
    } cases[] = {
        {"optical drive", true, 10, L"src", 4, kChunk, 1},
        {"slow medium", false, 10, L"src", 4, kChunk, 1},
        {"fast disk", false, 0, L"big", 8, 4 * kChunk, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOpticalSourceForTests(c.optical);
        SetSlowCopyForTests(c.slowMs);
        EXPECT_EQ(ParallelPlanFor(root.Path() + c.source).Readers, c.optical ? 1u : 2u);
        TCopyHooks hooks;
        hooks.Chunk = [](unsigned long long) { return true; };
        const std::wstring dst = root.Path() + L"out-" + Utf16(c.name);
        EXPECT_TRUE(CopyFolderTree(root.Path() + c.source, dst, hooks));
        SetSlowCopyForTests(0);
        SetOpticalSourceForTests(false);
        EXPECT_EQ(LastParallelCopyStatsForTests().MostSourcesOpen, c.mostOpen);
        for (int i = 0; i < c.files; ++i)
            EXPECT_TRUE(ReadBytes(dst + L"\\f" + std::to_wstring(i) + L".bin") == Pattern(c.size, i)) << i;
    }
}

// A file that cannot be copied is skipped as the system's copy skipped it: the others arrive, the
// failure is named, no partial copy stays, and the progress still reaches the tree's size.
TEST(ParallelCopy, AFileThatCannotBeCopiedIsSkippedAndTheRestArrives)
{
    TempFolder root{L"failing"};
    const std::wstring src = root.Path() + L"src";
    WriteBytes(src + L"\\held.bin", Pattern(kChunk * 2, 1));
    WriteBytes(src + L"\\kept.bin", Pattern(kChunk * 3 + 5, 2));
    WriteBytes(src + L"\\readonly.txt", "new");
    WriteBytes(src + L"\\blocked\\inner.txt", "inner");
    WriteBytes(src + L"\\free\\inner.txt", "free");
    const std::wstring dst = root.Path() + L"dst";
    // An earlier read-only copy (from a CD) is made writable and replaced; a file where a folder
    // belongs blocks its files.
    WriteBytes(dst + L"\\readonly.txt", "old");
    ::SetFileAttributesW((dst + L"\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteBytes(dst + L"\\blocked", "a file");
    // Another program holds the source without sharing it.
    HANDLE held = ::CreateFileW((src + L"\\held.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    std::vector<TParallelEntry> entries = {
        {L"", dst, L"", 0},
        {src + L"\\held.bin", dst + L"\\held.bin", L"held.bin", kChunk * 2},
        {src + L"\\kept.bin", dst + L"\\kept.bin", L"kept.bin", kChunk * 3 + 5},
        {src + L"\\readonly.txt", dst + L"\\readonly.txt", L"readonly.txt", 3},
        {src + L"\\missing.txt", dst + L"\\missing.txt", L"missing.txt", 9},
        {src + L"\\blocked\\inner.txt", dst + L"\\blocked\\inner.txt", L"inner.txt", 5},
        {src + L"\\free\\inner.txt", dst + L"\\free\\inner.txt", L"inner.txt", 4},
    };
    unsigned long long bytes = 0;
    TCopyHooks hooks;
    hooks.Chunk = [&](unsigned long long chunk) {
        bytes += chunk;
        return true;
    };
    std::vector<TParallelFailure> failures;
    EXPECT_TRUE(CopyInParallel(entries, TParallelPlan{}, hooks, &failures));
    ::CloseHandle(held);

    EXPECT_TRUE(ReadBytes(dst + L"\\kept.bin") == Pattern(kChunk * 3 + 5, 2));
    EXPECT_EQ(ReadBytes(dst + L"\\free\\inner.txt"), "free");
    EXPECT_EQ(ReadBytes(dst + L"\\readonly.txt"), "new");
    EXPECT_FALSE(Exists(dst + L"\\held.bin")) << "no partial copy";
    EXPECT_FALSE(Exists(dst + L"\\missing.txt"));
    EXPECT_EQ(ReadBytes(dst + L"\\blocked"), "a file");
    EXPECT_EQ(bytes, kChunk * 2 + kChunk * 3 + 5 + 3 + 9 + 5 + 4) << "skipped files count as done";
    std::vector<std::wstring> failed;
    for (const TParallelFailure& failure : failures) {
        failed.push_back(failure.Source);
        EXPECT_NE(failure.Code, 0u);
    }
    std::sort(failed.begin(), failed.end());
    const std::vector<std::wstring> expected = {src + L"\\blocked\\inner.txt", src + L"\\held.bin",
                                                src + L"\\missing.txt"};
    EXPECT_EQ(failed, expected);

    // The tree copy goes on past them silently, as before.
    EXPECT_NO_THROW(CopyFolderTree(src, dst));
    EXPECT_TRUE(ReadBytes(dst + L"\\held.bin") == Pattern(kChunk * 2, 1));
}

// A stop answered to a report starts no further file and removes the files being copied: what is
// left in the destination is whole.
TEST(ParallelCopy, AStopLeavesOnlyWholeFiles)
{
    TempFolder root{L"stopping"};
    const std::wstring src = root.Path() + L"src";
    for (int i = 0; i < 12; ++i) WriteBytes(src + L"\\f" + std::to_wstring(i) + L".bin", Pattern(kChunk + 3, i));
    SetSlowCopyForTests(10);
    int reports = 0;
    TCopyHooks hooks;
    hooks.Chunk = [&](unsigned long long) { return ++reports < 3; };
    const std::wstring dst = root.Path() + L"dst";
    EXPECT_FALSE(CopyFolderTree(src, dst, hooks));
    SetSlowCopyForTests(0);
    EXPECT_EQ(reports, 3) << "no report after the stop";
    int whole = 0;
    for (int i = 0; i < 12; ++i) {
        const std::wstring copy = dst + L"\\f" + std::to_wstring(i) + L".bin";
        if (!Exists(copy)) continue;
        EXPECT_TRUE(ReadBytes(copy) == Pattern(kChunk + 3, i)) << i;
        ++whole;
    }
    EXPECT_LT(whole, 12) << "files not yet started stay out";
}

// An error a worker raises (here a failed allocation) stops every worker, which are all joined,
// and arrives at the caller; the next copy works.
TEST(ParallelCopy, AWorkersErrorLeavesNoThreadRunningAndArrivesAtTheCaller)
{
    TempFolder root{L"worker-error"};
    const std::wstring src = root.Path() + L"src";
    for (int i = 0; i < 6; ++i) WriteBytes(src + L"\\f" + std::to_wstring(i) + L".bin", Pattern(kChunk * 2, i));
    CopyFolderTree(src, root.Path() + L"warm");   // the system's threads of a first copy start here
    const unsigned before = ThreadsOfThisProcess();
    ASSERT_GT(before, 0u);
    SetWorkerFaultForTests(L"f3.bin");
    for (bool withProgress : {false, true}) {
        SCOPED_TRACE(withProgress ? "with progress" : "without progress");
        TCopyHooks hooks;
        if (withProgress) hooks.Chunk = [](unsigned long long) { return true; };
        EXPECT_THROW(CopyFolderTree(src, root.Path() + L"dst", hooks), std::bad_alloc);
        EXPECT_EQ(ThreadsOfThisProcess(), before) << "every worker has ended";
    }
    SetWorkerFaultForTests(L"");
    EXPECT_NO_THROW(CopyFolderTree(src, root.Path() + L"again"));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(ReadBytes(root.Path() + L"again\\f" + std::to_wstring(i) + L".bin") == Pattern(kChunk * 2, i));
}

// Readers that write their own chunks (no writers): every file arrives as with writers, the
// progress adds up to the tree's size, and only the readers' threads run.
TEST(ParallelCopy, ReadersThatWriteTheirOwnChunksCopyTheSame)
{
    TempFolder root{L"own-chunks"};
    const std::wstring src = root.Path() + L"src";
    const TSourceTree tree(src);
    for (unsigned readers : {1u, 2u}) {
        SCOPED_TRACE(readers);
        const std::wstring dst = root.Path() + L"dst" + std::to_wstring(readers);
        ForceFolders(dst);
        unsigned long long bytes = 0;
        TCopyHooks hooks;
        hooks.Chunk = [&](unsigned long long chunk) {
            bytes += chunk;
            return true;
        };
        std::vector<TParallelFailure> failures;
        EXPECT_TRUE(CopyInParallel(ListFolderTree(src, dst), TParallelPlan{readers, 0}, hooks, &failures));
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(bytes, tree.Bytes);
        tree.ExpectCopiedTo(src, dst);
        EXPECT_EQ(LastParallelCopyStatsForTests().Threads, readers);
    }
}
