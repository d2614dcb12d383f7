// The installation engine without a window, driven through its interface by a scripted side: every
// way a run ends, the stages it reports, cancelling from a progress report, the answers to its
// errors and questions; the brand's settings file; and the unattended side's log file and exit
// codes.
#include <gtest/gtest.h>

#include "framework/DurableFile.h"
#include "InstallTestFiles.h"
#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "install/run/InstallEngine.h"
#include "install/steps/Launch.h"
#include "install/copy/FileOps.h"
#include "install/run/RunDriver.h"
#include "install/copy/TreesAhead.h"
#include "install/run/UnattendedInstall.h"
#include "install/TestSeams.h"

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

using namespace installtest;

namespace {

const wchar_t* const kRuntime[] = {L"aliases.conf", L"firebird.conf", L"fbclient.Dll", L"ib_util.Dll",
                                   L"icudt30.Dll",  L"icuin30.Dll",   L"icuuc30.Dll",  L"msvcp80.Dll",
                                   L"msvcr80.Dll",  L"firebird.msg",  L"gbak.exe",     L"gds32.dll"};

void MakeMedium(const std::wstring& src)
{
    WriteBytes(src + L"DTAfb\\Q12.FDB", "template database");
    for (const wchar_t* f : kRuntime) WriteBytes(src + L"Firebird\\" + f, "runtime");
    for (const wchar_t* f : {L"fbintl.conf", L"fbintl.dll"}) WriteBytes(src + L"Firebird\\intl\\" + f, "intl");
    for (const wchar_t* f : {L"fbudf.dll", L"ib_udf.dll", L"fbudf.sql", L"ib_udf.sql", L"ib_udf2.sql"})
        WriteBytes(src + L"Firebird\\udf\\" + f, "udf");
    for (const wchar_t* f : {L"Varsel.Dll", L"Tekmo.Dll", L"Orvant.Dll", L"Quelby.Dll"}) WriteBytes(src + L"UDF\\" + f, "lib");
    WriteBytes(src + L"backup\\rel_010523\\Install.cmd", "@echo off\r\necho ran> \"%~dp0Install.ran\"\r\n");
    WriteBytes(src + L"Updater\\ReleaseInfo",
               "<?xml version=\"1.0\"?>\r\n<ROOT><Version>1</Version><Level>initial</Level></ROOT>\r\n");
    WriteBytes(src + L"Updater\\Updater.exe.cfg", "[updater]\r\n");
}

std::vector<std::string> LogFileLines(const std::wstring& path)
{
    std::string text = ReadBytes(path);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> lines;
    size_t at = 3;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        lines.push_back(line.size() > 20 ? line.substr(20) : line);   // without "YYYY-MM-DD HH:MM:SS "
        at = end + 2;
    }
    return lines;
}

// A side of the run that answers as scripted and records what the run told it.
struct TScriptedUI : TRunUI {
    // Answers false to every progress report once this holds (no stop when empty).
    // Asked at each progress report with the stage the run last entered.
    std::function<bool(TInstallStage, const TRunProgress&)> StopWhen;
    bool DriverAnswer = false;
    // Answers the errors the run recommends to go on after; the others always stop.
    TErrorAnswer IgnorableAnswer = TErrorAnswer::Ignore;
    // Where set, answers every error instead.
    std::function<TErrorAnswer(const TRunError&)> Answer;

    std::vector<std::pair<TInstallStage, bool>> Stages;
    std::vector<std::wstring> Questions;
    std::vector<std::pair<std::wstring, TErrorAnswer>> Errors;   // text, recommendation
    std::vector<TRunError> Reported;                             // each error whole
    std::vector<std::wstring> ProgramsStarted;
    int ProgramsRunning = 0;
    TRunProgress Last;
    bool Critical = false;
    bool ReportedWhileCritical = false;

