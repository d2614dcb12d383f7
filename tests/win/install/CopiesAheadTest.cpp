#include <gtest/gtest.h>

#include "InstallTestFiles.h"
#include "framework/DurableFile.h"
#include "framework/portable/Error.h"
#include "install/copy/CopiesAhead.h"
#include "install/copy/FileOps.h"
#include "install/TestSeams.h"

#include <windows.h>

#include <vector>

using namespace installtest;

namespace {

// The files of a folder whose name carries the program's marker of temporaries.
std::vector<std::wstring> Temporaries(const std::wstring& folder)
{
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        if (HasDurableMarker(data.cFileName)) found.push_back(data.cFileName);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return found;
}

struct TSlowCopy {
    explicit TSlowCopy(unsigned ms) { SetSlowCopyForTests(ms); }
    ~TSlowCopy() { SetSlowCopyForTests(0); }
};

struct TFaultyRead {
    explicit TFaultyRead(const std::wstring& suffix)
    {
        SetTransferFaultForTests([suffix](const std::wstring& source) {
            return source.size() >= suffix.size() && source.compare(source.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
    }
    ~TFaultyRead() { SetTransferFaultForTests({}); }
};

}  // namespace

// The files are taken in their order, each replacing its destination whole; a file that cannot be
// read fails at its own turn with the copy's texts, one whose source is missing raises as the copy
// in its turn does, and the files around them are not touched by that. Nothing of the temporaries
// stays, and the progress hears every byte of the files taken.
TEST(CopiesAhead, FilesAreTakenInTurnWithTheCopysOwnResults)
{
    TempFolder root{L"ahead"};
    struct TCase {
        const wchar_t* Name;
        size_t Size;
        enum { Copied, ReadFails, SourceMissing } Expect;
    };
    const std::vector<TCase> cases = {
        {L"small.conf", 300, TCase::Copied},
        {L"large.dll", 3 * 1024 * 1024 + 7, TCase::Copied},
        {L"unreadable.dll", 4096, TCase::ReadFails},
        {L"missing.msg", 0, TCase::SourceMissing},
        {L"empty.sql", 0, TCase::Copied},
        {L"last.dll", 70000, TCase::Copied},
    };
    std::vector<TCopiesAhead::TFile> files;
    for (const TCase& c : cases) {
        const std::wstring source = root.Path() + L"medium\\" + c.Name;
        const std::wstring destination = root.Path() + L"dest\\" + c.Name;
        if (c.Expect != TCase::SourceMissing) WriteBytes(source, std::string(c.Size, char('a' + files.size())));
        WriteBytes(destination, "the old release's bytes");
        files.push_back({source, destination});
    }
    TFaultyRead fault(L"unreadable.dll");
    unsigned long long reported = 0;
    {
        TCopiesAhead ahead(files, 2);
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(Utf8(cases[i].Name));
            std::wstring failure, failedPath;
            unsigned long code = 0;
            TCopyHooks hooks;
            hooks.Chunk = [&reported](unsigned long long bytes) {
                reported += bytes;
                return true;
            };
            hooks.Failure = &failure;
            hooks.FailedPath = &failedPath;
            hooks.FailureCode = &code;
            switch (cases[i].Expect) {
            case TCase::Copied:
                EXPECT_TRUE(ahead.Take(i, hooks)) << Utf8(failure);
                EXPECT_EQ(ReadBytes(files[i].Destination), ReadBytes(files[i].Source));
                break;
            case TCase::ReadFails:
                EXPECT_FALSE(ahead.Take(i, hooks));
                EXPECT_EQ(failure.rfind(L"Cannot read file \"" + files[i].Source + L"\"", 0), 0u) << Utf8(failure);
                EXPECT_EQ(failedPath, files[i].Source);
                EXPECT_EQ(code, static_cast<unsigned long>(ERROR_READ_FAULT));
                EXPECT_EQ(ReadBytes(files[i].Destination), "the old release's bytes");
                break;
            case TCase::SourceMissing:
                EXPECT_THROW(ahead.Take(i, hooks), EFOpenError);
                EXPECT_EQ(ReadBytes(files[i].Destination), "the old release's bytes");
                break;
            }
        }
    }
    unsigned long long copied = 0;
    for (const TCase& c : cases)
        if (c.Expect == TCase::Copied) copied += c.Size;
    EXPECT_EQ(reported, copied);
    EXPECT_TRUE(Temporaries(root.Path() + L"dest\\").empty());
}

// A stop asked while a file is waited for ends every copy: the result is false without a failure,
// the file waited for and every file not taken keep their old bytes, and no temporary stays; what
// was taken before stays taken.
TEST(CopiesAhead, AStopLeavesTheFilesNotTakenAsTheyWere)
{
    TempFolder root{L"ahead stop"};
    std::vector<TCopiesAhead::TFile> files;
    for (int i = 0; i < 6; ++i) {
        const std::wstring name = L"file" + std::to_wstring(i) + L".dll";
        WriteBytes(root.Path() + L"medium\\" + name, std::string(8 * 1024 * 1024, char('0' + i)));
        WriteBytes(root.Path() + L"dest\\" + name, "old");
        files.push_back({root.Path() + L"medium\\" + name, root.Path() + L"dest\\" + name});
    }
    // About 2 s a file: a stop that waited for the file it was asked in (or for the rest) would take
    // seconds; a stop between two chunks takes a quarter of one.
    TSlowCopy slow(60);
    {
        TCopiesAhead ahead(files, 2);
        TCopyHooks go;
        ASSERT_TRUE(ahead.Take(0, go));
        std::wstring failure = L"unset";
        int waits = 0;
        TCopyHooks stop;
        stop.Failure = &failure;
        stop.Chunk = [&waits](unsigned long long) { return ++waits < 3; };
        const DWORD started = ::GetTickCount();
        EXPECT_FALSE(ahead.Take(3, stop));
        EXPECT_TRUE(failure.empty()) << Utf8(failure);
        EXPECT_LT(::GetTickCount() - started, 1500u) << "the stop waited for the copies to end";
    }
    EXPECT_EQ(ReadBytes(files[0].Destination), ReadBytes(files[0].Source));
    for (size_t i = 1; i < files.size(); ++i) EXPECT_EQ(ReadBytes(files[i].Destination), "old") << i;
    EXPECT_TRUE(Temporaries(root.Path() + L"dest\\").empty());
}
