// The held tree of a folder users may change: every operation goes through handles relative to
// checked, held folders; a held folder cannot be renamed or removed by anyone else; what is not a
// plain folder or file where the run expects one refuses the tree from then on; only "not found"
// counts as absent. (Links themselves are made by the end-to-end scenarios, from the Unix side:
// a program under Wine cannot make one.)
#include <gtest/gtest.h>

#include "CommonTestSupport.h"
#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"

#include <windows.h>

#include <set>

namespace {

std::unique_ptr<TAnchoredTree> OpenTree(const std::wstring& root, bool create = true, bool* created = nullptr)
{
    unsigned long code = 0;
    TTreeRefusal refusal;
    auto tree = TAnchoredTree::Open(root, create, code, refusal, created);
    EXPECT_TRUE(tree) << "code " << code;
    EXPECT_FALSE(refusal.Refused());
    return tree;
}

std::set<std::wstring> Listed(const std::wstring& folder)
{
    std::set<std::wstring> names;
    EXPECT_TRUE(FsListFolder(folder, [&](const WIN32_FIND_DATAW& data) { names.insert(data.cFileName); }));
    return names;
}

bool WriteThrough(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    return ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
}

}  // namespace

TEST(AnchoredTree, EveryOperationGoesThroughTheHeldFolders)
{
    TScratchFolder scratch;
    const std::wstring root = scratch.Path() + L"Holter\\";
    bool created = false;
    auto tree = OpenTree(root, true, &created);
    ASSERT_TRUE(tree);
    EXPECT_TRUE(created);
    TAnchorScope scope(tree.get());

    // Folders: made once, then "already exists" as the system says it.
    EXPECT_TRUE(FsCreateDirectory(root + L"Settings"));
    EXPECT_FALSE(FsCreateDirectory(root + L"Settings"));
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_NE(FsGetAttributes(root + L"Settings") & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // Files: created new, refused when there, emptied by the always-create, renamed over another.
    const std::wstring a = root + L"Settings\\a.dta", b = root + L"Settings\\b.dta";
    {
        UniqueHandle file(FsCreateFile(a, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
        ASSERT_TRUE(file);
        EXPECT_TRUE(WriteThrough(file.Get(), "first"));
    }
    EXPECT_FALSE(UniqueHandle(FsCreateFile(a, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL)));
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadBytes(a), "first");
    {
        UniqueHandle file(FsCreateFile(a, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
        ASSERT_TRUE(file);
        EXPECT_EQ(::GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        EXPECT_TRUE(WriteThrough(file.Get(), "2"));
    }
    EXPECT_EQ(ReadBytes(a), "2");
    WriteBytes(b, "old b");
    EXPECT_FALSE(FsMoveFile(a, b, 0));
    EXPECT_TRUE(FsMoveFile(a, b, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadBytes(b), "2");
    EXPECT_EQ(Listed(root + L"Settings"), std::set<std::wstring>{L"b.dta"});
    EXPECT_EQ(Listed(root), std::set<std::wstring>{L"Settings"});

    // Attributes, and the deletion a read-only file refuses as the system's does.
    EXPECT_TRUE(FsSetAttributes(b, FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(FsGetAttributes(b) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(FsDeleteFile(b));
    EXPECT_TRUE(FsSetAttributes(b, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(FsDeleteFile(b));
    EXPECT_FALSE(FileExists(b));

    // What is not there is absent, and refuses nothing.
    EXPECT_EQ(FsGetAttributes(root + L"Settings\\missing.dta"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FsGetAttributes(root + L"Missing\\x.dta"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(UniqueHandle(FsCreateFile(root + L"Missing\\x.dta", GENERIC_WRITE, 0, CREATE_NEW, 0)));
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    // A durable write through the tree: the file whole, no temporary left beside it.
    const std::string record(14, '\x07');
    EXPECT_EQ(WriteFileWhole(root + L"Settings\\lastnum.dta", record.data(), record.size()), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(ReadBytes(root + L"Settings\\lastnum.dta"), record);
    EXPECT_EQ(Listed(root + L"Settings"), std::set<std::wstring>{L"lastnum.dta"});

    // A folder goes through a handle of its own once empty.
    EXPECT_TRUE(FsCreateDirectory(root + L"Empty"));
    EXPECT_TRUE(FsRemoveDirectory(root + L"Empty"));
    EXPECT_EQ(::GetFileAttributesW((root + L"Empty").c_str()), INVALID_FILE_ATTRIBUTES);

    // A path outside the tree goes to the system by name.
    const std::wstring outside = scratch.Path() + L"outside.txt";
    EXPECT_TRUE(UniqueHandle(FsCreateFile(outside, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL)));
    EXPECT_TRUE(FileExists(outside));
    EXPECT_FALSE(tree->Refusal().Refused());
}

TEST(AnchoredTree, HeldFoldersCannotBeRenamedOrRemovedByOthers)
{
    TScratchFolder scratch;
    const std::wstring root = scratch.Path() + L"Holter\\";
    ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((root + L"backup").c_str(), nullptr));
    {
        auto tree = OpenTree(root, false);
        ASSERT_TRUE(tree);
        TAnchorScope scope(tree.get());
        // The run works in "backup": from now on it is held.
        EXPECT_TRUE(UniqueHandle(FsCreateFile(root + L"backup\\x", GENERIC_WRITE, 0, CREATE_NEW, 0)));
        EXPECT_FALSE(::MoveFileW((root + L"backup").c_str(), (root + L"backup.moved").c_str()))
            << "a held folder was renamed by name";
        EXPECT_FALSE(::MoveFileW(root.substr(0, root.size() - 1).c_str(), (scratch.Path() + L"Moved").c_str()))
            << "the held install folder was renamed by name";
        EXPECT_TRUE(FileExists(root + L"backup\\x"));
    }
    // Let go with the tree.
    EXPECT_TRUE(::MoveFileW((root + L"backup").c_str(), (root + L"backup.moved").c_str()));
}

TEST(AnchoredTree, WhatIsNotAPlainFolderRefusesTheTreeFromThenOn)
{
    struct Case {
        const char* Name;
        std::wstring Path;   // below the root
    };
    const Case cases[] = {
        {"a file where a folder is expected", L"Settings\\holter.ini"},
        {"a name that climbs out", L"..\\elsewhere.txt"},
        {"a stream of a file", L"regtype.dta:hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchFolder scratch;
        const std::wstring root = scratch.Path() + L"Holter\\";
        ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
        WriteBytes(root + L"Settings", "a file, not a folder");
        WriteBytes(root + L"regtype.dta", "\x01");
        auto tree = OpenTree(root, false);
        ASSERT_TRUE(tree);
        TAnchorScope scope(tree.get());
        EXPECT_FALSE(UniqueHandle(FsCreateFile(root + c.Path, GENERIC_WRITE, 0, CREATE_ALWAYS, 0)));
        EXPECT_TRUE(tree->Refusal().Refused());
        // Nothing further is written, even where it would be plain.
        EXPECT_FALSE(UniqueHandle(FsCreateFile(root + L"new.dta", GENERIC_WRITE, 0, CREATE_NEW, 0)));
        EXPECT_EQ(::GetLastError(), DWORD(ERROR_CANT_ACCESS_FILE));
        EXPECT_FALSE(FileExists(root + L"new.dta"));
        EXPECT_FALSE(FileExists(scratch.Path() + L"elsewhere.txt"));
        EXPECT_EQ(ReadBytes(root + L"Settings"), "a file, not a folder");
    }
}

TEST(AnchoredTree, TheFolderItselfIsCheckedFromItsDrivesRootDown)
{
    TScratchFolder scratch;
    // A file where a folder on the way should be.
    WriteBytes(scratch.Path() + L"plain", "x");
    unsigned long code = 0;
    TTreeRefusal refusal;
    EXPECT_FALSE(TAnchoredTree::Open(scratch.Path() + L"plain\\Holter", true, code, refusal));
    EXPECT_NE(code, 0u);
    // A missing parent is no refusal: the folder cannot be made.
    EXPECT_FALSE(TAnchoredTree::Open(scratch.Path() + L"none\\Holter", true, code, refusal));
    EXPECT_EQ(code, DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(refusal.Refused());
    // A relative path or a drive's root is no install folder.
    EXPECT_FALSE(TAnchoredTree::Open(L"Holter", true, code, refusal));
    EXPECT_FALSE(TAnchoredTree::Open(L"C:\\", true, code, refusal));
}

TEST(AnchoredTree, KilledRunsLeftoversAreSweptAndTheClinicsFilesStay)
{
    TScratchFolder scratch;
    const std::wstring dir = scratch.Path();
    WriteBytes(dir + L"lastnum.dta.~HolterSetup-1234.new", "an earlier release's temporary");
    WriteBytes(dir + L"lastnum.dta.~HolterSetup-0123456789abcdef.new", "a killed run's temporary");
    WriteBytes(dir + L"holter.ini.~HolterSetup-fedcba9876543210.old", "[options]\r\nFilterType=3\r\n");
    WriteBytes(dir + L"Q12.FDB.~HolterSetup-00000000000000aa.part", "half a template");
    WriteBytes(dir + L"regtype.dta", "\x01");
    WriteBytes(dir + L"regtype.dta.~HolterSetup-00000000000000bb.old", "an old record");
    for (const wchar_t* clinics : {L"holter.ini.new", L"holter.ini.old", L"notes.~HolterSetup-12ab.old", L"x.part"})
        WriteBytes(dir + clinics, "the clinic's");
    SweepDurableLeftovers(dir);
    // The interrupted replace of holter.ini gets its old file back; the rest of ours goes.
    EXPECT_EQ(ReadBytes(dir + L"holter.ini"), "[options]\r\nFilterType=3\r\n");
    EXPECT_EQ(ReadBytes(dir + L"regtype.dta"), "\x01");
    EXPECT_EQ(Listed(dir), (std::set<std::wstring>{L"holter.ini", L"regtype.dta", L"holter.ini.new", L"holter.ini.old",
                                                   L"notes.~HolterSetup-12ab.old", L"x.part"}));
    // The names this process gives are not its process id.
    const std::wstring own = DurableTemporaryName(dir + L"a.dta");
    EXPECT_EQ(own.find(std::to_wstring(::GetCurrentProcessId()) + L".new"), std::wstring::npos);
    EXPECT_TRUE(IsDurableLeftoverName(dir + L"a.dta", own, false));
}
