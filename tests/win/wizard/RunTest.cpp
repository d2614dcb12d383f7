// The installation run driven through the real main window, with a small medium of its own.
#include <regex>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "WizardFixture.h"
#include "support/KeyInput.h"
#include "common/ScaleCheck.h"
#include "framework/IniFile.h"
#include "install/copy/FileOps.h"
#include "install/steps/Shortcut.h"
#include "common/TestSeams.h"
#include "install/TestSeams.h"

namespace {

// The runtime files copied when the Windows choice is index 0; CompleteLog expects one copy line
// per entry, in this order. The medium holds both sets in the same folder, so only that choice
// decides which get copied, and gds32.dll, found only here, tells the two sets apart.
const char* const kSetA[] = {"aliases.conf", "firebird.conf", "fbclient.Dll", "ib_util.Dll", "icudt30.Dll",
                             "icuin30.Dll", "icuuc30.Dll", "msvcp80.Dll", "msvcr80.Dll", "firebird.msg",
                             "gbak.exe", "gds32.dll"};
// The runtime set used for any Windows index other than 0; it carries msvcp71/msvcr71 in place of
// msvcp80/msvcr80 and has neither gbak.exe nor gds32.dll.
const char* const kSetB[] = {"aliases.conf", "firebird.conf", "fbclient.Dll", "ib_util.Dll", "icudt30.Dll",
                             "icuin30.Dll", "icuuc30.Dll", "msvcp71.Dll", "msvcr71.Dll", "firebird.msg"};
// Written under Firebird\intl on the medium; their copy lines follow the runtime set, and the
// missing-file test looks for fbintl.conf under the target's intl folder.
const char* const kIntl[] = {"fbintl.conf", "fbintl.dll"};
const char* const kUdf[] = {"fbudf.dll", "ib_udf.dll", "fbudf.sql", "ib_udf.sql", "ib_udf2.sql"};
// Written under the medium's UDF folder and expected under the target's udf folder; Tekmo.Dll is
// the one the fault hook fails in the guarded-block test.
const char* const kLibraries[] = {"Varsel.Dll", "Tekmo.Dll", "Orvant.Dll", "Quelby.Dll"};

// Sizes the buffer by the byte count, since no UTF-8 sequence gives more UTF-16 units than it has
// bytes, then cuts it to the count the call returns; a failing conversion returns 0 and so an
// empty string.
std::wstring Utf16Of(const std::string& utf8)
{
    std::wstring out(utf8.size(), L'\0');
    out.resize(size_t(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), int(out.size()))));
    return out;
}

// Widens each byte into one wchar_t, which keeps the text only for the ASCII names of the tables
// above.
std::wstring W(const char* s) { return std::wstring(s, s + strlen(s)); }

// Builds the layout the run reads. src must end in a backslash, since every path is appended to it
// directly. Each runtime file holds "runtime " plus its name, so a test can tell which set's copy
// arrived.
void MakeMedium(const std::wstring& src)
{
    WriteFile(src + L"DTAfb\\Q12.FDB", "template database");
    for (auto* f : kSetA) WriteFile(src + L"Firebird\\" + W(f), std::string("runtime ") + f);
    for (auto* f : kSetB) WriteFile(src + L"Firebird\\" + W(f), std::string("runtime ") + f);
    for (auto* f : kIntl) WriteFile(src + L"Firebird\\intl\\" + W(f), f);
    for (auto* f : kUdf) WriteFile(src + L"Firebird\\udf\\" + W(f), f);
    for (auto* f : kLibraries) WriteFile(src + L"UDF\\" + W(f), f);
    // The script writes Install.ran into its own folder (%~dp0), so after the run a marker shows
    // which backup's script was started.
    const std::string script = "@echo off\r\necho ran> \"%~dp0Install.ran\"\r\n";
    WriteFile(src + L"backup\\rel_311222\\Install.cmd", script);
    WriteFile(src + L"backup\\rel_010523\\Install.cmd", script);
    ::CreateDirectoryW((src + L"backup\\WithOutAnswer").c_str(), nullptr);
    // ReleaseInfo starts at level "initial"; after a complete run the target's copy must name
    // el_010523, the folder name of the backup whose script ran, less its first letter.
    WriteFile(src + L"Updater\\ReleaseInfo",
              "<?xml version=\"1.0\"?>\r\n<ROOT><Version>1</Version><Level>initial</Level></ROOT>\r\n");
    WriteFile(src + L"Updater\\Updater.exe.cfg", "[updater]\r\n");
}

