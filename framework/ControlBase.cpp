/*
 * Implements the control base and the container windows. Each control object owns one window:
 * system classes are subclassed, and their messages reach the object through StaticSubclassProc
 * with the object pointer as reference data, while containers use their own registered class whose
 * WndProc finds the object in GWLP_USERDATA, stored at WM_NCCREATE. Both kinds also keep the
 * object in GWLP_USERDATA, so a container can find the child object from a notifying window.
 * Containers keep non-owning child pointers that children add at creation and remove on
 * destruction, lay them out in Realign on WM_SIZE, and forward command, draw-item and colour
 * messages to the child.
 */
#include "framework/ControlBase.h"

#include <commctrl.h>

#include <algorithm>

#include "framework/CommonControls.h"
#include "framework/Dialogs.h"
#include "framework/portable/Error.h"

namespace {

constexpr wchar_t kContainerClass[] = L"TWinContainer";

// The buffer is one longer than the reported length for the terminator, and the string is trimmed
// to the count GetWindowTextW actually copied; a failed read gives an empty string.
std::wstring WindowText(HWND wnd)
{
    int len = ::GetWindowTextLengthW(wnd);
    std::wstring text(size_t(len) + 1, L'\0');
    len = ::GetWindowTextW(wnd, text.data(), len + 1);
    text.resize(size_t(std::max(len, 0)));
    return text;
}

// EndPaint runs in the destructor, so the paint ends even when the code between throws; copying is
// deleted so EndPaint runs once per BeginPaint.
class PaintScope {
public:
    explicit PaintScope(HWND wnd) : FWnd(wnd) { FDc = ::BeginPaint(wnd, &FPs); }
    ~PaintScope() { ::EndPaint(FWnd, &FPs); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return FDc; }

private:
    HWND FWnd;
    PAINTSTRUCT FPs{};
    HDC FDc = nullptr;
};

}  // namespace

COLORREF SysColor(int index) { return ::GetSysColor(index); }

// Returns a copy of the resource bytes, SizeofResource of them; throws EError when the resource is
// missing or cannot be locked.
std::string LoadResourceData(const wchar_t* name)
{
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC res = ::FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!res) throw EError(L"Resource not found: " + std::wstring(name));
    HGLOBAL global = ::LoadResource(module, res);
    const void* data = global ? ::LockResource(global) : nullptr;
    if (!data) throw EError(L"Resource cannot be loaded: " + std::wstring(name));
    return std::string(static_cast<const char*>(data), ::SizeofResource(module, res));
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TWinContainer* parent) : FParent(parent) {}

// Unlinking from the container comes first, so its list keeps no pointer to this object. Subclass
// and user data are cleared before DestroyWindow, and FHandle is nulled, so messages sent during
// destruction no longer reach the half-destroyed object.
TControl::~TControl()
{
    if (FParent) FParent->RemoveChild(this);
    if (FHandle) {
        if (!FOwnClass) CcRemoveWindowSubclass(FHandle, StaticSubclassProc, 1);
        ::SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
        HWND wnd = FHandle;
        FHandle = nullptr;
        ::DestroyWindow(wnd);
    }
}

