// The wizard: start state, page transitions, the folder and recorder pages, the close query.
#include <shlobj.h>
#include <richedit.h>

#include <functional>

#include "WizardFixture.h"

// Checks the state a new TFMain has before any click: the welcome page with tabs hidden, Exit
// still disabled, no recorder chosen (-1, so BtnRecorderNext is disabled), the driver box ticked
// and FCanClose true.
TEST_F(WizardTest, StartsOnTheWelcomePageWithTheDefaultFolder)
{
    EXPECT_EQ(Page(), piStart);
    EXPECT_TRUE(Form->tsStart->Visible());
    EXPECT_FALSE(Form->InstallPages->TabsVisible());
    // The information panel shows the title picture's colour (the control answers with it).
    HWND rich = Form->InfoDocument->Handle();
    // EM_SETBKGNDCOLOR returns the previous background colour, so a throwaway colour is set only
    // to read the current one; the next line puts the read colour back so the panel is left as it
    // was.
    COLORREF shown = COLORREF(::SendMessageW(rich, EM_SETBKGNDCOLOR, 0, LPARAM(RGB(1, 2, 3))));
    ::SendMessageW(rich, EM_SETBKGNDCOLOR, 0, LPARAM(shown));
    EXPECT_EQ(shown, RGB(236, 236, 235));
    EXPECT_FALSE(Form->BtnExit->Enabled());
    // The proposed folder holds only because SetUp unregisters any installation an earlier test
    // made; otherwise the folder page would propose the registered folder.
    EXPECT_EQ(Form->EdFolder->Text(), L"C:\\Holter");
    EXPECT_EQ(Form->DefaultFolderName, L"Holter");
    EXPECT_EQ(Form->RecorderType, -1);
    EXPECT_TRUE(Form->FCanClose);
    EXPECT_FALSE(Form->LogList->Visible());
    EXPECT_FALSE(Form->CbWindowsVersion->Visible());
    EXPECT_EQ(Form->CbWindowsVersion->ItemIndex(), 0);
    EXPECT_TRUE(Form->CbDriverInstall->Checked());
    EXPECT_FALSE(Form->BtnRecorderNext->Enabled());
    // The information panel and the page control share the title picture's colour.
    EXPECT_EQ(Form->ControlColor(), RGB(236, 236, 235));
    EXPECT_EQ(Form->InstallPages->Color(), RGB(236, 236, 235));
    EXPECT_EQ(Form->PnlPath->BorderColor, RGB(236, 236, 235));
    EXPECT_NE(Form->InfoDocument->PlainText().find(L"example.org"), std::wstring::npos);
}

TEST_F(WizardTest, MainWindowHasTheDesignedFrame)
{
    RECT client;
    ::GetClientRect(Form->Handle(), &client);
    // The client rectangle is measured, not the window rectangle, so the frame size of the running
    // system does not change these numbers.
    EXPECT_EQ(client.right, 954);
    EXPECT_EQ(client.bottom, 579);
    LONG style = ::GetWindowLongW(Form->Handle(), GWL_STYLE);
    // With no thick frame the border cannot be dragged to resize the window, yet the maximise box
    // is still expected.
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_EQ(Form->Text(), L"Установка комплекса");
    // GetWindowRect gives screen coordinates; MapWindowPoints treats each RECT as two POINTs and
    // moves both corners into the form's client coordinates, so the offsets below are measured
    // from the form's client origin.
    RECT rich, pages;
    ::GetWindowRect(Form->InfoDocument->Handle(), &rich);
    ::GetWindowRect(Form->InstallPages->Handle(), &pages);
    ::MapWindowPoints(nullptr, Form->Handle(), reinterpret_cast<POINT*>(&rich), 2);
    ::MapWindowPoints(nullptr, Form->Handle(), reinterpret_cast<POINT*>(&pages), 2);
    EXPECT_EQ(rich.left, 16);
    EXPECT_EQ(rich.top, 110);
    EXPECT_EQ(rich.right - rich.left, 282);
    EXPECT_EQ(rich.bottom - rich.top, 441);
    // The panel and the page control share the same top (110) and height (441), so they stand side
    // by side.
    EXPECT_EQ(pages.left, 320);
    EXPECT_EQ(pages.top, 110);
    EXPECT_EQ(pages.right - pages.left, 619);
    EXPECT_EQ(pages.bottom - pages.top, 441);
}

