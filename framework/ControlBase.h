#pragma once
// The base of every control and the containers: every control is a real child window whose
// window text is its caption. Containers (form, panel, page) lay their children out by alignment,
// colour them and pass the notifications of system controls back to the control objects.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Handles.h"

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Colours are COLORREF (0x00BBGGRR). kParentColor: take the colour of the container.
inline constexpr COLORREF kParentColor = 0xFF000000;
COLORREF SysColor(int index);

struct TFontSpec {
    std::wstring Name = L"Tahoma";
    int Height = 13;                 // character height in pixels
    COLORREF Color = kParentColor;   // kParentColor: the window-text colour
    bool Bold = false;
    BYTE CharSet = RUSSIAN_CHARSET;
    bool FixedPitch = false;         // every character as wide (a table's columns); the system's
                                     // fixed font of the family where the name is not installed
};

using TNotifyEvent = std::function<void()>;

class TWinContainer;

class TControl {
public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    HWND Handle() const { return FHandle; }
    TWinContainer* Parent() const { return FParent; }

    std::wstring Name;
    int Tag = 0;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign align);
    void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return FBounds; }
    int Left() const { return FBounds.left; }
    int Top() const { return FBounds.top; }
    int Width() const { return FBounds.right - FBounds.left; }
    int Height() const { return FBounds.bottom - FBounds.top; }
    void SetWidth(int w) { SetBounds(Left(), Top(), w, Height()); }
    void SetHeight(int h) { SetBounds(Left(), Top(), Width(), h); }
    void SetTop(int t) { SetBounds(Left(), t, Width(), Height()); }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    std::wstring Text() const;
    void SetText(const std::wstring& text);
    COLORREF Color() const;                        // the effective background colour
    void SetColor(COLORREF color);
    const TFontSpec& Font() const { return FFont; }
    // A control takes its container's font until it is given one of its own.
    void SetFont(const TFontSpec& font);
    bool ParentFont() const { return FParentFont; }
    HFONT FontHandle() const { return FFontHandle.Get(); }
    void SetFocus();
    void Invalidate();
    // True when the control and all its containers are visible.
    bool Showing() const;

    // Notifications passed back by the container (reflected messages).
    virtual bool HandleCommand(WORD code) { return false; }
    virtual bool HandleDrawItem(const DRAWITEMSTRUCT& item) { return false; }
    virtual HBRUSH HandleCtlColor(HDC dc);

protected:
    explicit TControl(TWinContainer* parent);
    // Creates the window; system classes are subclassed so that the object sees their messages.
    void CreateHandle(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle);
    virtual LRESULT SubclassProc(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
    HBRUSH BackgroundBrush();
    COLORREF TextColor() const;
    void ApplyFont();
    // Runs after the window received a new font (own or inherited).
    virtual void FontChanged() {}

    TWinContainer* FParent = nullptr;
    HWND FHandle = nullptr;
    bool FOwnClass = false;       // our own window class: messages come through WndProc
    TAlign FAlign = TAlign::alNone;
    RECT FBounds{};
    bool FVisible = true;
    bool FEnabled = true;
    COLORREF FColor = kParentColor;
    TFontSpec FFont;
    bool FParentFont = true;
    GdiObject<HFONT> FFontHandle;
    BrushHandle FBrush;
    COLORREF FBrushColor = kParentColor;

private:
    static LRESULT CALLBACK StaticSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    friend class TWinContainer;
};

// A container window of our own class: it fills its background, draws an optional flat border,
// lays out its aligned children and reflects their notifications.
class TWinContainer : public TControl {
public:
    explicit TWinContainer(TWinContainer* parent, DWORD exStyle = WS_EX_CONTROLPARENT);
    ~TWinContainer() override;

    void Realign();
    void AddChild(TControl* child);
    void RemoveChild(TControl* child);
    const std::vector<TControl*>& Children() const { return FChildren; }

    int BorderWidth = 0;              // inset of the aligned children
    COLORREF BorderColor = kParentColor;
    bool RoundedBorder = false;       // flat rounded border of BorderWidth
    int BorderThickness = 0;          // painted border width (0: none)
    TNotifyEvent OnResize;

    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);

protected:
    TWinContainer(TWinContainer* parent, bool noCreate);   // for top-level forms
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void FontChanged() override;
    virtual void Paint(HDC dc);
    static void RegisterClasses();

    std::vector<TControl*> FChildren;
};

class TPanel : public TWinContainer {
public:
    using TWinContainer::TWinContainer;
};

// A child container with a caption drawn left-aligned (a caption row of fixed text).
class TCaptionPanel : public TWinContainer {
public:
    TCaptionPanel(TWinContainer* parent, const std::wstring& caption, bool centred);

protected:
    void Paint(HDC dc) override;

private:
    bool FCentred;
};

// A vertical or horizontal gap of fixed size (an empty aligned spacer).
class TSpacer : public TWinContainer {
public:
    TSpacer(TWinContainer* parent, TAlign align, int size);
};

// Fills the ring between two rectangles (inner lies within outer) with the brush.
void FillRing(HDC dc, const RECT& outer, const RECT& inner, HBRUSH brush);

// Loads an RCDATA resource of the program.
std::string LoadResourceData(const wchar_t* name);
