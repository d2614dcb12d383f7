/*
 * Wraps Win32 windows in control objects and routes their messages to virtual handlers. A TControl
 * either creates a window of a class registered here, as containers do, or creates a system-class
 * window and subclasses it. In both cases the object is tied to its window through GWLP_USERDATA,
 * and subclassed windows also carry it in the subclass reference data. A TWinContainer keeps a
 * list of child controls, lays out the aligned ones and paints its own background and border. It
 * also sends WM_COMMAND, WM_DRAWITEM and WM_CTLCOLOR* messages back to the child that sent them,
 * so owner-drawn buttons, framed edits, list boxes and the rich edit handle their own drawing.
 * Exceptions raised in window, subclass or timer callbacks go to
 * Application().HandleCurrentException, and the callback returns normally.
 */
#include "framework/Controls.h"

#include <commctrl.h>
#include <richedit.h>
#include <wincodec.h>

#include <algorithm>

#include "framework/CommonControls.h"
#include "framework/Forms.h"
#include "framework/portable/Error.h"

namespace {

// Window class registered by RegisterClasses and used for every container window made by the
// creating TWinContainer constructor.
constexpr wchar_t kContainerClass[] = L"TWinContainer";

std::wstring WindowText(HWND wnd)
{
    // The length is only an estimate. The buffer gets one extra character for the terminator, and
    // the string is then cut to the count GetWindowTextW actually copied, which is 0 on failure.
    int len = ::GetWindowTextLengthW(wnd);
    std::wstring text(size_t(len) + 1, L'\0');
    len = ::GetWindowTextW(wnd, text.data(), len + 1);
    text.resize(size_t(std::max(len, 0)));
    return text;
}

// Decodes a PNG resource into a premultiplied 32-bit DIB section (for AlphaBlend).
BitmapHandle LoadPngBitmap(const wchar_t* name, SIZE& size)
{
    // The WIC stream reads straight from this string's buffer, so the string stays alive until
    // CopyPixels has run.
    std::string data = LoadResourceData(name);
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, factory.PutVoid())))
        throw EOleError(L"Windows Imaging Component is not available");
    ComPtr<IWICStream> stream;
    factory->CreateStream(stream.Put());
    if (!stream || FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(data.data()), DWORD(data.size()))))
        throw EOleError(L"Cannot read picture " + std::wstring(name));
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.Put())))
        throw EOleError(L"Cannot decode picture " + std::wstring(name));
    ComPtr<IWICBitmapFrameDecode> frame;
    // Only the first frame is used. If it cannot be had, frame stays null and the check below
    // throws.
    decoder->GetFrame(0, frame.Put());
    ComPtr<IWICFormatConverter> converter;
    factory->CreateFormatConverter(converter.Put());
    if (!frame || !converter ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        throw EOleError(L"Cannot convert picture " + std::wstring(name));
    UINT w = 0, h = 0;
    converter->GetSize(&w, &h);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = LONG(w);
    // A negative height makes the DIB top-down, so the rows CopyPixels writes in order land from
    // the top of the picture.
    bi.bmiHeader.biHeight = -LONG(h);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    BitmapHandle bmp(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    // Rows of a 32-bit DIB need no padding, so the stride is w*4 and the buffer is w*h*4. For a
    // 16×16 picture that is a 64-byte stride and 1024 bytes.
    if (!bmp || FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(bits))))
        throw EOleError(L"Cannot copy picture " + std::wstring(name));
    // The size is written only after every step has succeeded; on any failure the function throws
    // and leaves it unchanged.
    size = SIZE{LONG(w), LONG(h)};
    return bmp;
}

// Pairs BeginPaint with EndPaint for one WM_PAINT. Copying is deleted so EndPaint runs exactly
// once.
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

// The buttons that are the default button of their window.
std::vector<TGlyphButton*>& DefaultButtons()
{
    // Holds pointers only, and each button appears at most once. Buttons take themselves out
    // through SetDefault(false), which their destructor calls.
    static std::vector<TGlyphButton*> buttons;
    return buttons;
}

// Declared here so DrawnAsDefault can use it; the definition is in the glyph button section.
bool IsGlyphButton(HWND wnd);

void DrawAlphaBitmap(HDC dc, HBITMAP bmp, SIZE size, int x, int y)
{
    MemoryDC mem(dc);
    SelectGuard sel(mem.Get(), bmp);
    // A constant alpha of 255 with AC_SRC_ALPHA blends by each pixel's own alpha, which needs
    // premultiplied pixels such as those LoadPngBitmap makes.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(dc, x, y, size.cx, size.cy, mem.Get(), 0, 0, size.cx, size.cy, bf);
}

}  // namespace

COLORREF SysColor(int index) { return ::GetSysColor(index); }

// Finds the named resource of type RCDATA (10) in the executable and copies its bytes into a
// string the caller owns. A missing or unloadable resource throws EError.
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

// Leaves the parent's child list first, so layout and font passes no longer reach this object. It
// then removes the subclass and clears the user data, so messages sent during DestroyWindow reach
// neither SubclassProc nor WndProc's object. FHandle is cleared before the window goes.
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