TEST_F(WizardTest, ControlsAreChildWindowsCaptionedAsTheyRead)
{
    EXPECT_EQ(Form->BtnStartNext->Text(), L"Далее");
    EXPECT_EQ(Form->BtnStartCancel->Text(), L"Отмена");
    EXPECT_EQ(Form->BtnInstall->Text(), L"Начать установку");
    EXPECT_EQ(Form->BtnExit->Text(), L"Выход");
    EXPECT_EQ(Form->BtnChangeFont->Text(), L"Изменить настройки");
    EXPECT_EQ(Form->CbDriverInstall->Text(), L"Устанавливать драйвер");
    EXPECT_EQ(Form->BtnSelectPath->Text(), L"Выбрать");
    EXPECT_EQ(Form->MemoStart->Lines().size(), 6u);
    EXPECT_EQ(Form->MemoInputComponents->Lines().size(), 14u);
    EXPECT_EQ(Form->MemoChangeFontSize->Lines().size(), 11u);
    EXPECT_EQ(Form->MemoStart->Lines()[0], L"Добро пожаловать в программу установки комплекса ");
    // Compared exactly, so the runs of spaces that place each caption above its picture are part
    // of the expectation.
    EXPECT_EQ(Form->pnlCaptionsAbove->Text(),
              L"   Торвейн-Vozire 2        Торвейн-Vozire                                        BPlap combi");
    // Bars and their buttons at the designed heights.
    EXPECT_EQ(Form->BtnStartNext->Height(), 38);
    EXPECT_EQ(Form->BtnInputPathNext->Height(), 33);
    EXPECT_EQ(Form->BtnRecorderNext->Height(), 29);
    EXPECT_EQ(Form->BtnInstall->Width(), 168);
    // Right-aligned buttons stand from left to right in their order.
    EXPECT_LT(Form->BtnInputComponentsBack->Left(), Form->BtnInstall->Left());
    EXPECT_LT(Form->BtnChangeFont->Left(), Form->BtnExitOnChangefont->Left());
    EXPECT_LT(Form->BtnRecorderBack->Left(), Form->BtnRecorderNext->Left());
}

// One row of the transition table: what the user does, the answers to the boxes, the page.
struct TTransition {
    const char* Name;
    // Drives a freshly built form from the welcome page; the staged lambdas below replay the
    // earlier stages' clicks first.
    std::function<void(TFMain&)> Steps;
    // Queued for the boxes in the order they appear; each box takes one, and any left over fails
    // the row.
    std::vector<int> Answers;
    int Page;
};