    void OnStage(TInstallStage stage, bool critical) override
    {
        Stages.emplace_back(stage, critical);
        Critical = critical;
    }
    bool OnProgress(const TRunProgress& progress) override
    {
        EXPECT_LE(progress.Done, progress.Total);
        Last = progress;
        if (Critical) ReportedWhileCritical = true;
        return !(StopWhen && StopWhen(Stages.empty() ? TInstallStage::Folder : Stages.back().first, progress));
    }
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override
    {
        EXPECT_EQ(question, TRunQuestion::InstallDriver);
        Questions.push_back(text);
        return DriverAnswer;
    }
    TErrorAnswer OnError(const TRunError& error) override
    {
        Errors.emplace_back(error.Text, error.Recommended);
        Reported.push_back(error);
        if (Answer) return Answer(error);
        return error.Recommended == TErrorAnswer::Ignore ? IgnorableAnswer : TErrorAnswer::Stop;
    }
    void OnProgram(const std::wstring& path, bool running) override
    {
        if (running) ProgramsStarted.push_back(path);
        ProgramsRunning += running ? 1 : -1;
    }
};

class Engine : public ::testing::Test {
protected:
    void SetUp() override { MakeMedium(Medium); }
    void TearDown() override
    {
        SetTransferFaultForTests(nullptr);
        SetSlowCopyForTests(0);
        SetTreesAlwaysAheadForTests(false);
    }
    TInstallContext Context(const std::wstring& dir)
    {
        TInstallContext ctx;
        ctx.InstallDir = dir;
        ctx.SourceDir = Medium;
        return ctx;
    }
    TRunRequest Request(const std::wstring& dir, const TInstallOptions& options)
    {
        TRunRequest request;
        request.InstallDir = dir;
        request.SourceDir = Medium;
        request.Options = options;
        request.Unattended = true;
        return request;
    }
    int Unattended(const std::wstring& dir, const TInstallOptions& options, TRunLogFile& log)
    {
        TUnattendedUI ui(options.InstallDriver, nullptr);
        return DriveInstallation(Request(dir, options), &log, ui).ExitCode;
    }
    TInstallResult Scripted(const std::wstring& dir, TScriptedUI& ui, TMemoryLog& log,
                            const TInstallOptions& options)
    {
        TInstallContext ctx = Context(dir);
        log.SetInner(&ui);
        ctx.UI = &log;
        return RunInstallation(ctx, options);
    }
    TInstallOptions Options(bool brand = false)
    {
        TInstallOptions o;
        o.RecorderType = 3;
        o.InstallDriver = false;
        o.Brand = brand;
        o.ProductName = L"Проба движка";
        o.ProductDescription = L"Комплекс";
        o.MainProgram = L"Holter.exe";
        return o;
    }
    ComInit Com;   // the desktop link is a COM object
    TempFolder Root{L"engine"};
    std::wstring Medium = Root.Path() + L"medium\\";
};

}  // namespace

// The brand writes "btooth.ini" with Disk=I in section Common, keeping what the file had; other
// names write none.
TEST_F(Engine, TheBrandWritesItsSettingsFileKeepingItsOtherLines)
{
    for (bool brand : {true, false}) {
        SCOPED_TRACE(brand);
        const std::wstring dir = Root.Path() + (brand ? L"brand\\" : L"plain\\");
        WriteBytes(dir + L"btooth.ini", "; the clinic's port\r\n[Port]\r\nCom=3\r\n");
        TRunLogFile log(L"");
        EXPECT_EQ(Unattended(dir, Options(brand), log), ecComplete);
        EXPECT_EQ(ReadBytes(dir + L"btooth.ini"), brand ? "; the clinic's port\r\n[Port]\r\nCom=3\r\n\r\n[Common]\r\nDisk=I\r\n"
                                                        : "; the clinic's port\r\n[Port]\r\nCom=3\r\n");
        EXPECT_EQ(ReadBytes(dir + L"regtype.dta"), "\x03");
    }
}