// Windows start at zero size; SetBounds or the parent's Realign gives them their place. The
// parent's window must already exist, or the new window has no parent window.
void TControl::CreateHandle(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle)
{
    HWND parentWnd = FParent ? FParent->Handle() : nullptr;
    if (FParent) style |= WS_CHILD | WS_CLIPSIBLINGS;
    if (FVisible) style |= WS_VISIBLE;
    FHandle = ::CreateWindowExW(exStyle, className, text.c_str(), style, 0, 0, 0, 0, parentWnd, nullptr,
                                ::GetModuleHandleW(nullptr), FOwnClass ? this : nullptr);
    if (!FHandle) throw EError(L"Cannot create window of class " + std::wstring(className));
    // System-class windows are bound only after CreateWindowExW returns, so the messages sent
    // during creation reach the system procedure alone. Subclass id 1 must match the id used when
    // the subclass is removed.
    if (!FOwnClass) {
        ::SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        CcSetWindowSubclass(FHandle, StaticSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    if (FParent) FParent->AddChild(this);
    // Runs last, so WM_SETFONT reaches the new window and FontChanged sees the children already
    // added.
    ApplyFont();
}

LRESULT CALLBACK TControl::StaticSubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref)
{
    auto* self = reinterpret_cast<TControl*>(ref);
    // WM_NCDESTROY is the last message a window gets. The subclass is removed and FHandle cleared
    // here, so an object that outlives its window never uses the dead handle.
    if (msg == WM_NCDESTROY) {
        CcRemoveWindowSubclass(wnd, StaticSubclassProc, 1);
        if (self) self->FHandle = nullptr;
        return CcDefSubclassProc(wnd, msg, wp, lp);
    }
    try {
        // Only messages other than WM_NCDESTROY reach the virtual SubclassProc. If it throws, the
        // message returns 0 after the error is reported.
        return self->SubclassProc(msg, wp, lp);
    } catch (...) {
        Application().HandleCurrentException();
        return 0;
    }
}

LRESULT TControl::SubclassProc(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

// Own-class windows fall back to DefWindowProcW. Subclassed ones pass the message on down the
// subclass chain to the system class's procedure.
LRESULT TControl::DefaultProc(UINT msg, WPARAM wp, LPARAM lp)
{
    return FOwnClass ? ::DefWindowProcW(FHandle, msg, wp, lp) : CcDefSubclassProc(FHandle, msg, wp, lp);
}

void TControl::SetAlign(TAlign align)
{
    FAlign = align;
    // The parent lays out all its children again, since one alignment change can move every other
    // aligned child.
    if (FParent) FParent->Realign();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Bounds are kept as a rectangle in the parent's client coordinates. SetBounds(10, 20, 100,
    // 30) stores {10, 20, 110, 50}. Without a window the rectangle is only recorded.
    FBounds = RECT{left, top, left + width, top + height};
    if (FHandle) ::MoveWindow(FHandle, left, top, width, height, TRUE);
}

void TControl::SetVisible(bool visible)
{
    if (FVisible == visible) return;
    FVisible = visible;
    // SW_SHOWNA shows the window without activating it.
    if (FHandle) ::ShowWindow(FHandle, visible ? SW_SHOWNA : SW_HIDE);
    // Only aligned controls take part in layout, and Realign skips invisible ones, so only they
    // need a new layout.
    if (FParent && FAlign != TAlign::alNone) FParent->Realign();
}

void TControl::SetEnabled(bool enabled)
{
    // The flag also picks the grey text in HandleCtlColor and in owner drawing, so the window is
    // repainted as well as enabled or disabled.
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

COLORREF TControl::Color() const
{
    // kParentColor means inherit: the colour comes from the nearest ancestor with its own colour,
    // and from the button face colour at the top.
    if (FColor != kParentColor) return FColor;
    return FParent ? FParent->Color() : SysColor(COLOR_BTNFACE);
}

void TControl::SetColor(COLORREF color)
{
    FColor = color;
    Invalidate();
}

void TControl::SetFont(const TFontSpec& font)
{
    FParentFont = false;
    FFont = font;
    ApplyFont();
}

void TControl::ApplyFont()
{
    // A control that inherits its font copies its parent's font each time, so it picks up later
    // changes when the parent calls ApplyFont on it again.
    if (FParentFont && FParent) FFont = FParent->FFont;
    LOGFONTW lf{};
    // A negative height asks for the character height rather than the cell height.
    lf.lfHeight = -FFont.Height;
    lf.lfWeight = FFont.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = FFont.CharSet;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // At most LF_FACESIZE-1 characters are copied into the zero-filled LOGFONTW, so the face name
    // stays terminated.
    wcsncpy(lf.lfFaceName, FFont.Name.c_str(), LF_FACESIZE - 1);
    FFontHandle.Reset(::CreateFontIndirectW(&lf));
    if (FHandle) {
        ::SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFontHandle.Get()), TRUE);
        // Lets derived controls react to the new font, for instance containers passing it to their
        // inheriting children.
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

bool TControl::Showing() const
{
    if (!FVisible) return false;
    // Only the top of the chain asks the system whether its window is visible; below it, every
    // control's own flag must be set.
    return FParent ? FParent->Showing() : (FHandle && ::IsWindowVisible(FHandle));
}

HBRUSH TControl::BackgroundBrush()
{
    COLORREF color = Color();
    // The brush is cached and made again only when the effective colour changes, for example when
    // an ancestor's colour changes.
    if (!FBrush || FBrushColor != color) {
        FBrush.Reset(::CreateSolidBrush(color));
        FBrushColor = color;
    }
    return FBrush.Get();
}

COLORREF TControl::TextColor() const
{
    // A font colour of kParentColor means the system window-text colour, not the parent's text
    // colour.
    return FFont.Color == kParentColor ? SysColor(COLOR_WINDOWTEXT) : FFont.Color;
}

// Called by the parent container for WM_CTLCOLOR* messages. The brush it returns stays owned by
// this control and stays valid while its colour is unchanged.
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
    // Both classes are registered once per process and share WndProc. "TForm" differs only by the
    // application icon, resource 1. Neither class has a background brush, so painting the
    // background is left to WM_PAINT.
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
    wc.lpszClassName = L"TForm";
    wc.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.hIconSm = wc.hIcon;
    ::RegisterClassExW(&wc);
    registered = true;
}

TWinContainer::TWinContainer(TWinContainer* parent, DWORD exStyle) : TControl(parent)
{
    RegisterClasses();
    // Must be set before CreateHandle, so the object goes in as the creation parameter and no
    // subclass is installed.
    FOwnClass = true;
    CreateHandle(kContainerClass, L"", WS_CLIPCHILDREN, exStyle);
}

// Leaves creating the window to the derived class.
TWinContainer::TWinContainer(TWinContainer* parent, bool) : TControl(parent)
{
    RegisterClasses();
    FOwnClass = true;
}

TWinContainer::~TWinContainer()
{
    // Children are only detached, not destroyed. Their destructors must not call RemoveChild on a
    // container that is already gone.
    for (TControl* child : FChildren) child->FParent = nullptr;
}

void TWinContainer::FontChanged()
{
    // Only inheriting children take the new font. A child that is itself a container passes it on
    // down through its own FontChanged.
    for (TControl* child : FChildren)
        if (child->FParentFont) child->ApplyFont();
    Invalidate();
}

void TWinContainer::AddChild(TControl* child)
{
    // Each child is kept once, and the list order is the order in which Realign stacks aligned
    // children.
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
    // Example: a 200×100 client area with no border, one top child 20 high and bottom children 10
    // and 15 high. The top child fills rows 0 to 20. The bottom total is 25, so the bottom
    // children start at y 75 and 85. Left and right children then span rows 20 to 75.
    if (!FHandle) return;
    RECT rc;
    ::GetClientRect(FHandle, &rc);
    ::InflateRect(&rc, -BorderWidth, -BorderWidth);
    // Invisible children and children of another alignment are skipped in every pass.
    auto visible = [](TControl* c, TAlign a) { return c->FVisible && c->FAlign == a; };
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alTop)) {
            // Top and bottom children take the full inner width. Left and right children get only
            // the height that remains between them.
            c->SetBounds(rc.left, rc.top, rc.right - rc.left, c->Height());
            rc.top += c->Height();
        }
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
    for (TControl* c : FChildren)
        if (visible(c, TAlign::alClient))
            c->SetBounds(rc.left, rc.top, std::max<int>(0, rc.right - rc.left), std::max<int>(0, rc.bottom - rc.top));
}

