// The keyboard in the wizard: real key presses through the message loop. Enter presses the button
// with the focus, else the page's forward button; Esc presses the page's "Отмена"; after every
// page change the focus is on the page now shown.
#include "WizardFixture.h"
#include "support/KeyInput.h"

namespace {

const wchar_t kCancelQuestion[] = L"Вы уверены, что хотите отменить процесс установки?";

// Closes the folder browser (a dialog of the system) as soon as it shows, and remembers it did.
struct TBrowserCloser {
    static inline bool Seen = false;
    static BOOL CALLBACK Find(HWND wnd, LPARAM found)
    {
        wchar_t cls[16]{};
        ::GetClassNameW(wnd, cls, 16);
        if (::IsWindowVisible(wnd) && wcscmp(cls, L"#32770") == 0) {
            *reinterpret_cast<HWND*>(found) = wnd;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
    {
        HWND box = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), Find, reinterpret_cast<LPARAM>(&box));
        if (!box) return;
        Seen = true;
        ::KillTimer(nullptr, id);
        ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    }
};

}  // namespace

TEST_F(WizardTest, EnterPressesTheButtonWithTheFocus)
{
    // "Отмена" with the focus: the cancel question, not the next page.
    ASSERT_EQ(::GetFocus(), Form->BtnStartNext->Handle()) << "the welcome page starts on its forward button";
    PressKey(VK_TAB);
    ASSERT_EQ(::GetFocus(), Form->BtnStartCancel->Handle()) << "Tab goes to the page's other button";
    for (TGlyphButton* b : {Form->BtnStartCancel, Form->BtnStartNext})
        EXPECT_EQ(::GetWindowLongW(b->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << "still drawn by us";
    Answers = {mrNo};
    PressKey(VK_RETURN);
    ASSERT_EQ(BoxTexts(), std::vector<std::wstring>{kCancelQuestion});
    EXPECT_EQ(Page(), piStart);
    Answers = {mrYes};
    PressKey(VK_RETURN);
    EXPECT_EQ(Page(), piCancel);
    EXPECT_TRUE(FocusOnShownPage());
    EXPECT_EQ(::GetFocus(), Form->BtnExitCancel->Handle());
}

TEST_F(WizardTest, EnterOnTheBrowseButtonOpensTheBrowserNotTheChecks)
{
    PressKey(VK_RETURN);
    ASSERT_EQ(Page(), piInputPath);
    Form->EdFolder->SetText(L"");
    Form->BtnSelectPath->SetFocus();
    TBrowserCloser::Seen = false;
    ::SetTimer(nullptr, 0, 100, TBrowserCloser::Tick);
    PressKey(VK_RETURN);
    EXPECT_TRUE(TBrowserCloser::Seen) << "the folder browser was opened";
    EXPECT_TRUE(Boxes.empty()) << "the checks of \"Далее\" did not run";
    EXPECT_EQ(Form->EdFolder->Text(), L"");
    EXPECT_EQ(Page(), piInputPath);
}

TEST_F(WizardTest, EnterWithoutAButtonFocusedPressesTheForwardButton)
{
    // In a memo of the welcome page.
    Form->MemoStart->SetFocus();
    PressKey(VK_RETURN);
    ASSERT_EQ(Page(), piInputPath);
    EXPECT_EQ(::GetFocus(), Form->EdFolder->Handle());
    // Typed letters reach the box with the focus.
    TypeKeys(L"ab");
    EXPECT_EQ(Form->EdFolder->Text(), L"abC:\\Holter");
    // In the folder box: the folder checks, then the recorder page.
    const std::wstring folder = TempFolder(L"keys") + L"Holter";
    Form->EdFolder->SetText(folder);
    PressKey(VK_RETURN);
    ASSERT_EQ(Page(), piRecorder);
    EXPECT_EQ(Form->EdFolder->Text(), folder + L"\\");
    // The focus left the hidden folder box: letters typed now do not reach it.
    EXPECT_TRUE(FocusOnShownPage());
    TypeKeys(L"xyz");
    EXPECT_EQ(Form->EdFolder->Text(), folder + L"\\");
    // "Далее" is disabled until a choice: Enter on a picture chooses it, then the forward button.
    Form->BtnRecorderTorvane1->SetFocus();
    PressKey(VK_RETURN);
    EXPECT_EQ(Form->RecorderType, 1);
    EXPECT_EQ(Page(), piRecorder);
    Form->BtnRecorderNext->SetFocus();
    PressKey(VK_RETURN);
    ASSERT_EQ(Page(), piInputComponents);
    EXPECT_EQ(::GetFocus(), Form->CbDriverInstall->Handle());
    // The check box is no button: Enter starts the installation and leaves the box as it was.
    // (From an empty medium the run ends at its first copy; its error box is answered.)
    EXPECT_TRUE(Form->BtnInstall->DrawnAsDefault());
    const bool driver = Form->CbDriverInstall->Checked();
    Form->SourceFolder = TempFolder(L"keys-medium");
    PressKey(VK_RETURN);
    EXPECT_EQ(Page(), piProgressInstall);
    EXPECT_EQ(Form->CbDriverInstall->Checked(), driver);
    const std::vector<std::wstring> lines = Form->LogList->Items();
    ASSERT_FALSE(lines.empty()) << "the run did not begin";
    EXPECT_EQ(lines[0], L"Создание настроечных файлов....Завершено");
}

TEST_F(WizardTest, EscPressesThePageCancelButton)
{
    const std::wstring folder = TempFolder(L"esc") + L"Holter";
    auto toPath = [](TFMain& f) { f.BtnStartNext->Click(); };
    auto toName = [&](TFMain& f) {
        toPath(f);
        f.EdFolder->SetText(folder);
        f.BtnInputPathNext->Click();
    };
    auto toComponents = [&](TFMain& f) {
        toName(f);
        f.BtnRecorderTorvane1->Click();
        f.BtnRecorderNext->Click();
    };
    const std::vector<std::pair<int, std::function<void(TFMain&)>>> pages = {
        {piStart, [](TFMain&) {}}, {piInputPath, toPath}, {piRecorder, toName}, {piInputComponents, toComponents}};
    for (const auto& [page, walk] : pages) {
        SCOPED_TRACE(page);
        TearDown();
        SetUp();
        walk(*Form);
        ASSERT_EQ(Page(), page);
        Answers = {mrNo};
        PressKey(VK_ESCAPE);
        EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{kCancelQuestion});
        EXPECT_EQ(Page(), page);
        Answers = {mrYes};
        PressKey(VK_ESCAPE);
        EXPECT_EQ(Page(), piCancel);
    }
    // The cancelled page has no "Отмена": Esc does nothing there.
    Boxes.clear();
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Page(), piCancel);
}