// Each way a run can end gives its exit code, and the log file says what happened in the words
// the window would have shown, ending with the result.
TEST_F(Engine, UnattendedRunsEndWithTheirExitCodesAndSayWhy)
{
    struct Case {
        const char* name;
        std::wstring dir;
        const wchar_t* removed;   // from the medium, for this case only
        int code;
        std::string lastError;
    };
    const std::wstring ok = Root.Path() + L"Холтер ok\\";
    const Case cases[] = {
        {"complete", ok, nullptr, ecComplete, ""},
        {"folder", Root.Path() + L"нет\\такой\\Holter\\", nullptr, ecFolder, "Ошибка при создании каталога!"},
        {"runtime", Root.Path() + L"h3\\", L"Firebird\\gds32.dll", ecDeploy, "Ошибка: Cannot open file \""},
        {"backup", Root.Path() + L"h4\\", L"backup\\rel_010523\\Install.cmd", ecBackup, "Ошибка: не смог создать процесс: "},
        {"release", Root.Path() + L"h5\\", L"Updater\\ReleaseInfo", ecBackup, "Ошибка: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring hidden = Root.Path() + L"hidden";
        if (c.removed) {
            ASSERT_TRUE(::MoveFileW((Medium + c.removed).c_str(), hidden.c_str()));
        }
        const std::wstring logPath = Root.Path() + L"run.log";
        int code = -1;
        {
            TRunLogFile log(logPath);
            ASSERT_TRUE(log.IsOpen());
            code = Unattended(c.dir, Options(), log);
        }
        if (c.removed) {
            ASSERT_TRUE(::MoveFileW(hidden.c_str(), (Medium + c.removed).c_str()));
        }
        EXPECT_EQ(code, c.code);
        const std::vector<std::string> lines = LogFileLines(logPath);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), (c.code == 0 ? std::string("Результат: установка завершена")
                                             : std::string("Результат: установка не завершена")) +
                                    "; код завершения " + std::to_string(c.code));
        if (c.code == 0) {
            EXPECT_EQ(lines[1], "Создание настроечных файлов....Завершено");
            EXPECT_TRUE(Exists(c.dir + L"backup\\rel_010523\\Install.ran"));
        } else {
            // The error, then (for a run that ended before a program of the medium started) the
            // line of its undo, then the result.
            const bool undone = lines[lines.size() - 2].rfind("Установка отменена: ", 0) == 0;
            const std::string& error = lines[lines.size() - (undone ? 3 : 2)];
            EXPECT_EQ(error.rfind(c.lastError, 0), 0u) << error;
            EXPECT_EQ(undone, std::string(c.name) == "runtime" || std::string(c.name) == "backup") << c.name;
        }
    }
}

