#pragma once
// The application object: the title's window that owns the forms, the message loop, the busy
// cursor. The main form is known as a control, so that this unit needs nothing above the controls.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/ControlBase.h"
#include "framework/Dialogs.h"
#include "framework/Handles.h"

class TApplication {
public:
    // Initialises COM for the main thread, the common controls and the rich-text control.
    void Initialize();
    // The title names the program on the taskbar and in the task switcher. It is the caption of
    // the application's own window: a hidden-looking window without size that owns the forms, so
    // that the main form's caption can differ from the title.
    void SetTitle(const std::wstring& title);
    const std::wstring& Title() const { return FTitle; }
    HWND Handle() const { return FHandle; }
    // Minimises the program to its taskbar button; activating that button shows it again.
    void Minimize();
    void SetMainForm(TControl* form) { FMainForm = form; }
    TControl* MainForm() const { return FMainForm; }
    // Runs the message loop until the main form has been destroyed.
    void Run();
    // Runs the message loop until done() is true (modal windows).
    void RunUntil(const std::function<bool()>& done);
    // Lets the windows handle the messages waiting in the queue.
    void ProcessMessages();
    // The top-level handler: shows the error's message in an error box, or gives it to the sink
    // where one is set (a run without a person: nobody would answer the box).
    void ShowException(const std::wstring& message) { ShowErrorMessage(message); }
    void SetExceptionSink(std::function<void(const std::wstring&)> sink) { SetErrorSink(std::move(sink)); }
    void HandleCurrentException() { ShowCurrentException(); }
    // The screen cursor: the hourglass during long work, the arrow otherwise.
    void SetBusyCursor(bool busy);
    bool BusyCursor() const { return FBusy; }
    void Terminate();
    bool Terminated() const { return FTerminated; }

private:
    friend class TForm;
    bool TranslateKeys(MSG& msg);
    void CreateHandle();
    void ShowHandle();
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND FHandle = nullptr;
    std::unique_ptr<ComInit> FCom;
    UniqueModule FRichEdit;
    std::wstring FTitle;
    TControl* FMainForm = nullptr;
    bool FBusy = false;
    bool FTerminated = false;
};

TApplication& Application();