void TWinContainer::Paint(HDC dc)
{
    RECT rc;
    ::GetClientRect(FHandle, &rc);
    ::FillRect(dc, &rc, BackgroundBrush());
    if (BorderThickness > 0) {
        COLORREF color = BorderColor == kParentColor ? SysColor(COLOR_BTNSHADOW) : BorderColor;
        PenHandle pen(::CreatePen(PS_SOLID, BorderThickness, color));
        SelectGuard p(dc, pen.Get());
        // The null brush keeps the shape's inside unpainted, so only the outline in the pen colour
        // is drawn.
        SelectGuard b(dc, ::GetStockObject(NULL_BRUSH));
        // The outline is pulled in by half the pen width, so a thick pen is not cut off at the
        // client edge.
        int half = BorderThickness / 2;
        if (RoundedBorder)
            ::RoundRect(dc, rc.left + half, rc.top + half, rc.right - half + 1, rc.bottom - half + 1, 8, 8);
        else
            ::Rectangle(dc, rc.left + half, rc.top + half, rc.right - half + 1, rc.bottom - half + 1);
    }
}

LRESULT CALLBACK TWinContainer::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    TWinContainer* self = nullptr;
    // WM_NCCREATE is the first message that carries the creation parameter. The object pointer is
    // stored there, and FHandle is set at once so the handlers that run during creation already
    // have the window.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        self = static_cast<TWinContainer*>(cs->lpCreateParams);
        ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) self->FHandle = wnd;
    } else {
        self = reinterpret_cast<TWinContainer*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
    }
    // Messages that come before WM_NCCREATE, or after the user data is cleared, get default
    // handling only.
    if (!self) return ::DefWindowProcW(wnd, msg, wp, lp);
    // The last message unbinds window and object both ways, so neither refers to the other
    // afterwards.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        self->FHandle = nullptr;
        return ::DefWindowProcW(wnd, msg, wp, lp);
    }
    try {
        return self->HandleMessage(msg, wp, lp);
    } catch (...) {
        Application().HandleCurrentException();
        return 0;
    }
}