// Every way a run ends, driven by the scripted side: what it returns (end, stage, exit code), how
// far it got on disk (a run that ends before the first program of the medium starts is undone:
// nothing of it stays), and that it never leaves a stage marked critical or a program marked running.
TEST_F(Engine, EveryEndGivesItsResultAndStopsWhereItShould)
{
    struct Case {
        const char* name;
        std::function<bool(TInstallStage, const TRunProgress&)> stopWhen;
        const wchar_t* faultyFile;   // a read fault on this file of the medium
        TErrorAnswer ignorableAnswer;
        unsigned slowMs;             // each chunk of a copy this much slower: reports come during the copies
        TInstallEnd end;
        TInstallStage stage;
        int code;
        bool databaseThere, backupThere;
    };
    auto copying = [](TInstallStage stage, const wchar_t* file) {
        return [stage, file](TInstallStage now, const TRunProgress& p) { return now == stage && p.File == file; };
    };
    const Case cases[] = {
        {"complete", nullptr, nullptr, TErrorAnswer::Ignore, 0, TInstallEnd::Complete, TInstallStage::End, ecComplete, true, true},
        {"cancelled in a tree copy", copying(TInstallStage::Backup, L"Install.cmd"), nullptr, TErrorAnswer::Ignore,
         40, TInstallEnd::Stopped, TInstallStage::Backup, ecOther, false, false},
        {"stop asked after the fonts", [](TInstallStage now, const TRunProgress&) { return now == TInstallStage::Fonts; }, nullptr,
         TErrorAnswer::Ignore, 0, TInstallEnd::Stopped, TInstallStage::Fonts, ecOther, false, false},
        {"cancelled in the database copy", copying(TInstallStage::Database, L"Q12.FDB"), nullptr, TErrorAnswer::Ignore,
         40, TInstallEnd::DeployEnded, TInstallStage::Database, ecDeploy, false, false},
        {"a failed library, go on", nullptr, L"UDF\\Tekmo.Dll", TErrorAnswer::Ignore, 0, TInstallEnd::Complete,
         TInstallStage::End, ecComplete, true, true},
        {"a failed library, answered stop", nullptr, L"UDF\\Tekmo.Dll", TErrorAnswer::Stop, 0, TInstallEnd::DeployEnded,
         TInstallStage::Database, ecDeploy, false, false},
        {"a failed runtime file", nullptr, L"Firebird\\gds32.dll", TErrorAnswer::Ignore, 0, TInstallEnd::DeployEnded,
         TInstallStage::Database, ecDeploy, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring dir = Root.Path() + L"end" + std::to_wstring(++n) + L"\\";
        const std::wstring faulty = c.faultyFile ? Medium + c.faultyFile : std::wstring();
        SetTransferFaultForTests([faulty](const std::wstring& source) { return !faulty.empty() && source == faulty; });
        TScriptedUI ui;
        ui.StopWhen = c.stopWhen;
        ui.IgnorableAnswer = c.ignorableAnswer;
        TMemoryLog log;
        SetSlowCopyForTests(c.slowMs);
        const TInstallResult result = Scripted(dir, ui, log, Options());
        SetSlowCopyForTests(0);
        EXPECT_EQ(result.End, c.end);
        EXPECT_EQ(result.Stage, c.stage);
        EXPECT_EQ(result.ExitCode, c.code);
        EXPECT_TRUE(result.Message.empty()) << Utf8(result.Message);
        EXPECT_EQ(Exists(dir + L"DTAfb\\Q12.FDB"), c.databaseThere);
        EXPECT_FALSE(Exists(DurablePartName(dir + L"DTAfb\\Q12.FDB")));
        EXPECT_EQ(Exists(dir + L"backup\\rel_010523\\Install.ran"), c.backupThere);
        EXPECT_FALSE(ui.Critical);
        EXPECT_EQ(ui.ProgramsRunning, 0);
        ASSERT_FALSE(ui.Stages.empty());
        EXPECT_EQ(ui.Stages.front().first, TInstallStage::Folder);
        EXPECT_EQ(ui.Stages.back().first, c.stage);
        // The errors: a failed library is reported as one the run can go on after; a failed
        // runtime file as one that ends it.
        if (c.faultyFile) {
            ASSERT_EQ(ui.Errors.size(), 1u);
            EXPECT_NE(ui.Errors[0].first.find(faulty), std::wstring::npos) << Utf8(ui.Errors[0].first);
            EXPECT_EQ(ui.Errors[0].second, std::wstring(c.faultyFile).find(L"UDF") == 0 ? TErrorAnswer::Ignore
                                                                                        : TErrorAnswer::Stop);
        } else {
            EXPECT_TRUE(ui.Errors.empty());
        }
        if (c.end == TInstallEnd::Complete) {
            EXPECT_EQ(ui.Last.Done, ui.Last.Total);
            EXPECT_GT(ui.Last.Total, 0u);
        }
    }
}

// The stages come in the run's order; exactly the settings, the database and the data files are
// critical, and the run reports its progress inside them too (the window answers there as well).
TEST_F(Engine, StagesComeInOrderAndOnlyTheDeploymentIsCritical)
{
    TScriptedUI ui;
    TMemoryLog log;
    ASSERT_EQ(Scripted(Root.Path() + L"stages\\", ui, log, Options()).End, TInstallEnd::Complete);
    std::vector<TInstallStage> order;
    std::vector<TInstallStage> critical;
    for (const auto& [stage, isCritical] : ui.Stages) {
        if (order.empty() || order.back() != stage) order.push_back(stage);
        if (isCritical && (critical.empty() || critical.back() != stage)) critical.push_back(stage);
    }
    const std::vector<TInstallStage> expected = {TInstallStage::Folder,    TInstallStage::Settings, TInstallStage::Database,
                                                 TInstallStage::DataFiles, TInstallStage::Fonts,    TInstallStage::Driver,
                                                 TInstallStage::Backup,    TInstallStage::Shortcut, TInstallStage::End};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(critical, (std::vector<TInstallStage>{TInstallStage::Settings, TInstallStage::Database, TInstallStage::DataFiles}));
    EXPECT_TRUE(ui.ReportedWhileCritical);
}

// The driver question is asked with the run's text only where the option is on; "Yes" starts the
// driver installer (the run waits for it as for a program), "No" starts nothing.
TEST_F(Engine, TheDriverQuestionAndItsAnswers)
{
    WriteBytes(Medium + L"FTDIDriverInstall\\readme.txt", "driver");
    WriteBytes(Medium + L"FTDIDriverInstall\\FTDIDriverInstall.exe", "the driver installer");
    struct Case {
        bool option, answer;
        size_t questions;
        bool started;
    };
    int n = 0;
    for (const Case& c : {Case{true, true, 1, true}, Case{true, false, 1, false}, Case{false, true, 0, false}}) {
        SCOPED_TRACE(n);
        const std::wstring dir = Root.Path() + L"driver" + std::to_wstring(++n) + L"\\";
        TScriptedUI ui;
        ui.DriverAnswer = c.answer;
        TInstallOptions options = Options();
        options.InstallDriver = c.option;
        TMemoryLog log;
        ASSERT_EQ(Scripted(dir, ui, log, options).End, TInstallEnd::Complete);
        ASSERT_EQ(ui.Questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(ui.Questions[0], L"Подключите интерфейсный блок и нажмите \"Yes\"?");
        }
        // Started from the run's copy of the medium's folder under the complex's folder.
        const bool started = !ui.ProgramsStarted.empty() &&
                             ui.ProgramsStarted[0] == DriverRunFolder() + L"FTDIDriverInstall.exe";
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(Exists(dir + L"FTDIDriverInstall\\readme.txt"), c.started);
        const auto lines = log.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), L"Началась установка драйверов устройства..."), c.started ? 1 : 0);
    }
    std::wstring why;
    const std::wstring place = DriverRunFolder();
    EXPECT_TRUE(RemoveDriverRunFolder(place.substr(0, place.size() - std::wstring(L"FTDIDriverInstall\\").size()), why));
}