// One expected "....Завершено" line per name, in the table's order.
std::vector<std::wstring> CopyLines(const char* const* files, size_t n)
{
    std::vector<std::wstring> lines;
    for (size_t i = 0; i < n; ++i) lines.push_back(L"Копирование файла " + W(files[i]) + L"....Завершено");
    return lines;
}

// N is deduced from the array, so the whole table is always appended.
template <size_t N>
void Append(std::vector<std::wstring>& to, const char* const (&files)[N])
{
    auto lines = CopyLines(files, N);
    to.insert(to.end(), lines.begin(), lines.end());
}

// The confirmation after a complete run: mrNo keeps the window open for the checks, mrYes closes
// it.
const wchar_t kFinalQuestion[] = L"Установка завершена. Выйти из программы установки?";

}  // namespace

// Each test gets a fresh root holding a built medium; the target path is only named here, not
// created.
class RunTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        // Counter makes every SetUp, also the TearDown/SetUp pairs inside table tests, use its own
        // root ("run-1", "run-2", ...), so one row's files never meet the next.
        Root = TempFolder(L"run-" + std::to_wstring(++Counter));
        Source = Root + L"medium\\";
        MakeMedium(Source);
        Target = Root + L"Holter\\";
    }

    void TearDown() override
    {
        // The fault hook is cleared first, so a lambda that captures a test's locals by reference
        // is never called after that test.
        SetTransferFaultForTests(nullptr);
        WizardTest::TearDown();
    }

    // Walks the wizard up to the options page and starts the run.
    void Install(int windowsIndex = 0, bool driver = false)
    {
        // SourceFolder is set before the clicks. The answers for every box the run shows must
        // already be queued, since the whole run, boxes included, happens inside the final Click.
        Form->SourceFolder = Source;
        // False keeps the run's end on the progress page instead of the font-size page.
        SetSmallFontsProbe([] { return false; });
        Form->BtnStartNext->Click();
        Form->EdFolder->SetText(Target);
        Form->BtnInputPathNext->Click();
        Form->BtnRecorderTorvane2->Click();   // the second recorder model: type 2
        Form->BtnRecorderNext->Click();
        // In a void helper a failed ASSERT only returns from Install; the calling test goes on.
        ASSERT_EQ(Page(), piInputComponents);
        Form->CbWindowsVersion->SetItemIndex(windowsIndex);
        Form->CbDriverInstall->SetChecked(driver);
        // The run and its boxes complete within this call, so callers check the log and files
        // right after it.
        Click(Form->BtnInstall);
    }

    // A new main window, as when the installer is started again; the folders stay.
    void RestartForm()
    {
        // The application's main form is cleared before the old form goes, so it holds none while
        // one is destroyed and the next is built.
        Application().SetMainForm(nullptr);
        Form.reset();
        // Cleared so the new window's boxes count from zero and an unused answer of the first run
        // cannot answer a box of the second.
        Boxes.clear();
        Answers.clear();
        Form = std::make_unique<TFMain>();
        Form->Show();
        Application().SetMainForm(Form.get());
    }

    std::vector<std::wstring> Log() const { return Form->LogList->Items(); }

    // Expected log of a successful run without driver lines: the optional folder-created line, the
    // settings line, the database folder and file, the runtime set (index 0 gives kSetA, any other
    // kSetB), then intl, udf and libraries. Index 0 with an existing folder gives 3 + 12 + 2 + 5 +
    // 4 = 26 lines.
    std::vector<std::wstring> CompleteLog(bool folderCreated, int windowsIndex) const
    {
        std::vector<std::wstring> lines;
        if (folderCreated) lines.push_back(L"Каталог создан...");
        lines.push_back(L"Создание настроечных файлов....Завершено");
        lines.push_back(L"Каталог <DTAfb> создан...");
        lines.push_back(L"Копирование файла Q12.FDB....Завершено");
        if (windowsIndex == 0) Append(lines, kSetA); else Append(lines, kSetB);
        Append(lines, kIntl);
        Append(lines, kUdf);
        Append(lines, kLibraries);
        return lines;
    }

    static inline int Counter = 0;
    std::wstring Root, Source, Target;
};