// Works for both kinds of window, since both store their object in GWLP_USERDATA. It returns null
// once that value has been cleared.
static TControl* ControlOf(HWND wnd)
{
    if (!wnd) return nullptr;
    return reinterpret_cast<TControl*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

LRESULT TWinContainer::HandleMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_ERASEBKGND:
        // Reporting the erase as done avoids a second fill before Paint, and with it the flicker.
        return 1;
    case WM_PAINT: {
        // The paint ends (its device context is released) also when Paint fails; the failure
        // goes to the top-level handler.
        PaintScope paint(FHandle);
        Paint(paint.Dc());
        return 0;
    }
    case WM_SIZE:
        // After a resize the children are laid out again, and the whole client area is repainted
        // without an erase.
        Realign();
        ::InvalidateRect(FHandle, nullptr, FALSE);
        if (OnResize) OnResize();
        return 0;
    case WM_COMMAND:
        // Notifications from child controls carry the child's window in lp; menu and accelerator
        // commands carry 0. The notification code is the high word of wp.
        if (lp) {
            TControl* child = ControlOf(reinterpret_cast<HWND>(lp));
            if (child && child->HandleCommand(HIWORD(wp))) return 0;
        }
        break;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        TControl* child = ControlOf(item->hwndItem);
        // Returning TRUE tells the system the child drew itself; otherwise the default procedure
        // handles the message.
        if (child && child->HandleDrawItem(*item)) return TRUE;
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
        TControl* child = ControlOf(reinterpret_cast<HWND>(lp));
        // The child sets the text colours on the device context and returns its own cached brush
        // for the background.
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
    // The base constructor has already created the window, so the caption can be stored as its
    // window text.
    SetText(caption);
}

// Draws the caption as one line, vertically centred and transparent over the background and border
// the base class painted. DT_NOPREFIX shows "&" literally.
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
// TGlyphButton

namespace {
bool IsGlyphButton(HWND wnd)
{
    // Class names longer than the buffer are cut off and so fail the case-insensitive compare with
    // "Button".
    wchar_t cls[16]{};
    ::GetClassNameW(wnd, cls, 16);
    if (_wcsicmp(cls, L"Button") != 0) return false;
    for (TGlyphButton* b : DefaultButtons())
        if (b->Handle() == wnd) return true;
    // The low four bits hold the button type. Any owner-drawn button counts, not only buttons on
    // the default list.
    return (::GetWindowLongW(wnd, GWL_STYLE) & 0x0F) == BS_OWNERDRAW;
}
}  // namespace

TGlyphButton::TGlyphButton(TWinContainer* parent, const std::wstring& caption, const wchar_t* glyph)
    : TControl(parent)
{
    if (glyph) {
        // Loading both pictures before CreateHandle means a missing resource, either the picture
        // or its "_GREY" variant, throws before any window exists. The grey picture is drawn with
        // the main picture's size.
        FGlyph = LoadPngBitmap(glyph, FGlyphSize);
        std::wstring grey = std::wstring(glyph) + L"_GREY";
        SIZE greySize{};
        FGlyphGrey = LoadPngBitmap(grey.c_str(), greySize);
    }
    CreateHandle(L"BUTTON", caption, WS_TABSTOP | BS_OWNERDRAW | BS_PUSHBUTTON, 0);
}

// Takes the button off the shared default list so no dangling pointer stays there.
TGlyphButton::~TGlyphButton() { SetDefault(false); }

void TGlyphButton::SetDefault(bool value)
{
    auto& all = DefaultButtons();
    // Removing the button first keeps it on the list at most once, whichever value is set.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    FDefault = value;
    if (value) all.push_back(this);
    Invalidate();
}

// Example: OK is the default button and the focus moves to Cancel, an owner-drawn button under the
// same top-level window. OK then draws as an ordinary button and Cancel as the default. If the
// focus is in an edit box instead, OK keeps the default look.
bool TGlyphButton::DrawnAsDefault() const
{
    HWND focus = ::GetFocus();
    if (focus == FHandle) return true;
    if (!FDefault) return false;
    // Another button of the same window with the focus takes the part of the default button.
    return !(focus && focus != FHandle && IsGlyphButton(focus) &&
             ::GetAncestor(focus, GA_ROOT) == ::GetAncestor(FHandle, GA_ROOT));
}

