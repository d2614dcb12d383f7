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
    bool TabsVisible() const { return false; }

private:
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActive = nullptr;
};

struct TFormStyle {
    DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    DWORD ExStyle = WS_EX_CONTROLPARENT;
    int ClientWidth = 400;
    int ClientHeight = 300;
    bool Centred = true;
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

    // Keyboard: Enter and Esc in the form call these (a page's forward and cancel buttons).
    TNotifyEvent OnEnterKey;
    TNotifyEvent OnEscapeKey;

protected:
    virtual bool CloseQuery() { return true; }
    virtual void DoClose() {}
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    std::vector<std::unique_ptr<TControl>> FOwned;
    bool FModal = false;
    bool FModalDone = false;
};

class TApplication {
public:
    // Initialises COM for the main thread, the common controls and the rich-text control.
    void Initialize();
    void SetTitle(const std::wstring& title);
    const std::wstring& Title() const { return FTitle; }
    void SetMainForm(TForm* form) { FMainForm = form; }
    TForm* MainForm() const { return FMainForm; }
    // Runs the message loop until the main form has been destroyed.
    void Run();
    // Runs the message loop until done() is true (modal windows).
    void RunUntil(const std::function<bool()>& done);
    // Lets the windows handle the messages waiting in the queue.
    void ProcessMessages();
    // The top-level handler: shows the error's message in an error box.
    void ShowException(const std::wstring& message);
    void HandleCurrentException();
    // The screen cursor: the hourglass during long work, the arrow otherwise.
    void SetBusyCursor(bool busy);
    bool BusyCursor() const { return FBusy; }
    void Terminate();
    bool Terminated() const { return FTerminated; }

private:
    bool TranslateKeys(MSG& msg);
    std::unique_ptr<ComInit> FCom;
    UniqueModule FRichEdit;
    std::wstring FTitle;
    TForm* FMainForm = nullptr;
    bool FBusy = false;
    bool FTerminated = false;
};

TApplication& Application();