TEST_F(WizardTest, FocusFollowsEveryPageChange)
{
    const std::wstring folder = TempFolder(L"focus") + L"Holter";
    struct TStep {
        const char* Name;
        std::function<void()> Act;
        int Page;
        HWND Focus;   // null: any shown control of the page
    };
    const std::vector<TStep> steps = {
        {"start", [] {}, piStart, Form->BtnStartNext->Handle()},
        {"to the folder page", [&] { Click(Form->BtnStartNext); }, piInputPath, Form->EdFolder->Handle()},
        {"to the recorder page", [&] { Form->EdFolder->SetText(folder); Click(Form->BtnInputPathNext); }, piRecorder,
         Form->BtnRecorderTorvane2->Handle()},
        {"back to the folder page", [&] { Click(Form->BtnRecorderBack); }, piInputPath, Form->EdFolder->Handle()},
        {"again to the recorder page", [&] { Click(Form->BtnInputPathNext); }, piRecorder, Form->BtnRecorderTorvane2->Handle()},
        {"to the options page", [&] { Click(Form->BtnRecorderBPlab); Answers = {mrOk}; Click(Form->BtnRecorderNext); },
         piInputComponents, Form->CbDriverInstall->Handle()},
        {"back to the recorder page", [&] { Click(Form->BtnInputComponentsBack); }, piRecorder,
         Form->BtnRecorderTorvane2->Handle()},
        {"cancelled", [&] { Answers = {mrYes}; Click(Form->BtnRecorderCancel); }, piCancel, Form->BtnExitCancel->Handle()},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        Application().ProcessMessages();
        ASSERT_EQ(Page(), step.Page);
        EXPECT_TRUE(FocusOnShownPage());
        EXPECT_EQ(::GetFocus(), step.Focus);
    }
}

// The forward button of the page is drawn as the default button while no other button has the
// focus; a button with the focus takes that part.
TEST_F(WizardTest, TheForwardButtonIsTheDefaultButton)
{
    EXPECT_TRUE(Form->BtnStartNext->DrawnAsDefault());
    EXPECT_FALSE(Form->BtnStartCancel->DrawnAsDefault());
    Form->BtnStartCancel->SetFocus();
    EXPECT_FALSE(Form->BtnStartNext->DrawnAsDefault());
    EXPECT_TRUE(Form->BtnStartCancel->DrawnAsDefault());
    Form->MemoStart->SetFocus();
    EXPECT_TRUE(Form->BtnStartNext->DrawnAsDefault());
}
