#include <gtest/gtest.h>

#include "CommonTestSupport.h"
#include "framework/DurableFile.h"
#include "framework/IniFile.h"
#include "framework/portable/Error.h"

// A value the ANSI code page can hold whatever it is (1251 under Russian settings, 1252 otherwise).
static std::wstring LocalText()
{
    return ::GetACP() == 1251 ? std::wstring(L"Холтер") : std::wstring(L"H\u00E9lt\u00E9r");
}

TEST(CommonIniFile, MissingFileReadsDefaultsAndUpdateCreatesAnsiFile)
{
    TScratchFolder dir;
    const std::wstring path = dir.Path() + L"holter.ini";
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(L"options", L"LanguageSetting", L"-"), L"-");
    EXPECT_EQ(ini.ReadInteger(L"options", L"HardwareType", 1), 1);
    EXPECT_FALSE(FileExists(path)) << "reading never creates the file";
    ini.WriteInteger(L"options", L"FilterType", 0);
    ini.WriteString(L"options", L"Name", LocalText());
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(path), "[options]\r\nFilterType=0\r\nName=" + Ansi(LocalText()) + "\r\n");
}

TEST(CommonIniFile, EncodingOfTheFileIsKeptOnWriteBack)
{
    struct Case {
        const char* name;
        std::string bom;
        std::string (*encode)(const std::wstring&);
    };
    const Case cases[] = {
        {"ansi", "", [](const std::wstring& t) { return Ansi(t); }},
        {"utf16", "\xFF\xFE", [](const std::wstring& t) { return EncodeUtf16(t, false); }},
        {"utf8", "\xEF\xBB\xBF", [](const std::wstring& t) { return EncodeUtf8(t); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScratchFolder dir;
        const std::wstring path = dir.Path() + L"holter.ini";
        const std::wstring before = L"; " + LocalText() + L"\r\n[OPTIONS]\r\nFILTERTYPE=5\r\nText = " +
                                    LocalText() + L" \r\n[Other]\r\nx=1\r\n";
        WriteBytes(path, c.bom + c.encode(before));
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(L"options", L"text", L""), LocalText());
        EXPECT_EQ(ini.ReadInteger(L"Options", L"FilterType", -1), 5);
        ini.WriteInteger(L"options", L"FilterType", 0);
        ini.WriteInteger(L"options", L"HardwareType", 1);
        ini.UpdateFile();
        const std::wstring after = L"; " + LocalText() + L"\r\n[OPTIONS]\r\nFILTERTYPE=0\r\nText = " +
                                   LocalText() + L" \r\nHardwareType=1\r\n[Other]\r\nx=1\r\n";
        EXPECT_EQ(ReadBytes(path), c.bom + c.encode(after));
    }
}

TEST(CommonIniFile, UpdateFailureRaisesCreateErrorWithTheSystemReason)
{
    TScratchFolder dir;
    const std::wstring path = dir.Path() + L"no such folder\\btooth.ini";
    TIniFile ini(path);
    ini.WriteString(L"s", L"k", L"v");
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        const std::wstring prefix = L"Cannot create file \"" + path + L"\". ";
        ASSERT_GT(e.Message().size(), prefix.size());
        EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix);
        EXPECT_GT(e.Message().back(), L' ') << "the system's reason is trimmed";
    }
}

// A settings file that another program holds open, letting others write but not read it, is
// never replaced by the defaults and the new keys: the write-back raises the read error and the
// file keeps its bytes. A folder in the file's place is no file that was lost: writing it raises
// the create error as before.
TEST(CommonIniFile, AFileThatCannotBeReadIsNeverWrittenBack)
{
    TScratchFolder dir;
    const std::wstring path = dir.Path() + L"holter.ini";
    WriteBytes(path, "[options]\r\nLanguageSetting=ENG\r\nFilterType=3\r\n");
    HANDLE holder = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    TIniFile ini(path);
    EXPECT_TRUE(ini.LoadFailed());
    EXPECT_EQ(ini.ReadInteger(L"options", L"FilterType", 7), 7) << "the defaults are read";
    ini.WriteInteger(L"options", L"FilterType", 0);
    try {
        ini.UpdateFile();
        ADD_FAILURE() << "the unread file was written back";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message().rfind(L"Cannot open file \"" + path + L"\". ", 0), 0u);
    }
    ::CloseHandle(holder);
    EXPECT_EQ(ReadBytes(path), "[options]\r\nLanguageSetting=ENG\r\nFilterType=3\r\n");
}

// The write-back puts a complete new file in the old one's place (a full disk then leaves the old
// file whole; the end-to-end scenario fault_reinstall_disk_full shows it on a full drive). What
// could be written before still can: a file another program holds open for reading, letting
// others write it but not replace it, is rewritten in place. No temporary file is left.
TEST(CommonIniFile, WriteBackReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held open by a reader that lets others write" : "a plain file");
        TScratchFolder dir;
        const std::wstring path = dir.Path() + L"holter.ini";
        WriteBytes(path, "[options]\r\nFilterType=3\r\n; комментарий\r\n");
        HANDLE holder = held ? ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                             : INVALID_HANDLE_VALUE;
        if (held) ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        TIniFile ini(path);
        ini.WriteInteger(L"options", L"FilterType", 0);
        EXPECT_NO_THROW(ini.UpdateFile());
        if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
        EXPECT_EQ(ReadBytes(path), "[options]\r\nFilterType=0\r\n; комментарий\r\n");
        EXPECT_EQ(::GetFileAttributesW(DurableTemporaryName(path).c_str()), INVALID_FILE_ATTRIBUTES) << "a temporary file is left";
    }
}

