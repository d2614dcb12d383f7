/*
 * Tests the step that copies the template database, the runtime files of the chosen set, the intl
 * and udf files and the function libraries into the install folder, checking the log lines it
 * writes and the files it leaves. Each medium file holds its own name, a dialog responder records
 * every box, and a transfer-fault seam makes chosen sources fail to read.
 */
#include <gtest/gtest.h>

#include "framework/DurableFile.h"
#include "InstallTestFiles.h"
#include "framework/Dialogs.h"
#include "framework/portable/Error.h"
#include "install/steps/DatabaseDeploy.h"
#include "install/copy/FileOps.h"
#include "framework/TestSeams.h"
#include "install/TestSeams.h"

using namespace installtest;

namespace {

const std::vector<std::wstring> kSetA = {L"aliases.conf", L"firebird.conf", L"fbclient.Dll", L"ib_util.Dll",
                                         L"icudt30.Dll",  L"icuin30.Dll",   L"icuuc30.Dll",  L"msvcp80.Dll",
                                         L"msvcr80.Dll",  L"firebird.msg",  L"gbak.exe",     L"gds32.dll"};
// Set 1 swaps the 80 libraries for 71 ones and has no gbak.exe or gds32.dll; both sets are written
// to the medium, so only RuntimeSet decides which of them are copied.
const std::vector<std::wstring> kSetB = {L"aliases.conf", L"firebird.conf", L"fbclient.Dll", L"ib_util.Dll",
                                         L"icudt30.Dll",  L"icuin30.Dll",   L"icuuc30.Dll",  L"msvcp71.Dll",
                                         L"msvcr71.Dll",  L"firebird.msg"};
const std::vector<std::wstring> kIntl = {L"fbintl.conf", L"fbintl.dll"};
const std::vector<std::wstring> kUdf = {L"fbudf.dll", L"ib_udf.dll", L"fbudf.sql", L"ib_udf.sql", L"ib_udf2.sql"};
const std::vector<std::wstring> kLibraries = {L"Varsel.Dll", L"Tekmo.Dll", L"Orvant.Dll", L"Quelby.Dll"};

// The log line of a file that was copied whole: the step's text, four dots, then the done word.
std::wstring Done(const std::wstring& name) { return L"Копирование файла " + name + L"....Завершено"; }

class DatabaseDeploy : public ::testing::Test {
protected:
    void SetUp() override
    {
        Medium = Root.Path() + L"medium\\";
        Install = Root.Path() + L"Program Files\\Холтер\\";
        MakeFolders(Install.substr(0, Install.size() - 1));
        WriteBytes(Medium + L"DTAfb\\Q12.FDB", "template database");
        // Each file holds its own name, so no copied file reads empty and every read shows which
        // file landed at that path.
        for (const auto* set : {&kSetA, &kSetB})
            for (const std::wstring& name : *set) WriteBytes(Medium + L"Firebird\\" + name, Utf8(name));
        for (const std::wstring& name : kIntl) WriteBytes(Medium + L"Firebird\\intl\\" + name, Utf8(name));
        for (const std::wstring& name : kUdf) WriteBytes(Medium + L"Firebird\\udf\\" + name, Utf8(name));
        for (const std::wstring& name : kLibraries) WriteBytes(Medium + L"UDF\\" + name, Utf8(name));
        // Every box is recorded and answered OK, so no test waits on a dialog.
        SetDialogResponder([this](const TDialogRecord& box) {
            Boxes.push_back(box);
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        // Both seams would otherwise stay set for the next test.
        SetDialogResponder(nullptr);
        SetTransferFaultForTests(nullptr);
    }
    TInstallContext Context(int windowsIndex = 0)
    {
        TInstallContext ctx;
        ctx.InstallDir = Install;
        ctx.SourceDir = Medium;
        ctx.RuntimeSet = windowsIndex;
        // The memory log wraps UI, which receives the errors, so error boxes reach Boxes while the
        // lines stay in Log.
        Log.SetInner(&UI);
        ctx.UI = &Log;
        return ctx;
    }

    // Shows the errors that end the run as the window does: an error box.
    struct TErrorBoxUI : TRunUI {
        TErrorAnswer OnError(const TRunError& error) override
        {
            // Only errors that end the run get a box; an error the run can go on after returns its
            // recommendation without one.
            if (error.Recommended == TErrorAnswer::Stop) MessageDlg(error.Text, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
            return error.Recommended;
        }
        bool OnQuestion(TRunQuestion, const std::wstring&) override { return false; }
    } UI;

    TempFolder Root{L"database"};
    std::wstring Medium, Install;
    TMemoryLog Log;
    std::vector<TDialogRecord> Boxes;
};

}  // namespace

TEST_F(DatabaseDeploy, LogsEveryFileOfTheChosenRuntimeSetInOrder)
{
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        TempFolder target{L"target"};
        // A fresh target for each set keeps the second pass from finding the first pass's files
        // and database.
        Install = target.Path();
        Log = TMemoryLog();
        ASSERT_TRUE(DeployDatabaseAndRuntime(Context(index)));

        // The target is new, so the DTAfb folder is created and logged before the template line.
        std::vector<std::wstring> expected = {L"Каталог <DTAfb> создан...", Done(L"Q12.FDB")};
        for (const std::wstring& name : index == 0 ? kSetA : kSetB) expected.push_back(Done(name));
        for (const auto* list : {&kIntl, &kUdf, &kLibraries})
            for (const std::wstring& name : *list) expected.push_back(Done(name));
        EXPECT_EQ(Log.Lines(), expected);
        EXPECT_EQ(ReadBytes(Install + L"DTAfb\\Q12.FDB"), "template database");
        // The 80 libraries come only with set 0, and the 71 ones only with set 1.
        EXPECT_EQ(ReadBytes(Install + L"msvcr80.Dll").empty(), index != 0);
        EXPECT_EQ(ReadBytes(Install + L"msvcr71.Dll").empty(), index == 0);
        EXPECT_EQ(ReadBytes(Install + L"intl\\fbintl.dll"), "fbintl.dll");
        EXPECT_EQ(ReadBytes(Install + L"udf\\ib_udf2.sql"), "ib_udf2.sql");
        EXPECT_EQ(ReadBytes(Install + L"udf\\Quelby.Dll"), "Quelby.Dll");
        EXPECT_TRUE(Boxes.empty());
    }
}

TEST_F(DatabaseDeploy, AnExistingDatabaseIsKeptByteForByte)
{
    // The length argument keeps the embedded zero bytes, so the comparison below covers them as
    // well.
    const std::string records = std::string("patients\0\x01\x02 records", 20) + std::string(70000, '\x7f');
    WriteBytes(Install + L"DTAfb\\Q12.FDB", records);
    WriteBytes(Install + L"udf\\Own.Dll", "own library");
    WriteBytes(Install + L"intl\\own.conf", "own conf");

    ASSERT_TRUE(DeployDatabaseAndRuntime(Context()));

    EXPECT_TRUE(ReadBytes(Install + L"DTAfb\\Q12.FDB") == records);
    const std::vector<std::wstring> lines = Log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"Копирование файла Q12.FDB....Пропущено: база данных сохранена");
    EXPECT_EQ(lines[1], Done(L"aliases.conf"));
    // There is no folder-created line because DTAfb exists, which gives 1 + 12 + 2 + 5 + 4 = 24
    // lines, with the skip line in place of the template copy.
    EXPECT_EQ(lines.size(), 1 + kSetA.size() + kIntl.size() + kUdf.size() + kLibraries.size());
    EXPECT_EQ(ReadBytes(Install + L"udf\\Own.Dll"), "own library");
    EXPECT_EQ(ReadBytes(Install + L"intl\\own.conf"), "own conf");
}

TEST_F(DatabaseDeploy, AMissingRuntimeFileEndsTheRunWithTheOpenError)
{
    ::DeleteFileW((Medium + L"Firebird\\gds32.dll").c_str());
    EXPECT_THROW(DeployDatabaseAndRuntime(Context()), EFOpenError);
    const std::vector<std::wstring> lines = Log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), L"Копирование файла gds32.dll....") << "the open line keeps no suffix";
    // Folder line, template line and the twelve lines of set 0, the last one left open at
    // gds32.dll, make 14; nothing of intl follows.
    EXPECT_EQ(lines.size(), 2 + kSetA.size());
    EXPECT_FALSE(Exists(Install + L"intl"));
}