TEST_F(RunTest, CompleteRunWithTheFirstRuntimeSet)
{
    // The folder page made the folder and "Settings\\"; a settings file of the complex is there.
    Form->SourceFolder = Source;
    // A settings file from before the run: the run must set FilterType to 0 and add HardwareType
    // while keeping the other keys and sections.
    WriteFile(Target + L"Settings\\holter.ini", "[options]\r\nLanguageSetting=RUS\r\nFilterType=5\r\n[view]\r\nZoom=3\r\n");
    Answers = {mrNo};   // stay after the final question
    Install(0);

    // The target already existed (the ini above made it), so no folder-created line.
    EXPECT_EQ(Log(), CompleteLog(false, 0));
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back().Text, kFinalQuestion);
    EXPECT_EQ(Boxes.back().Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Boxes.size(), 1u) << "no other box on a complete run";
    EXPECT_EQ(Page(), piProgressInstall);
    EXPECT_TRUE(Form->BtnExit->Enabled());
    EXPECT_TRUE(Form->FCanClose);
    EXPECT_FALSE(Application().BusyCursor());
    EXPECT_EQ(Form->MediumFolder, Source);

    // One byte, 2, for the second recorder model picked in Install.
    EXPECT_EQ(ReadFile(Target + L"regtype.dta"), std::string(1, '\x02'));
    TIniFile ini(Target + L"Settings\\holter.ini");
    EXPECT_EQ(ini.ReadString(L"options", L"FilterType", L""), L"0");
    EXPECT_EQ(ini.ReadString(L"options", L"HardwareType", L""), L"1");
    EXPECT_EQ(ini.ReadString(L"options", L"LanguageSetting", L""), L"RUS");
    EXPECT_EQ(ini.ReadString(L"view", L"Zoom", L""), L"3");

    // 14 bytes: six zero bytes, then an 8-byte double copied out with memcpy rather than read
    // through a cast pointer.
    std::string lastnum = ReadFile(Target + L"Settings\\lastnum.dta");
    ASSERT_EQ(lastnum.size(), 14u);
    EXPECT_EQ(lastnum.substr(0, 6), std::string(6, '\0'));
    double days;
    memcpy(&days, lastnum.data() + 6, 8);
    EXPECT_GT(days, 45000.0);   // after 2023
    EXPECT_FALSE(Exists(Target + L"btooth.ini")) << "the display name of this build is not the brand";

    EXPECT_EQ(ReadFile(Target + L"DTAfb\\Q12.FDB"), "template database");
    // Runtime files go straight into the target, the libraries into its udf folder.
    EXPECT_TRUE(Exists(Target + L"gds32.dll"));
    EXPECT_TRUE(Exists(Target + L"udf\\Quelby.Dll"));
    // Of the two scripts only the one in rel_010523 leaves its marker.
    EXPECT_TRUE(Exists(Target + L"backup\\rel_010523\\Install.ran")) << "the newest backup's script ran";
    EXPECT_FALSE(Exists(Target + L"backup\\rel_311222\\Install.ran"));
    EXPECT_NE(ReadFile(Target + L"ReleaseInfo").find("<Level>el_010523</Level>"), std::string::npos);

    // The link's name is string table entry 1 plus ".lnk".
    std::wstring link = ShortcutFolder(0, L"") + L"\\" + LoadStringEntry(1) + L".lnk";
    EXPECT_TRUE(Exists(link)) << std::string(link.begin(), link.end());
}