TEST_F(WizardTest, TransitionTable)
{
    // TempFolder empties the parent folder, so the "Holter" folder below it does not exist when
    // the path page is passed.
    const std::wstring folder = TempFolder(L"transitions") + L"Holter";
    auto toPath = [](TFMain& f) { f.BtnStartNext->Click(); };
    // The stages capture one another by value, so each later stage replays every earlier click
    // from the welcome page.
    auto toName = [folder, toPath](TFMain& f) {
        toPath(f);
        f.EdFolder->SetText(folder);
        f.BtnInputPathNext->Click();
    };
    auto toComponents = [toName](TFMain& f) {
        toName(f);
        f.BtnRecorderTorvane1->Click();
        f.BtnRecorderNext->Click();
    };
    const std::vector<TTransition> table = {
        {"start: next", toPath, {}, piInputPath},
        {"start: cancel yes", [](TFMain& f) { f.BtnStartCancel->Click(); }, {mrYes}, piCancel},
        {"start: cancel no", [](TFMain& f) { f.BtnStartCancel->Click(); }, {mrNo}, piStart},
        {"path: next", toName, {}, piRecorder},
        {"path: cancel yes", [toPath](TFMain& f) { toPath(f); f.BtnInputPathCancel->Click(); }, {mrYes}, piCancel},
        {"path: empty refused", [toPath](TFMain& f) { toPath(f); f.EdFolder->SetText(L""); f.BtnInputPathNext->Click(); }, {}, piInputPath},
        {"name: back", [toName](TFMain& f) { toName(f); f.BtnRecorderBack->Click(); }, {}, piInputPath},
        {"name: next without type", [toName](TFMain& f) { toName(f); f.BtnRecorderNext->Click(); }, {}, piRecorder},
        {"name: picture stays", [toName](TFMain& f) { toName(f); f.BtnRecorderBPlab->Click(); }, {}, piRecorder},
        {"name: next", toComponents, {}, piInputComponents},
        {"name: cancel yes", [toName](TFMain& f) { toName(f); f.BtnRecorderCancel->Click(); }, {mrYes}, piCancel},
        {"components: back", [toComponents](TFMain& f) { toComponents(f); f.BtnInputComponentsBack->Click(); }, {}, piRecorder},
        {"components: cancel yes", [toComponents](TFMain& f) { toComponents(f); f.BtnInputComponentsCancel->Click(); }, {mrYes}, piCancel},
        {"components: cancel no", [toComponents](TFMain& f) { toComponents(f); f.BtnInputComponentsCancel->Click(); }, {mrNo}, piInputComponents},
    };
    // Each row gets its own scoped trace so a failure names the row, since gtest runs SetUp only
    // once for the whole test.
    for (const auto& row : table) {
        SCOPED_TRACE(row.Name);
        // TearDown then SetUp builds a new TFMain and clears Boxes, Answers and Warnings; without
        // it a row would start on the page the previous row left.
        TearDown();
        SetUp();
        // Assigned after SetUp because SetUp clears Answers.
        Answers.assign(row.Answers.begin(), row.Answers.end());
        row.Steps(*Form);
        EXPECT_EQ(Page(), row.Page);
        EXPECT_FALSE(Form->InstallPages->TabsVisible()) << "the page tabs stay hidden after page changes";
        // A scripted answer still queued means the box it was meant for never appeared.
        EXPECT_TRUE(Answers.empty()) << "an expected box was not shown";
        // FCanClose stays true on every page reached here, the cancel page included.
        EXPECT_TRUE(Form->FCanClose);
    }
}

TEST_F(WizardTest, CancelQuestionAndExit)
{
    // The cancel question gets an explicit No; with an empty queue the responder would also answer
    // No to a Yes/No box, but scripting it lets the test show the box took the answer.
    Answers = {mrNo};
    Form->BtnStartCancel->Click();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, L"Вы уверены, что хотите отменить процесс установки?");
    EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Boxes[0].Buttons, TMsgDlgButtons::mbYesNo);
    EXPECT_EQ(Page(), piStart);

    Answers = {mrYes};
    Form->BtnStartCancel->Click();
    EXPECT_EQ(Page(), piCancel);
    EXPECT_EQ(Form->BtnExitCancel->Text(), L"Выход");
    // Exit on the cancel page destroys the main window; the quit message this leaves behind is
    // drained by the next test's SetUp.
    Form->BtnExitCancel->Click();
    EXPECT_FALSE(::IsWindow(Form->Handle()));
}

TEST_F(WizardTest, CloseQueryAnswersFCanClose)
{
    // With FCanClose false both WM_CLOSE and the system menu's close are refused, and no box
    // explains why.
    Form->FCanClose = false;
    ::SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(::IsWindow(Form->Handle()));
    ::SendMessageW(Form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(::IsWindow(Form->Handle()));
    EXPECT_TRUE(Boxes.empty()) << "closing is refused without a message";

    // Once FCanClose is true the window closes at once, without the cancel question that
    // BtnStartCancel asks.
    Form->FCanClose = true;
    ::SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(Form->Handle()));
    EXPECT_TRUE(Boxes.empty()) << "no cancel question when the window is closed";
}

