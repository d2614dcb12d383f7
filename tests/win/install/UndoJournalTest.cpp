// The undo journal: a run's changes in its install folder undone file for file, by the run itself
// or by the next start after a kill, and a journal that is not the run's own left alone.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/IniFile.h"
#include "install/guard/UndoJournal.h"
#include "tests/win/install/InstallTestFiles.h"

#include <optional>

using namespace installtest;

namespace {

constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;

FILETIME WriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// An installed folder: a runtime file (read-only, an old time), a file in a subfolder, the
// settings with a key of the run's and one of the clinic's.
struct TInstalled {
    TempFolder Folder{L"undo Журнал"};
    std::wstring Dir = Folder.Path();
    FILETIME RuntimeTime{};
    TInstalled()
    {
        WriteBytes(Dir + L"fbclient.Dll", "release 311222");
        WriteBytes(Dir + L"sub\\kept.txt", "kept");
        WriteBytes(Dir + L"Settings\\holter.ini", "[options]\r\nFilterType=5\r\n\r\n[clinic]\r\nName=X\r\n");
        HANDLE file = ::CreateFileW((Dir + L"fbclient.Dll").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    0, nullptr);
        FILETIME old{0x12345678u, 0x01d00000u};
        ::SetFileTime(file, nullptr, nullptr, &old);
        ::CloseHandle(file);
        ::SetFileAttributesW((Dir + L"fbclient.Dll").c_str(), kReadOnly);
        RuntimeTime = WriteTime(Dir + L"fbclient.Dll");
    }
};

std::unique_ptr<TAnchoredTree> OpenTree(const std::wstring& dir)
{
    unsigned long code = 0;
    TTreeRefusal refusal;
    return TAnchoredTree::Open(dir, false, code, refusal);
}

// A run's journal begun over an installed folder, the folder's tree anchored.
struct TJournalledRun {
    TInstalled Installed;
    std::unique_ptr<TAnchoredTree> Tree = OpenTree(Installed.Dir);
    std::optional<TAnchorScope> Anchor;
    std::wstring Failure = L"the install folder did not open";
    std::unique_ptr<TUndoJournal> Journal;
    TJournalledRun()
    {
        if (!Tree) return;
        Anchor.emplace(Tree.get());
        Journal = TUndoJournal::Begin(*Tree, false, Failure);
    }
};

// What a run does to the folder, through the run's file functions.
void ChangeAsARun(TUndoJournal& journal, const std::wstring& dir)
{
    FsSetAttributes(dir + L"fbclient.Dll", FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(WriteFileWhole(dir + L"fbclient.Dll", "release 010523", 14), DWORD(ERROR_SUCCESS));
    ASSERT_TRUE(FsCreateDirectory(dir + L"backup"));
    ASSERT_EQ(WriteFileWhole(dir + L"backup\\Install.cmd", "@echo", 5), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(WriteFileWhole(dir + L"regtype.dta", "\x02", 1), DWORD(ERROR_SUCCESS));
    ASSERT_TRUE(FsDeleteFile(dir + L"sub\\kept.txt"));
    journal.KeepIniKeys(dir + L"Settings\\holter.ini", {{L"options", L"FilterType"}, {L"options", L"HardwareType"}});
    TIniFile ini(dir + L"Settings\\holter.ini");
    ini.WriteInteger(L"options", L"FilterType", 0);
    ini.WriteInteger(L"options", L"HardwareType", 1);
    ini.UpdateFile();
}

// A run that made its changes and was ended there: neither undone nor committed (as by a kill).
void EndedRun(const std::wstring& dir)
{
    auto tree = OpenTree(dir);
    ASSERT_TRUE(tree);
    TAnchorScope anchor(tree.get());
    std::wstring failure;
    auto journal = TUndoJournal::Begin(*tree, false, failure);
    ChangeAsARun(*journal, dir);
}

void ExpectAsBefore(const TInstalled& installed)
{
    const std::wstring& dir = installed.Dir;
    EXPECT_EQ(ReadBytes(dir + L"fbclient.Dll"), "release 311222");
    EXPECT_TRUE(Attributes(dir + L"fbclient.Dll") & kReadOnly);
    EXPECT_TRUE(SameTime(WriteTime(dir + L"fbclient.Dll"), installed.RuntimeTime));
    EXPECT_EQ(ReadBytes(dir + L"sub\\kept.txt"), "kept");
    EXPECT_FALSE(Exists(dir + L"backup"));
    EXPECT_FALSE(Exists(dir + L"regtype.dta"));
    TIniFile ini(dir + L"Settings\\holter.ini");
    EXPECT_EQ(ini.ReadInteger(L"options", L"FilterType", -1), 5);
    EXPECT_FALSE(ini.ValueExists(L"options", L"HardwareType"));
    EXPECT_EQ(ini.ReadString(L"clinic", L"Name", L""), L"X");
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((dir + L"~HolterSetup-*").c_str(), &data);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "an undo folder is left";
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
}

std::wstring UndoFolderOf(const std::wstring& dir)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((dir + L"~HolterSetup-*.undo").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return {};
    ::FindClose(find);
    return dir + data.cFileName;
}

bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& start)
{
    for (const std::wstring& line : lines)
        if (line.compare(0, start.size(), start) == 0) return true;
    return false;
}

}  // namespace

TEST(UndoJournal, AFailedRunIsUndoneFileForFile)
{
    TJournalledRun run;
    ASSERT_TRUE(run.Journal) << Utf8(run.Failure);
    TInstalled& installed = run.Installed;
    TUndoJournal* journal = run.Journal.get();
    ChangeAsARun(*journal, installed.Dir);
    EXPECT_EQ(ReadBytes(installed.Dir + L"fbclient.Dll"), "release 010523");
    const std::vector<std::wstring> lines = journal->Undo();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(HasLine(lines, L"Установка отменена: прежняя установка восстановлена")) << Utf8(lines[0]);
    ExpectAsBefore(installed);
    EXPECT_TRUE(FinishInterruptedRun().empty()) << "the pointer is left";
}

TEST(UndoJournal, ACompletedRunKeepsItsChangesAndLeavesNoUndoFolder)
{
    TJournalledRun run;
    ASSERT_TRUE(run.Journal) << Utf8(run.Failure);
    TInstalled& installed = run.Installed;
    TUndoJournal* journal = run.Journal.get();
    ChangeAsARun(*journal, installed.Dir);
    journal->Commit();
    EXPECT_EQ(ReadBytes(installed.Dir + L"fbclient.Dll"), "release 010523");
    EXPECT_FALSE(Exists(installed.Dir + L"sub\\kept.txt"));
    EXPECT_TRUE(UndoFolderOf(installed.Dir).empty());
    EXPECT_TRUE(FinishInterruptedRun().empty());
}

// Past its point of no return a run puts nothing back: what it kept goes while the run goes on,
// and its end leaves the changes made before and after the point, and no undo folder.
TEST(UndoJournal, PastItsPointARunLetsGoOfWhatItKept)
{
    TJournalledRun run;
    ASSERT_TRUE(run.Journal) << Utf8(run.Failure);
    TInstalled& installed = run.Installed;
    TUndoJournal* journal = run.Journal.get();
    ChangeAsARun(*journal, installed.Dir);
    // Listed through the run's own file functions: the held tree lets no other listing in.
    std::wstring undo;
    FsListFolder(installed.Dir, [&](const WIN32_FIND_DATAW& data) {
        if (std::wstring(data.cFileName).rfind(L"~HolterSetup-", 0) == 0) undo = installed.Dir + data.cFileName;
    });
    ASSERT_FALSE(undo.empty());
    auto keptFiles = [&undo] {
        std::vector<std::wstring> names;
        FsListFolder(undo, [&names](const WIN32_FIND_DATAW& data) {
            if (std::wstring(data.cFileName) != L"journal") names.push_back(data.cFileName);
        });
        return names;
    };
    ASSERT_FALSE(keptFiles().empty());
    ASSERT_TRUE(journal->Pass(TUndoCompletion{L"rel_010523", L"D:\\", 0, L"Holter.exe", L"Holter", L"Holter"}));
    for (int i = 0; i < 500 && !keptFiles().empty(); ++i) ::Sleep(10);
    EXPECT_TRUE(keptFiles().empty()) << "the kept files stay after the point";
    EXPECT_NE(FsGetAttributes(undo + L"\\journal"), INVALID_FILE_ATTRIBUTES) << "the journal goes only at the end";
    ASSERT_EQ(WriteFileWhole(installed.Dir + L"ReleaseInfo", "<ROOT/>", 7), DWORD(ERROR_SUCCESS));
    journal->Commit();
    EXPECT_EQ(ReadBytes(installed.Dir + L"fbclient.Dll"), "release 010523");
    EXPECT_EQ(ReadBytes(installed.Dir + L"ReleaseInfo"), "<ROOT/>");
    EXPECT_TRUE(UndoFolderOf(installed.Dir).empty());
    EXPECT_TRUE(FinishInterruptedRun().empty());
}

TEST(UndoJournal, TheNextStartUndoesARunThatWasEnded)
{
    TInstalled installed;
    EndedRun(installed.Dir);
    ASSERT_FALSE(UndoFolderOf(installed.Dir).empty());
    const std::vector<std::wstring> lines = FinishInterruptedRun();
    EXPECT_TRUE(HasLine(lines, L"Найден журнал прерванной установки"));
    EXPECT_TRUE(HasLine(lines, L"Установка отменена: прежняя установка восстановлена"));
    ExpectAsBefore(installed);
    EXPECT_TRUE(FinishInterruptedRun().empty());
}

TEST(UndoJournal, AJournalThatIsNotTheRunsOwnIsNotObeyed)
{
    // Each case: a run ended after its changes; then something about its journal is not the
    // run's; the next start changes nothing in the folder and forgets the pointer.
    enum class TCase { OtherRunId, FolderOthersMayChange, ForgedRecord };
    for (TCase which : {TCase::OtherRunId, TCase::FolderOthersMayChange, TCase::ForgedRecord}) {
        SCOPED_TRACE(int(which));
        TInstalled installed;
        EndedRun(installed.Dir);
        const std::wstring undo = UndoFolderOf(installed.Dir);
        ASSERT_FALSE(undo.empty());
        switch (which) {
        case TCase::OtherRunId: {
            HKEY key = nullptr;
            ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TorveinVozireHolter\\Setup", 0,
                                      KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
                      ERROR_SUCCESS);
            const std::wstring other = L"ffffffffffffffffffffffffffffffff";
            ::RegSetValueExW(key, L"Run", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                             DWORD((other.size() + 1) * sizeof(wchar_t)));
            ::RegCloseKey(key);
            break;
        }
        case TCase::FolderOthersMayChange: {
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
            BOOL present = FALSE, defaulted = FALSE;
            PACL acl = nullptr;
            ::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
            ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(undo.c_str()), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, acl, nullptr),
                      DWORD(ERROR_SUCCESS));
            ::LocalFree(descriptor);
            break;
        }
        case TCase::ForgedRecord: {
            // A line that names a place outside the install folder ends the reading there; the
            // lines before it are the run's own and are undone, the place named is never touched.
            TempFolder elsewhere(L"undo elsewhere");
            WriteBytes(elsewhere.Path() + L"victim.dll", "victim");
            std::string journal = ReadBytes(undo + L"\\journal");
            journal += "M\t..\\" + Utf8(elsewhere.Path().substr(elsewhere.Path().find_last_of(L'\\', elsewhere.Path().size() - 2) + 1)) + "victim.dll\n";
            WriteBytes(undo + L"\\journal", journal);
            FinishInterruptedRun();
            EXPECT_EQ(ReadBytes(elsewhere.Path() + L"victim.dll"), "victim");
            ExpectAsBefore(installed);
            continue;
        }
        }
        const std::vector<std::wstring> lines = FinishInterruptedRun();
        EXPECT_TRUE(HasLine(lines, L"Журнал прерванной установки не принят"));
        EXPECT_EQ(ReadBytes(installed.Dir + L"fbclient.Dll"), "release 010523");
        EXPECT_FALSE(Exists(installed.Dir + L"sub\\kept.txt"));
        EXPECT_TRUE(FinishInterruptedRun().empty()) << "the pointer is left";
    }
}
