#pragma once
// Forms (top-level windows) and the page control; the application object is framework/Application.h.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Application.h"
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
    std::optional<LRESULT> WhenClosed();
    std::optional<LRESULT> WhenDestroyed();
    std::optional<LRESULT> WhenCommand(WPARAM wp, LPARAM lp);
    std::optional<LRESULT> WhenActivated(WPARAM wp);
    std::optional<LRESULT> WhenSystemCommand(WPARAM wp);
    std::optional<LRESULT> WhenFrameSized(WPARAM wp, LPARAM lp);
    std::optional<LRESULT> WhenFramePainted(WPARAM wp, LPARAM lp);
    std::optional<LRESULT> WhenCursorAsked();
    std::vector<std::unique_ptr<TControl>> FOwned;
    bool FModal = false;
    bool FModalDone = false;
    int FBorderWidth = 0;
    HWND FFocused = nullptr;   // the control that had the focus when the form was last active
};