TEST_F(RunTest, SecondRuntimeSetAndAFolderCreatedByTheRun)
{
    Answers = {mrNo};
    Form->SourceFolder = Source;
    // The folder page is passed with a folder that then disappears: the run creates it again.
    Install(1);
    EXPECT_EQ(Log(), CompleteLog(false, 1));
    // gds32.dll is only in kSetA, so its absence shows which set was copied.
    EXPECT_FALSE(Exists(Target + L"gds32.dll"));
    EXPECT_EQ(ReadFile(Target + L"msvcp71.Dll"), "runtime msvcp71.Dll");

    // A fresh SetUp gives a new root, so Source and Target now name new folders with a new medium.
    TearDown();
    SetUp();
    Form->SourceFolder = Source;
    Form->BtnStartNext->Click();
    Form->EdFolder->SetText(Target);
    Form->BtnInputPathNext->Click();
    ::RemoveDirectoryW((Target + L"Settings").c_str());
    ::RemoveDirectoryW(Target.c_str());
    // The folder page created Target and its Settings folder; the two removals above (they only
    // work on empty folders) undo that, so the run must create the folder and logs the
    // folder-created line first.
    Form->BtnRecorderTorvane1->Click();
    Form->BtnRecorderNext->Click();
    Form->CbDriverInstall->SetChecked(false);
    // Install is not used here, so the probe and the final answer are set by hand.
    SetSmallFontsProbe([] { return false; });
    Answers = {mrNo};
    Click(Form->BtnInstall);
    auto expected = CompleteLog(true, 0);
    EXPECT_EQ(Log(), expected);
}

TEST_F(RunTest, InstallingAgainKeepsTheDatabase)
{
    Answers = {mrNo};
    Install(0);
    // Both files get marker contents after the first run; the second run into the same folder must
    // leave them as they are.
    WriteFile(Target + L"DTAfb\\Q12.FDB", "patients' records");
    WriteFile(Target + L"Settings\\lastnum.dta", "kept as it is");
    RestartForm();   // install again into the same folder from the same medium
    Answers = {mrNo};
    Install(0);
    auto log = Log();
    ASSERT_GE(log.size(), 3u);
    // Index 1 because the settings line comes first (the folder exists, so there is no
    // folder-created line) and the database folder is not created again.
    EXPECT_EQ(log[1], L"Копирование файла Q12.FDB....Пропущено: база данных сохранена");
    for (const auto& line : log) EXPECT_NE(line, L"Каталог <DTAfb> создан...");
    EXPECT_EQ(ReadFile(Target + L"DTAfb\\Q12.FDB"), "patients' records");
    EXPECT_EQ(ReadFile(Target + L"Settings\\lastnum.dta"), "kept as it is");
    EXPECT_EQ(Boxes.back().Text, kFinalQuestion);
}

TEST_F(RunTest, InstallFolderThatCannotBeCreated)
{
    Form->SourceFolder = Source;
    SetSmallFontsProbe([] { return false; });
    // The folder page is skipped, so nothing creates the folder, and RecorderType is set directly
    // since no picture was clicked.
    Form->InstallPages->SetActivePage(Form->tsInputComponents);
    Form->RecorderType = 1;
    // Three levels that do not exist: the run does not create missing parents, and nothing of the
    // path is left behind.
    Form->EdFolder->SetText(Root + L"no\\such\\Holter\\");
    Click(Form->BtnInstall);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, L"Ошибка при создании каталога!");
    EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(Log(), std::vector<std::wstring>{L"Ошибка при создании каталога!"});
    // The failed run keeps "Выход" disabled but leaves closing allowed.
    EXPECT_FALSE(Form->BtnExit->Enabled());
    EXPECT_TRUE(Form->FCanClose);
    EXPECT_FALSE(Exists(Root + L"no\\"));
}