// The window starts at 0 x 0 until SetBounds or Realign places it. Own-class windows get this
// pointer as the creation parameter, bound in WndProc at WM_NCCREATE; system windows are
// subclassed only after creation. The control joins its parent's list only after a successful
// create, so a throw leaves the parent untouched.
void TControl::CreateHandle(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle)
{
    HWND parentWnd = FParent ? FParent->Handle() : nullptr;
    if (FParent) style |= WS_CHILD | WS_CLIPSIBLINGS;
    if (FVisible) style |= WS_VISIBLE;
    FHandle = ::CreateWindowExW(exStyle, className, text.c_str(), style, 0, 0, 0, 0, parentWnd, nullptr,
                                ::GetModuleHandleW(nullptr), FOwnClass ? this : nullptr);
    if (!FHandle) throw EError(L"Cannot create window of class " + std::wstring(className));
    if (!FOwnClass) {
        ::SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        CcSetWindowSubclass(FHandle, StaticSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    if (FParent) FParent->AddChild(this);
    ApplyFont();
}

// WM_NCDESTROY is a window's last message: the subclass is removed and FHandle nulled, so a window
// destroyed with its parent leaves the object handle-free and its destructor skips DestroyWindow.
// Exceptions are shown and swallowed rather than unwound through the system's dispatch; the
// message then returns 0.
LRESULT CALLBACK TControl::StaticSubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref)
{
    auto* self = reinterpret_cast<TControl*>(ref);
    if (msg == WM_NCDESTROY) {
        CcRemoveWindowSubclass(wnd, StaticSubclassProc, 1);
        if (self) self->FHandle = nullptr;
        return CcDefSubclassProc(wnd, msg, wp, lp);
    }
    try {
        return self->SubclassProc(msg, wp, lp);
    } catch (...) {
        ShowCurrentException();
        return 0;
    }
}

LRESULT TControl::SubclassProc(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

// Gives the message to the next handler: the class procedure for subclassed system windows,
// DefWindowProcW for own-class windows.
LRESULT TControl::DefaultProc(UINT msg, WPARAM wp, LPARAM lp)
{
    return FOwnClass ? ::DefWindowProcW(FHandle, msg, wp, lp) : CcDefSubclassProc(FHandle, msg, wp, lp);
}

void TControl::SetAlign(TAlign align)
{
    FAlign = align;
    if (FParent) FParent->Realign();
}

// Bounds are recorded even without a window, so Width and Height read back what was set.
void TControl::SetBounds(int left, int top, int width, int height)
{
    FBounds = RECT{left, top, left + width, top + height};
    if (FHandle) ::MoveWindow(FHandle, left, top, width, height, TRUE);
}

// SW_SHOWNA shows without activating. Only aligned children trigger a relayout, since a hidden
// aligned child gives its space to its siblings.
void TControl::SetVisible(bool visible)
{
    if (FVisible == visible) return;
    FVisible = visible;
    if (FHandle) ::ShowWindow(FHandle, visible ? SW_SHOWNA : SW_HIDE);
    if (FParent && FAlign != TAlign::alNone) FParent->Realign();
}

// The repaint lets HandleCtlColor switch the text between normal and grey.
void TControl::SetEnabled(bool enabled)
{
    FEnabled = enabled;
    if (FHandle) {
        ::EnableWindow(FHandle, enabled);
        ::InvalidateRect(FHandle, nullptr, TRUE);
    }
}

std::wstring TControl::Text() const { return FHandle ? WindowText(FHandle) : std::wstring(); }

void TControl::SetText(const std::wstring& text)
{
    if (FHandle) ::SetWindowTextW(FHandle, text.c_str());
}

// kParentColor walks up the container chain; the top control without a colour of its own gets the
// button-face colour. Example: a panel left at kParentColor on a form set to RGB(255, 255, 255)
// returns white.
COLORREF TControl::Color() const
{
    if (FColor != kParentColor) return FColor;
    return FParent ? FParent->Color() : SysColor(COLOR_BTNFACE);
}

void TControl::SetColor(COLORREF color)
{
    FColor = color;
    Invalidate();
}

// Setting a font detaches the control from its container's font; nothing here sets FParentFont
// back to true.
void TControl::SetFont(const TFontSpec& font)
{
    FParentFont = false;
    FFont = font;
    ApplyFont();
}

// A new font handle is built on each call and replaces the old one in the wrapper. The height is
// negated so GDI matches character height, not cell height: Height 13 gives lfHeight -13. Without
// a window only the handle is made; with one the font is sent and FontChanged runs.
void TControl::ApplyFont()
{
    if (FParentFont && FParent) FFont = FParent->FFont;
    LOGFONTW lf{};
    lf.lfHeight = -FFont.Height;
    lf.lfWeight = FFont.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = FFont.CharSet;
    lf.lfQuality = CLEARTYPE_QUALITY;
    if (FFont.FixedPitch) lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // At most 31 characters are copied, and the zeroed structure supplies the terminator.
    wcsncpy(lf.lfFaceName, FFont.Name.c_str(), LF_FACESIZE - 1);
    FFontHandle.Reset(::CreateFontIndirectW(&lf));
    if (FHandle) {
        ::SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFontHandle.Get()), TRUE);
        FontChanged();
    }
}

void TControl::SetFocus()
{
    if (FHandle) ::SetFocus(FHandle);
}

void TControl::Invalidate()
{
    if (FHandle) ::InvalidateRect(FHandle, nullptr, TRUE);
}

// A child is Showing only if it and every container up to the top are Visible; the top one answers
// from its real window visibility.
bool TControl::Showing() const
{
    if (!FVisible) return false;
    return FParent ? FParent->Showing() : (FHandle && ::IsWindowVisible(FHandle));
}

// One cached brush, recreated only when the effective colour changed, for instance after the
// parent's colour changed; it stays owned by the control.
HBRUSH TControl::BackgroundBrush()
{
    COLORREF color = Color();
    if (!FBrush || FBrushColor != color) {
        FBrush.Reset(::CreateSolidBrush(color));
        FBrushColor = color;
    }
    return FBrush.Get();
}

COLORREF TControl::TextColor() const
{
    return FFont.Color == kParentColor ? SysColor(COLOR_WINDOWTEXT) : FFont.Color;
}