// An error carries what failed, the item, the system's code, the answers the run allows and its
// recommendation; "Retry" is followed wherever it is allowed (the copy or the folder is tried
// again), and an answer the error does not allow leaves the recommendation.
TEST_F(Engine, ErrorsCarryTheirItemAndCodeAndRetryIsFollowed)
{
    struct Case {
        const char* name;
        const wchar_t* faultyFile;   // a read fault on this file of the medium, the first time only
        TErrorAnswer answer;
        TInstallEnd end;
        bool canIgnore;
        TErrorAnswer recommended;
    };
    const Case cases[] = {
        {"a library, tried again", L"UDF\\Tekmo.Dll", TErrorAnswer::Retry, TInstallEnd::Complete, true, TErrorAnswer::Ignore},
        {"a runtime file, tried again", L"Firebird\\fbclient.Dll", TErrorAnswer::Retry, TInstallEnd::Complete, false,
         TErrorAnswer::Stop},
        {"the template, tried again", L"DTAfb\\Q12.FDB", TErrorAnswer::Retry, TInstallEnd::Complete, false,
         TErrorAnswer::Stop},
        {"a runtime file, going on not allowed", L"Firebird\\fbclient.Dll", TErrorAnswer::Ignore,
         TInstallEnd::DeployEnded, false, TErrorAnswer::Stop},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring dir = Root.Path() + L"retry" + std::to_wstring(++n) + L"\\";
        const std::wstring faulty = Medium + c.faultyFile;
        int faults = 0;
        SetTransferFaultForTests([&](const std::wstring& source) { return source == faulty && faults++ == 0; });
        TScriptedUI ui;
        ui.Answer = [&c](const TRunError&) { return c.answer; };
        TMemoryLog log;
        const TInstallResult result = Scripted(dir, ui, log, Options());
        SetTransferFaultForTests(nullptr);
        EXPECT_EQ(result.End, c.end);
        ASSERT_EQ(ui.Reported.size(), 1u);
        const TRunError& error = ui.Reported[0];
        EXPECT_EQ(error.Item, faulty);
        EXPECT_EQ(error.Code, DWORD(ERROR_READ_FAULT));
        EXPECT_NE(error.Text.find(faulty), std::wstring::npos) << Utf8(error.Text);
        EXPECT_TRUE(error.CanRetry);
        EXPECT_EQ(error.CanIgnore, c.canIgnore);
        EXPECT_EQ(error.Recommended, c.recommended);
        const std::wstring name = std::wstring(c.faultyFile).substr(std::wstring(c.faultyFile).rfind(L'\\') + 1);
        const std::vector<std::wstring> lines = log.Lines();
        const auto failed = std::find(lines.begin(), lines.end(), L"Копирование файла " + name + L"....ОШИБКА!!!");
        ASSERT_NE(failed, lines.end());
        if (c.answer == TErrorAnswer::Retry) {
            // The copy again, on a line of its own, and whole.
            ASSERT_NE(failed + 1, lines.end());
            EXPECT_EQ(*(failed + 1), L"Копирование файла " + name + L"....Завершено");
            EXPECT_EQ(ReadBytes(dir + (name == L"Tekmo.Dll" ? L"udf\\" : name == L"Q12.FDB" ? L"DTAfb\\" : L"") + name),
                      ReadBytes(faulty));
        } else {
            EXPECT_EQ(failed + 1, lines.end());
        }
    }
}