TEST_F(DatabaseDeploy, FailedTransfersEndTheRunExceptForTheFunctionLibraries)
{
    struct Case {
        const wchar_t* failing;
        bool completes;
        size_t lines;   // lines logged in all
    };
    // Folder and template lines plus every file: 2 + 12 + 2 + 5 + 4 = 25.
    const size_t all = 2 + kSetA.size() + kIntl.size() + kUdf.size() + kLibraries.size();
    // fbclient.Dll is third in set 0, giving 2 + 3 = 5 lines; fbintl.conf is first of intl, 2 + 12
    // + 1 = 15; ib_udf2.sql ends udf, 2 + 12 + 2 + 5 = 21.
    const Case cases[] = {
        {L"Tekmo.Dll", true, all},
        {L"fbclient.Dll", false, 5},
        {L"fbintl.conf", false, 2 + kSetA.size() + 1},
        {L"ib_udf2.sql", false, 2 + kSetA.size() + kIntl.size() + kUdf.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.failing));
        TempFolder target{L"target"};
        Install = target.Path();
        Log = TMemoryLog();
        SetTransferFaultForTests([&](const std::wstring& source) {
            return source.size() >= wcslen(c.failing) && source.substr(source.size() - wcslen(c.failing)) == c.failing;
        });
        EXPECT_EQ(DeployDatabaseAndRuntime(Context()), c.completes);
        const std::vector<std::wstring> lines = Log.Lines();
        ASSERT_EQ(lines.size(), c.lines);
        const std::wstring failedLine = L"Копирование файла " + std::wstring(c.failing) + L"....ОШИБКА!!!";
        if (c.completes) {
            // Tekmo.Dll is the second of four libraries, so its failed line is third from the end,
            // and the two libraries after it are still copied.
            EXPECT_EQ(lines[lines.size() - 3], failedLine);
            EXPECT_EQ(lines[lines.size() - 2], Done(L"Orvant.Dll"));
            EXPECT_EQ(lines[lines.size() - 1], Done(L"Quelby.Dll"));
        } else {
            EXPECT_EQ(lines.back(), failedLine);
        }
    }
}

