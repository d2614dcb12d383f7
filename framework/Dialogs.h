#pragma once
// The one way the program shows a standard message box. In tests a scripted responder takes the
// place of the real box (framework/TestSeams.h): it records each box and answers it.
#include <functional>
#include <string>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Button sets, as the boxes of this program use them.
// mbYesNoDefaultNo: "Yes" and "No" with "No" as the default button (Enter answers "No").
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoDefaultNo };

// Results: the Win32 button ids (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7).
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Shows the box modally over the active window; the buttons read "OK", "Cancel", "Yes", "No"
// whatever the system's language. Returns the pressed button (closing the box gives mrCancel
// or mrNo, as the system does).
int MessageDlg(const std::wstring& text, TMsgDlgType kind, TMsgDlgButtons buttons);

// The window a box belongs to where no window of the thread is active (the application's main
// form); set by the application object.
void SetDialogOwnerSource(std::function<void*()> owner);

// Errors that reach a window procedure or a timer callback: the message in an error box, or given
// to the sink where one is set (a run without a person: nobody would answer the box).
void ShowErrorMessage(const std::wstring& message);
void SetErrorSink(std::function<void(const std::wstring&)> sink);
// Inside a catch block: the caught exception's message, shown as ShowErrorMessage does.
void ShowCurrentException();