// The install folder that cannot be made is reported with the folder and the system's code; once
// its parent is there, "Retry" makes it and the run goes on.
TEST_F(Engine, TheInstallFolderIsTriedAgainOnRetry)
{
    const std::wstring parent = Root.Path() + L"later\\";
    const std::wstring dir = parent + L"Holter\\";
    TScriptedUI ui;
    ui.Answer = [&parent](const TRunError& error) {
        ::CreateDirectoryW(parent.c_str(), nullptr);
        return error.CanRetry ? TErrorAnswer::Retry : TErrorAnswer::Stop;
    };
    TMemoryLog log;
    EXPECT_EQ(Scripted(dir, ui, log, Options()).End, TInstallEnd::Complete);
    ASSERT_EQ(ui.Reported.size(), 1u);
    EXPECT_EQ(ui.Reported[0].Text, L"Ошибка при создании каталога!");
    EXPECT_EQ(ui.Reported[0].Item, dir);
    EXPECT_EQ(ui.Reported[0].Code, DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(ui.Reported[0].CanIgnore);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0], L"Каталог создан...");
}

// Every mode writes the same record of what happened: the errors with the answers followed, and
// the one result line (TLoggedUI around the side, in DriveInstallation).
TEST_F(Engine, TheLogFileHoldsTheErrorsAndTheAnswersFollowed)
{
    const std::wstring faulty = Medium + L"UDF\\Tekmo.Dll";
    SetTransferFaultForTests([&](const std::wstring& source) { return source == faulty; });
    const std::wstring logPath = Root.Path() + L"answers.log";
    {
        TRunLogFile log(logPath);
        EXPECT_EQ(Unattended(Root.Path() + L"answers\\", Options(), log), ecComplete);
    }
    SetTransferFaultForTests(nullptr);
    const std::vector<std::string> lines = LogFileLines(logPath);
    const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Ошибка: Cannot read file \"", 0) == 0 && line.find("Tekmo.Dll") != std::string::npos;
    });
    ASSERT_NE(error, lines.end());
    ASSERT_NE(error + 1, lines.end());
    EXPECT_EQ(*(error + 1), "Ответ: пропустить и продолжить");
    EXPECT_EQ(lines.back(), "Результат: установка завершена; код завершения 0");
}

// The window's list and the log file hear the same calls of the run: a step's end goes on the
// step's line in the list; the file, written as things happen, keeps a step's line open for its
// end and writes a step ended after another line, or begun again, whole on a new line.
TEST_F(Engine, TheWindowsLogAndTheLogFileShowTheSameCalls)
{
    const std::wstring logPath = Root.Path() + L"calls.log";
    TMemoryLog window;
    {
        TRunLogFile file(logPath);
        ASSERT_TRUE(file.IsOpen());
        TLoggedUI run(window, &file);
        run.LogLine(L"Каталог создан...");
        run.EndStep(run.BeginStep(L"Копирование файла a"), TStepEnd::Done);
        const int check = run.BeginStep(L"Проверка");
        run.LogLine(L"Сохранён файл x");
        run.EndStep(check, TStepEnd::Failed);
        const int again = run.BeginStep(L"Проверка файлов перед удалением");
        run.BeginStepAgain(again, L"Проверка файлов перед удалением");
        run.EndStep(again, TStepEnd::Done);
        run.EndStep(run.BeginStep(L"Копирование файла Q12.FDB"), TStepEnd::Skipped, L"база данных сохранена");
        run.EndStep(99, TStepEnd::Done);   // never begun: nothing
    }
    EXPECT_EQ(window.Lines(), (std::vector<std::wstring>{
                                  L"Каталог создан...", L"Копирование файла a....Завершено", L"Проверка....ОШИБКА!!!",
                                  L"Сохранён файл x", L"Проверка файлов перед удалением....Завершено",
                                  L"Копирование файла Q12.FDB....Пропущено: база данных сохранена"}));
    EXPECT_EQ(LogFileLines(logPath),
              (std::vector<std::string>{"Каталог создан...", "Копирование файла a....Завершено", "Проверка....",
                                        "Сохранён файл x", "Проверка....ОШИБКА!!!",
                                        "Проверка файлов перед удалением....",
                                        "Проверка файлов перед удалением....Завершено",
                                        "Копирование файла Q12.FDB....Пропущено: база данных сохранена"}));
}