void TGlyphButton::SetPicture(const wchar_t* resourceName)
{
    // Switches the button to the picture layout of HandleDrawItem. The grey picture is not used in
    // that layout.
    FGlyph = LoadPngBitmap(resourceName, FGlyphSize);
    FPicture = true;
    Invalidate();
}

void TGlyphButton::Click()
{
    // Both the object's flag and the window's own state must allow the click.
    if (FEnabled && ::IsWindowEnabled(FHandle) && OnClick) OnClick();
}

bool TGlyphButton::HandleCommand(WORD code)
{
    if (code == BN_CLICKED) {
        Click();
        return true;
    }
    return false;
}

LRESULT TGlyphButton::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        // Mouse tracking is asked for once per entry, so a WM_MOUSELEAVE arrives to clear the hot
        // state. Without HotTrack the button is never hot.
        if (!FHot && HotTrack) {
            FHot = true;
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, FHandle, 0};
            ::TrackMouseEvent(&tme);
            Invalidate();
        }
        break;
    case WM_MOUSELEAVE:
        FHot = false;
        Invalidate();
        break;
    case WM_GETDLGCODE:
        // The button with the focus is the one Enter presses, as the dialog keyboard interface
        // asks it.
        return DLGC_BUTTON | (::GetFocus() == FHandle ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        // The dialog keyboard interface marks the default push button by its style when the
        // focus moves; the button stays drawn by us (its default look follows the focus).
        wp = (wp & ~WPARAM(BS_TYPEMASK)) | BS_OWNERDRAW;
        // Falls through to the default procedure with the changed style.
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        LRESULT r = DefaultProc(msg, wp, lp);
        // The default buttons show whether Enter would press them.
        Invalidate();
        // Every other default button is redrawn too, since its default look depends on where the
        // focus now is.
        for (TGlyphButton* b : DefaultButtons())
            if (b != this) b->Invalidate();
        return r;
    }
    }
    return DefaultProc(msg, wp, lp);
}