// Disabled controls get grey text; the returned brush paints the background.
HBRUSH TControl::HandleCtlColor(HDC dc)
{
    ::SetTextColor(dc, FEnabled ? TextColor() : SysColor(COLOR_GRAYTEXT));
    ::SetBkColor(dc, Color());
    return BackgroundBrush();
}

// ---------------------------------------------------------------------------------------------
// TWinContainer

void TWinContainer::RegisterClasses()
{
    // The static flag makes every call after the first return at once.
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kContainerClass;
    ::RegisterClassExW(&wc);
    // The form class reuses the same structure, adding icon resource 1 as both large and small
    // icon.
    wc.lpszClassName = L"TForm";
    wc.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.hIconSm = wc.hIcon;
    ::RegisterClassExW(&wc);
    registered = true;
}

// FOwnClass must be set before CreateHandle, so the object goes to WM_NCCREATE and no subclass is
// installed.
TWinContainer::TWinContainer(TWinContainer* parent, DWORD exStyle) : TControl(parent)
{
    RegisterClasses();
    FOwnClass = true;
    CreateHandle(kContainerClass, L"", WS_CLIPCHILDREN, exStyle);
}

TWinContainer::TWinContainer(TWinContainer* parent, bool) : TControl(parent)
{
    RegisterClasses();
    FOwnClass = true;
}

// Children are detached, not deleted, so their later destructors do not call RemoveChild on a
// destroyed container.
TWinContainer::~TWinContainer()
{
    for (TControl* child : FChildren) child->FParent = nullptr;
}

// Only children still following the container's font get it again; a child container passes it on
// through its own FontChanged.
void TWinContainer::FontChanged()
{
    for (TControl* child : FChildren)
        if (child->FParentFont) child->ApplyFont();
    Invalidate();
}

// Duplicates are ignored, so list order is order of first addition, which is the order Realign
// uses.
void TWinContainer::AddChild(TControl* child)
{
    if (std::find(FChildren.begin(), FChildren.end(), child) == FChildren.end()) FChildren.push_back(child);
}

void TWinContainer::RemoveChild(TControl* child)
{
    FChildren.erase(std::remove(FChildren.begin(), FChildren.end(), child), FChildren.end());
}

// Aligned children: top ones stack downwards in order, bottom ones keep their order from top to
// bottom at the bottom edge, left ones stack rightwards, right ones keep their order from left to
// right at the right edge, and a client one takes what is left.
void TWinContainer::Realign()
{
    // Example: a 200 x 100 client with BorderWidth 4 leaves (4,4)-(196,96); a top child of height
    // 20 goes to (4,4) at 192 x 20, a bottom child of 30 to y 66, and a client child gets (4,24)
    // at 192 x 42.
    if (!FHandle) return;
    RECT rc;
    ::GetClientRect(FHandle, &rc);
    ::InflateRect(&rc, -BorderWidth, -BorderWidth);
    // Hidden children take no space.
    auto visible = [](TControl* c, TAlign a) { return c->FVisible && c->FAlign == a; };
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alTop)) {
            c->SetBounds(rc.left, rc.top, rc.right - rc.left, c->Height());
            rc.top += c->Height();
        }
    // Bottom heights are summed first so the first bottom child sits highest; the area shrinks
    // only afterwards, so left and right children span between the top and bottom bands.
    int bottomTotal = 0;
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alBottom)) bottomTotal += c->Height();
    int y = rc.bottom - bottomTotal;
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alBottom)) {
            c->SetBounds(rc.left, y, rc.right - rc.left, c->Height());
            y += c->Height();
        }
    rc.bottom -= bottomTotal;
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alLeft)) {
            c->SetBounds(rc.left, rc.top, c->Width(), rc.bottom - rc.top);
            rc.left += c->Width();
        }
    int rightTotal = 0;
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alRight)) rightTotal += c->Width();
    int x = rc.right - rightTotal;
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alRight)) {
            c->SetBounds(x, rc.top, c->Width(), rc.bottom - rc.top);
            x += c->Width();
        }
    rc.right -= rightTotal;
    // Only the client child is clamped at zero size; several client children all get the same
    // rectangle.
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alClient))
            c->SetBounds(rc.left, rc.top, std::max<int>(0, rc.right - rc.left), std::max<int>(0, rc.bottom - rc.top));
}