// rfind(..., 0) == 0 is a prefix test: only the start of the open-error text up to the path is
// fixed; the rest of the message is not checked.
TEST_F(RunTest, MissingRuntimeFileEndsTheRunWithTheOpenError)
{
    ::DeleteFileW((Source + L"Firebird\\gds32.dll").c_str());
    Install(0);
    auto log = Log();
    ASSERT_FALSE(log.empty());
    // The last line is the copy line without its result, so the run stopped inside that copy.
    EXPECT_EQ(log.back(), L"Копирование файла gds32.dll....");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(Boxes[0].Text.rfind(L"Cannot open file \"" + Source + L"Firebird\\gds32.dll\". ", 0), 0u)
        << std::string(Boxes[0].Text.begin(), Boxes[0].Text.end());
    // Nothing after the failing file is copied.
    EXPECT_FALSE(Exists(Target + L"intl\\fbintl.conf"));
    EXPECT_FALSE(Form->BtnExit->Enabled());
    EXPECT_TRUE(Form->FCanClose) << "the guard is left on every path";
    EXPECT_FALSE(Application().BusyCursor());
    ::SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(Form->Handle())) << "after an early end the window can be closed";
}

TEST_F(RunTest, UnwritableSettingsFileEndsTheRun)
{
    ::CreateDirectoryW((Target).c_str(), nullptr);
    ::SHCreateDirectoryExW(nullptr, (Target + L"Settings\\holter.ini").c_str(), nullptr);   // a folder in its place
    // A folder stands where the settings file goes, so the run fails before it logs anything or
    // creates the database folder.
    Install(0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text.rfind(L"Cannot create file \"" + Target + L"Settings\\holter.ini\". ", 0), 0u);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(Exists(Target + L"DTAfb\\"));
    EXPECT_FALSE(Form->BtnExit->Enabled());
}

TEST_F(RunTest, GuardedBlockRefusesClosingAndALibraryFailureGoesOn)
{
    bool sawGuard = false;
    // The hook sees each source path; returning true fails that transfer. At the database copy it
    // notes whether the guard is up (closing refused, busy cursor) and sends WM_CLOSE, which must
    // not close the window.
    SetTransferFaultForTests([this, &sawGuard](const std::wstring& source) {
        if (source.find(L"Q12.FDB") != std::wstring::npos) {
            sawGuard = !Form->FCanClose && Application().BusyCursor();
            ::SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
        }
        // Only Tekmo.Dll fails: its line reads "ОШИБКА!!!" and the run still goes on to the final
        // question.
        return source.find(L"Tekmo.Dll") != std::wstring::npos;
    });
    Answers = {mrNo};
    Install(0);
    EXPECT_TRUE(sawGuard);
    ASSERT_TRUE(::IsWindow(Form->Handle())) << "closing is refused during the guarded block";
    auto log = Log();
    auto expected = CompleteLog(false, 0);
    for (auto& line : expected)
        if (line.find(L"Tekmo.Dll") != std::wstring::npos) line = L"Копирование файла Tekmo.Dll....ОШИБКА!!!";
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Boxes.back().Text, kFinalQuestion);
    EXPECT_TRUE(Form->BtnExit->Enabled());
}

TEST_F(RunTest, DriverQuestion)
{
    // Rows are {check box state, answer to the driver question, driver lines expected}; unchecked
    // asks nothing, mrNo skips the driver step, mrYes adds its two lines.
    struct { bool Checked; int Answer; bool Lines; } table[] = {{false, 0, false}, {true, mrNo, false}, {true, mrYes, true}};
    for (const auto& row : table) {
        // An unchecked row traces as 0; checked rows add 10 to the answer.
        SCOPED_TRACE(row.Checked * 10 + row.Answer);
        TearDown();
        SetUp();
        Answers.clear();
        // The driver answer goes first because the driver question comes before the final one (it
        // is Boxes[0]).
        if (row.Checked) Answers.push_back(row.Answer);
        Answers.push_back(mrNo);
        Install(0, row.Checked);
        auto log = Log();
        // The driver lines must be the last two entries; the size check keeps the index from going
        // below zero.
        bool hasLines = log.size() >= 2 && log[log.size() - 2] == L"Началась установка драйверов устройства..." &&
                        log.back() == L"Установка драйверов устройства завершена";
        EXPECT_EQ(hasLines, row.Lines);
        EXPECT_EQ(Boxes.size(), row.Checked ? 2u : 1u);
        if (row.Checked) {
            EXPECT_EQ(Boxes[0].Text, L"Подключите интерфейсный блок и нажмите \"Yes\"?");
        }
    }
}