namespace {

// Large files in both trees and a template large enough to show the medium's speed.
void PadMedium(const std::wstring& medium)
{
    WriteBytes(medium + L"DTAfb\\Q12.FDB", std::string(3 * 1024 * 1024, 'q'));
    std::string pak(3 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < pak.size(); ++i) pak[i] = char(i * 7 + i / 4099);
    WriteBytes(medium + L"backup\\rel_010523\\Holter.pak", pak);
    WriteBytes(medium + L"backup\\rel_311222\\Holter.pak", pak.substr(11));
    WriteBytes(medium + L"backup\\rel_311222\\Install.cmd", "@echo off\r\n");
    WriteBytes(medium + L"Updater\\UpdaterData\\Updater.pak", pak.substr(3));
    WriteBytes(medium + L"Updater\\Updater.exe", "MZ updater");
}

const wchar_t* const kTreeFiles[] = {L"backup\\rel_010523\\Holter.pak", L"backup\\rel_311222\\Holter.pak",
                                     L"backup\\rel_311222\\Install.cmd", L"backup\\rel_010523\\Install.cmd",
                                     L"UpdaterData\\Updater.pak",        L"Updater.exe",
                                     L"Updater.exe.cfg"};

std::wstring MediumNameOf(const std::wstring& installed)
{
    return installed.rfind(L"backup\\", 0) == 0 ? installed : L"Updater\\" + installed;
}

}  // namespace

// On a fast medium the backup and updater trees are copied while the run's other steps go on; the
// run ends the same as when they wait for their step: the same log, the same files, the release
// information through its own step, the progress whole at the end. A stop asked before the trees'
// step leaves only whole files of them.
TEST_F(Engine, TheTreesGoneAheadLeaveTheSameInstallation)
{
    PadMedium(Medium);
    struct Case {
        const char* name;
        bool ahead;
        bool stopAtFonts;
    };
    const Case cases[] = {{"at their step", false, false}, {"ahead", true, false}, {"ahead, stopped", true, true}};
    std::vector<std::wstring> firstLog;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTreesAlwaysAheadForTests(c.ahead);
        const std::wstring dir = Root.Path() + L"ahead" + std::to_wstring(++n) + L"\\";
        TScriptedUI ui;
        if (c.stopAtFonts) ui.StopWhen = [](TInstallStage now, const TRunProgress&) { return now == TInstallStage::Fonts; };
        TMemoryLog log;
        const TInstallResult result = Scripted(dir, ui, log, Options());
        SetTreesAlwaysAheadForTests(false);
        if (c.stopAtFonts) {
            EXPECT_EQ(result.End, TInstallEnd::Stopped);
            for (const wchar_t* file : kTreeFiles)
                if (Exists(dir + file)) EXPECT_TRUE(ReadBytes(dir + file) == ReadBytes(Medium + MediumNameOf(file))) << Utf8(file);
            EXPECT_FALSE(Exists(dir + L"ReleaseInfo")) << "the release information has its own step";
            continue;
        }
        ASSERT_EQ(result.End, TInstallEnd::Complete) << Utf8(result.Message);
        for (const wchar_t* file : kTreeFiles)
            EXPECT_TRUE(Exists(dir + file) && ReadBytes(dir + file) == ReadBytes(Medium + MediumNameOf(file))) << Utf8(file);
        EXPECT_EQ(ReadBytes(dir + L"ReleaseInfo").find("initial"), std::string::npos) << "the level recorded";
        EXPECT_TRUE(Exists(dir + L"backup\\rel_010523\\Install.ran"));
        EXPECT_EQ(ui.Last.Done, ui.Last.Total);
        if (firstLog.empty())
            firstLog = log.Lines();
        else
            EXPECT_EQ(log.Lines(), firstLog);
    }
}

