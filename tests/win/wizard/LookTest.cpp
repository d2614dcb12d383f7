// The main window's look as the user sees it: fonts, frames, borders, its place on the screen,
// the taskbar title, and failures while it paints or resizes.
#include <richedit.h>

#include "WizardFixture.h"
#include "framework/PaintBox32.h"
#include "support/KeyInput.h"
#include "ui/WaitRun.h"

namespace {

// The colour the window shows at a point of its window rectangle, after a full repaint. Another
// window may cover the point for a moment (the tests of other programs share the desktop): the
// form is put in front and the point read again until it is visible.
COLORREF ShownPixel(HWND form, HWND wnd, int x, int y)
{
    COLORREF color = CLR_INVALID;
    for (int attempt = 0; attempt < 20 && color == CLR_INVALID; ++attempt) {
        ::SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Application().ProcessMessages();
        HDC dc = ::GetWindowDC(wnd);
        color = ::GetPixel(dc, x, y);
        ::ReleaseDC(wnd, dc);
        if (color == CLR_INVALID) ::Sleep(50);
    }
    ::SetWindowPos(form, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return color;
}

LOGFONTW FontOf(HWND wnd)
{
    LOGFONTW lf{};
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(wnd, WM_GETFONT, 0, 0));
    ::GetObjectW(font, sizeof(lf), &lf);
    return lf;
}

RECT ScreenRect(HWND wnd)
{
    RECT rc{};
    ::GetWindowRect(wnd, &rc);
    return rc;
}

}  // namespace

// The caption rows and the driver check box take the page control's font, Tahoma 15, so the
// last name stands over the fourth picture.
TEST_F(WizardTest, CaptionRowsAndCheckBoxUseThePageFont)
{
    for (TControl* c : std::vector<TControl*>{Form->pnlCaptionsAbove, Form->pnlCaptionsBelow, Form->pnlSelectReg, Form->CbDriverInstall}) {
        SCOPED_TRACE(::testing::PrintToString(c->Text()));
        LOGFONTW lf{};
        ::GetObjectW(c->FontHandle(), sizeof(lf), &lf);
        EXPECT_EQ(lf.lfHeight, -15);
        EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    }
    EXPECT_EQ(FontOf(Form->CbDriverInstall->Handle()).lfHeight, -15) << "the check box window has the font";
    // Where "BPlap combi" is painted: measured with the row's own font.
    const std::wstring caption = Form->pnlCaptionsAbove->Text();
    const size_t at = caption.find(L"BPlap combi");
    HDC dc = ::GetDC(Form->pnlCaptionsAbove->Handle());
    HGDIOBJ old = ::SelectObject(dc, Form->pnlCaptionsAbove->FontHandle());
    SIZE before{}, whole{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), int(at), &before);
    ::GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &whole);
    ::SelectObject(dc, old);
    ::ReleaseDC(Form->pnlCaptionsAbove->Handle(), dc);
    // The name ends over the fourth picture (with the smaller font of a plain control it ended
    // over the third).
    EXPECT_GT(before.cx, Form->PanelRecorderViewOnly->Left() + Form->PanelRecorderViewOnly->Width() / 2);
    EXPECT_GT(whole.cx, Form->PanelRecorderBPlab->Left());
    EXPECT_LT(whole.cx, Form->PanelRecorderBPlab->Left() + Form->PanelRecorderBPlab->Width());
}

// The progress log: 18-pixel lines whatever its font, and the hot frame colour.
TEST_F(WizardTest, ProgressLogLinesAndFrame)
{
    EXPECT_EQ(Form->LogList->ItemHeight(), 18);
    ::SetCursorPos(0, 0);   // the mouse away from the log: only the focus makes its frame hot
    Application().ProcessMessages();
    Form->LogList->SetVisible(true);
    Form->InstallPages->SetActivePage(Form->tsProgressInstall);
    Form->LogList->Add(L"Строка");
    EXPECT_EQ(Form->LogList->ItemHeight(), 18);
    ASSERT_EQ(::GetFocus(), Form->LogList->Handle());
    HWND list = Form->LogList->Handle();
    EXPECT_EQ(ShownPixel(Form->Handle(), list, 0, 20), RGB(0, 128, 255)) << "the hot frame with the focus";
    Form->InstallPages->SetFocus();
    EXPECT_NE(::GetFocus(), list);
    EXPECT_EQ(ShownPixel(Form->Handle(), list, 0, 20), SysColor(COLOR_BTNSHADOW)) << "the plain frame without";
    // A new font keeps the line height.
    TFontSpec font;
    font.Name = L"Tahoma";
    font.Height = 20;
    Form->LogList->SetFont(font);
    EXPECT_EQ(Form->LogList->ItemHeight(), 18);
}