// The user's logical resolution value as the registry holds it ("none" when there is none).
std::wstring UserLogPixels()
{
    // RRF_RT_REG_DWORD accepts only a DWORD value; any failure, a missing value or another type,
    // gives "none".
    DWORD value = 0, size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", RRF_RT_REG_DWORD, nullptr, &value,
                       &size) != ERROR_SUCCESS)
        return L"none";
    return std::to_wstring(value);
}

TEST_F(RunTest, TheEndDependsOnTheDisplayResolution)
{
    // 96 and 99 end on the font-size page, 100 and 120 do not, so the limit IsSmallFontsAt keeps
    // lies between 99 and 100.
    struct { int Dpi; bool FontPage; } table[] = {{96, true}, {99, true}, {100, false}, {120, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.Dpi);
        TearDown();
        SetUp();
        Answers = {mrNo};
        Form->SourceFolder = Source;
        Form->BtnStartNext->Click();
        Form->EdFolder->SetText(Target);
        Form->BtnInputPathNext->Click();
        Form->BtnRecorderTorvane1->Click();
        Form->BtnRecorderNext->Click();
        Form->CbDriverInstall->SetChecked(false);
        int dpi = row.Dpi;
        // Where the keyboard focus is while the run shows the progress page.
        bool focusOnProgressPage = false;
        // The probe is called during the run, so it also records whether the progress page was
        // shown with the focus on it at that moment.
        SetSmallFontsProbe([this, dpi, &focusOnProgressPage] {
            focusOnProgressPage = Page() == piProgressInstall && FocusOnShownPage();
            return IsSmallFontsAt(dpi);
        });
        Click(Form->BtnInstall);
        EXPECT_TRUE(focusOnProgressPage);
        EXPECT_EQ(Page(), row.FontPage ? piChangeFontSize : piProgressInstall);
        // The font page takes the final question's place: no box exactly when that page ends the
        // run.
        EXPECT_EQ(Boxes.empty(), row.FontPage) << "the final question is asked only without the page";
        EXPECT_TRUE(Form->BtnExit->Enabled());
        EXPECT_TRUE(FocusOnShownPage());
        if (row.FontPage) {
            // Enter alone changes no system setting there: "Выход" is the default button.
            EXPECT_EQ(::GetFocus(), Form->BtnExitOnChangefont->Handle());
            // Read before and after Enter, so the check shows Enter changed nothing in the user's
            // setting.
            const std::wstring before = UserLogPixels();
            PressKey(VK_RETURN);
            EXPECT_FALSE(::IsWindow(Form->Handle()));
            EXPECT_EQ(UserLogPixels(), before);
        } else {
            // The run is over: Enter presses "Выход".
            PressKey(VK_RETURN);
            EXPECT_FALSE(::IsWindow(Form->Handle()));
        }
    }
}