// Nothing goes ahead where the trees would write a file the run's own steps write (then the last
// writer would depend on the workers' speed), from an optical drive, or from a medium that moved
// its first 2 MiB slower than 40 MB/s; from a fast medium the copy starts once 2 MiB have passed.
TEST_F(Engine, TheTreesGoAheadOnlyFromAFastMediumAndWhereNothingElseWritesTheirFiles)
{
    PadMedium(Medium);
    const unsigned long long probe = TTreesAhead::kProbeBytes;
    {
        SCOPED_TRACE("fast");
        TTreesAhead ahead(Context(Root.Path() + L"fast\\"));
        ahead.Observe(0);
        ahead.Observe(probe / 2);
        EXPECT_FALSE(ahead.Started()) << "not before 2 MiB";
        ahead.Observe(probe / 2);
        EXPECT_TRUE(ahead.Started());
        EXPECT_TRUE(ahead.TakeOver());
        unsigned long long bytes = 0;
        TCopyHooks hooks;
        hooks.Chunk = [&](unsigned long long chunk) {
            bytes += chunk;
            return true;
        };
        EXPECT_TRUE(ahead.Finish(hooks));
        EXPECT_GT(bytes, 3u * 3 * 1024 * 1024);
        EXPECT_TRUE(ReadBytes(Root.Path() + L"fast\\UpdaterData\\Updater.pak") ==
                    ReadBytes(Medium + L"Updater\\UpdaterData\\Updater.pak"));
    }
    {
        SCOPED_TRACE("slow");
        TTreesAhead ahead(Context(Root.Path() + L"slow\\"));
        ahead.Observe(0);
        ::Sleep(80);   // 2 MiB in 80 ms: 26 MB/s
        ahead.Observe(probe);
        ahead.Observe(100 * probe);
        EXPECT_FALSE(ahead.Started());
        EXPECT_FALSE(ahead.TakeOver());
    }
    {
        SCOPED_TRACE("optical");
        SetOpticalSourceForTests(true);
        SetTreesAlwaysAheadForTests(true);
        TTreesAhead ahead(Context(Root.Path() + L"optical\\"));
        ahead.Observe(0);
        SetOpticalSourceForTests(false);
        EXPECT_FALSE(ahead.Started());
    }
    for (const wchar_t* clash : {L"Updater\\firebird.conf", L"Updater\\Settings\\holter.ini",
                                 L"Updater\\FTDIDriverInstall\\x.inf", L"Updater\\udf\\Tekmo.Dll"}) {
        SCOPED_TRACE(Utf8(clash));
        WriteBytes(Medium + clash, "the updater's own");
        SetTreesAlwaysAheadForTests(true);
        TTreesAhead ahead(Context(Root.Path() + L"clash\\"));
        ahead.Observe(0);
        EXPECT_FALSE(ahead.Started());
        const std::wstring top = std::wstring(clash).substr(0, std::wstring(clash).find(L'\\', 8));
        if (top.size() < std::wcslen(clash)) RemoveTree(Medium + top);
        ::DeleteFileW((Medium + clash).c_str());
    }
    {
        SCOPED_TRACE("a folder of the run's own in the updater is no clash");
        WriteBytes(Medium + L"Updater\\udf\\extra.dll", "more");
        SetTreesAlwaysAheadForTests(true);
        TTreesAhead ahead(Context(Root.Path() + L"shared\\"));
        ahead.Observe(0);
        EXPECT_TRUE(ahead.Started());
        EXPECT_TRUE(ahead.TakeOver());
        EXPECT_TRUE(ahead.Finish(TCopyHooks{}));
        EXPECT_EQ(ReadBytes(Root.Path() + L"shared\\udf\\extra.dll"), "more");
    }
}