// The driver warning goes through the timed message hook, so it lands in Warnings rather than
// Boxes.
TEST_F(WizardTest, DriverWarningOncePerEntry)
{
    Form->BtnStartNext->Click();
    Form->EdFolder->SetText(TempFolder(L"warning") + L"Holter");
    Form->BtnInputPathNext->Click();
    Form->BtnRecorderTorvane1->Click();
    Form->BtnRecorderNext->Click();
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], L"Внимание!\r Если на вашем компьютере уже установлен комплекс \"Торвейн-Vozire\",\r "
                           L"снимите галочку установки драйвера!");
    // Going back from the components page to the recorder page shows no warning; the count rises
    // only when Next enters the components page again.
    Form->BtnInputComponentsBack->Click();
    EXPECT_EQ(Warnings.size(), 1u);
    // The recorder choice survives going back, so Next can be pressed again without choosing once
    // more.
    EXPECT_EQ(Form->RecorderType, 1) << "the choice stays";
    Form->BtnRecorderNext->Click();
    EXPECT_EQ(Warnings.size(), 2u);
}

struct TFolderCase {
    const wchar_t* Typed;      // text of the box; "<tmp>" stands for a fresh temporary folder
    const wchar_t* Box;        // expected box text, or null
    // Compared only when Box is set; rows without a box never read it.
    TMsgDlgType Kind;
    const wchar_t* Shown;      // text of the box afterwards ("<tmp>" as above)
    int Page;
};

TEST_F(WizardTest, FolderPageChecksAndNormalises)
{
    const std::wstring tmp = TempFolder(L"folders");
    // Whitespace-only text counts as empty but stays in the box unchanged; "C:" and "ab" are first
    // given a trailing backslash, then refused as a root; accepted paths are trimmed and end in a
    // backslash.
    const std::vector<TFolderCase> table = {
        {L"", L"Не выбран путь для установки программы!", TMsgDlgType::mtError, L"", piInputPath},
        {L"  \t ", L"Не выбран путь для установки программы!", TMsgDlgType::mtError, L"  \t ", piInputPath},
        {L"C:", L"Программу нелзя устанавливать в корневой каталог!", TMsgDlgType::mtWarning, L"C:\\", piInputPath},
        {L"C:\\", L"Программу нелзя устанавливать в корневой каталог!", TMsgDlgType::mtWarning, L"C:\\", piInputPath},
        {L"\\", L"Программу нелзя устанавливать в корневой каталог!", TMsgDlgType::mtWarning, L"\\", piInputPath},
        {L"ab", L"Программу нелзя устанавливать в корневой каталог!", TMsgDlgType::mtWarning, L"ab\\", piInputPath},
        {L"  <tmp>Holter  ", nullptr, TMsgDlgType::mtError, L"<tmp>Holter\\", piRecorder},
        {L"<tmp>Holter2\\", nullptr, TMsgDlgType::mtError, L"<tmp>Holter2\\", piRecorder},
        {L"<tmp>missing\\Holter", nullptr, TMsgDlgType::mtError, L"<tmp>missing\\Holter\\", piRecorder},
    };
    // Replaces only the first "<tmp>" (5 characters); e.g. "  <tmp>Holter  " becomes two spaces,
    // tmp, "Holter" and two spaces.
    auto expand = [&tmp](std::wstring s) {
        size_t at = s.find(L"<tmp>");
        if (at != std::wstring::npos) s.replace(at, 5, tmp);
        return s;
    };
    for (const auto& row : table) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(row.Typed)));
        TearDown();
        SetUp();
        Form->BtnStartNext->Click();
        // A line placed in the log beforehand shows that pressing Next clears the log whether or
        // not the folder passes the checks.
        Form->LogList->Add(L"old line");
        Form->EdFolder->SetText(expand(row.Typed));
        Form->BtnInputPathNext->Click();
        EXPECT_EQ(Form->LogList->Count(), 0) << "the log is cleared on every press";
        EXPECT_TRUE(Form->LogList->Visible());
        if (row.Box) {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].Text, row.Box);
            EXPECT_EQ(Boxes[0].Kind, row.Kind);
            EXPECT_EQ(Boxes[0].Buttons, TMsgDlgButtons::mbOK);
            // After a refusal the keyboard focus is back in the folder box so the user can correct
            // it.
            EXPECT_EQ(::GetFocus(), Form->EdFolder->Handle());
        } else {
            EXPECT_TRUE(Boxes.empty());
        }
        EXPECT_EQ(Form->EdFolder->Text(), expand(row.Shown));
        EXPECT_EQ(Page(), row.Page);
    }
    // Every accepted folder gets a Settings subfolder inside it.
    EXPECT_TRUE(Exists(tmp + L"Holter\\Settings\\"));
    EXPECT_TRUE(Exists(tmp + L"Holter2\\Settings\\"));
    // The row whose parent did not exist still reached the recorder page without a box, yet its
    // parent was not created: folders are made one level deep only, and a failure to make one is
    // silent.
    EXPECT_FALSE(Exists(tmp + L"missing\\")) << "one level only, and no message";
}