TEST_F(RunTest, ClosingRightAfterTheStartEndsTheRun)
{
    // The user closes the window while the progress page is first painted (closing is allowed
    // before the guarded block): the program ends and the run does not go on unseen.
    Form->SourceFolder = Source;
    SetSmallFontsProbe([] { return false; });
    Form->InstallPages->SetActivePage(Form->tsInputComponents);
    Form->RecorderType = 1;
    Form->EdFolder->SetText(Target);
    Form->CbDriverInstall->SetChecked(true);
    ::PostMessageW(Form->Handle(), WM_CLOSE, 0, 0);
    Click(Form->BtnInstall);
    EXPECT_FALSE(::IsWindow(Form->Handle()));
    EXPECT_TRUE(Boxes.empty()) << "no driver question, no final question";
    EXPECT_FALSE(Exists(Target + L"regtype.dta"));
    EXPECT_FALSE(Exists(Target + L"DTAfb\\"));
    // The message loop of the program would end now.
    MSG msg;
    // Either the quit message waits in the queue or the application is marked as ending.
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) || Application().Terminated());
}

TEST_F(RunTest, FinalQuestionYesClosesTheWindow)
{
    Answers = {mrYes};
    Install(0);
    EXPECT_FALSE(::IsWindow(Form->Handle()));
}

TEST_F(WizardTest, DisplayScalePageRestartQuestion)
{
    // The request for large fonts changes the prefix's setting: keep it as it was.
    HKEY key;
    // size is in bytes and must be set before the query.
    DWORD saved = 0, size = sizeof(saved);
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // had decides at the end whether the old value is written back or the value is deleted.
    bool had = ::RegQueryValueExW(key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&saved), &size) == ERROR_SUCCESS;

    std::vector<UINT> restarts;
    // The hook records the flags and returns FALSE, so no restart happens; the window must close
    // all the same.
    SetExitWindowsHook([&restarts](UINT flags, DWORD) { restarts.push_back(flags); return FALSE; });
    Form->InstallPages->SetActivePage(Form->tsChangeFontSize);
    Answers = {mrNo};
    // The first press with mrNo: the Yes/No warning, no restart, the page stays.
    Form->BtnChangeFont->Click();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, L"Изменения в настройки внесены, для того чтобы они\r\nвступили в силу, требуется "
                             L"перзагрузить операционную систему.\r\nВыполнить перезагрузку сейчас?");
    EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtWarning);
    EXPECT_EQ(Boxes[0].Buttons, TMsgDlgButtons::mbYesNo);
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(Page(), piChangeFontSize);

    Answers = {mrYes};
    Form->BtnChangeFont->Click();
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0], UINT(EWX_REBOOT | EWX_FORCEIFHUNG)) << "running programs may save their work";
    EXPECT_FALSE(::IsWindow(Form->Handle())) << "the installer closes even when the restart was refused";
    SetExitWindowsHook(nullptr);

    if (had)
        ::RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<BYTE*>(&saved), sizeof(saved));
    else
        ::RegDeleteValueW(key, L"LogPixels");
    ::RegDeleteValueW(key, L"Win8DpiScaling");
    ::RegCloseKey(key);
}

TEST_F(WizardTest, DisplayScalePageExit)
{
    Form->InstallPages->SetActivePage(Form->tsChangeFontSize);
    // The exit button closes the window without asking anything.
    Form->BtnExitOnChangefont->Click();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(::IsWindow(Form->Handle()));
}