// The null brush paints only the outline. A pen is centred on its line and Rectangle excludes the
// right and bottom edges, hence the half-thickness inset and the +1: thickness 3 gives half 1 and
// draws from (1,1) to the full client width and height.
void TWinContainer::Paint(HDC dc)
{
    RECT rc;
    ::GetClientRect(FHandle, &rc);
    ::FillRect(dc, &rc, BackgroundBrush());
    if (BorderThickness > 0) {
        COLORREF color = BorderColor == kParentColor ? SysColor(COLOR_BTNSHADOW) : BorderColor;
        PenHandle pen(::CreatePen(PS_SOLID, BorderThickness, color));
        SelectGuard p(dc, pen.Get());
        SelectGuard b(dc, ::GetStockObject(NULL_BRUSH));
        int half = BorderThickness / 2;
        if (RoundedBorder)
            ::RoundRect(dc, rc.left + half, rc.top + half, rc.right - half + 1, rc.bottom - half + 1, 8, 8);
        else
            ::Rectangle(dc, rc.left + half, rc.top + half, rc.right - half + 1, rc.bottom - half + 1);
    }
}

// The object is bound at WM_NCCREATE from the creation parameter, and FHandle is set early so
// handlers during creation can use it. Messages that arrive before that, or after the user data is
// cleared, go to DefWindowProcW.
LRESULT CALLBACK TWinContainer::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    TWinContainer* self = nullptr;
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        self = static_cast<TWinContainer*>(cs->lpCreateParams);
        ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) self->FHandle = wnd;
    } else {
        self = reinterpret_cast<TWinContainer*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(wnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        self->FHandle = nullptr;
        return ::DefWindowProcW(wnd, msg, wp, lp);
    }
    try {
        return self->HandleMessage(msg, wp, lp);
    } catch (...) {
        ShowCurrentException();
        return 0;
    }
}

static TControl* ControlOf(HWND wnd)
{
    if (!wnd) return nullptr;
    return reinterpret_cast<TControl*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

LRESULT TWinContainer::HandleMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // Paint fills the whole background itself, so the erase is skipped.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // The paint ends (its device context is released) also when Paint fails; the failure
        // goes to the top-level handler.
        PaintScope paint(FHandle);
        Paint(paint.Dc());
        return 0;
    }
    // Children are laid out before OnResize runs, so the handler sees the new layout; erasing is
    // left to Paint.
    case WM_SIZE:
        Realign();
        ::InvalidateRect(FHandle, nullptr, FALSE);
        if (OnResize) OnResize();
        return 0;
    // A control notification carries the child's window in lParam; menu and accelerator commands
    // have lParam 0 and go to the default procedure.
    case WM_COMMAND:
        if (lp) {
            TControl* child = ControlOf(reinterpret_cast<HWND>(lp));
            if (child && child->HandleCommand(HIWORD(wp))) return 0;
        }
        break;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        TControl* child = ControlOf(item->hwndItem);
        if (child && child->HandleDrawItem(*item)) return TRUE;
        break;
    }
    // The child's brush is returned as the background and stays owned by the child.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
        TControl* child = ControlOf(reinterpret_cast<HWND>(lp));
        if (child) return reinterpret_cast<LRESULT>(child->HandleCtlColor(reinterpret_cast<HDC>(wp)));
        break;
    }
    }
    return ::DefWindowProcW(FHandle, msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// TCaptionPanel

TCaptionPanel::TCaptionPanel(TWinContainer* parent, const std::wstring& caption, bool centred)
    : TWinContainer(parent), FCentred(centred)
{
    SetText(caption);
}

// The caption is drawn over the filled background as one vertically centred line, with ampersands
// shown as typed.
void TCaptionPanel::Paint(HDC dc)
{
    TWinContainer::Paint(dc);
    RECT rc;
    ::GetClientRect(FHandle, &rc);
    SelectGuard f(dc, FontHandle());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, TextColor());
    std::wstring text = Text();
    ::DrawTextW(dc, text.c_str(), int(text.size()), &rc,
                (FCentred ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------------------
// TSpacer

TSpacer::TSpacer(TWinContainer* parent, TAlign align, int size) : TWinContainer(parent, DWORD(0))
{
    // DWORD(0) selects the creating constructor with no extended style. The size goes into both
    // width and height, and alignment uses the one that matters; SetAlign's relayout then places
    // the window.
    FBounds = RECT{0, 0, size, size};
    SetAlign(align);
}

// The inner rectangle is subtracted from the outer region, so only the ring is filled; both
// regions are deleted afterwards.
void FillRing(HDC dc, const RECT& outer, const RECT& inner, HBRUSH brush)
{
    HRGN ring = ::CreateRectRgnIndirect(&outer);
    HRGN hole = ::CreateRectRgnIndirect(&inner);
    ::CombineRgn(ring, ring, hole, RGN_DIFF);
    ::FillRgn(dc, ring, brush);
    ::DeleteObject(hole);
    ::DeleteObject(ring);
}