TEST_F(WizardTest, BackToTheFolderPageShowsTheNormalisedFolder)
{
    const std::wstring folder = TempFolder(L"back") + L"Holter";
    Form->BtnStartNext->Click();
    // The leading spaces are trimmed and a backslash is added on Next, and that normalised text is
    // what the folder page shows on return.
    Form->EdFolder->SetText(L"  " + folder);
    Form->BtnInputPathNext->Click();
    Form->BtnRecorderBack->Click();
    EXPECT_EQ(Page(), piInputPath);
    EXPECT_EQ(Form->EdFolder->Text(), folder + L"\\");
}

TEST_F(WizardTest, RecorderPicturesGiveTheirTypes)
{
    // From the left: the second model, the first model, viewing only, ECG and blood pressure.
    std::vector<TGlyphButton*> fromLeft = {Form->BtnRecorderTorvane2, Form->BtnRecorderTorvane1, Form->BtnRecorderViewOnly, Form->BtnRecorderBPlab};
    // The recorder types in the left-to-right order of the pictures, so the second model (2)
    // stands left of the first (1).
    const int expected[] = {2, 1, 3, 4};
    // Positions are taken from each button's parent panel.
    for (size_t i = 1; i < fromLeft.size(); ++i)
        EXPECT_LT(fromLeft[i - 1]->Parent()->Left(), fromLeft[i]->Parent()->Left());
    for (size_t i = 0; i < fromLeft.size(); ++i) {
        // Calls the handler directly; each choice, whichever came before, sets RecorderType and
        // enables Next.
        Form->RecorderButtonClick(fromLeft[i]);
        EXPECT_EQ(Form->RecorderType, expected[i]);
        EXPECT_TRUE(Form->BtnRecorderNext->Enabled());
    }
    EXPECT_EQ(Form->PanelRecorderTorvane2->Width(), 177);
    EXPECT_EQ(Form->PanelRecorderTorvane1->Width(), 120);
    EXPECT_EQ(Form->PanelRecorderViewOnly->Width(), 180);
    EXPECT_EQ(Form->PanelRecorderBPlab->Width(), 124);
}

struct TRecorderCase {
    int Type;
    // Given to the confirmation box that types 3 and 4 raise.
    std::vector<int> Answers;
    const wchar_t* Question;   // null: no question
    int Page;
};