TEST_F(DatabaseDeploy, AFolderThatCannotBeCreatedGivesTheErrorBoxAndEndsTheRun)
{
    // The parent of the install folder does not exist, so DTAfb cannot be created under it.
    Install = Root.Path() + L"not there\\Holter\\";
    EXPECT_FALSE(DeployDatabaseAndRuntime(Context()));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, L"Ошибка при создании каталога <DTAfb>!");
    EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(Boxes[0].Buttons, TMsgDlgButtons::mbOK);
    EXPECT_EQ(Log.Lines(), std::vector<std::wstring>{L"Ошибка при создании каталога <DTAfb>!"});
}

// The template goes in through a temporary name: a transfer that fails leaves neither a truncated
// "Q12.FDB" (which a later installation would keep as the clinic's database) nor the temporary
// file, and the box names the file and the reason.
TEST_F(DatabaseDeploy, AFailedTemplateCopyLeavesNoDatabaseBehind)
{
    SetTransferFaultForTests([](const std::wstring& source) { return source.find(L"Q12.FDB") != std::wstring::npos; });
    EXPECT_FALSE(DeployDatabaseAndRuntime(Context()));
    EXPECT_FALSE(FileExists(Install + L"DTAfb\\Q12.FDB"));
    // Neither the final name nor the temporary name derived by DurablePartName stays after the
    // failed read.
    EXPECT_FALSE(FileExists(DurablePartName(Install + L"DTAfb\\Q12.FDB")));
    EXPECT_EQ(Log.Lines().back(), L"Копирование файла Q12.FDB....ОШИБКА!!!");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text.rfind(L"Cannot read file \"" + Medium + L"DTAfb\\Q12.FDB\". ", 0), 0u);
    EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtError);

    // Once the medium reads again, the next installation puts the template in place.
    SetTransferFaultForTests(nullptr);
    Boxes.clear();
    // The second run on the same folder finds no leftover Q12.FDB, so it copies the template
    // instead of skipping it.
    EXPECT_TRUE(DeployDatabaseAndRuntime(Context()));
    EXPECT_EQ(ReadBytes(Install + L"DTAfb\\Q12.FDB"), "template database");
    EXPECT_FALSE(FileExists(DurablePartName(Install + L"DTAfb\\Q12.FDB")));
    EXPECT_TRUE(Boxes.empty());
}