// The information panel: a soft bevel and an inner border of 4 pixels on all four sides, in the
// panel's colour.
TEST_F(WizardTest, InformationPanelBevelAndInnerBorder)
{
    HWND rich = Form->InfoDocument->Handle();
    RECT window = ScreenRect(rich), client{};
    ::GetClientRect(rich, &client);
    ::MapWindowPoints(rich, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const int edge = TRichEdit::kBevelWidth + TRichEdit::kInnerBorder;
    EXPECT_EQ(edge, 6);
    int scroll = (::GetWindowLongW(rich, GWL_STYLE) & WS_VSCROLL) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0;
    EXPECT_EQ(client.left - window.left, edge);
    EXPECT_EQ(client.top - window.top, edge);
    EXPECT_EQ(window.bottom - client.bottom, edge);
    EXPECT_EQ(window.right - client.right - scroll, edge);
    const COLORREF panel = Form->ControlColor();
    EXPECT_NE(ShownPixel(Form->Handle(), rich, 0, 40), panel) << "the bevel's outer edge";
    EXPECT_EQ(ShownPixel(Form->Handle(), rich, 2, 40), panel) << "the inner border, left";
    EXPECT_EQ(ShownPixel(Form->Handle(), rich, 40, 3), panel) << "the inner border, top";
    EXPECT_EQ(ShownPixel(Form->Handle(), rich, 40, (window.bottom - window.top) - 4), panel) << "bottom";
}

// "Выбрать" shows its highlight colour while it has the focus.
TEST_F(WizardTest, BrowseButtonHighlightColour)
{
    Click(Form->BtnStartNext);
    HWND button = Form->BtnSelectPath->Handle();
    const int middle = Form->BtnSelectPath->Height() / 2;
    EXPECT_EQ(ShownPixel(Form->Handle(), button, 0, middle), RGB(0, 60, 116)) << "the frame colour without the focus";
    Form->BtnSelectPath->SetFocus();
    EXPECT_EQ(ShownPixel(Form->Handle(), button, 0, middle), RGB(106, 141, 244));
}

// Centred on the screen, not on the work area (the taskbar may take a part of the screen).
TEST_F(WizardTest, MainAndWaitWindowsAreCentredOnTheScreen)
{
    RECT saved{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved, 0);
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    RECT work{0, 200, sw, sh};
    ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0);
    RECT check{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &check, 0);
    ASSERT_EQ(check.top, 200) << "the work area can be changed for this test";
    TearDown();
    SetUp();
    TFWaitRun wait;
    ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved, 0);
    for (HWND wnd : {Form->Handle(), wait.Handle()}) {
        RECT rc = ScreenRect(wnd);
        EXPECT_NEAR((rc.left + rc.right) / 2.0, sw / 2.0, 1.0);
        EXPECT_NEAR((rc.top + rc.bottom) / 2.0, sh / 2.0, 1.0);
    }
}

// The launch progress window: a single-line border, no border icons, an inner border of 2 pixels.
TEST(WaitRunLook, SingleBorderOfTwoPixels)
{
    Application().Initialize();
    TFWaitRun wait;
    LONG style = ::GetWindowLongW(wait.Handle(), GWL_STYLE);
    LONG ex = ::GetWindowLongW(wait.Handle(), GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_SYSMENU));
    EXPECT_FALSE(ex & WS_EX_DLGMODALFRAME) << "no dialog frame besides the single border";
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, DWORD(style), FALSE, DWORD(ex));
    RECT window = ScreenRect(wait.Handle()), client{};
    ::GetClientRect(wait.Handle(), &client);
    EXPECT_EQ(client.right, 314);
    EXPECT_EQ(client.bottom, 39);
    ::MapWindowPoints(wait.Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_EQ(client.left - window.left, -frame.left + 2);
    EXPECT_EQ(window.right - client.right, frame.right + 2);
    EXPECT_EQ(window.bottom - client.bottom, frame.bottom + 2);
}