TEST_F(WizardTest, RecorderConfirmations)
{
    const std::vector<TRecorderCase> table = {
        {1, {}, nullptr, piInputComponents},
        {2, {}, nullptr, piInputComponents},
        {3, {mrOk}, L"Выбран тип \"Просмотр ЭКГ\". Программирование регистраторов будет невозможно.", piInputComponents},
        {3, {mrCancel}, L"Выбран тип \"Просмотр ЭКГ\". Программирование регистраторов будет невозможно.", piRecorder},
        {4, {mrOk}, L"Выбран тип \"ЭКГ+АД Bplab\". Программирование регистраторов ООО \"ВЕРК КТВ\" будет невозможно.", piInputComponents},
        {4, {mrCancel}, L"Выбран тип \"ЭКГ+АД Bplab\". Программирование регистраторов ООО \"ВЕРК КТВ\" будет невозможно.", piRecorder},
    };
    // Indexed by the recorder type, which starts at 1, so slot 0 is never used.
    TGlyphButton* byType[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    for (const auto& row : table) {
        SCOPED_TRACE(row.Type);
        TearDown();
        SetUp();
        // Refilled on every row because the previous form, and its buttons with it, was destroyed
        // by TearDown.
        byType[1] = Form->BtnRecorderTorvane1;
        byType[2] = Form->BtnRecorderTorvane2;
        byType[3] = Form->BtnRecorderViewOnly;
        byType[4] = Form->BtnRecorderBPlab;
        // Jumps straight to the recorder page and forces Next on, which a fresh form keeps
        // disabled, to reach the error for a missing type.
        Form->InstallPages->SetActivePage(Form->tsRecorder);
        Form->BtnRecorderNext->SetEnabled(true);
        Form->BtnRecorderNext->Click();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, L"Не выбран тип регистратора");
        EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtError);
        Boxes.clear();
        byType[row.Type]->Click();
        Answers.assign(row.Answers.begin(), row.Answers.end());
        Form->BtnRecorderNext->Click();
        // Types 3 and 4 ask OK/Cancel; Cancel keeps the recorder page, yet RecorderType still
        // holds the choice.
        if (row.Question) {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].Text, row.Question);
            EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtInformation);
            EXPECT_EQ(Boxes[0].Buttons, TMsgDlgButtons::mbOKCancel);
        } else {
            EXPECT_TRUE(Boxes.empty());
        }
        EXPECT_EQ(Page(), row.Page);
        EXPECT_EQ(Form->RecorderType, row.Type);
    }
}

// The names are compared whole after upper-casing: differences of case still match, while a
// trailing space or any extra character does not, and an empty name is false.
TEST(BrandFlag, ComparesUpperCasedNamesExactly)
{
    struct { const wchar_t* Name; bool Brand; } table[] = {
        {L"Лериус", true}, {L"лериус", true}, {L"ЛЕРИУС", true}, {L"ЛеРиУс", true},
        {L"Лериус ", false}, {L"Лериус 2", false}, {L"Торвейн - Vozire", false}, {L"", false},
    };
    for (const auto& row : table) EXPECT_EQ(IsBrandName(row.Name), row.Brand) << ::testing::PrintToString(std::wstring(row.Name));
}

TEST(StringTable, EntriesOfTheProgram)
{
    EXPECT_EQ(LoadStringEntry(0), L"Holter");
    EXPECT_EQ(LoadStringEntry(1), L"Торвейн - Vozire");
    EXPECT_EQ(LoadStringEntry(2), L"Комплекс суточного мониторирования электрокардиограмм");
    EXPECT_EQ(LoadStringEntry(3), L"21");
    EXPECT_FALSE(LoadStringEntry(4).empty());
    // Every id from 5 to 21 holds a non-empty entry.
    for (int id = 5; id <= 21; ++id) EXPECT_FALSE(LoadStringEntry(id).empty()) << id;
    // The first id past the table and an id far beyond it both give an empty string.
    EXPECT_EQ(LoadStringEntry(22), L"");
    EXPECT_EQ(LoadStringEntry(9999), L"");
}

// Entries longer than 254 characters come back cut to 254; shorter ones whole.
TEST(StringTable, AtMost254Characters)
{
    // Entry 4000 holds 300 characters, ten runs of the digits per hundred, so its expectations are
    // cut from this string.
    std::wstring digits;
    for (int i = 0; i < 30; ++i) digits += L"0123456789";   // the 300 characters of entry 4000
    // The 300-character entry comes back as its first 254; one of exactly 254 is unchanged, and
    // one of 253 is whole.
    EXPECT_EQ(LoadStringEntry(4000), digits.substr(0, 254));
    EXPECT_EQ(LoadStringEntry(4001), digits.substr(0, 254)) << "exactly 254 characters";
    EXPECT_EQ(LoadStringEntry(4002), digits.substr(0, 253));
}