// The window answers during the whole run, also while long copies go on from a slow medium: a
// thread asks it every 20 ms (WM_NULL) and measures how long each answer takes. The same copies
// without the chunk-wise message processing would hold the window for more than half a second.
// The progress bar has reached its end, and the log is the log of every run.
TEST_F(RunTest, TheWindowAnswersWhileLongCopiesRun)
{
    // A 4 MB database and a 1 MB backup file make the copies long enough to measure.
    WriteFile(Source + L"DTAfb\\Q12.FDB", std::string(4 * 1024 * 1024, 'q'));
    WriteFile(Source + L"backup\\rel_010523\\big.bin", std::string(1024 * 1024, 'b'));
    // Set back to 0 after the run, so later tests copy as usual.
    SetSlowCopyForTests(40);
    std::atomic<bool> running{true};
    std::atomic<DWORD> longest{0};
    std::atomic<int> answers{0};
    std::atomic<bool> finished{false};
    const HWND window = Form->Handle();
    // SendMessageTimeoutW returns only when the window's thread handles WM_NULL (or after 10 s),
    // so the time around it is how long the window took to answer. Only this thread writes
    // longest, so the compare and store need no atomic exchange.
    std::thread probe([&] {
        while (running) {
            const ULONGLONG start = ::GetTickCount64();
            DWORD_PTR result = 0;
            if (::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) ++answers;
            const DWORD waited = DWORD(::GetTickCount64() - start);
            if (waited > longest) longest = waited;
            ::Sleep(20);
        }
        finished = true;
    });
    Install(0);
    // The probe may be waiting for an answer right now: keep answering until it has ended.
    running = false;
    // Without this pumping, join would wait for a probe whose pending send is never answered until
    // its 10-second timeout.
    while (!finished) {
        Application().ProcessMessages();
        ::Sleep(5);
    }
    probe.join();
    SetSlowCopyForTests(0);
    // More than 20 answers, each followed by a 20 ms pause, means the run lasted over about 0.4 s.
    EXPECT_GT(answers.load(), 20) << "the run took long enough to be asked many times";
    EXPECT_LT(longest.load(), 250u) << "the window did not answer for " << longest.load() << " ms";
    EXPECT_EQ(Log(), CompleteLog(false, 0));
    EXPECT_EQ(Form->ProgressBar->Position(), TProgressBar::kRange);
    // The label's last figure is the total's (the sample files are some megabytes, not a whole
    // number of them, shown in kilobytes).
    const std::wstring label = Form->LblProgress->Text();
    // Four spaces, a number, " из ", the same number again (\1) and " КБ" at the end: "    5120 из
    // 5120 КБ" matches, "    5119 из 5120 КБ" does not.
    EXPECT_TRUE(std::regex_search(label, std::wregex(L"    (\\d+) из \\1 КБ$"))) << ::testing::PrintToString(label);
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back().Text, kFinalQuestion);
}

// With a log file (/LOG), the file holds the progress log's lines, in order and with the same
// texts, each with a time stamp, and the run's answers and result between them.
TEST_F(RunTest, TheLogFileHoldsTheProgressLogsLines)
{
    // In the test's own root, so each run writes a new file.
    const std::wstring path = Root + L"run.log";
    Form->RunLogFileName = path;
    Install(0);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // One read of at most 1 MiB; the string is then cut to the bytes actually read.
    std::string bytes(1 << 20, '\0');
    DWORD got = 0;
    ::ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    bytes.resize(got);
    // The file starts with the UTF-8 byte order mark, which is dropped before conversion.
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const std::wstring text = Utf16Of(bytes.substr(3));
    std::vector<std::wstring> lines, notes;
    // Splits on CRLF; a last piece without one runs to the end, and at = end + 2 then passes the
    // size and ends the loop.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L"\r\n", at);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = text.substr(at, end - at);
        at = end + 2;
        // Each line opens with a 20-character time stamp (a '-' at 4, a ':' at 13); the text after
        // it is compared.
        ASSERT_GT(line.size(), 20u);
        EXPECT_EQ(line[4], L'-');
        EXPECT_EQ(line[13], L':');
        const std::wstring body = line.substr(20);
        // The registration (the entry and its values, the record) is written to the file only.
        if (body.rfind(L"Драйвер", 0) == 0 || body.rfind(L"Результат:", 0) == 0 || body.rfind(L"Ошибка:", 0) == 0 ||
            body.rfind(L"Список установленных файлов:", 0) == 0 || body.rfind(L"Регистрация ", 0) == 0 || body.rfind(L"    ", 0) == 0)
            notes.push_back(body);
        else
            lines.push_back(body);
    }
    EXPECT_EQ(lines, Log());
    ASSERT_FALSE(notes.empty());
    // The last note is the run's result with exit code 0.
    EXPECT_EQ(notes.back(), L"Результат: установка завершена; код завершения 0");
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::wstring& note) {
        return note.rfind(L"Регистрация в списке установленных программ: ", 0) == 0;
    }));
}
