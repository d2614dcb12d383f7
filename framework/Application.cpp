/*
 * Keeps one application object whose window has no size, carries the taskbar button and owns the
 * forms. It passes activation on to the main form, hides and shows the owned forms on minimise and
 * restore, and turns a close from the taskbar into a close of the main form. Run, RunUntil and
 * ProcessMessages each give a message to TranslateKeys before normal dispatch, and each sets
 * FTerminated when the quit message arrives.
 */
#include "framework/Application.h"

#include <commctrl.h>

#include "framework/CommonControls.h"
#include "framework/DllSearch.h"

namespace {

// Posted rather than handled at once, so the main form is activated after the current WM_ACTIVATE
// has been handled.
constexpr UINT kActivateMainForm = WM_APP + 1;

}  // namespace

TApplication& Application()
{
    static TApplication app;
    // Runs once, on the first call; the owner source reads the main form on each call, so dialogs
    // get no owner until SetMainForm is called.
    static const bool ownerSet = [] {
        SetDialogOwnerSource([]() -> void* { return app.MainForm() ? app.MainForm()->Handle() : nullptr; });
        return true;
    }();
    (void)ownerSet;
    return app;
}

void TApplication::Initialize()
{
    FCom = std::make_unique<ComInit>(COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    CcInitCommonControlsEx(&icc);
    FRichEdit = UniqueModule(LoadSystemLibrary(L"Msftedit.dll"));
}

void TApplication::SetTitle(const std::wstring& title)
{
    FTitle = title;
    // CreateHandle does nothing once the window exists, so later calls only change its caption.
    CreateHandle();
    ::SetWindowTextW(FHandle, FTitle.c_str());
}

void TApplication::CreateHandle()
{
    // The class is registered and the window made only on the first call.
    if (FHandle) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hIconSm = wc.hIcon;
    wc.lpszClassName = L"TApplication";
    ::RegisterClassExW(&wc);
    // No size, at the centre of the screen: only its taskbar button and task-switcher entry show.
    FHandle = ::CreateWindowExW(0, L"TApplication", FTitle.c_str(),
                                WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                nullptr, nullptr, wc.hInstance, nullptr);
}

void TApplication::ShowHandle()
{
    if (FHandle && !::IsWindowVisible(FHandle)) ::ShowWindow(FHandle, SW_SHOWNOACTIVATE);
}

void TApplication::Minimize()
{
    if (FHandle) ::ShowWindow(FHandle, SW_MINIMIZE);
}

LRESULT CALLBACK TApplication::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    try {
        return Application().HandleMessage(wnd, msg, wp, lp);
    } catch (...) {
        Application().HandleCurrentException();
        return 0;
    }
}

LRESULT TApplication::HandleMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_ACTIVATE:
        // The application's window passes the activation on to the form the user works in.
        if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) ::PostMessageW(wnd, kActivateMainForm, 0, 0);
        return 0;
    case kActivateMainForm: {
        if (::IsIconic(wnd) || !FMainForm || !FMainForm->Handle()) return 0;
        HWND main = FMainForm->Handle();
        // An enabled, visible popup of the main form, such as a modal dialog, gets the activation
        // instead of the main form, which the dialog may have disabled.
        HWND target = ::GetLastActivePopup(main);
        if (!target || !::IsWindowVisible(target) || !::IsWindowEnabled(target)) target = main;
        if (::IsWindowVisible(target)) ::SetActiveWindow(target);
        return 0;
    }
    case WM_SIZE:
        // Minimised: the forms disappear with the taskbar button's window; restored: they return.
        if (wp == SIZE_MINIMIZED) {
            ::ShowOwnedPopups(wnd, FALSE);
        } else if (wp == SIZE_RESTORED) {
            ::ShowOwnedPopups(wnd, TRUE);
            ::PostMessageW(wnd, kActivateMainForm, 0, 0);
        }
        return 0;
    case WM_CLOSE:
        // Closing from the taskbar is closing the main form; its close query decides.
        if (FMainForm && FMainForm->Handle()) ::PostMessageW(FMainForm->Handle(), WM_CLOSE, 0, 0);
        return 0;
    }
    return ::DefWindowProcW(wnd, msg, wp, lp);
}

bool TApplication::TranslateKeys(MSG& msg)
{
    // The dialog keyboard interface (Tab, Enter, Esc) for the active form of ours.
    HWND active = ::GetActiveWindow();
    if (!active) return false;
    wchar_t cls[16]{};
    ::GetClassNameW(active, cls, 16);
    // Only windows of class "TForm" get the dialog keys; a longer class name is cut to 15
    // characters and never matches.
    if (wcscmp(cls, L"TForm") != 0) return false;
    // A message for a window outside the active form goes through the normal dispatch.
    if (msg.hwnd != active && !::IsChild(active, msg.hwnd)) return false;
    return ::IsDialogMessageW(active, &msg) != FALSE;
}

void TApplication::Run()
{
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; either ends the loop.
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
        // The quit message is posted again so that the outer Run loop ends too, with the same exit
        // code in wParam.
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
        // As in RunUntil, the quit message is posted again for the outer loop.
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

void TApplication::SetBusyCursor(bool busy)
{
    FBusy = busy;
    ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void TApplication::Terminate()
{
    // Both are needed: the flag ends a loop at its next check, and WM_QUIT wakes a loop waiting in
    // GetMessageW.
    FTerminated = true;
    ::PostQuitMessage(0);
}
