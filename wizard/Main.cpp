/*
 * Builds and drives the installer's main window. The constructor makes the information document
 * and a page control of seven pages, each filled by its own Create...Page function. It then wires
 * the buttons and the Enter and Esc keys, and finally calls FormCreate, which loads the pictures,
 * the request's options, the proposed folder and the colours. Navigation is SetActivePage calls
 * from the click handlers: start, install folder, recorder type, options. Every "Отмена" asks for
 * confirmation before the cancel page. FCanClose, RecorderType and the folder box's text are the
 * state these handlers share.
 */
#include "wizard/Main.h"

#include <richedit.h>
#include <shlobj.h>

#include "framework/Dialogs.h"
#include "framework/LinkGuard.h"
#include "framework/PaintBox32.h"
#include "framework/portable/Format.h"
#include "install/copy/FileOps.h"
#include "install/record/Registration.h"
#include "ui/MessageForm.h"
#include "install/portable/PathRules.h"
#include "wizard/ProgressPanel.h"

TFMain* FMain = nullptr;

namespace {

// Shown by tsInputComponentsShow each time the options page is shown.
const wchar_t kDriverWarning[] =
    L"Внимание!\r Если на вашем компьютере уже установлен комплекс \"Торвейн-Vozire\",\r снимите галочку "
    L"установки драйвера!";

// A fixed client area of 954 by 579 pixels, centred.
TFormStyle MainFormStyle()
{
    TFormStyle style;
    // A single border that cannot be dragged, the system menu, minimise and maximise boxes.
    style.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    style.ClientWidth = 954;
    style.ClientHeight = 579;
    style.Centred = true;
    return style;
}

// Callers that pass no colour get kParentColor.
TFontSpec MakeFont(const wchar_t* name, int height, COLORREF color = kParentColor)
{
    TFontSpec f;
    f.Name = name;
    f.Height = height;
    f.Color = color;
    return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction: the window, its components, then FormCreate.

TFMain::TFMain() : TForm(L"Установка комплекса", MainFormStyle())
{
    // Set first, so FMain already points here while the components are made and FormCreate runs.
    FMain = this;
    SetFont(MakeFont(L"MS Sans Serif", 13));

    InfoDocument = Make<TRichEdit>(this);
    InfoDocument->SetFont(MakeFont(L"MS Sans Serif", 13));

    InstallPages = Make<TPageControl>(this);
    InstallPages->SetFont(MakeFont(L"Tahoma", 15));
    InstallPages->SetColor(SysColor(COLOR_BTNFACE));
    // Must run before FormCreate, which uses controls made here such as EdFolder, PnlPath and
    // BtnExit.
    CreatePages();

    // Both keys go to the active page's ForwardButton or CancelButton, which CreatePages assigns.
    OnEnterKey = [this] { PressForward(); };
    OnEscapeKey = [this] { PressCancel(); };

    FormCreate();
}

TFMain::~TFMain()
{
    // Cleared only while it still names this window, so a pointer another window has taken over is
    // kept.
    if (FMain == this) FMain = nullptr;
}

// A spacer of 0 or less adds no spacer; the bar is bottom-aligned at the given height.
TPanel* TFMain::ButtonBar(TTabSheet* page, int height, int spacer)
{
    if (spacer > 0) Make<TSpacer>(page, TAlign::alBottom, spacer);
    auto* bar = Make<TPanel>(page);
    bar->BorderWidth = 2;
    bar->BorderThickness = 1;
    bar->RoundedBorder = true;
    bar->BorderColor = RGB(160, 168, 180);
    bar->SetHeight(height);
    bar->SetAlign(TAlign::alBottom);
    return bar;
}

TGlyphButton* TFMain::BarButton(TPanel* bar, const std::wstring& caption, const wchar_t* glyph, int width,
                                TAlign align)
{
    auto* button = Make<TGlyphButton>(bar, caption, glyph);
    button->SetFont(MakeFont(L"Tahoma", 15));
    button->SetWidth(width);
    button->SetAlign(align);
    return button;
}

// The seven pages in their order, each filled by its own function; then the buttons' handlers
// and the keyboard, which the pages share.
void TFMain::CreatePages()
{
    // The order of these calls sets the page indices; TPageIndex in wizard/Main.h mirrors it, so
    // reordering them would break that match.
    auto page = [this](const wchar_t* name) {
        auto* sheet = Make<TTabSheet>(InstallPages);
        sheet->Name = name;
        InstallPages->AddPage(sheet);
        return sheet;
    };
    tsStart = page(L"tsStart");
    tsInputPath = page(L"tsInputPath");
    tsRecorder = page(L"tsRecorder");
    tsInputComponents = page(L"tsInputComponents");
    tsProgressInstall = page(L"tsProgressInstall");
    tsCancel = page(L"tsCancel");
    tsChangeFontSize = page(L"tsChangeFontSize");

    // These must come before the wiring below, because they assign the button pointers it uses.
    CreateStartPage();
    CreateInputPathPage();
    CreateRecorderPage();
    CreateInputComponentsPage();
    CreateProgressInstallPage();
    CreateCancelPage();
    CreateChangeFontSizePage();

    auto onClick = [](TGlyphButton* b, auto f) { b->OnClick = f; };
    // The four "Отмена" buttons share BtnCancelClick, so each asks for confirmation before showing
    // tsCancel.
    for (TGlyphButton* b : {BtnStartCancel, BtnInputPathCancel, BtnRecorderCancel, BtnInputComponentsCancel}) onClick(b, [this] { BtnCancelClick(); });
    // Every "Выход" button just closes the window.
    for (TGlyphButton* b : {BtnExit, BtnExitCancel, BtnExitOnChangefont}) onClick(b, [this] { BtnExitClick(); });
    onClick(BtnStartNext, [this] { BtnStartNextClick(); });
    onClick(BtnSelectPath, [this] { BtnSelectPathClick(); });
    onClick(BtnInputPathNext, [this] { BtnInputPathNextClick(); });
    onClick(BtnRecorderBack, [this] { BtnRecorderBackClick(); });
    onClick(BtnRecorderNext, [this] { BtnRecorderNextClick(); });
    onClick(BtnInputComponentsBack, [this] { BtnInputComponentsBackClick(); });
    onClick(BtnInstall, [this] { BtnInstallClick(); });
    onClick(BtnChangeFont, [this] { BtnChangeFontClick(); });

    // Keyboard: each page's forward button (Enter where no button has the focus; drawn as the
    // default button), its "Отмена" (Esc) and the control that takes the focus when it is shown.
    struct TPageKeys {
        TTabSheet* Page;
        TGlyphButton* Forward;
        TGlyphButton* Cancel;
        TControl* First;
    };
    // Forward must be non-null in each entry, since the loop calls SetDefault on it. A null Cancel
    // makes Esc do nothing on that page, and a null First gives no control the focus.
    const TPageKeys keys[] = {
        {tsStart, BtnStartNext, BtnStartCancel, nullptr},
        {tsInputPath, BtnInputPathNext, BtnInputPathCancel, EdFolder},
        {tsRecorder, BtnRecorderNext, BtnRecorderCancel, BtnRecorderTorvane2},
        {tsInputComponents, BtnInstall, BtnInputComponentsCancel, CbDriverInstall},
        {tsProgressInstall, BtnExit, nullptr, LogList},
        {tsCancel, BtnExitCancel, nullptr, nullptr},
        // Enter alone never changes a system setting: "Выход" is the default button here.
        {tsChangeFontSize, BtnExitOnChangefont, nullptr, nullptr},
    };
    for (const TPageKeys& k : keys) {
        k.Page->ForwardButton = k.Forward;
        k.Page->CancelButton = k.Cancel;
        k.Page->FirstControl = k.First;
        k.Forward->SetDefault(true);
    }
}

// tsStart: the welcome text.
void TFMain::CreateStartPage()
{
    // 42 pixels high over a 4-pixel spacer; the other pages use their own heights and spacers.
    auto* bar = ButtonBar(tsStart, 42, 4);
    BtnStartCancel = BarButton(bar, L"Отмена", L"GLYPH_CANCEL", 99, TAlign::alLeft);
    BtnStartNext = BarButton(bar, L"Далее", L"GLYPH_NEXT", 98, TAlign::alRight);
    // Made after the button bar and aligned to the client, so it fills the space the bar leaves.
    MemoStart = Make<TMemo>(tsStart, std::vector<std::wstring>{
        L"Добро пожаловать в программу установки комплекса ",
        L"\"ТОРВЕЙН-VOZIRE\"!",
        L"",
        L"Для продолжения установки, нажмите кнопку \"Далее\".",
        L"",
        L"Для выхода из программы установки нажмите кнопку \"Отмена\"."});
    MemoStart->SetFont(MakeFont(L"Times New Roman", 20, RGB(0, 0, 128)));
    MemoStart->SetAlign(TAlign::alClient);
}

// tsInputPath: the install folder.
void TFMain::CreateInputPathPage()
{
    MemoInputPath = Make<TMemo>(tsInputPath, std::vector<std::wstring>{
        L"Пожалуйста, задайте путь куда устанавливать программную часть ",
        L"комплекса \"Торвейн-Vozire\""});
    MemoInputPath->SetFont(MakeFont(L"Times New Roman", 20, RGB(0, 0, 0)));
    MemoInputPath->SetHeight(60);
    MemoInputPath->SetAlign(TAlign::alTop);
    PnlPath = Make<TPanel>(tsInputPath);
    PnlPath->BorderWidth = 2;
    PnlPath->BorderThickness = 2;
    PnlPath->RoundedBorder = true;
    PnlPath->SetHeight(32);
    PnlPath->SetAlign(TAlign::alTop);
    EdFolder = Make<TEdit>(PnlPath, L"");
    EdFolder->SetFont(MakeFont(L"Tahoma", 15));
    BtnSelectPath = Make<TGlyphButton>(PnlPath, L"Выбрать");
    BtnSelectPath->SetFont(MakeFont(L"Tahoma", 15));
    BtnSelectPath->FaceColor = RGB(244, 244, 240);
    BtnSelectPath->HighlightColor = RGB(106, 141, 244);
    BtnSelectPath->HotColor = RGB(255, 199, 60);
    // Centres a 24-pixel-high button and box vertically and keeps the button 4 pixels from the
    // right. For a 500 by 32 client area, the button sits at x 405, y 4, 91 wide, and the box at x
    // 6 is 393 wide, ending 6 pixels before the button.
    PnlPath->OnResize = [this] {
        RECT rc;
        ::GetClientRect(PnlPath->Handle(), &rc);
        int h = rc.bottom - rc.top;
        BtnSelectPath->SetBounds(rc.right - 4 - 91, (h - 24) / 2, 91, 24);
        EdFolder->SetBounds(6, (h - 24) / 2, rc.right - 4 - 91 - 6 - 6, 24);
    };
    auto* bar = ButtonBar(tsInputPath, 37, 0);
    BtnInputPathCancel = BarButton(bar, L"Отмена", L"GLYPH_CANCEL", 99, TAlign::alLeft);
    BtnInputPathNext = BarButton(bar, L"Далее", L"GLYPH_NEXT", 98, TAlign::alRight);
}

// tsRecorder: the recorder type.
void TFMain::CreateRecorderPage()
{
    pnlSelectReg = Make<TCaptionPanel>(tsRecorder, L"Выберите тип регистратора", true);
    pnlSelectReg->SetHeight(18);
    pnlSelectReg->SetAlign(TAlign::alTop);
    // The same caption string is shown above and below the pictures.
    const std::wstring captions =
        L"   Торвейн-Vozire 2        Торвейн-Vozire                                        BPlap combi";
    pnlCaptionsAbove = Make<TCaptionPanel>(tsRecorder, captions, false);
    pnlCaptionsAbove->SetHeight(18);
    pnlCaptionsAbove->SetAlign(TAlign::alTop);
    PnlRecorders = Make<TPanel>(tsRecorder);
    PnlRecorders->SetHeight(120);
    PnlRecorders->SetAlign(TAlign::alTop);
    auto picturePanel = [this](const wchar_t* name, int width) {
        auto* p = Make<TPanel>(PnlRecorders);
        p->Name = name;
        p->SetWidth(width);
        p->SetAlign(TAlign::alLeft);
        return p;
    };
    PanelRecorderTorvane2 = picturePanel(L"PanelRecorderTorvane2", 177);
    PanelRecorderTorvane1 = picturePanel(L"PanelRecorderTorvane1", 120);
    PanelRecorderViewOnly = picturePanel(L"PanelRecorderViewOnly", 180);
    PanelRecorderBPlab = picturePanel(L"PanelRecorderBPlab", 124);
    // Tag is passed through RecorderTypeFromTag to give RecorderType. The capture of b lets the
    // shared handler know which button was pressed.
    auto pictureButton = [this](TPanel* panel, int tag, const wchar_t* picture) {
        auto* b = Make<TGlyphButton>(panel, L"");
        b->Tag = tag;
        b->SetPicture(picture);
        b->SetAlign(TAlign::alClient);
        b->OnClick = [this, b] { RecorderButtonClick(b); };
        return b;
    };
    BtnRecorderTorvane2 = pictureButton(PanelRecorderTorvane2, 2, L"REG_TORVANE2");
    BtnRecorderTorvane1 = pictureButton(PanelRecorderTorvane1, 1, L"REG_TORVANE1");
    BtnRecorderViewOnly = pictureButton(PanelRecorderViewOnly, 3, L"REG_VIEWONLY");
    BtnRecorderBPlab = pictureButton(PanelRecorderBPlab, 4, L"REG_BPLAB");
    pnlCaptionsBelow = Make<TCaptionPanel>(tsRecorder, captions, false);
    pnlCaptionsBelow->SetHeight(18);
    pnlCaptionsBelow->SetAlign(TAlign::alTop);
    auto* bar = ButtonBar(tsRecorder, 33, 0);
    BtnRecorderCancel = BarButton(bar, L"Отмена", L"GLYPH_CANCEL", 99, TAlign::alLeft);
    BtnRecorderBack = BarButton(bar, L"Назад", L"GLYPH_BACK", 97, TAlign::alRight);
    BtnRecorderNext = BarButton(bar, L"Далее", L"GLYPH_NEXT", 98, TAlign::alRight);
    // Stays disabled until a recorder button yields a type above 0.
    BtnRecorderNext->SetEnabled(false);
}

// tsInputComponents: the options.
void TFMain::CreateInputComponentsPage()
{
    PnlDriverOptions = Make<TPanel>(tsInputComponents);
    PnlDriverOptions->BorderThickness = 1;
    PnlDriverOptions->RoundedBorder = true;
    PnlDriverOptions->BorderColor = RGB(160, 168, 180);
    PnlDriverOptions->SetHeight(123);
    PnlDriverOptions->SetAlign(TAlign::alBottom);
    CbDriverInstall = Make<TCheckBox>(PnlDriverOptions, L"Устанавливать драйвер", true);
    CbDriverInstall->SetBounds(246, 101, 184, 20);
    // Starts at item 0 and stays hidden.
    CbWindowsVersion = Make<TComboBox>(PnlDriverOptions, std::vector<std::wstring>{L"Windows 7, Windows 8", L"Windows XP"}, 0);
    CbWindowsVersion->SetBounds(0, 95, 207, 200);
    CbWindowsVersion->SetVisible(false);
    auto* bar = ButtonBar(tsInputComponents, 37, 4);
    BtnInputComponentsCancel = BarButton(bar, L"Отмена", L"GLYPH_CANCEL", 99, TAlign::alLeft);
    BtnInputComponentsBack = BarButton(bar, L"Назад", L"GLYPH_BACK", 98, TAlign::alRight);
    BtnInstall = BarButton(bar, L"Начать установку", L"GLYPH_INSTALL", 168, TAlign::alRight);
    MemoInputComponents = Make<TMemo>(tsInputComponents, std::vector<std::wstring>{
        L" - Если у Вас есть 2-х канальный кабель для регистрации детских ЭКГ, поставьте ",
        L"галочку в поле \"Регистрация 2-х канальной ЭКГ\".",
        L" - Если у Вас есть универсальный регистратор, поставьте галочку в поле ",
        L"\"Универсальный регистратор\".",
        L" - Если у Вас установлен монитор АД \"BPLab\", поставьте галочку в поле \"установлен ",
        L"монитор АД \"BPLab\"\".",
        L"",
        L" - Задайте, пожалуйста, тип ЭКГ, который Вы чаще всего будете регистрировать.",
        L"",
        L" - Нажмите кнопку \"Начать установку\", для того чтобы установить программное ",
        L"обеспечение на Ваш компъютер.",
        L"",
        L"Все настройки можно изменить позже, во время работы с программой ",
        L"\"Торвейн-Vozire\" в меню \"Настройки\"."});
    MemoInputComponents->SetFont(MakeFont(L"Tahoma", 15));
    MemoInputComponents->SetAlign(TAlign::alClient);
    // OnShow fires on every visit, so going Back and Next again repeats the driver warning.
    tsInputComponents->OnShow = [this] { tsInputComponentsShow(); };
}

// tsProgressInstall: the progress log.
void TFMain::CreateProgressInstallPage()
{
    // The panel, bar and label are made together; only the pointers are kept.
    const TProgressPanel progress = MakeProgressPanel(*this, tsProgressInstall);
    PnlProgress = progress.Panel;
    ProgressBar = progress.Bar;
    LblProgress = progress.Label;
    LblProgress->SetFont(MakeFont(L"Tahoma", 13));
    auto* bar = ButtonBar(tsProgressInstall, 37, 4);
    BtnExit = BarButton(bar, L"Выход", L"GLYPH_EXIT", 99, TAlign::alRight);
    LogList = Make<TListBox>(tsProgressInstall);
    LogList->SetFont(MakeFont(L"Tahoma", 15));
    LogList->SetAlign(TAlign::alClient);
    // Stays hidden until BtnInputPathNextClick shows it.
    LogList->SetVisible(false);
}

// tsCancel: the installation was cancelled.
void TFMain::CreateCancelPage()
{
    MemoCancel = Make<TMemo>(tsCancel, std::vector<std::wstring>{
        L"Установка комплекса \"Торвейн-Vozire\" отменена!",
        L"",
        L"Нажмите кнопку \"Выход\", для выхода из программы установки."});
    MemoCancel->SetFont(MakeFont(L"Times New Roman", 20, RGB(128, 0, 0)));
    MemoCancel->SetHeight(177);
    MemoCancel->SetAlign(TAlign::alTop);
    auto* bar = ButtonBar(tsCancel, 37, 0);
    BtnExitCancel = BarButton(bar, L"Выход", L"GLYPH_EXIT", 99, TAlign::alRight);
}

// tsChangeFontSize: the display-scale advice.
void TFMain::CreateChangeFontSizePage()
{
    PnlFontSizeButtons = ButtonBar(tsChangeFontSize, 37, 3);
    BtnChangeFont = BarButton(PnlFontSizeButtons, L"Изменить настройки", L"GLYPH_INSTALL", 196, TAlign::alRight);
    BtnExitOnChangefont = BarButton(PnlFontSizeButtons, L"Выход", L"GLYPH_EXIT", 99, TAlign::alRight);
    MemoChangeFontSize = Make<TMemo>(tsChangeFontSize, std::vector<std::wstring>{
        L"В настройках операционной системы Вашего компьютера выбрано использование ",
        L"\"мелкого\" размера шрифта.",
        L"",
        L"Для корректной работы программы \"Торвейн-Vozire\" требуется использование ",
        L"\"крупного\" размера шрифта.",
        L"",
        L"Рекомендуется произвести изменения. Для этого надо нажать кнопку \"Изменить ",
        L"настройки\". В появившемся окне надо ответить \"Да\".",
        L"",
        L"Если Вы считаете, что установка \"крупного\" размера шрифта Вам не нужна, ",
        L"нажмите кнопку \"Выход\"."});
    MemoChangeFontSize->SetFont(MakeFont(L"Tahoma", 15));
    MemoChangeFontSize->SetAlign(TAlign::alClient);
}

// ---------------------------------------------------------------------------------------------

void TFMain::FormCreate()
{
    // The seven backdrop pictures.
    LoadPictures();
    // The brand flag, with the product's names: what every run installs.
    Request.Options = ProductInstallOptions();
    // The information document.
    InfoDocument->LoadRtf(LoadResourceData(L"INFO"));
    // The short program name and the default install folder.
    DefaultFolderName = LoadStringEntry(0);
    // A registered installation's folder is proposed again.
    std::wstring registered = ProposedInstallDir();
    // A trailing backslash goes only when the text is longer than 3 characters: "D:\Prog\" becomes
    // "D:\Prog", while "C:\" keeps its backslash.
    if (registered.size() > 3 && registered.back() == L'\\') registered.pop_back();
    // With nothing proposed, the default folder name goes under C:\.
    EdFolder->SetText(registered.empty() ? L"C:\\" + DefaultFolderName : registered);
    // Closing is allowed until a run guards its critical steps.
    FCanClose = true;
    // Tabs are never shown; the welcome page first.
    InstallPages->SetActivePage(tsStart);
    // "Выход" of the progress page waits for the end of a run.
    BtnExit->SetEnabled(false);
    // The control colour from the title picture's top-left pixel.
    FControlColor = Title_bmp.Empty() ? SysColor(COLOR_BTNFACE) : Color32ToControlColor(Title_bmp.Pixel(0, 0));
    InfoDocument->SetBackground(FControlColor);
    InstallPages->SetColor(FControlColor);
    // The folder panel's border takes the page control's colour, which is now FControlColor.
    PnlPath->BorderColor = InstallPages->Color();
    EdFolder->Frame.FrameColor = SysColor(COLOR_BTNFACE);
    // No recorder type is chosen yet.
    RecorderType = -1;
    // BG may still be null here, so Recompose runs only when it exists.
    if (BG) BG->Recompose();
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TFMain::BtnCancelClick()
{
    // Only "Да" changes anything. FCanClose becomes true, so the window can then be closed from
    // the cancel page.
    if (MessageDlg(L"Вы уверены, что хотите отменить процесс установки?", TMsgDlgType::mtConfirmation,
                   TMsgDlgButtons::mbYesNo) == mrYes) {
        FCanClose = true;
        InstallPages->SetActivePage(tsCancel);
    }
}

void TFMain::BtnStartNextClick()
{
    InstallPages->SetActivePage(tsInputPath);
    EdFolder->SetFocus();
}

void TFMain::BtnRecorderBackClick() { InstallPages->SetActivePage(tsInputPath); }

void TFMain::BtnInputComponentsBackClick() { InstallPages->SetActivePage(tsRecorder); }

void TFMain::BtnExitClick() { Close(); }

void TFMain::tsInputComponentsShow() { ShowTimedMessage(kDriverWarning, mtMessage, L"", 0); }

// Enter where no button has the focus presses the shown page's forward button; Esc presses its
// "Отмена" where it has one. (Enter on a button with the focus presses that button.)
void TFMain::PressForward()
{
    const TTabSheet* page = InstallPages->ActivePage();
    // With no active page, or no forward button on it, nothing happens. Click runs the button's
    // OnClick, just as a mouse press does.
    if (page && page->ForwardButton) page->ForwardButton->Click();
}

void TFMain::PressCancel()
{
    const TTabSheet* page = InstallPages->ActivePage();
    // tsProgressInstall, tsCancel and tsChangeFontSize have no CancelButton, so Esc does nothing
    // there.
    if (page && page->CancelButton) page->CancelButton->Click();
}

// ---------------------------------------------------------------------------------------------
// The install-folder page

void TFMain::BtnSelectPathClick()
{
    // Zero-initialised, so every field not set below is zero or null.
    BROWSEINFOW bi{};
    bi.hwndOwner = Handle();
    bi.pidlRoot = nullptr;
    const std::wstring prompt = L"Выберете путь для установки программ";
    // The prompt is a local that lives until the function returns, so the pointer stays valid
    // through the dialog.
    bi.lpszTitle = prompt.c_str();
    // Only file-system folders can be chosen, and the dialog has no new-folder button.
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    PIDLIST_ABSOLUTE pidl = ::SHBrowseForFolderW(&bi);
    // Null when the dialog is dismissed without a choice; the box keeps its text.
    if (!pidl) return;
    wchar_t path[MAX_PATH] = {};
    // The item list is freed whether or not conversion succeeded; the box changes only on success.
    bool ok = ::SHGetPathFromIDListW(pidl, path);
    ::CoTaskMemFree(pidl);
    if (ok) EdFolder->SetText(path);
}

void TFMain::BtnInputPathNextClick()
{
    // Blanks and control characters around the text go.
    std::wstring path = TrimControl(EdFolder->Text());
    // The progress log is cleared and shown on every press.
    LogList->Clear();
    // Cleared and shown before any check, so a refused path still leaves the log visible and
    // empty.
    LogList->SetVisible(true);
    // An empty path is an input error.
    if (path.empty()) {
        MessageDlg(L"Не выбран путь для установки программы!", TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
        EdFolder->SetFocus();
        return;
    }
    // The folder ends with a backslash, in the box too.
    path = WithTrailingBackslash(path);
    // "D:\Prog" becomes "D:\Prog\". The root check below therefore sees the backslashed form.
    EdFolder->SetText(path);
    // A drive root is refused.
    if (IsRootPath(path)) {
        // Focus returns to the box so the path can be corrected at once.
        MessageDlg(L"Программу нелзя устанавливать в корневой каталог!", TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
        EdFolder->SetFocus();
        return;
    }
    // The folder and its "Settings", one level each; a failure is not reported here: the run tries again. Nothing is made
    // through a link: the run refuses such a folder and names it.
    EnsureFolder(path);
    // "Settings" is made only when the folder is not a reparse point, so nothing is created
    // through a link.
    if (!IsReparsePoint(path)) EnsureFolder(path + L"Settings\\");
    // On to the recorder page.
    InstallPages->SetActivePage(tsRecorder);
}

// ---------------------------------------------------------------------------------------------
// The recorder page

void TFMain::RecorderButtonClick(TGlyphButton* Sender)
{
    RecorderType = RecorderTypeFromTag(Sender->Tag);
    // A tag that maps to 0 or less leaves Next as it was; the check in BtnRecorderNextClick covers
    // that case.
    if (RecorderType > 0) BtnRecorderNext->SetEnabled(true);
}

void TFMain::BtnRecorderNextClick()
{
    // Guards Enter, which presses this button even if it was never enabled by a recorder choice.
    if (RecorderType <= 0) {
        MessageDlg(L"Не выбран тип регистратора", TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
        return;
    }
    // Types 3 and 4 need "OK" on the notice; any other answer stays on the recorder page.
    if (RecorderType == 3 &&
        MessageDlg(L"Выбран тип \"Просмотр ЭКГ\". Программирование регистраторов будет невозможно.",
                   TMsgDlgType::mtInformation, TMsgDlgButtons::mbOKCancel) != mrOk)
        return;
    if (RecorderType == 4 &&
        MessageDlg(L"Выбран тип \"ЭКГ+АД Bplab\". Программирование регистраторов ООО \"ВЕРК КТВ\" будет невозможно.",
                   TMsgDlgType::mtInformation, TMsgDlgButtons::mbOKCancel) != mrOk)
        return;
    // Showing the page fires its OnShow, which shows the driver warning.
    InstallPages->SetActivePage(tsInputComponents);
}
