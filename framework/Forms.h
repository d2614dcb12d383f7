#pragma once
// Forms (top-level windows), the page control and the application object.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Controls.h"

// A page of a page control. Its tab is never shown: pages are switched by code.
class TTabSheet : public TWinContainer {
public:
    explicit TTabSheet(TWinContainer* parent) : TWinContainer(parent) {}
    TNotifyEvent OnShow;
    int PageIndex = -1;
    // The page's buttons for Enter (where no button has the focus) and Esc; either may be absent.
    TGlyphButton* ForwardButton = nullptr;
    TGlyphButton* CancelButton = nullptr;
    // The control that takes the keyboard focus when the page is shown (its first input); when
    // it cannot, the forward button, else the page's first control that can.
    TControl* FirstControl = nullptr;
    // The control that takes the focus now, by the rule above (never null: the page itself last).
    HWND FocusTarget() const;
};

class TPageControl : public TWinContainer {
public:
    explicit TPageControl(TWinContainer* parent) : TWinContainer(parent) {}
    void AddPage(TTabSheet* page);
    TTabSheet* Page(int index) const { return FPages.at(size_t(index)); }
    int PageCount() const { return int(FPages.size()); }
    TTabSheet* ActivePage() const { return FActive; }
    int ActivePageIndex() const { return FActive ? FActive->PageIndex : -1; }
    // Shows the page and hides the others; the page's OnShow runs when it becomes visible.
    void SetActivePage(TTabSheet* page);
    void SetActivePageIndex(int index) { SetActivePage(Page(index)); }
    // True when the window shows page tabs: a tab control among its windows, or a shown page
    // that leaves room for a tab strip.
    bool TabsVisible() const;

private:
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActive = nullptr;
};

struct TFormStyle {
    DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    DWORD ExStyle = WS_EX_CONTROLPARENT;
    int ClientWidth = 400;
    int ClientHeight = 300;
    bool Centred = true;      // centred on the screen
    int BorderWidth = 0;      // an inner border in the form's colour around the client area
};

// A top-level window that owns its controls.
class TForm : public TWinContainer {
public:
    TForm(const std::wstring& caption, const TFormStyle& style, HWND owner = nullptr);
    ~TForm() override;

    // Makes a control owned by the form.
    template <typename T, typename... Args>
    T* Make(Args&&... args)
    {
        auto control = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = control.get();
        FOwned.push_back(std::move(control));
        return raw;
    }

    void Show();
    // Shows the form modally over its owner and returns when it has closed.
    void ShowModal();
    // Asks the form to close; the close query decides.
    void Close();
    bool IsModal() const { return FModal; }
    void BringToFront();
    void SetCaption(const std::wstring& caption) { SetText(caption); }
    void SetWindowBounds(int left, int top, int width, int height);
    RECT WindowRect() const;
    // Puts the keyboard focus on a control of the form; while the form is not the active window,
    // the control takes the focus when the form is activated next.
    void FocusControl(HWND control);
    void FocusControl(TControl* control) { FocusControl(control ? control->Handle() : nullptr); }

    // Keyboard: Enter and Esc in the form call these (a page's forward and cancel buttons).
    TNotifyEvent OnEnterKey;
    TNotifyEvent OnEscapeKey;

protected:
    virtual bool CloseQuery() { return true; }
    virtual void DoClose() {}
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void RestoreFocus();
    std::vector<std::unique_ptr<TControl>> FOwned;
    bool FModal = false;
    bool FModalDone = false;
    int FBorderWidth = 0;
    HWND FFocused = nullptr;   // the control that had the focus when the form was last active
};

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
    void SetMainForm(TForm* form) { FMainForm = form; }
    TForm* MainForm() const { return FMainForm; }
    // Runs the message loop until the main form has been destroyed.
    void Run();
    // Runs the message loop until done() is true (modal windows).
    void RunUntil(const std::function<bool()>& done);
    // Lets the windows handle the messages waiting in the queue.
    void ProcessMessages();
    // The top-level handler: shows the error's message in an error box, or gives it to the sink
    // where one is set (a run without a person: nobody would answer the box).
    void ShowException(const std::wstring& message);
    void SetExceptionSink(std::function<void(const std::wstring&)> sink) { FExceptionSink = std::move(sink); }
    void HandleCurrentException();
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
    TForm* FMainForm = nullptr;
    bool FBusy = false;
    std::function<void(const std::wstring&)> FExceptionSink;
    bool FTerminated = false;
};

TApplication& Application();
