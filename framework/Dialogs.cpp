/*
 * Shows the program's message boxes and routes errors caught in window procedures or timer
 * callbacks. Three process-wide settings, each a function-local static, can replace the defaults:
 * a responder answers MessageDlg without any window, an owner source supplies a parent when no
 * window is active, and an error sink takes error texts instead of a box. Otherwise MessageDlg
 * maps the kind and button set onto MessageBoxW flags. It also installs a one-shot hook for the
 * calling thread, which renames the box's buttons as the box activates and then removes itself.
 */
#include "framework/Dialogs.h"
#include "framework/TestSeams.h"

#include <windows.h>

#include "framework/portable/Error.h"

#include <exception>
#include <new>

namespace {

TDialogResponder& Responder()
{
    static TDialogResponder responder;
    return responder;
}

std::function<void*()>& OwnerSource()
{
    static std::function<void*()> owner;
    return owner;
}

std::function<void(const std::wstring&)>& ErrorSink()
{
    static std::function<void(const std::wstring&)> sink;
    return sink;
}

// The box is the system's; only its buttons are renamed, so that they read as this program's
// texts name them ("Yes", "No", "OK", "Cancel") on a system of any language.
HHOOK g_hook = nullptr;

LRESULT CALLBACK RenameButtonsHook(int code, WPARAM wp, LPARAM lp)
{
    // HCBT_ACTIVATE comes for every window activated on this thread; only a window of the system's
    // dialog class is taken as the box.
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wp);
        wchar_t cls[16]{};
        ::GetClassNameW(box, cls, 16);
        if (wcscmp(cls, L"#32770") == 0) {
            struct { int id; const wchar_t* text; } names[] = {
                {IDOK, L"OK"}, {IDCANCEL, L"Cancel"}, {IDYES, L"Yes"}, {IDNO, L"No"}};
            for (auto& n : names)
                if (HWND button = ::GetDlgItem(box, n.id)) ::SetWindowTextW(button, n.text);
            // g_hook is cleared before unhooking, so MessageDlg's cleanup after the box closes
            // sees nullptr and does not unhook a second time.
            HHOOK hook = g_hook;
            g_hook = nullptr;
            if (hook) ::UnhookWindowsHookEx(hook);
            return 0;
        }
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

void SetDialogResponder(TDialogResponder responder) { Responder() = std::move(responder); }

void SetDialogOwnerSource(std::function<void*()> owner) { OwnerSource() = std::move(owner); }

void SetErrorSink(std::function<void(const std::wstring&)> sink) { ErrorSink() = std::move(sink); }

void ShowErrorMessage(const std::wstring& message)
{
    if (ErrorSink()) {
        ErrorSink()(message);
        return;
    }
    MessageDlg(message, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
}

void ShowCurrentException()
{
    try {
        // Rethrows the exception being handled; with none active, the language calls
        // std::terminate.
        throw;
    } catch (const EError& e) {
        ShowErrorMessage(e.Message());
    } catch (const std::bad_alloc&) {
        ShowErrorMessage(L"Out of memory");
    } catch (const std::exception& e) {
        // Each byte of what() becomes one wchar_t with the same value.
        std::string what = e.what();
        ShowErrorMessage(std::wstring(what.begin(), what.end()));
    } catch (...) {
        ShowErrorMessage(L"Unknown error");
    }
}

int MessageDlg(const std::wstring& text, TMsgDlgType kind, TMsgDlgButtons buttons)
{
    // With a responder, its return value is the result: no box is shown and no hook is set.
    if (Responder()) return Responder()(TDialogRecord{kind, text, buttons});

    UINT flags = 0;
    switch (kind) {
    case TMsgDlgType::mtWarning: flags |= MB_ICONWARNING; break;
    case TMsgDlgType::mtError: flags |= MB_ICONERROR; break;
    case TMsgDlgType::mtInformation: flags |= MB_ICONINFORMATION; break;
    case TMsgDlgType::mtConfirmation: flags |= MB_ICONQUESTION; break;
    }
    switch (buttons) {
    case TMsgDlgButtons::mbOK: flags |= MB_OK; break;
    case TMsgDlgButtons::mbOKCancel: flags |= MB_OKCANCEL; break;
    case TMsgDlgButtons::mbYesNo: flags |= MB_YESNO; break;
    case TMsgDlgButtons::mbYesNoDefaultNo: flags |= MB_YESNO | MB_DEFBUTTON2; break;
    }
    // Indexed by int(kind) in the enum's order: mtError (1) gives "Error".
    const wchar_t* captions[] = {L"Warning", L"Error", L"Information", L"Confirm"};
    HWND owner = ::GetActiveWindow();
    if (!owner && OwnerSource()) owner = static_cast<HWND>(OwnerSource()());
    // A hook left by an earlier box that never activated is removed first, so at most one is
    // installed.
    if (g_hook) ::UnhookWindowsHookEx(g_hook);
    g_hook = ::SetWindowsHookExW(WH_CBT, RenameButtonsHook, nullptr, ::GetCurrentThreadId());
    // MessageBoxW returns the pressed button's id, the same values as TModalResult.
    int result = ::MessageBoxW(owner, text.c_str(), captions[int(kind)], flags | MB_APPLMODAL);
    if (g_hook) {
        ::UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
    return result;
}