// The write-back replaces the file's content but keeps the file: its creation time and its
// attributes are those of the old file, as the system's replace keeps them. A temporary file that
// an interrupted write-back left behind does not disturb it and is gone afterwards.
// Wine on Linux keeps no creation time that a program sets (a file's creation time there is its
// inode's birth), so that half is skipped there; it holds on Windows.
TEST(CommonIniFile, WriteBackKeepsCreationTimeAndAttributes)
{
    TScratchFolder dir;
    const std::wstring path = dir.Path() + L"holter.ini";
    WriteBytes(path, "[options]\r\nFilterType=3\r\n");
    WriteBytes(DurableTemporaryName(path), "[opt");
    SYSTEMTIME old{2001, 2, 0, 3, 4, 5, 6, 0};
    FILETIME created{};
    ASSERT_TRUE(::SystemTimeToFileTime(&old, &created));
    {
        HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(::SetFileTime(file, &created, nullptr, nullptr));
        ::CloseHandle(file);
    }
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));

    TIniFile ini(path);
    ini.WriteInteger(L"options", L"FilterType", 0);
    ini.UpdateFile();

    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(ReadBytes(path), "[options]\r\nFilterType=0\r\n");
    EXPECT_EQ(after.dwFileAttributes, before.dwFileAttributes);
    EXPECT_EQ(::GetFileAttributesW(DurableTemporaryName(path).c_str()), INVALID_FILE_ATTRIBUTES) << "a temporary file is left";
    if (::CompareFileTime(&before.ftCreationTime, &created) != 0)
        GTEST_SKIP() << "this file system keeps no creation time that a program sets";
    EXPECT_EQ(::CompareFileTime(&after.ftCreationTime, &created), 0) << "the creation time was not kept";
}

// A power cut inside the write-back's replace (two renames on some systems) leaves the old file
// whole under its backup name and none under the real one: the next reader finds the old values
// there and the file back under its name; a backup left beside an existing file goes.
TEST(CommonIniFile, AnInterruptedReplaceIsUndoneBeforeTheFileIsRead)
{
    TScratchFolder dir;
    const std::wstring path = dir.Path() + L"holter.ini";
    WriteBytes(DurableBackupName(path), "[options]\r\nFilterType=3\r\n[Clinic]\r\nName=A\r\n");
    WriteBytes(DurableTemporaryName(path), "[options]\r\nFilterType=0\r\n[Clinic]\r\nName=A\r\n");
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(L"Clinic", L"Name", L"-"), L"A");
        EXPECT_EQ(ini.ReadInteger(L"options", L"FilterType", -1), 3);
    }
    EXPECT_EQ(ReadBytes(path), "[options]\r\nFilterType=3\r\n[Clinic]\r\nName=A\r\n");
    EXPECT_FALSE(FileExists(DurableBackupName(path)));

    WriteBytes(DurableBackupName(path), "[options]\r\nFilterType=7\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger(L"options", L"FilterType", -1), 3) << "a leftover backup was taken for the file";
    ini.WriteInteger(L"options", L"FilterType", 0);
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(path), "[options]\r\nFilterType=0\r\n[Clinic]\r\nName=A\r\n");
    EXPECT_FALSE(FileExists(DurableBackupName(path)));
    EXPECT_FALSE(FileExists(DurableTemporaryName(path)));
}

// The clinic's own "<name>.old", "<name>.new" and "<name>.tmp" beside the settings are not the
// program's: reading and writing the settings leaves them as they are (issue 25). Only names of
// this program (a marker and a process id) are ever restored or removed, also another process's.
TEST(CommonIniFile, TheClinicsOldNewAndTmpFilesStay)
{
    TScratchFolder dir;
    const std::wstring path = dir.Path() + L"holter.ini";
    WriteBytes(path, "[options]\r\nFilterType=3\r\n");
    for (const wchar_t* ending : {L".old", L".new", L".tmp"}) WriteBytes(path + ending, "the clinic's");
    const std::wstring otherBackup = path + L".~HolterSetup-4000000000.old";
    const std::wstring otherTemporary = path + L".~HolterSetup-4000000000.new";
    const std::wstring notOurs = path + L".~HolterSetup-12ab.old";
    WriteBytes(otherBackup, "left by a cut");
    WriteBytes(otherTemporary, "left by a cut");
    WriteBytes(notOurs, "the clinic's");
    {
        TIniFile ini(path);
        ini.WriteInteger(L"options", L"FilterType", 0);
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(path), "[options]\r\nFilterType=0\r\n");
    for (const wchar_t* ending : {L".old", L".new", L".tmp"})
        EXPECT_EQ(ReadBytes(path + ending), "the clinic's") << "the clinic's file went: " << EncodeUtf8(ending);
    EXPECT_EQ(ReadBytes(notOurs), "the clinic's");
    EXPECT_FALSE(FileExists(otherBackup));
    EXPECT_FALSE(FileExists(otherTemporary));
    EXPECT_TRUE(IsDurableLeftoverName(path, DurableBackupName(path), true));
    EXPECT_TRUE(IsDurableLeftoverName(path, DurableTemporaryName(path), false));
    EXPECT_FALSE(IsDurableLeftoverName(path, path + L".old", true));
    EXPECT_FALSE(IsDurableLeftoverName(path, notOurs, true));
}
