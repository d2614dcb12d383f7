#include "framework/Forms.h"

#include <commctrl.h>

#include "framework/portable/Error.h"

namespace {

// Visible as far as the container goes (the form itself may still be hidden).
bool VisibleWithin(HWND wnd, HWND top)
{
    for (HWND w = wnd; w; w = ::GetParent(w)) {
        if (!(::GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE)) return false;
        if (w == top) return true;
    }
    return false;
}

bool CanTakeFocus(HWND wnd, HWND top) { return wnd && ::IsWindowEnabled(wnd) && VisibleWithin(wnd, top); }

struct TFirstTabStop {
    HWND Top;
    HWND Found;
};

BOOL CALLBACK FindFirstTabStop(HWND wnd, LPARAM param)
{
    auto* query = reinterpret_cast<TFirstTabStop*>(param);
    if ((::GetWindowLongW(wnd, GWL_STYLE) & WS_TABSTOP) && CanTakeFocus(wnd, query->Top)) {
        query->Found = wnd;
        return FALSE;
    }
    return TRUE;
}

// The first control below `top` that Tab would reach, or null.
HWND FirstTabStop(HWND top)
{
    TFirstTabStop query{top, nullptr};
    ::EnumChildWindows(top, FindFirstTabStop, reinterpret_cast<LPARAM>(&query));
    return query.Found;
}

TForm* FormOf(TControl* control)
{
    while (control && control->Parent()) control = control->Parent();
    return dynamic_cast<TForm*>(control);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTabSheet, TPageControl

HWND TTabSheet::FocusTarget() const
{
    if (FirstControl && CanTakeFocus(FirstControl->Handle(), FHandle)) return FirstControl->Handle();
    if (ForwardButton && CanTakeFocus(ForwardButton->Handle(), FHandle)) return ForwardButton->Handle();
    if (HWND first = FirstTabStop(FHandle)) return first;
    return FHandle;
}

bool TPageControl::TabsVisible() const
{
    if (!FHandle) return false;
    // A tab control anywhere below the page control.
    struct TQuery {
        bool Found = false;
        static BOOL CALLBACK Visit(HWND wnd, LPARAM param)
        {
            wchar_t cls[32]{};
            ::GetClassNameW(wnd, cls, 32);
            if (_wcsicmp(cls, WC_TABCONTROLW) == 0 && ::IsWindowVisible(wnd)) {
                reinterpret_cast<TQuery*>(param)->Found = true;
                return FALSE;
            }
            return TRUE;
        }
    } query;
    ::EnumChildWindows(FHandle, TQuery::Visit, reinterpret_cast<LPARAM>(&query));
    if (query.Found) return true;
    // The shown page covers the whole client area: there is no room for a tab strip.
    if (!FActive || !FActive->Handle()) return false;
    RECT client{}, page{};
    ::GetClientRect(FHandle, &client);
    ::GetWindowRect(FActive->Handle(), &page);
    ::MapWindowPoints(nullptr, FHandle, reinterpret_cast<POINT*>(&page), 2);
    return !::EqualRect(&client, &page);
}

void TPageControl::AddPage(TTabSheet* page)
{
    page->PageIndex = int(FPages.size());
    FPages.push_back(page);
    page->SetAlign(TAlign::alClient);
    page->SetVisible(false);
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page == FActive) return;
    TTabSheet* old = FActive;
    FActive = page;
    if (page) {
        page->SetVisible(true);
        ::SetWindowPos(page->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    if (old) old->SetVisible(false);
    Realign();
    // The keyboard focus moves to the page now shown, never staying on a hidden control.
    if (page)
        if (TForm* form = FormOf(this)) form->FocusControl(page->FocusTarget());
    if (page && page->OnShow) page->OnShow();
}

// ---------------------------------------------------------------------------------------------
// TForm

TForm::TForm(const std::wstring& caption, const TFormStyle& style, HWND owner) : TWinContainer(nullptr, true)
{
    FVisible = false;
    FBorderWidth = style.BorderWidth;
    RECT rc{0, 0, style.ClientWidth, style.ClientHeight};
    ::AdjustWindowRectEx(&rc, style.Style, FALSE, style.ExStyle);
    int w = rc.right - rc.left + 2 * FBorderWidth;
    int h = rc.bottom - rc.top + 2 * FBorderWidth;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (style.Centred) {
        // The centre of the screen, as the forms are designed (not of the work area).
        x = (::GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        y = (::GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    }
    // Forms without an owner belong to the application's window (one taskbar button).
    if (!owner) owner = Application().Handle();
    FHandle = ::CreateWindowExW(style.ExStyle, L"TForm", caption.c_str(), style.Style, x, y, w, h, owner,
                                nullptr, ::GetModuleHandleW(nullptr), this);
    if (!FHandle) throw EError(L"Cannot create the window " + caption);
    FBounds = RECT{0, 0, style.ClientWidth, style.ClientHeight};
    ApplyFont();
}

TForm::~TForm()
{
    // Controls go first (they unhook from their windows), then the window itself.
    while (!FOwned.empty()) FOwned.pop_back();
    if (FHandle) {
        HWND wnd = FHandle;
        ::DestroyWindow(wnd);
        FHandle = nullptr;
    }
}

void TForm::Show()
{
    if (Application().Handle() && ::GetWindow(FHandle, GW_OWNER) == Application().Handle()) Application().ShowHandle();
    FVisible = true;
    ::ShowWindow(FHandle, SW_SHOW);
    ::UpdateWindow(FHandle);
}

void TForm::ShowModal()
{
    HWND owner = ::GetWindow(FHandle, GW_OWNER);
    bool ownerEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerEnabled) ::EnableWindow(owner, FALSE);
    FModal = true;
    FModalDone = false;
    Show();
    Application().RunUntil([this] { return FModalDone || !FHandle; });
    if (ownerEnabled) ::EnableWindow(owner, TRUE);
    if (FHandle) ::ShowWindow(FHandle, SW_HIDE);
    FVisible = false;
    FModal = false;
    if (owner) ::SetActiveWindow(owner);
}

void TForm::Close()
{
    if (FHandle) ::SendMessageW(FHandle, WM_CLOSE, 0, 0);
}

void TForm::BringToFront()
{
    if (FHandle) ::SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::SetWindowBounds(int left, int top, int width, int height)
{
    ::SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::FocusControl(HWND control)
{
    if (!control || !FHandle) return;
    FFocused = control;
    if (::GetActiveWindow() == FHandle) ::SetFocus(control);
}

void TForm::RestoreFocus()
{
    HWND target = FFocused;
    if (!target || !::IsChild(FHandle, target) || !CanTakeFocus(target, FHandle)) target = FirstTabStop(FHandle);
    if (target && ::GetFocus() != target) ::SetFocus(target);
}

RECT TForm::WindowRect() const
{
    RECT rc{};
    ::GetWindowRect(FHandle, &rc);
    return rc;
}

// The form's own answers to its messages; each gives no answer where the window's default one
// applies.
std::optional<LRESULT> TForm::WhenClosed()
{
    if (!CloseQuery()) return 0;
    DoClose();
    if (FModal) {
        FModalDone = true;
        return 0;
    }
    ::DestroyWindow(FHandle);
    return 0;
}

std::optional<LRESULT> TForm::WhenDestroyed()
{
    if (Application().MainForm() == this) {
        ::PostQuitMessage(0);
        // The program's taskbar button goes with its main form.
        if (Application().Handle()) ::ShowWindow(Application().Handle(), SW_HIDE);
    }
    return 0;
}

// Enter and Esc, as the dialog keyboard interface reports them.
std::optional<LRESULT> TForm::WhenCommand(WPARAM wp, LPARAM lp)
{
    if (lp != 0 || (LOWORD(wp) != IDOK && LOWORD(wp) != IDCANCEL)) return std::nullopt;
    if (LOWORD(wp) == IDOK && OnEnterKey) OnEnterKey();
    if (LOWORD(wp) == IDCANCEL && OnEscapeKey) OnEscapeKey();
    return 0;
}

// As a dialog does: the control with the focus is remembered when the form is left and gets the
// focus back when the form is activated again.
std::optional<LRESULT> TForm::WhenActivated(WPARAM wp)
{
    if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(FHandle, focus)) FFocused = focus;
        return 0;
    }
    if (HIWORD(wp)) return std::nullopt;
    RestoreFocus();
    return 0;
}

// The program is minimised as a whole, to the application's taskbar button.
std::optional<LRESULT> TForm::WhenSystemCommand(WPARAM wp)
{
    if ((wp & 0xFFF0) != SC_MINIMIZE || !Application().Handle() ||
        ::GetWindow(FHandle, GW_OWNER) != Application().Handle() || Application().MainForm() != this)
        return std::nullopt;
    Application().Minimize();
    return 0;
}

// The single border of its own width: the client area inside it, and the border painted around it.
std::optional<LRESULT> TForm::WhenFrameSized(WPARAM wp, LPARAM lp)
{
    if (FBorderWidth <= 0) return std::nullopt;
    const LRESULT r = ::DefWindowProcW(FHandle, WM_NCCALCSIZE, wp, lp);
    auto* rc = reinterpret_cast<RECT*>(lp);
    ::InflateRect(rc, -FBorderWidth, -FBorderWidth);
    return r;
}

std::optional<LRESULT> TForm::WhenFramePainted(WPARAM wp, LPARAM lp)
{
    if (FBorderWidth <= 0) return std::nullopt;
    const LRESULT r = ::DefWindowProcW(FHandle, WM_NCPAINT, wp, lp);
    RECT window{}, client{};
    ::GetWindowRect(FHandle, &window);
    ::GetClientRect(FHandle, &client);
    ::MapWindowPoints(FHandle, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ::OffsetRect(&client, -window.left, -window.top);
    RECT outer = client;
    ::InflateRect(&outer, FBorderWidth, FBorderWidth);
    HDC dc = ::GetWindowDC(FHandle);
    FillRing(dc, outer, client, BackgroundBrush());
    ::ReleaseDC(FHandle, dc);
    return r;
}

std::optional<LRESULT> TForm::WhenCursorAsked()
{
    if (!Application().BusyCursor()) return std::nullopt;
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    std::optional<LRESULT> answer;
    switch (msg) {
    case WM_CLOSE: answer = WhenClosed(); break;
    case WM_DESTROY: answer = WhenDestroyed(); break;
    case WM_COMMAND: answer = WhenCommand(wp, lp); break;
    case WM_ACTIVATE: answer = WhenActivated(wp); break;
    case WM_SETFOCUS:
        RestoreFocus();
        answer = 0;
        break;
    case WM_SYSCOMMAND: answer = WhenSystemCommand(wp); break;
    case WM_NCCALCSIZE: answer = WhenFrameSized(wp, lp); break;
    case WM_NCPAINT: answer = WhenFramePainted(wp, lp); break;
    case WM_SETCURSOR: answer = WhenCursorAsked(); break;
    }
    return answer ? *answer : TWinContainer::HandleMessage(msg, wp, lp);
}