bool TGlyphButton::HandleDrawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    // Pressed, disabled and focus state come from the item state. Disabled is also set by the
    // object's own flag.
    bool pressed = (item.itemState & ODS_SELECTED) != 0;
    bool disabled = (item.itemState & ODS_DISABLED) != 0 || !FEnabled;
    bool focused = (item.itemState & ODS_FOCUS) != 0;

    if (FPicture) {
        // A picture button: a plain face with the picture at its bottom, centred.
        ::FillRect(dc, &rc, BackgroundBrush());
        if (FGlyph) {
            // The picture is centred across the width and sits one pixel above the bottom edge.
            // Pressing shifts it one pixel right and down. For a face 40 wide and a picture 32
            // wide, x is 4, or 5 when pressed.
            int x = (rc.right - rc.left - FGlyphSize.cx) / 2 + (pressed ? 1 : 0);
            int y = rc.bottom - FGlyphSize.cy - 1 + (pressed ? 1 : 0);
            DrawAlphaBitmap(dc, FGlyph.Get(), FGlyphSize, x, y);
        }
        // The edge: the hot colour under the mouse, the highlight colour (two pixels) with the
        // focus, so that the keyboard user sees which picture Enter or Space would choose.
        bool hasFocus = focused || ::GetFocus() == FHandle;
        // Hot wins over focus, and focus wins over the plain shadow colour; a pressed button uses
        // the frame colour instead.
        COLORREF edge = FHot ? HotColor : hasFocus ? HighlightColor : SysColor(COLOR_BTNSHADOW);
        BrushHandle edgeBrush(::CreateSolidBrush(pressed ? FrameColor : edge));
        ::FrameRect(dc, &rc, edgeBrush.Get());
        if (hasFocus && !pressed) {
            RECT inner = rc;
            ::InflateRect(&inner, -1, -1);
            ::FrameRect(dc, &inner, edgeBrush.Get());
        }
        return true;
    }

    // The frame: grey when disabled, the hot colour under the mouse, the highlight colour with
    // the focus, heavy in the frame colour for the default button, else thin in the frame colour.
    bool asDefault = !disabled && DrawnAsDefault();
    // The frame colour, in order of priority: grey when disabled, then the hot colour, then the
    // highlight colour when focused, else the frame colour.
    COLORREF frame = disabled ? SysColor(COLOR_GRAYTEXT)
                     : FHot   ? HotColor
                     : focused || ::GetFocus() == FHandle ? HighlightColor
                              : FrameColor;
    bool heavy = !disabled && (FHot || asDefault);
    BrushHandle face(::CreateSolidBrush(FHot && !disabled ? RGB(255, 244, 214) : FaceColor));
    // The face is filled with the container's colour first, so the corners outside the rounded
    // rectangle match the surroundings.
    BrushHandle back(::CreateSolidBrush(Color()));
    ::FillRect(dc, &rc, back.Get());
    {
        PenHandle pen(::CreatePen(PS_SOLID, 1, frame));
        SelectGuard p(dc, pen.Get());
        SelectGuard b(dc, face.Get());
        ::RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 5, 5);
        if (heavy) {
            RECT inner = rc;
            ::InflateRect(&inner, -1, -1);
            SelectGuard nb(dc, ::GetStockObject(NULL_BRUSH));
            ::RoundRect(dc, inner.left, inner.top, inner.right, inner.bottom, 4, 4);
        }
    }
    std::wstring text = Text();
    SelectGuard f(dc, FontHandle());
    SIZE ts{};
    ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &ts);
    int gap = FGlyph ? 6 : 0;
    // Picture and text are centred together as one block. With text 50 wide, a picture 16 wide and
    // a 6-pixel gap, the block is 72 wide. In a button 100 wide the picture starts at 14 and the
    // text at 36.
    int contentW = ts.cx + (FGlyph ? FGlyphSize.cx + gap : 0);
    int x = rc.left + (rc.right - rc.left - contentW) / 2 + (pressed ? 1 : 0);
    int cy = (rc.top + rc.bottom) / 2 + (pressed ? 1 : 0);
    if (FGlyph) {
        DrawAlphaBitmap(dc, disabled && FGlyphGrey ? FGlyphGrey.Get() : FGlyph.Get(), FGlyphSize, x,
                        cy - FGlyphSize.cy / 2);
        x += FGlyphSize.cx + gap;
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, disabled ? SysColor(COLOR_GRAYTEXT) : TextColor());
    // The text rectangle is two pixels wider than the measured text.
    RECT tr{x, rc.top, x + ts.cx + 2, rc.bottom};
    if (pressed) ::OffsetRect(&tr, 0, 0);
    ::DrawTextW(dc, text.c_str(), int(text.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The focus rectangle is left out when the system hides keyboard cues.
    if (focused && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT fr = rc;
        ::InflateRect(&fr, -3, -3);
        ::DrawFocusRect(dc, &fr);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TMemo

TMemo::TMemo(TWinContainer* parent, const std::vector<std::wstring>& lines) : TControl(parent), FLines(lines)
{
    std::wstring text;
    // A multiline edit box needs "\r\n" between lines, so the lines are joined with it.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += L"\r\n";
        text += lines[i];
    }
    CreateHandle(L"EDIT", text, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0);
}

LRESULT TMemo::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    // Clearing these flags leaves Tab, Enter and other keys to dialog navigation, so the read-only
    // memo does not trap the keyboard.
    if (msg == WM_GETDLGCODE) return DefaultProc(msg, wp, lp) & ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
    return DefaultProc(msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// THotFrame

bool THotFrame::Handle(HWND wnd, UINT msg, WPARAM, LPARAM, const std::function<LRESULT()>& def, LRESULT& result)
{
    // Returns true when result holds the message's answer, and the caller must then return it.
    // False means the caller still runs the default procedure itself. The def callback lets the
    // default run before the frame is drawn.
    switch (msg) {
    case WM_MOUSEMOVE:
        if (!FHot) {
            FHot = true;
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, wnd, 0};
            ::TrackMouseEvent(&tme);
            ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        }
        // Mouse messages still get their default handling after the hot state changes.
        return false;
    case WM_MOUSELEAVE:
        FHot = false;
        ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return false;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        result = def();
        ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return true;
    case WM_NCPAINT:
    case WM_PAINT: {
        // The system paints first (scroll bars; an edit box paints its one-pixel border inside its
        // client area), then the outermost pixel of the window becomes our frame.
        result = def();
        HDC dc = ::GetWindowDC(wnd);
        RECT rc;
        ::GetWindowRect(wnd, &rc);
        ::OffsetRect(&rc, -rc.left, -rc.top);
        // Having the focus draws the frame in the hot colour too.
        bool hot = FHot || ::GetFocus() == wnd;
        COLORREF frame = hot ? HotFrameColor : (FrameColor == kParentColor ? SysColor(COLOR_BTNSHADOW) : FrameColor);
        BrushHandle brush(::CreateSolidBrush(frame));
        ::FrameRect(dc, &rc, brush.Get());
        ::ReleaseDC(wnd, dc);
        return true;
    }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TWinContainer* parent, const std::wstring& text) : TControl(parent)
{
    CreateHandle(L"EDIT", text, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0);
}

LRESULT TEdit::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result = 0;
    // The lambda takes the message and its parameters by reference, so the frame can run the
    // default processing at the right moment.
    if (Frame.Handle(FHandle, msg, wp, lp, [&] { return DefaultProc(msg, wp, lp); }, result)) return result;
    return DefaultProc(msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// TCheckBox, TComboBox, TListBox, TLabel

TCheckBox::TCheckBox(TWinContainer* parent, const std::wstring& caption, bool checked) : TControl(parent)
{
    CreateHandle(L"BUTTON", caption, WS_TABSTOP | BS_AUTOCHECKBOX, 0);
    // Must follow CreateHandle, since the check state lives in the window.
    SetChecked(checked);
}

// Only a full check counts; the indeterminate state reads as unchecked.
bool TCheckBox::Checked() const { return ::SendMessageW(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked)
{
    ::SendMessageW(FHandle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

TComboBox::TComboBox(TWinContainer* parent, const std::vector<std::wstring>& items, int itemIndex)
    : TControl(parent)
{
    CreateHandle(L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0);
    // Without CBS_SORT the items keep the order given.
    for (const auto& item : items) ::SendMessageW(FHandle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    // An index of -1 or one outside the list leaves nothing selected, and ItemIndex then returns
    // -1.
    SetItemIndex(itemIndex);
}

int TComboBox::ItemIndex() const { return int(::SendMessageW(FHandle, CB_GETCURSEL, 0, 0)); }

void TComboBox::SetItemIndex(int index) { ::SendMessageW(FHandle, CB_SETCURSEL, WPARAM(index), 0); }

TListBox::TListBox(TWinContainer* parent) : TControl(parent)
{
    CreateHandle(L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0);
    // The window is sent the height stored in FItemHeight.
    SetItemHeight(FItemHeight);
}

void TListBox::SetItemHeight(int height)
{
    FItemHeight = height;
    if (FHandle) ::SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
}

int TListBox::ItemHeight() const { return int(::SendMessageW(FHandle, LB_GETITEMHEIGHT, 0, 0)); }

// The list box measures its lines again for a new font; the designed height stays.
void TListBox::FontChanged() { SetItemHeight(FItemHeight); }

LRESULT TListBox::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result = 0;
    if (Frame.Handle(FHandle, msg, wp, lp, [&] { return DefaultProc(msg, wp, lp); }, result)) return result;
    return DefaultProc(msg, wp, lp);
}

int TListBox::Add(const std::wstring& line)
{
    // The new line is added and scrolled into view in one repaint, not one per change.
    ::SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
    // Without LBS_SORT the line goes at the end. The top index then scrolls as far towards it as
    // the list allows.
    int index = int(::SendMessageW(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
    ::SendMessageW(FHandle, LB_SETTOPINDEX, WPARAM(index), 0);
    ::SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    return index;
}

// Replaces a line by deleting it and inserting the new text at the same index, with drawing held
// off in between.
void TListBox::SetItem(int index, const std::wstring& text)
{
    ::SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(FHandle, LB_DELETESTRING, WPARAM(index), 0);
    ::SendMessageW(FHandle, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    Invalidate();
}

std::wstring TListBox::Item(int index) const
{
    LRESULT len = ::SendMessageW(FHandle, LB_GETTEXTLEN, WPARAM(index), 0);
    // LB_ERR is returned for an index outside the list, and is reported as EListError.
    if (len == LB_ERR) throw EListError(L"List index out of bounds (" + std::to_wstring(index) + L")");
    std::wstring text(size_t(len) + 1, L'\0');
    ::SendMessageW(FHandle, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(len));
    return text;
}

int TListBox::Count() const { return int(::SendMessageW(FHandle, LB_GETCOUNT, 0, 0)); }

void TListBox::Clear() { ::SendMessageW(FHandle, LB_RESETCONTENT, 0, 0); }

std::vector<std::wstring> TListBox::Items() const
{
    std::vector<std::wstring> items;
    // Indices run only from 0 to Count()-1, so Item does not throw here.
    for (int i = 0, n = Count(); i < n; ++i) items.push_back(Item(i));
    return items;
}

// Unlike Invalidate, the window is painted at once through UpdateWindow.
void TListBox::Repaint()
{
    if (FHandle) {
        ::InvalidateRect(FHandle, nullptr, TRUE);
        ::UpdateWindow(FHandle);
    }
}

TLabel::TLabel(TWinContainer* parent, const std::wstring& caption, bool centred, bool wrap) : TControl(parent)
{
    // A left-aligned label wraps its words only when asked to.
    DWORD style = SS_NOPREFIX | (centred ? SS_CENTER : (wrap ? SS_LEFT : SS_LEFTNOWORDWRAP));
    // The "&" in captions is shown literally.
    CreateHandle(L"STATIC", caption, style, 0);
}

// ---------------------------------------------------------------------------------------------
// TRichEdit

TRichEdit::TRichEdit(TWinContainer* parent) : TControl(parent)
{
    CreateHandle(L"RICHEDIT50W", L"", ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL, 0);
    // The frame was measured at creation, before the window was ours: measure it again.
    ::SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// SetColor keeps BackgroundBrush in the same colour, which paints the inner border ring. With
// wParam 0 the rich edit takes the colour from lParam. The frame is redrawn so the ring shows the
// new colour.
void TRichEdit::SetBackground(COLORREF color)
{
    SetColor(color);
    ::SendMessageW(FHandle, EM_SETBKGNDCOLOR, 0, LPARAM(color));
    ::RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

LRESULT TRichEdit::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_NCCALCSIZE: {
        // Bevel and inner border lie outside the text and its scroll bar.
        auto* rc = reinterpret_cast<RECT*>(lp);   // the first rectangle in both forms of the message
        ::InflateRect(rc, -(kBevelWidth + kInnerBorder), -(kBevelWidth + kInnerBorder));
        // The rectangle is clamped so it never turns inside out in a window smaller than its
        // borders.
        if (rc->right < rc->left) rc->right = rc->left;
        if (rc->bottom < rc->top) rc->bottom = rc->top;
        return DefaultProc(msg, wp, lp);
    }
    case WM_NCPAINT: {
        // The default drawing runs first and paints the scroll bar; the bevel and ring are drawn
        // over the rest of the non-client area.
        LRESULT r = DefaultProc(msg, wp, lp);
        HDC dc = ::GetWindowDC(FHandle);
        RECT rc;
        ::GetWindowRect(FHandle, &rc);
        ::OffsetRect(&rc, -rc.left, -rc.top);
        // The soft bevel: a sunken outer and a raised inner edge.
        RECT bevel = rc;
        ::DrawEdge(dc, &bevel, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT | BF_SOFT);
        // The inner border in the background colour, around the text and its scroll bar.
        RECT inner = rc;
        ::InflateRect(&inner, -kBevelWidth, -kBevelWidth);
        RECT text = inner;
        ::InflateRect(&text, -kInnerBorder, -kInnerBorder);
        // Fills only the band between the bevel and the text area, so the text area is not
        // overpainted.
        FillRing(dc, inner, text, BackgroundBrush());
        ::ReleaseDC(FHandle, dc);
        return r;
    }
    }
    return DefaultProc(msg, wp, lp);
}

namespace {
// Tracks how much of the RTF string has been handed to the rich edit so far.
struct RtfCursor {
    const std::string* data;
    size_t pos;
};

// The rich edit calls this again and again with a buffer of the given size. Returning 0 with zero
// bytes read ends the stream. A 10000-byte string with a 4096-byte buffer goes as 4096, 4096,
// 1808, then 0.
DWORD CALLBACK RtfStreamIn(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read)
{
    auto* cur = reinterpret_cast<RtfCursor*>(cookie);
    size_t n = std::min<size_t>(size_t(size), cur->data->size() - cur->pos);
    memcpy(buffer, cur->data->data() + cur->pos, n);
    cur->pos += n;
    *read = LONG(n);
    return 0;
}
}  // namespace

void TRichEdit::LoadRtf(const std::string& rtf)
{
    // The cursor can live on the stack because EM_STREAMIN sent with SendMessageW runs the whole
    // stream before it returns.
    RtfCursor cursor{&rtf, 0};
    EDITSTREAM es{};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cursor);
    es.pfnCallback = RtfStreamIn;
    ::SendMessageW(FHandle, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
}

// Returns the window text, with the RTF formatting left out.
std::wstring TRichEdit::PlainText() const { return Text(); }

// ---------------------------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TWinContainer* owner, UINT interval) : FWnd(owner->Handle()), FInterval(interval) {}

// Kills the timer only while the owner's window still exists; once that window is gone, its timers
// are gone too.
TTimer::~TTimer()
{
    if (FEnabled && ::IsWindow(FWnd)) ::KillTimer(FWnd, reinterpret_cast<UINT_PTR>(this));
}

void TTimer::SetEnabled(bool enabled)
{
    if (FEnabled == enabled) return;
    FEnabled = enabled;
    if (enabled)
        Restart();
    else
        ::KillTimer(FWnd, reinterpret_cast<UINT_PTR>(this));
}

void TTimer::SetInterval(UINT ms)
{
    FInterval = ms;
    if (FEnabled) Restart();
}

// The object's address is the timer id, so timers on one window never clash. Calling SetTimer
// again with the same id replaces the running timer and starts its interval anew. TimerProc
// receives the callbacks, so the owner needs no WM_TIMER handling.
void TTimer::Restart()
{
    ::SetTimer(FWnd, reinterpret_cast<UINT_PTR>(this), FInterval, TimerProc);
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    // The timer id is the object, as set by Restart.
    auto* self = reinterpret_cast<TTimer*>(id);
    try {
        // Checking the flag skips a tick that is already queued after the timer was disabled.
        if (self->FEnabled && self->OnTimer) self->OnTimer();
    } catch (...) {
        Application().HandleCurrentException();
    }
}

// ---------------------------------------------------------------------------------------------
// TSpacer

TSpacer::TSpacer(TWinContainer* parent, TAlign align, int size) : TWinContainer(parent, DWORD(0))
{
    // The size serves as both width and height, so the alignment uses whichever side it needs.
    // DWORD(0) picks the constructor that creates the window, not the bool overload.
    FBounds = RECT{0, 0, size, size};
    SetAlign(align);
}

// Paints only the band between the two rectangles by filling the outer region minus the inner one.
// Both regions are deleted afterwards.
void FillRing(HDC dc, const RECT& outer, const RECT& inner, HBRUSH brush)
{
    HRGN ring = ::CreateRectRgnIndirect(&outer);
    HRGN hole = ::CreateRectRgnIndirect(&inner);
    ::CombineRgn(ring, ring, hole, RGN_DIFF);
    ::FillRgn(dc, ring, brush);
    ::DeleteObject(hole);
    ::DeleteObject(ring);
}
