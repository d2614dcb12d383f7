#include "framework/Forms.h"

#include <commctrl.h>

#include "framework/Dialogs.h"
#include "framework/portable/Error.h"

// ---------------------------------------------------------------------------------------------
// TPageControl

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
    if (page && page->OnShow) page->OnShow();
}

// ---------------------------------------------------------------------------------------------
// TForm

TForm::TForm(const std::wstring& caption, const TFormStyle& style, HWND owner) : TWinContainer(nullptr, true)
{
    FVisible = false;
    RECT rc{0, 0, style.ClientWidth, style.ClientHeight};
    ::AdjustWindowRectEx(&rc, style.Style, FALSE, style.ExStyle);
    int w = rc.right - rc.left;
    int h = rc.bottom - rc.top;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (style.Centred) {
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - w) / 2;
        y = work.top + (work.bottom - work.top - h) / 2;
    }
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

RECT TForm::WindowRect() const
{
    RECT rc{};
    ::GetWindowRect(FHandle, &rc);
    return rc;
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CLOSE:
        if (!CloseQuery()) return 0;
        DoClose();
        if (FModal) {
            FModalDone = true;
            return 0;
        }
        ::DestroyWindow(FHandle);
        return 0;
    case WM_DESTROY:
        if (Application().MainForm() == this) ::PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        if (lp == 0 && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
            // Enter and Esc, as the dialog keyboard interface reports them.
            if (LOWORD(wp) == IDOK && OnEnterKey) OnEnterKey();
            if (LOWORD(wp) == IDCANCEL && OnEscapeKey) OnEscapeKey();
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (Application().BusyCursor()) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    }
    return TWinContainer::HandleMessage(msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// TApplication

TApplication& Application()
{
    static TApplication app;
    return app;
}

void TApplication::Initialize()
{
    FCom = std::make_unique<ComInit>(COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    FRichEdit = UniqueModule(::LoadLibraryW(L"Msftedit.dll"));
}

void TApplication::SetTitle(const std::wstring& title) { FTitle = title; }

bool TApplication::TranslateKeys(MSG& msg)
{
    // The dialog keyboard interface (Tab, Enter, Esc) for the active form of ours.
    HWND active = ::GetActiveWindow();
    if (!active) return false;
    wchar_t cls[16]{};
    ::GetClassNameW(active, cls, 16);
    if (wcscmp(cls, L"TForm") != 0) return false;
    if (msg.hwnd != active && !::IsChild(active, msg.hwnd)) return false;
    return ::IsDialogMessageW(active, &msg) != FALSE;
}

void TApplication::Run()
{
    MSG msg;
    while (!FTerminated && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (TranslateKeys(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void TApplication::RunUntil(const std::function<bool()>& done)
{
    MSG msg;
    while (!done()) {
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(int(msg.wParam));
            FTerminated = true;
            break;
        }
        if (TranslateKeys(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            FTerminated = true;
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        if (TranslateKeys(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void TApplication::ShowException(const std::wstring& message)
{
    MessageDlg(message, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
}

void TApplication::HandleCurrentException()
{
    try {
        throw;
    } catch (const EError& e) {
        ShowException(e.Message());
    } catch (const std::bad_alloc&) {
        ShowException(L"Out of memory");
    } catch (const std::exception& e) {
        std::string what = e.what();
        ShowException(std::wstring(what.begin(), what.end()));
    } catch (...) {
        ShowException(L"Unknown error");
    }
}

void TApplication::SetBusyCursor(bool busy)
{
    FBusy = busy;
    ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void TApplication::Terminate()
{
    FTerminated = true;
    ::PostQuitMessage(0);
}