// The taskbar and the task switcher name the program by its title; the main window's caption
// stays as it is. The title belongs to the application's window, which owns the main window.
TEST_F(WizardTest, TaskbarShowsTheApplicationTitle)
{
    HWND app = Application().Handle();
    ASSERT_NE(app, nullptr);
    wchar_t title[128]{};
    ::GetWindowTextW(app, title, 128);
    EXPECT_STREQ(title, L"Установка комплекса \"Торвейн-Vozire\"");
    EXPECT_EQ(Form->Text(), L"Установка комплекса");
    EXPECT_EQ(::GetWindow(Form->Handle(), GW_OWNER), app);
    // The application's window carries the taskbar button; the owned main window has none.
    EXPECT_TRUE(::IsWindowVisible(app));
    EXPECT_FALSE(::GetWindowLongW(app, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(::GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    RECT rc = ScreenRect(app);
    EXPECT_EQ(rc.right - rc.left, 0) << "nothing of it shows but its button";
    // Minimising the main window minimises the program to that button, and back.
    ::SendMessageW(Form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Application().ProcessMessages();
    EXPECT_TRUE(::IsIconic(app));
    EXPECT_FALSE(::IsWindowVisible(Form->Handle()));
    ::SendMessageW(app, WM_SYSCOMMAND, SC_RESTORE, 0);
    Application().ProcessMessages();
    EXPECT_FALSE(::IsIconic(app));
    EXPECT_TRUE(::IsWindowVisible(Form->Handle()));
    EXPECT_EQ(::GetActiveWindow(), Form->Handle());
    EXPECT_EQ(Page(), piStart);
    EXPECT_EQ(::GetFocus(), Form->BtnStartNext->Handle()) << "the focus comes back to where it was";
    // The taskbar button goes when the main window closes.
    Click(Form->BtnStartCancel);   // "No" to the question
    ::SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_FALSE(::IsWindow(Form->Handle()));
    EXPECT_FALSE(::IsWindowVisible(app));
}

// A failure while the backdrop is resized reaches the top-level handler (an error box) instead
// of crossing the window procedure, and the window goes on working. The backdrop's window is
// given a size whose buffer cannot be held (the system keeps a top-level window on the screen).
TEST_F(WizardTest, AFailureWhileResizingReachesTheTopLevelHandler)
{
    ::SetWindowPos(Form->BG->Handle(), nullptr, 0, 0, 32000, 32000, SWP_NOZORDER | SWP_NOACTIVATE);
    Application().ProcessMessages();
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(Boxes[0].Text, L"Out of memory");
    Boxes.clear();
    // The main window's next size change gives the backdrop its size again.
    ::SendMessageW(Form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ::SendMessageW(Form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    Application().ProcessMessages();
    EXPECT_TRUE(Boxes.empty());
    RECT client{};
    ::GetClientRect(Form->Handle(), &client);
    EXPECT_EQ(Form->BG->Buffer().Width(), client.right) << "the backdrop is composed again";
    PressKey(VK_RETURN);
    EXPECT_EQ(Page(), piInputPath);
}

// The folder box's frame: the button-face colour, the hot frame colour with the focus.
TEST_F(WizardTest, FolderBoxFrame)
{
    ::SetCursorPos(0, 0);
    Click(Form->BtnStartNext);
    HWND box = Form->EdFolder->Handle();
    ASSERT_EQ(::GetFocus(), box);
    EXPECT_EQ(ShownPixel(Form->Handle(), box, 0, 10), RGB(0, 128, 255));
    Form->BtnSelectPath->SetFocus();
    EXPECT_EQ(ShownPixel(Form->Handle(), box, 0, 10), SysColor(COLOR_BTNFACE));
}

// A recorder picture with the keyboard focus shows it in its edge.
TEST_F(WizardTest, PictureWithTheFocusShowsIt)
{
    ::SetCursorPos(0, 0);
    Form->InstallPages->SetActivePage(Form->tsRecorder);
    HWND first = Form->BtnRecorderTorvane2->Handle(), second = Form->BtnRecorderTorvane1->Handle();
    ASSERT_EQ(::GetFocus(), first);
    EXPECT_EQ(ShownPixel(Form->Handle(), first, 1, 40), SysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(ShownPixel(Form->Handle(), second, 1, 40), ShownPixel(Form->Handle(), second, 1, 41)) << "no edge of two pixels";
    EXPECT_NE(ShownPixel(Form->Handle(), second, 1, 40), SysColor(COLOR_HIGHLIGHT));
}
